#pragma once

#include "talk/phoneinfo.h"

#include <QHash>
#include <QString>
#include <QStringList>

// One build of the phone book: every contact's numbers by JID, the contact of every
// number (exactly as written), and every number in build order, repeats kept.
struct PhoneBook
{
    QHash<QString, talk::PhoneInfo> phoneBook;
    QHash<QString, QString> phoneNumberIndex;
    QStringList numbers;
};
