#pragma once

#include "talk/phoneinfo.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The phone book as the models read it: every contact's numbers, found by JID or by a
// number. The service locator keeps the one the program runs with.
class PhoneBookLookup : public QObject
{
    Q_OBJECT

public:
    explicit PhoneBookLookup(QObject* parent = nullptr);
    ~PhoneBookLookup() override;

    // Any thread. An unknown JID or number gives an empty record; a number is found only
    // as it was written.
    virtual talk::PhoneInfo phoneInfo(const QString& jid) const = 0;
    virtual talk::PhoneInfo phoneInfoForNumber(const QString& number) const = 0;

signals:
    // After each build of the phone book has been applied, with its numbers in build order.
    void phoneBookChanged(const QStringList& numbers);
};
