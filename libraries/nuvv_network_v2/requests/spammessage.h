/*
 * A plain value type that can travel in a QVariant; a default-constructed one has type Unknown,
 * empty texts and an invalid timestamp.
 */
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

// One message quoted in a spam report.
struct SpamMessage
{
    // Gives the struct a meta-object without making it a QObject, which Q_ENUM needs to convert
    // MessageType values to and from their names.
    Q_GADGET

public:
    enum MessageType {
        Unknown = 0,
        Text = 1,
        Call = 2,
        FileShare = 3,
        LocationShare = 4,
        ContactShare = 5,
        Sticker = 6,
        FriendRequest = 7,
    };
    Q_ENUM(MessageType)

    MessageType type = Unknown;
    QString author;
    QString id;
    QString payload;
    QDateTime timestamp;
};

Q_DECLARE_METATYPE(SpamMessage)
