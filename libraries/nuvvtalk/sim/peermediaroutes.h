#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPair>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QStringList>

namespace nuvv::sim {

class Service;
class ServiceConnection;

// The one-to-one calls and peer-to-peer files the service connects between the
// signed-in sessions of two accounts, and the group calls between the members of a
// group, while routing is on. A route is named by the
// connection that began it and that session's id for it; a message about a route is
// taken only from a connection that is its party (once answered, only the answering
// one), everything else is dropped.
class PeerMediaRoutes
{
public:
    // Pieces a sender may have on the way before the recipient acknowledges one.
    static constexpr int piecesInFlight = 4;
    // The largest piece, whatever the chunk size: one has to fit into a frame.
    static constexpr qint64 largestPiece = 1024 * 1024;

    explicit PeerMediaRoutes(Service* service);

    bool isEnabled() const { return m_enabled; }
    // Off: routes underway are forgotten and new messages dropped.
    void setEnabled(bool enabled);

    // A "media" message from a signed-in connection.
    void handle(const ServiceConnection& from, const QJsonObject& message);
    // The connection signed in: it hears which calls run in its account's groups, if any.
    void signedIn(ServiceConnection& connection) const;
    // The members of the group changed: while its call runs, those who joined or left the
    // group hear which calls run in their groups now.
    void groupChanged(const QString& group, const QStringList& accounts) const;
    // The connection signed out or went away: its routes end, the other parties are told.
    void leave(int connection);
    // The actor removed or blocked the other account: every one-to-one call between the two,
    // ringing or running, ends at once as if the actor had hung up (a ringing callee
    // declined), and every file between
    // them, offered or on its way, as if the actor had canceled it.
    void relationEnded(const QString& actor, const QString& other);
    void clear();
    // Whether the session's call `id` joined a group call that ran already, or was turned
    // away from it because its account is in it on another device: that call has the
    // group's item, the joining one writes none.
    bool joinedRunningCall(int connection, const QString& id) const
    {
        const auto turnedAway = m_turnedAway.constFind(connection);
        return m_joins.contains({connection, id}) || (turnedAway != m_turnedAway.cend() && *turnedAway == id);
    }

private:
    using Key = QPair<int, QString>;

    struct CallRoute
    {
        int caller = 0;
        // Ringing, or once answered the one that answered.
        QSet<int> callees;
        bool answered = false;
    };

    // A group call: every session of every other member rings; one session of each member
    // may answer and joins the caller and the members who answered before.
    struct GroupRoute
    {
        int caller = 0;
        // The group's bare JID: the members the caller may ring.
        QString group;
        // Connection to the member's bare JID.
        QHash<int, QString> ringing;
        QHash<int, QString> joined;
    };

    struct FileRoute
    {
        int sender = 0;
        // Offered, or once accepted the one that accepted.
        QSet<int> recipients;
        bool accepted = false;
        qint64 size = 0;
        qint64 chunkSize = 0;
        qint64 forwarded = 0;
        qint64 acknowledged = 0;
        QQueue<qint64> inFlight;
    };

    // The route a party's message names: its origin, or the sender's own connection.
    static Key keyOf(const ServiceConnection& from, const QJsonObject& message);
    QSet<int> peersOf(const ServiceConnection& from, const QJsonObject& message) const;
    // Sends to one party, naming the route as that party knows it.
    void tell(int connection, const Key& key, QJsonObject message) const;
    void tellAll(const QSet<int>& connections, const Key& key, const QJsonObject& message) const;

    void placeCall(const ServiceConnection& from, const QJsonObject& message);
    // Whether the two accounts may call each other: friends, and neither blocked the other.
    bool mayCall(const QString& caller, const QString& callee) const;
    // The account of a connection; empty when it is gone.
    QString userOf(int connection) const;
    // A call to a number on the telephone domain.
    static bool isTelephone(const QJsonObject& message);
    void ringTelephone(const Key& key);
    void acceptCall(int from, const Key& key, const QJsonObject& message);
    void rejectCall(int from, const Key& key, const QJsonObject& message);
    void hangupCall(int from, const Key& key);
    void endCall(const Key& key, int reasonForCaller, int reasonForCallees);
    // A party made a group of the call's two accounts (and more): the call becomes the
    // group's, every party is told and the group's chat gets the call's item.
    void conferCall(int from, const Key& key, const QJsonObject& message);
    // The other side of a one-to-one call sees what the sender changed: its camera going on
    // or off, the call held or taken back by the sender's engine.
    void forwardToOtherSide(int from, const Key& key, const QJsonObject& message);

    // A place naming a group the caller belongs to; false when it names none. A member who
    // calls a group whose call runs joins that call.
    bool placeGroupCall(const ServiceConnection& from, const QJsonObject& message);
    // The group's call that runs; none when no call of the group runs.
    Key runningCallOf(const QString& group) const;
    // The calls that run in the account's groups, as mediaGroupCalls lists them.
    QJsonObject groupCallsOf(const QString& account) const;
    // A call of the group started or ended: every session of its members hears what runs now.
    void tellGroupCalls(const QString& group) const;
    void tellGroupCallsTo(const QStringList& accounts) const;
    // The member's session placed `own` while the group's call `key` ran: it joins everyone
    // in it, as if it had answered; its other sessions stop ringing.
    void joinGroupCall(const ServiceConnection& from, const Key& own, const Key& key);
    // The member answered or joined on `connection`: it hears who is in the call, and they
    // and the caller hear of it.
    void joinMember(const Key& key, GroupRoute& route, int connection, const QString& member);
    // The route as a party knows it: its own call when it joined, else the route.
    Key namedFor(int connection, const Key& key) const;
    // The connection left the call `key` it had joined with a call of its own.
    void forgetJoin(int connection, const Key& key);
    // True when the key names a group call, which then took the message.
    bool handleGroupCall(int from, const Key& key, const QString& op, const QJsonObject& message);
    void acceptGroupCall(int from, const Key& key);
    // The caller rings a member of the group who is not in the call.
    void addGroupMember(int from, const Key& key, const QJsonObject& message);
    // The member's sessions still ringing stop, each told `reason`.
    void stopRinging(const Key& key, GroupRoute& route, const QString& member, int reason) const;
    // The member's ringing sessions stop with `reason`; the others hear `reasonForOthers`.
    void declineGroupCall(const Key& key, const QString& member, int reason, int reasonForOthers);
    void hangupGroupCall(int from, const Key& key, const QJsonObject& message);
    // The caller left the call, which goes on while two members are in it.
    void callerLeft(const Key& key, int reason);
    // A member who was in the call left it: her item ends where she left.
    void joinedMemberLeft(const Key& key, const QString& member, int reason);
    // The caller and the joined members hear that the member left; a call nobody is left
    // in or rung by ends for the caller, one without its caller when one member is left.
    void memberLeft(const Key& key, const QString& member, int reason);
    void endGroupCall(const Key& key);

    void offerFile(const ServiceConnection& from, const QJsonObject& message);
    void acceptFile(int from, const Key& key);
    void endFileByParty(int from, const Key& key, const QJsonObject& message);
    void forwardPiece(int from, const Key& key, const QJsonObject& message);
    void forwardAck(int from, const Key& key);
    // The route ends: the sender and the recipients left are told their reasons.
    void endFile(const Key& key, int reasonForSender, int reasonForRecipients, int except = 0);

    Service* m_service;
    bool m_enabled = false;
    QHash<Key, CallRoute> m_calls;
    QHash<Key, GroupRoute> m_groupCalls;
    // A member's own call that joined a running group call, to that call.
    QHash<Key, Key> m_joins;
    // Per connection, its last call turned away from a group call its account is in
    // elsewhere: one each, however often a session tries.
    QHash<int, QString> m_turnedAway;
    QHash<Key, FileRoute> m_files;
};

} // namespace nuvv::sim
