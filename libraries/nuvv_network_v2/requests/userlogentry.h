#pragma once

#include "backend/account.h"
#include "backend/avatar.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

// One change of another user's data, as the service's user log reports it.
struct UserLogEntry
{
    Q_GADGET

public:
    enum class EntryType {
        UNKNOWN = 0,
        PROFILE = 1,
        AVATAR = 2,
    };
    Q_ENUM(EntryType)

    enum class OperationType {
        UNKNOWN = 0,
        ADDED = 1,
        UPDATED = 2,
        DELETED = 3,
    };
    Q_ENUM(OperationType)

    // JID of the user whose data changed.
    QString username;
    // UTC.
    QDateTime time;
    // -1 when the service named no known type.
    EntryType entryType = EntryType::UNKNOWN;
    // -1 when the service named no known operation.
    OperationType operationType = OperationType::UNKNOWN;
    // The new profile of a PROFILE entry.
    Backend::Account account;
    // The picture of an AVATAR entry.
    Backend::Avatar avatar;
};

Q_DECLARE_METATYPE(UserLogEntry)
