#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Backend {

class MyZubbNotificationPrivate;

// One notification of the account's feed, and the feed's vocabulary: its statuses,
// groups and types and the service's names for them.
class MyZubbNotificationItem
{
    Q_GADGET
    Q_PROPERTY(QString userName READ userName)
    Q_PROPERTY(QString level READ level)
    Q_PROPERTY(Group group READ group)
    Q_PROPERTY(Status status READ status)
    Q_PROPERTY(Type type READ type)
    Q_PROPERTY(qint64 created READ created)

public:
    enum Status : int {
        NEW = 0,
        VIEWED = 1,
        UNKNOWN = 2,
    };
    Q_ENUM(Status)

    // Group and type numbers are bits, combined into masks for the request filters.
    enum class Group {
        None = 0,
        System = 1,
        Talk = 2,
        Registration = 4,
        Earnings = 8,
        AllGroups = 15,
    };
    Q_ENUM(Group)

    enum class Type {
        None = 0,
        SystemInfo = 1,
        SystemCritical = 2,
        TalkNewFriends = 4,
        TalkAccountSearch = 8,
        RegistrationOwnFeather = 16,
        RegistrationInvitationAccepted = 32,
        RegistrationFriendFeather = 64,
        EarningsDaily = 128,
        EarningsWeekly = 256,
        EarningsMonthly = 512,
        MyZubbTypes = 124,
        AllTypes = 1023,
    };
    Q_ENUM(Type)

    // Bare JID of the person the notification is about.
    QString userName() const { return m_userName; }
    // Level key such as "LEVEL03".
    QString level() const { return m_level; }
    // 0 when the service sent a group name this client does not know.
    Group group() const { return m_group; }
    // -1 when the service sent a status name this client does not know.
    Status status() const { return m_status; }
    // 0 when the service sent a type name this client does not know.
    Type type() const { return m_type; }
    qint64 created() const { return m_created; }

    // The service's names of the groups, and of the types, whose bits all lie in the
    // mask; the request filters "groupNames" and "typeNames".
    static QStringList groupNames(int mask);
    static QStringList typeNames(int mask);
    // The name the service uses for a status; empty for a value that is no status.
    static QString statusName(int status);

private:
    friend class MyZubbNotificationPrivate;

    QString m_userName;
    QString m_level;
    Group m_group = Group::None;
    Status m_status = UNKNOWN;
    Type m_type = Type::None;
    qint64 m_created = 0;
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::MyZubbNotificationItem)
