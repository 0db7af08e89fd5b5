#pragma once

#include "talk/unconfirmedlistchanges.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class MessageBox;

namespace talk {
class Talk;
} // namespace talk

// Tells the user, in a message box over the window in use, of the contact-list changes the
// service did not take; those that come while the box is open join it.
class ListChangeRefusalNotice : public QObject
{
    Q_OBJECT

public:
    ListChangeRefusalNotice(talk::Talk* talk, QObject* parent = nullptr);

    // The line that names what was not done, e.g. "Ben was not blocked."
    static QString text(const talk::UnconfirmedListChanges::Change& change);

private:
    void show(const talk::UnconfirmedListChanges::Change& change, const QString& reason);

    QPointer<MessageBox> m_box;
    QStringList m_lines;
};
