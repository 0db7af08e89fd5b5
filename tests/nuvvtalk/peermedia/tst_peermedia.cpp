#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "support/talk/sessionlistener.h"
#include "testmain.h"

#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"
#include "sim/conversationchange.h"
#include "sim/historyrequest.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/participant.h"
#include "sim/mediaprotocol.h"
#include "sim/sockettransport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include <sys/resource.h>

using namespace nuvv;

namespace {

// Files of this process may grow to `bytes` at most while it lives (0: no limit); a write
// beyond fails as on a full disk instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (bytes == 0)
            return;
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (!m_set)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old = {};
    void (*m_signal)(int) = SIG_DFL;
    bool m_set = false;
};

namespace media = sim::mediaprotocol;

const QString anna = QStringLiteral("anna@chat.example");
const QString bob = QStringLiteral("bob@chat.example");
const QString carl = QStringLiteral("carl@chat.example");
const QString dora = QStringLiteral("dora@chat.example");
const QString trip = QStringLiteral("trip@conference.chat.example");
const QString password = QStringLiteral("secret");

// What a session's media engine reports about its calls and files, as text.
class MediaWatch : public QObject, public sigslot::has_slots<>
{
    Q_OBJECT

public:
    explicit MediaWatch(ITalk* talk)
    {
        talk->onlineItemReceived.connect(this, &MediaWatch::onOnlineItem);
        IMediaEngine* engine = talk->mediaEngine();
        engine->callCreated.connect(this, &MediaWatch::onCallCreated);
        engine->callDestroyed.connect(this, &MediaWatch::onCallDestroyed);
        engine->fileSharingCreated.connect(this, &MediaWatch::onFileCreated);
        engine->callReplaced.connect(this, &MediaWatch::onCallReplaced);
        talk->historyReceived.connect(this, &MediaWatch::onHistory);
        talk->historyRequestFinished.connect(this, &MediaWatch::onHistoryFinished);
        talk->conversationCreatedOrRemoved.connect(this, &MediaWatch::onConversation);
    }

    // A call item with data is how a call of the account ended, told live.
    void onOnlineItem(const IOnlineItem* item)
    {
        if (item->type() == ITEM_CALL && item->customData()) {
            liveEnds << QJsonDocument::fromJson(qUncompress(QByteArray::fromBase64(item->customData()))).object();
            return;
        }
        if (item->type() == ITEM_CALL)
            callItemIds << QString::fromUtf8(item->id());
        callItems += item->type() == ITEM_CALL ? 1 : 0;
    }
    void onCallCreated(ICallInstance* created)
    {
        call = created;
        liveCalls << created;
        created->callInitiated.connect(this, &MediaWatch::onInitiated);
        created->sessionAdded.connect(this, &MediaWatch::onSessionAdded);
        created->sessionHangup.connect(this, &MediaWatch::onSessionHangup);
        created->conferenceJidChanged.connect(this, &MediaWatch::onConference);
        created->localVideoMutedChanged.connect(this, &MediaWatch::onLocalVideoMuted);
        calls << QStringLiteral("created %1 %2")
                     .arg(created->isIncoming() ? "in" : "out", QString::fromUtf8(created->remoteJid()->full()));
    }
    void onCallDestroyed(ICallInstance* destroyed)
    {
        if (destroyed == call)
            call = nullptr;
        liveCalls.removeAll(destroyed);
        party = nullptr;
        calls << QStringLiteral("destroyed");
    }
    // The engine moved its focus from `first` to `second`: both as their remote JIDs.
    void onCallReplaced(ICallInstance* first, ICallInstance* second)
    {
        const auto name = [](ICallInstance* call) { return call ? QString::fromUtf8(call->remoteJid()->bare()) : "-"; };
        replaced << name(first) + QLatin1String(" > ") + name(second);
    }
    void onInitiated(ICallInstance*, bool incoming) { calls << QStringLiteral("initiated %1").arg(incoming); }
    void onSessionAdded(ICallInstance*, ICallSession* added)
    {
        party = added;
        added->stateChanged.connect(this, &MediaWatch::onState);
        added->videoMutedChanged.connect(this, &MediaWatch::onRemoteVideoMuted);
        added->frameReceived.connect(this, &MediaWatch::onFrame);
        calls << QStringLiteral("added %1 %2").arg(QString::fromUtf8(added->jid()->full())).arg(added->state());
    }
    void onSessionHangup(ICallInstance*, ICallSession*, HANGUP_REASON reason)
    {
        calls << QStringLiteral("hangup %1").arg(reason);
    }
    void onState(ICallSession*, CALL_SESSION_STATE state) { calls << QStringLiteral("state %1").arg(state); }
    void onConference(ICallInstance*, const IJid* jid) { calls << QStringLiteral("conference %1").arg(jid->bare()); }
    void onLocalVideoMuted(ICallInstance* changed) { video << QStringLiteral("own %1").arg(changed->isVideoMuted()); }
    void onRemoteVideoMuted(ICallSession*, bool muted) { video << QStringLiteral("party %1").arg(muted); }
    void onFrame(const IVideoFrame*) { ++frames; }

    void onFileCreated(IFileShareSession* created)
    {
        file = created;
        created->finished.connect(this, &MediaWatch::onFinished);
        created->progress.connect(this, &MediaWatch::onProgress);
    }
    // The engine fires every file's signals through every live file: only ours count.
    void onFinished(IFileShareSession* share, FILE_SHARING_HANGUP_REASON reason)
    {
        if (share != file)
            return;
        if (fileEnd < 0)
            fileEnd = reason;
        ++fileEnds;
    }
    void onProgress(IFileShareSession* share)
    {
        if (share != file)
            return;
        ++progress;
        if (progress == 1 && onFirstProgress)
            onFirstProgress(share);
    }

    // History items as "id author" (the author's bare JID).
    void onHistory(const IHistoryRequest*, const IList* items)
    {
        for (int i = 0; i < items->count(); ++i) {
            const auto* item = listItem<const IHistoryItem>(items, i);
            history << QStringLiteral("%1 %2").arg(QString::fromUtf8(item->id()), QString::fromUtf8(item->author()->bare()));
            const QByteArray data(item->customData() ? item->customData() : "");
            storedData << QJsonDocument::fromJson(qUncompress(QByteArray::fromBase64(data))).object();
        }
    }
    void onHistoryFinished(const IHistoryRequest*, NUVV_HISTORY_END) { ++historyFetches; }

    // The stored data of the last item the service announced for each conversation, decoded.
    void onConversation(const IConversation* conversation, bool, const IJid*, uint64_t version)
    {
        listVersion = version;
        const IHistoryItem* last = conversation->lastItem();
        const QByteArray data(last && last->customData() ? last->customData() : "");
        announcedLast.insert(QString::fromUtf8(conversation->jid()->bare()),
                             QJsonDocument::fromJson(qUncompress(QByteArray::fromBase64(data))).object());
    }

    // The call's last events.
    QStringList lastCallEvents(int count) const { return calls.mid(qMax(0, calls.size() - count)); }

    QStringList calls;
    // Video mute changes of the own camera and of the parties, in order.
    QStringList video;
    int frames = 0;
    ICallInstance* call = nullptr;
    // Every call not destroyed yet, oldest first.
    QList<ICallInstance*> liveCalls;
    QStringList replaced;
    ICallSession* party = nullptr;
    int callItems = 0;
    QStringList callItemIds;
    IFileShareSession* file = nullptr;
    int fileEnd = -1;
    // How many times the file ended.
    int fileEnds = 0;
    int progress = 0;
    std::function<void(IFileShareSession*)> onFirstProgress;
    QStringList history;
    // The custom data of each history item, decoded; empty for an item without.
    QList<QJsonObject> storedData;
    int historyFetches = 0;
    QHash<QString, QJsonObject> announcedLast;
    // The version of the conversation list the service announced last; a client takes
    // only an announcement of another version.
    quint64 listVersion = 0;
    QList<QJsonObject> liveEnds;
};

struct Party
{
    NuvvTest::SessionPtr talk;
    std::unique_ptr<NuvvTest::SessionListener> listener;
    std::unique_ptr<MediaWatch> watch;

    ITalk* operator->() const { return talk.get(); }
    IMediaEngine* media() const { return talk->mediaEngine(); }
    QString fullJid() const { return QString::fromUtf8(talk->ownJid()->full()); }
};

Party signedIn(const QString& jid)
{
    Party party;
    party.talk = NuvvTest::newSession();
    if (!party.talk)
        return party;
    party.listener = std::make_unique<NuvvTest::SessionListener>(party.talk.get());
    party.watch = std::make_unique<MediaWatch>(party.talk.get());
    QSignalSpy loggedIn(party.listener.get(), &NuvvTest::SessionListener::loggedIn);
    party->login(jid.toUtf8().constData(), password.toUtf8().constData());
    if (!loggedIn.wait(5000))
        party.talk.reset();
    return party;
}

// A session of a third account that speaks the service's messages itself.
class RawSession
{
public:
    explicit RawSession(const QString& path)
        : m_transport(std::make_unique<sim::SocketTransport>(path))
    {
        QObject::connect(m_transport.get(), &sim::Transport::received,
                         [this](const QJsonObject& message) { received.append(message); });
    }

    bool login(const QString& jid)
    {
        send({{"op", "login"}, {"jid", jid}, {"password", password}});
        return !waitFor("loginCompleted").isEmpty();
    }

    void send(const QJsonObject& message) { m_transport->send(message); }

    // The message of that op, once it came.
    QJsonObject waitFor(const QString& op)
    {
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QJsonObject& message : qAsConst(received)) {
                    if (message.value("op").toString() == op) {
                        found = message;
                        return true;
                    }
                }
                return false;
            },
            5000);
        return found;
    }

    // Sends a message for the route under every connection id a service of a few
    // sessions hands out.
    void claimEveryOrigin(QLatin1String op, const QString& id, QJsonObject fields = {})
    {
        fields.insert("op", op);
        fields.insert("id", id);
        send(fields);
        for (int origin = 1; origin <= 64; ++origin) {
            fields.insert("origin", origin);
            send(fields);
        }
    }

    // A round trip: the service handled everything sent before.
    bool settle()
    {
        const QString text = QStringLiteral("raw %1").arg(++m_round);
        send({{"op", "presence"}, {"show", 0}, {"message", text}});
        return QTest::qWaitFor(
            [&] {
                for (const QJsonObject& message : qAsConst(received)) {
                    if (message.value("op").toString() == QLatin1String("presence")
                        && message.value("message").toString() == text)
                        return true;
                }
                return false;
            },
            5000);
    }

    QList<QJsonObject> received;

private:
    std::unique_ptr<sim::SocketTransport> m_transport;
    int m_round = 0;
};

QByteArray md5Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
}

enum class Ending {
    CallerHangsUp,
    CallerLeavesParty,
    CalleeHangsUp,
    CalleeRejects,
    CalleeBusy,
    CallerDropped,
    CalleeDropped,
    CallerReleased,
    CalleesSignOut,
};

enum class FileStop { Cancel, Drop };

// How carl comes to call the group whose call runs.
enum class Joining { AfterDeclining, AfterSigningIn, FromASecondDevice };

const int notSeen = -1;

// What a member does in a group call, `atSecond` seconds after it was placed.
enum class InCall { Joins, Leaves, IsKilled, Rejoins, IsAdded };
struct CallStep
{
    int atSecond = 0;
    QString who;
    InCall act = InCall::Joins;
};
using CallSteps = QList<CallStep>;
// Per account, the seconds her row of the call reads.
using SecondsInCall = QMap<QString, int>;

} // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(FileStop)
Q_DECLARE_METATYPE(Joining)
Q_DECLARE_METATYPE(CallSteps)
Q_DECLARE_METATYPE(SecondsInCall)

class TestPeerMedia : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_socketPath;

    // A file of `size` bytes that differ from place to place.
    QString writeFile(const QString& name, int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        quint32 state = 2463534242u;
        for (char& byte : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = char(state);
        }
        QFile file(m_folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    // Anna calls bob; both of bob's sessions ring.
    static void placeRingingCall(const Party& caller, const Party& first, const Party& second)
    {
        QVERIFY(caller.media()->placeCall(sim::jid(bob).get(), true));
        QTRY_COMPARE(caller.watch->calls, (QStringList{"created out " + bob, "initiated 0", "added " + bob + " 2"}));
        const QStringList ringing{"created in " + caller.fullJid(), "initiated 1", "added " + caller.fullJid() + " 0"};
        QTRY_COMPARE(first.watch->calls, ringing);
        QTRY_COMPARE(second.watch->calls, ringing);
    }

    static void answer(const Party& caller, const Party& callee, const Party& other)
    {
        QVERIFY(callee.watch->call->accept(true));
        QTRY_COMPARE(callee.watch->lastCallEvents(1), QStringList{"state 5"});
        QTRY_COMPARE(caller.watch->lastCallEvents(1), QStringList{"state 5"});
        QTRY_COMPARE(other.watch->lastCallEvents(2), (QStringList{"hangup 10", "destroyed"}));
    }

    // The group `trip` of anna, bob, carl and dora on the service.
    bool addTrip()
    {
        sim::addAccount(dora, password);
        const QJsonObject group{{"jid", trip}, {"name", "Trip"}, {"members", QJsonArray{anna, bob, carl, dora}}};
        QFile file(m_folder.filePath(QStringLiteral("trip.json")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(QJsonObject{{"groups", QJsonArray{group}}}).toJson());
        file.close();
        return sim::loadWorld(file.fileName());
    }

    // The one party of a call; null while it has none.
    static ICallSession* partyOf(ICallInstance* call)
    {
        IList* live = nullptr;
        if (!call || !call->sessions(&live))
            return nullptr;
        ICallSession* found = live->count() == 1 ? static_cast<ICallSession*>(live->at(0)) : nullptr;
        live->release();
        return found;
    }
    static int partyState(ICallInstance* call)
    {
        const ICallSession* party = partyOf(call);
        return party ? int(party->state()) : -1;
    }

    // `caller` calls `calleeJid` on the callee's session, which answers: both sides run.
    static void runningCall(const Party& caller, const Party& callee, const QString& calleeJid)
    {
        const int before = callee.watch->liveCalls.size();
        QVERIFY(caller.media()->placeCall(sim::jid(calleeJid).get(), false));
        QTRY_COMPARE(callee.watch->liveCalls.size(), before + 1);
        ICallInstance* incoming = callee.watch->liveCalls.last();
        QTRY_VERIFY(partyOf(incoming));
        QVERIFY(incoming->accept(false));
        QTRY_COMPARE(partyState(incoming), int(CALL_SESSION_ACTIVE));
        QTRY_COMPARE(partyState(caller.watch->call), int(CALL_SESSION_ACTIVE));
    }

    // The ends the account's history keeps of its calls with `peer`, decoded, as a new
    // session of the account fetches them.
    static QList<QJsonObject> storedEnds(const QString& account, const QString& peer)
    {
        Party reader = signedIn(account);
        if (!reader.talk)
            return {};
        const sim::HistoryRequest request(sim::jid(peer).get(), nullptr, nullptr, 0, 0, "page");
        reader->fetchEvents(&request);
        if (!QTest::qWaitFor([&] { return reader.watch->historyFetches == 1; }, 5000))
            return {};
        return reader.watch->storedData;
    }

    // What a client stores of the call item `id` it saw end, anna being the caller.
    static void storeEnd(const Party& party, const QString& peer, const QString& id, QJsonObject end)
    {
        end.insert("type", ITEM_CALL);
        end.insert("id", id);
        const QByteArray data = qCompress(QJsonDocument(end).toJson()).toBase64();
        party->storeHistoryEvent(sim::jid(peer).get(), sim::jid(anna).get(), id.toUtf8().constData(), 0,
                                 data.constData(), std::size_t(data.size()));
    }

    // The conversations of the group calls the session's engine lists as running.
    static QStringList groupCallsOf(const Party& party)
    {
        QStringList groups;
        const IList* running = party.media()->activeGroupChatCalls();
        for (int i = 0; running && i < running->count(); ++i)
            groups << QString::fromUtf8(listItem<const IGroupChatCall>(running, i)->conversation()->bare());
        return groups;
    }

    static bool placeConference(const Party& caller, const QString& conversation)
    {
        sim::List participants;
        participants.append(new sim::Participant(sim::jid(bob).release()));
        return caller.media()->placeConferenceCall(&participants, sim::jid(conversation).get(), 0);
    }

    struct Trio
    {
        Party a;
        Party b;
        Party c;
        bool placed = false;
    };
    // Anna, bob and carl signed in, anna's call to the group `trip` placed.
    Trio annasGroupCall()
    {
        Trio trio;
        if (!addTrip())
            return trio;
        trio.a = signedIn(anna);
        trio.b = signedIn(bob);
        trio.c = signedIn(carl);
        trio.placed = trio.a.talk && trio.b.talk && trio.c.talk && placeConference(trio.a, trip);
        return trio;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Sessions of this suite may already join the world through a socket.
        m_socketPath = qEnvironmentVariable("ZUBB_ENGINE_SOCKET");
        if (m_socketPath.isEmpty()) {
            m_socketPath = m_folder.filePath(QStringLiteral("peer.socket"));
            QVERIFY(sim::serveWorld(m_socketPath));
        }
    }

    void init()
    {
        sim::resetWorld();
        sim::setPeerMediaRouting(true);
        for (const QString& jid : {anna, bob, carl})
            sim::addAccount(jid, password);
        sim::addContacts(anna, bob);
    }

    // The answering session and the caller go active, the callee's other session hears
    // it was answered elsewhere; only the caller's side writes the call's item.
    void callIsAnsweredOnOneSession()
    {
        Party a = signedIn(anna);
        Party b1 = signedIn(bob);
        Party b2 = signedIn(bob);
        QVERIFY(a.talk && b1.talk && b2.talk);

        placeRingingCall(a, b1, b2);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(b1.watch->call->isIncoming());
        QVERIFY(!b1.watch->call->isVideoMuted());
        answer(a, b1, b2);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!a.watch->party->remoteVideoMuted());
        QCOMPARE(a.watch->party->state(), CALL_SESSION_ACTIVE);
        QCOMPARE(b1.watch->party->state(), CALL_SESSION_ACTIVE);

        QCOMPARE(a.watch->callItems, 1);
        QVERIFY(NuvvTest::EngineRoundTrip(b1.talk.get()).pass());
        QCOMPARE(b1.watch->callItems, 1);
        QCOMPARE(b2.media()->callCount(), 0);

        a.watch->call->hangup(0);
        QTRY_COMPARE(b1.watch->lastCallEvents(2), (QStringList{"hangup 0", "destroyed"}));
        QTRY_COMPARE(a.watch->lastCallEvents(2), (QStringList{"hangup 0", "destroyed"}));
        QCOMPARE(a.media()->callCount(), 0);
        QCOMPARE(b1.media()->callCount(), 0);
    }

    void callEnds_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("caller");
        QTest::addColumn<int>("answering");
        QTest::addColumn<int>("other");

        QTest::newRow("caller cancels") << Ending::CallerHangsUp << false << 0 << 6 << 6;
        QTest::newRow("caller hangs up") << Ending::CallerHangsUp << true << 0 << 0 << 10;
        QTest::newRow("caller leaves the party") << Ending::CallerLeavesParty << true << 0 << 0 << 10;
        QTest::newRow("callee hangs up ringing") << Ending::CalleeHangsUp << false << 6 << 0 << 6;
        QTest::newRow("callee hangs up") << Ending::CalleeHangsUp << true << 0 << 0 << 10;
        QTest::newRow("rejected") << Ending::CalleeRejects << false << 1 << 1 << 1;
        QTest::newRow("busy") << Ending::CalleeBusy << false << 2 << 1 << 1;
        QTest::newRow("caller dropped ringing") << Ending::CallerDropped << false << 7 << 7 << 7;
        QTest::newRow("callee dropped") << Ending::CalleeDropped << true << 7 << 7 << 10;
        QTest::newRow("caller released") << Ending::CallerReleased << true << notSeen << 7 << 10;
        QTest::newRow("callees sign out ringing") << Ending::CalleesSignOut << false << 7 << 7 << 7;
    }

    void callEnds()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, answered);
        QFETCH(int, caller);
        QFETCH(int, answering);
        QFETCH(int, other);

        Party a = signedIn(anna);
        Party b1 = signedIn(bob);
        Party b2 = signedIn(bob);
        QVERIFY(a.talk && b1.talk && b2.talk);
        placeRingingCall(a, b1, b2);
        if (answered && !QTest::currentTestFailed())
            answer(a, b1, b2);
        if (QTest::currentTestFailed())
            return;

        switch (ending) {
        case Ending::CallerHangsUp:
            a.watch->call->hangup(0);
            break;
        case Ending::CallerLeavesParty:
            QVERIFY(a.watch->call->hangupSession(a.watch->party->id(), HANGUP_NORMAL));
            break;
        case Ending::CalleeHangsUp:
            b1.watch->call->hangup(0);
            break;
        case Ending::CalleeRejects:
            QVERIFY(b1.watch->call->reject(0));
            break;
        case Ending::CalleeBusy:
            QVERIFY(b1.watch->call->reject(1));
            break;
        case Ending::CallerDropped:
            sim::dropConnection(a.talk.get(), NUVV_DISCONNECT_NETWORK_ERROR);
            break;
        case Ending::CalleeDropped:
            sim::dropConnection(b1.talk.get(), NUVV_DISCONNECT_NETWORK_ERROR);
            break;
        case Ending::CallerReleased:
            a.watch.reset();
            a.talk.reset();
            break;
        case Ending::CalleesSignOut:
            b1->logout();
            b2->logout();
            break;
        }
        // Nothing is reported inside the client's own call.
        if (a.watch && caller != notSeen)
            QVERIFY(!a.watch->calls.contains(QStringLiteral("destroyed")));

        const auto ended = [](int reason) { return QStringList{QStringLiteral("hangup %1").arg(reason), "destroyed"}; };
        if (caller != notSeen)
            QTRY_COMPARE(a.watch->lastCallEvents(2), ended(caller));
        QTRY_COMPARE(b1.watch->lastCallEvents(2), ended(answering));
        QTRY_COMPARE(b2.watch->lastCallEvents(2), ended(other));
        if (a.watch)
            QCOMPARE(a.watch->calls.count(QStringLiteral("destroyed")), 1);
        QCOMPARE(b1.watch->calls.count(QStringLiteral("destroyed")), 1);
        QCOMPARE(b2.watch->calls.count(QStringLiteral("destroyed")), 1);
    }

    // Bob answers carl while in a call with anna: his engine holds anna's call and anna
    // sees it held; giving anna's call the focus swaps them; hanging up one leaves the other.
    void answeringASecondCallHoldsTheFirst()
    {
        sim::addContacts(carl, bob);
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        Party c = signedIn(carl);
        QVERIFY(a.talk && b.talk && c.talk);
        runningCall(a, b, bob);
        if (QTest::currentTestFailed())
            return;
        ICallInstance* withAnna = b.watch->liveCalls.first();
        QVERIFY(withAnna->isFocused());

        QVERIFY(c.media()->placeCall(sim::jid(bob).get(), false));
        QTRY_COMPARE(b.watch->liveCalls.size(), 2);
        ICallInstance* withCarl = b.watch->liveCalls.last();
        QTRY_VERIFY(partyOf(withCarl));
        // Ringing, it leaves the running call alone.
        QVERIFY(!withCarl->isFocused());
        QVERIFY(withAnna->isFocused());
        QVERIFY(b.watch->replaced.isEmpty());

        QVERIFY(withCarl->accept(false));
        QVERIFY(withCarl->isFocused());
        QVERIFY(!withAnna->isFocused());
        QVERIFY(b.media()->hasFocusedCall());
        QCOMPARE(b.watch->replaced, QStringList{anna + " > " + carl});
        QTRY_COMPARE(partyState(a.watch->call), int(CALL_SESSION_REMOTE_HOLD));
        QTRY_COMPARE(partyState(withCarl), int(CALL_SESSION_ACTIVE));
        QTRY_COMPARE(partyState(c.watch->call), int(CALL_SESSION_ACTIVE));

        QVERIFY(b.media()->setFocus(withAnna));
        QVERIFY(withAnna->isFocused());
        QVERIFY(!withCarl->isFocused());
        QCOMPARE(b.watch->replaced.last(), carl + " > " + anna);
        QTRY_COMPARE(partyState(a.watch->call), int(CALL_SESSION_ACTIVE));
        QTRY_COMPARE(partyState(c.watch->call), int(CALL_SESSION_REMOTE_HOLD));
        // Focusing the focused call changes nothing.
        QVERIFY(b.media()->setFocus(withAnna));
        QCOMPARE(b.watch->replaced.size(), 2);

        withCarl->hangup(0);
        QTRY_VERIFY(!c.watch->call);
        QTRY_COMPARE(b.watch->liveCalls, QList<ICallInstance*>{withAnna});
        QVERIFY(withAnna->isFocused());
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        QCOMPARE(partyState(a.watch->call), int(CALL_SESSION_ACTIVE));
        QCOMPARE(partyState(withAnna), int(CALL_SESSION_ACTIVE));
    }

    // A call whose sessions never say how it ended (a killed client, the service going
    // down) ends in both histories all the same: as the service noticed it.
    void callItemsEndWhenAPartyIsGone_data()
    {
        QTest::addColumn<QString>("gone");
        QTest::addColumn<bool>("answered");

        QTest::newRow("caller gone, ringing") << anna << false;
        QTest::newRow("caller gone, answered") << anna << true;
        QTest::newRow("callee gone, answered") << bob << true;
        QTest::newRow("service restarted, answered") << QString() << true;
    }
    void callItemsEndWhenAPartyIsGone()
    {
        QFETCH(QString, gone);
        QFETCH(bool, answered);
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        if (answered) {
            runningCall(a, b, bob);
        } else {
            QVERIFY(a.media()->placeCall(sim::jid(bob).get(), false));
            QTRY_VERIFY(b.watch->call);
        }
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(a.watch->callItemIds.size(), 1);
        const QString id = a.watch->callItemIds.first();

        if (gone.isEmpty()) {
            QVERIFY(sim::importServiceState(sim::exportServiceState()));
            // A restored state keeps no passwords.
            sim::setPasswordChecker([](const QString&, const QString& given) { return given == password; });
        } else {
            Party& leaving = gone == anna ? a : b;
            Party& staying = gone == anna ? b : a;
            leaving.watch.reset();
            leaving.talk.reset();
            QTRY_VERIFY(!staying.watch->call);
            // The staying side's conversation list hears of the end as it happens.
            const QString peer = gone == anna ? anna : bob;
            QTRY_COMPARE(staying.watch->announcedLast.value(peer).value("hangupReason").toInt(),
                         int(HANGUP_CONNECTION_LOST));
        }
        for (const auto& [account, peer] : {std::make_pair(anna, bob), std::make_pair(bob, anna)}) {
            const QList<QJsonObject> ends = storedEnds(account, peer);
            QCOMPARE(ends.size(), 1);
            const QJsonObject& end = ends.first();
            QCOMPARE(end.value("type").toInt(), int(ITEM_CALL));
            QCOMPARE(end.value("id").toString(), id);
            QCOMPARE(end.value("conversationId").toString(), peer);
            QCOMPARE(end.value("authorId").toString(), anna);
            QCOMPARE(end.value("hangupReason").toInt(), int(HANGUP_CONNECTION_LOST));
            QCOMPARE(end.value("wasCallInProgress").toBool(), answered);
            QVERIFY(end.value("duration").toDouble() >= 0);
        }
    }

    // What a session stores of its call takes the place of the service's end. An end that
    // says another device answered never replaces the end of the device that did, and
    // gives way to the service's end of the answered call while that device says nothing.
    void sessionsOwnEndsWin()
    {
        Party a = signedIn(anna);
        Party b1 = signedIn(bob);
        Party b2 = signedIn(bob);
        QVERIFY(a.talk && b1.talk && b2.talk);
        placeRingingCall(a, b1, b2);
        if (!QTest::currentTestFailed())
            answer(a, b1, b2);
        if (QTest::currentTestFailed())
            return;
        const QString id = a.watch->callItemIds.value(0);
        QVERIFY(!id.isEmpty());
        storeEnd(b2, anna, id, {{"hangupReason", 10}, {"wasCallRemotelyAnswered", true}});
        QVERIFY(NuvvTest::passRoundTrips({b2.talk.get(), b1.talk.get()}));
        QCOMPARE(storedEnds(bob, anna).value(0).value("wasCallRemotelyAnswered").toBool(), true);
        // The answering device is told neither in its list nor live that another device answered.
        QVERIFY(b1.watch->announcedLast.contains(anna));
        QVERIFY(!b1.watch->announcedLast.value(anna).contains("wasCallRemotelyAnswered"));
        QVERIFY(b1.watch->liveEnds.isEmpty());

        a.watch->call->hangup(0);
        QTRY_VERIFY(!b1.watch->call);
        QTRY_VERIFY(!a.watch->call);
        QJsonObject end = storedEnds(bob, anna).value(0);
        QVERIFY(end.value("wasCallInProgress").toBool());
        QVERIFY(!end.value("wasCallRemotelyAnswered").toBool());
        QCOMPARE(end.value("hangupReason").toInt(), int(HANGUP_NORMAL));
        // Every session hears the service's end live, whatever its list shows last.
        for (const Party* party : {&a, &b1, &b2}) {
            QTRY_COMPARE(party->watch->liveEnds.size(), 1);
            QCOMPARE(party->watch->liveEnds.first().value("id").toString(), id);
            QVERIFY(party->watch->liveEnds.first().value("wasCallInProgress").toBool());
        }

        storeEnd(b1, anna, id, {{"hangupReason", 0}, {"wasCallInProgress", true}, {"duration", 4321}});
        QVERIFY(NuvvTest::passRoundTrips({b1.talk.get()}));
        QTRY_COMPARE(b2.watch->liveEnds.size(), 2);
        QCOMPARE(b2.watch->liveEnds.last().value("duration").toInt(), 4321);
        storeEnd(b2, anna, id, {{"hangupReason", 10}, {"wasCallRemotelyAnswered", true}});
        QVERIFY(NuvvTest::passRoundTrips({b2.talk.get(), b1.talk.get()}));
        QCOMPARE(b1.watch->liveEnds.size(), 2);
        end = storedEnds(bob, anna).value(0);
        QCOMPARE(end.value("duration").toInt(), 4321);
        QVERIFY(end.value("wasCallInProgress").toBool());
        QVERIFY(!end.value("wasCallRemotelyAnswered").toBool());

        // Anna's item keeps the service's end until her session stores its own.
        end = storedEnds(anna, bob).value(0);
        QCOMPARE(end.value("hangupReason").toInt(), int(HANGUP_NORMAL));
        QVERIFY(end.value("wasCallInProgress").toBool());
        storeEnd(a, bob, id, {{"hangupReason", 0}, {"wasCallInProgress", true}, {"duration", 1234}});
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get()}));
        QCOMPARE(storedEnds(anna, bob).value(0).value("duration").toInt(), 1234);
    }

    void calleeNotReachable_data()
    {
        QTest::addColumn<QString>("callee");
        QTest::addColumn<bool>("calleeSignedIn");

        QTest::newRow("signed out") << bob << false;
        QTest::newRow("unknown account") << QStringLiteral("nobody@chat.example") << false;
        // Calls join two different accounts.
        QTest::newRow("own account") << anna << true;
        // Only a friend rings.
        QTest::newRow("not a friend") << carl << true;
    }

    void calleeNotReachable()
    {
        QFETCH(QString, callee);
        QFETCH(bool, calleeSignedIn);

        Party a = signedIn(anna);
        QVERIFY(a.talk);
        Party other;
        if (calleeSignedIn) {
            other = signedIn(callee);
            QVERIFY(other.talk);
        }
        QVERIFY(a.media()->placeCall(sim::jid(callee).get(), false));
        QTRY_COMPARE(a.watch->calls, (QStringList{"created out " + callee, "initiated 0", "added " + callee + " 2",
                                                  "hangup 4", "destroyed"}));
        if (other.talk) {
            QVERIFY(NuvvTest::EngineRoundTrip(other.talk.get()).pass());
            QVERIFY(other.watch->calls.isEmpty());
        }
    }

    // A number on the media engine's SIP domain rings a telephone that answers by itself
    // and stays until the caller hangs up; a hang-up while it rings ends it at once.
    void telephoneRingsAndAnswers()
    {
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        const QString domain = QString::fromUtf8(a.media()->sipDomain());
        QCOMPARE(domain, QString::fromLatin1(media::telephoneDomain));
        const QString number = QStringLiteral("+4930123456@") + domain;
        QVERIFY(a.media()->placeCall(sim::jid(number).get(), false));
        QTRY_COMPARE(a.watch->calls, (QStringList{"created out " + number, "added " + number + " 2", "initiated 0"}));
        QVERIFY(a.watch->party->isPhone());
        QTRY_COMPARE_WITH_TIMEOUT(a.watch->lastCallEvents(1), QStringList{"state 5"}, 5000);
        a.watch->call->hangup(0);
        QTRY_COMPARE(a.watch->lastCallEvents(2), (QStringList{"hangup 0", "destroyed"}));

        a.watch->calls.clear();
        QVERIFY(a.media()->placeCall(sim::jid(number).get(), false));
        QTRY_COMPARE(a.watch->calls.size(), 3);
        a.watch->call->hangup(0);
        QTRY_COMPARE(a.watch->lastCallEvents(2), (QStringList{"hangup 0", "destroyed"}));
        QTest::qWait(media::telephoneRingMs + 200);
        QCOMPARE(a.watch->lastCallEvents(1), QStringList{"destroyed"});
    }

    // A session of a third account names the call's route under every origin: the
    // service drops all of it, the call goes on.
    void callOfOthersCannotBeAnswered()
    {
        QVERIFY(addTrip());
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        RawSession c(m_socketPath);
        QVERIFY(c.login(carl));

        QVERIFY(a.media()->placeCall(sim::jid(bob).get(), false));
        QTRY_COMPARE(b.watch->calls.size(), 3);
        const QString id = QString::fromUtf8(a.watch->call->id());
        c.claimEveryOrigin(media::callAccept, id, {{"video", true}});
        c.claimEveryOrigin(media::callReject, id, {{"busy", 1}});
        c.claimEveryOrigin(media::callHangup, id);
        c.claimEveryOrigin(media::callConference, id, {{"group", trip}});
        c.claimEveryOrigin(media::callVideo, id, {{"video", false}});
        c.claimEveryOrigin(media::callAccept, QString::fromUtf8(b.watch->call->id()));
        QVERIFY(c.settle());
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        QCOMPARE(a.watch->calls.size(), 3);
        QCOMPARE(b.watch->calls.size(), 3);

        QVERIFY(b.watch->call->accept(false));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"state 5"});
        // Answered, it cannot be ended from outside either.
        c.claimEveryOrigin(media::callHangup, id);
        QVERIFY(c.settle());
        QVERIFY(NuvvTest::EngineRoundTrip(a.talk.get()).pass());
        QCOMPARE(a.watch->lastCallEvents(1), QStringList{"state 5"});
        for (const QJsonObject& message : qAsConst(c.received))
            QVERIFY(!message.value("op").toString().startsWith(media::prefix));
    }

    // Off, a placed call does only what the test scripts, as before.
    void routingOffKeepsCallsScripted()
    {
        sim::setPeerMediaRouting(false);
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QVERIFY(a.media()->placeCall(sim::jid(bob).get(), false));
        QTRY_COMPARE(a.watch->calls, QStringList{"created out " + bob});
        a.watch->call->hangup(0);
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        QCOMPARE(a.watch->calls, QStringList{"created out " + bob});
        QVERIFY(b.watch->calls.isEmpty());

        sim::initiateCall(a.watch->call);
        sim::CallSessionSpec party;
        party.id = QStringLiteral("p1");
        party.jid = bob;
        QVERIFY(sim::addCallSession(a.watch->call, party));
        sim::destroyCall(a.watch->call);
        QCOMPARE(a.watch->calls, (QStringList{"created out " + bob, "initiated 0", "added " + bob + " 0", "destroyed"}));
    }

    // Every session of every other member rings; each member that answers joins the caller
    // and those who answered before, a member who declines leaves the others be.
    void groupCallJoinsEachAnswer()
    {
        QVERIFY(addTrip());
        Party a = signedIn(anna);
        Party b1 = signedIn(bob);
        Party b2 = signedIn(bob);
        Party c = signedIn(carl);
        Party d = signedIn(dora);
        QVERIFY(a.talk && b1.talk && b2.talk && c.talk && d.talk);

        QVERIFY(placeConference(a, trip));
        QTRY_COMPARE(a.watch->calls, (QStringList{"created out " + trip, "initiated 0", "added " + bob + " 2",
                                                  "added " + carl + " 2", "added " + dora + " 2"}));
        const QStringList ringing{"created in " + trip, "initiated 1", "added " + anna + " 0"};
        for (const Party* member : {&b1, &b2, &c, &d})
            QTRY_COMPARE(member->watch->calls, ringing);

        QVERIFY(b1.watch->call->accept(false));
        QTRY_COMPARE(b1.watch->lastCallEvents(1), QStringList{"state 5"});
        QTRY_COMPARE(b2.watch->lastCallEvents(2), (QStringList{"hangup 10", "destroyed"}));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"state 5"});

        QVERIFY(c.watch->call->accept(false));
        QTRY_COMPARE(c.watch->lastCallEvents(3), (QStringList{"state 5", "added " + bob + " 4", "state 5"}));
        QTRY_COMPARE(b1.watch->lastCallEvents(2), (QStringList{"added " + carl + " 4", "state 5"}));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"state 5"});

        QVERIFY(d.watch->call->reject(0));
        QTRY_COMPARE(d.watch->lastCallEvents(2), (QStringList{"hangup 1", "destroyed"}));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"hangup 1"});

        // Carl leaves; the call goes on between anna and bob.
        c.watch->call->hangup(0);
        QTRY_COMPARE(c.watch->lastCallEvents(2), (QStringList{"hangup 0", "destroyed"}));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"hangup 0"});
        QTRY_COMPARE(b1.watch->lastCallEvents(1), QStringList{"hangup 0"});
        QVERIFY(NuvvTest::EngineRoundTrip(a.talk.get()).pass());
        QCOMPARE(a.media()->callCount(), 1);

        a.watch->call->hangup(0);
        QTRY_COMPARE(b1.watch->lastCallEvents(2), (QStringList{"hangup 0", "destroyed"}));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"destroyed"});
        // Without an end of her own, dora's history says that she declined, not that she missed
        // it or talked in it.
        const QList<QJsonObject> dorasEnds = storedEnds(dora, trip);
        QCOMPARE(dorasEnds.size(), 1);
        QCOMPARE(dorasEnds.first().value("hangupReason").toInt(), int(HANGUP_REJECTED));
        QVERIFY(!dorasEnds.first().value("wasCallInProgress").toBool());
    }

    // The caller drops one member (the tile's badge); the last member to leave ends the call.
    void groupCallerDropsAMember()
    {
        auto [a, b, c, placed] = annasGroupCall();
        QVERIFY(placed);
        QTRY_COMPARE(c.watch->calls.size(), 3);
        QTRY_COMPARE(b.watch->calls.size(), 3);
        QVERIFY(b.watch->call->accept(false));
        QVERIFY(c.watch->call->accept(false));
        QTRY_COMPARE(b.watch->lastCallEvents(2), (QStringList{"added " + carl + " 4", "state 5"}));

        ICallSession* bobParty = nullptr;
        IList* live = nullptr;
        QVERIFY(a.watch->call->sessions(&live));
        for (int i = 0; i < live->count(); ++i) {
            auto* session = listItem<ICallSession>(live, i);
            if (QString::fromUtf8(session->jid()->bare()) == bob)
                bobParty = session;
        }
        QVERIFY(bobParty);
        QVERIFY(a.watch->call->hangupSession(bobParty->id(), HANGUP_NORMAL));
        live->release();
        QTRY_COMPARE(b.watch->lastCallEvents(2), (QStringList{"hangup 0", "destroyed"}));
        QTRY_COMPARE(c.watch->lastCallEvents(1), QStringList{"hangup 0"});
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"hangup 0"});

        c.watch->call->hangup(0);
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"destroyed"});
        QCOMPARE(a.media()->callCount(), 0);
    }

    void memberWhoCallsARunningGroupCallJoinsIt_data()
    {
        QTest::addColumn<Joining>("joining");
        QTest::newRow("after declining") << Joining::AfterDeclining;
        QTest::newRow("after signing in") << Joining::AfterSigningIn;
        QTest::newRow("from a second device") << Joining::FromASecondDevice;
    }

    // Anna calls the group and bob answers; every member's engine lists the group's call,
    // and carl calling the group (or joining the listed call) joins them instead of ringing
    // them again: nobody's call ends and the group keeps one call item. A carl already in
    // the call on another device is told so and changes nothing.
    void memberWhoCallsARunningGroupCallJoinsIt()
    {
        QFETCH(Joining, joining);
        QVERIFY(addTrip());
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        Party c1;
        if (joining != Joining::AfterSigningIn)
            c1 = signedIn(carl);
        QVERIFY(a.talk && b.talk && (c1.talk || joining == Joining::AfterSigningIn));
        QVERIFY(placeConference(a, trip));
        QTRY_COMPARE(b.watch->calls.size(), 3);
        QVERIFY(b.watch->call->accept(false));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"state 5"});
        QTRY_COMPARE(groupCallsOf(b), QStringList{trip});
        if (joining == Joining::AfterDeclining) {
            QTRY_COMPARE(c1.watch->calls.size(), 3);
            QVERIFY(c1.watch->call->reject(0));
            QTRY_COMPARE(c1.watch->lastCallEvents(2), (QStringList{"hangup 1", "destroyed"}));
            QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"hangup 1"});
        } else if (joining == Joining::FromASecondDevice) {
            QTRY_COMPARE(c1.watch->calls.size(), 3);
            QVERIFY(c1.watch->call->accept(false));
            QTRY_COMPARE(b.watch->lastCallEvents(1), QStringList{"state 5"});
        }
        Party c = signedIn(carl);
        QVERIFY(c.talk);
        QTRY_COMPARE(groupCallsOf(c), QStringList{trip});
        const QStringList annaBefore = a.watch->calls;
        const QStringList bobBefore = b.watch->calls;

        // The client joins a call its engine lists; calling the group does the same.
        if (joining == Joining::AfterSigningIn)
            QVERIFY(c.media()->joinConferenceCall(sim::jid(trip).get(), "listed"));
        else
            QVERIFY(placeConference(c, trip));
        if (joining == Joining::FromASecondDevice) {
            QTRY_COMPARE(c.watch->lastCallEvents(2),
                         (QStringList{QStringLiteral("hangup %1").arg(HANGUP_ANSWERED_ELSEWHERE), "destroyed"}));
            QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get(), c1.talk.get()}));
            QCOMPARE(a.watch->calls, annaBefore);
            QCOMPARE(b.watch->calls, bobBefore);
            QVERIFY(c1.watch->call);
            // Nor does it leave a second item of the call in anybody's chat.
            QCOMPARE(a.watch->callItems, 1);
            QCOMPARE(b.watch->callItems, 1);
            QCOMPARE(c1.watch->callItems, 1);
            QCOMPARE(c.watch->callItems, 0);
            QCOMPARE(storedEnds(anna, trip).size(), 1);
            QCOMPARE(storedEnds(carl, trip).size(), 1);
            return;
        }
        QTRY_COMPARE(c.watch->calls, (QStringList{"created out " + trip, "initiated 0", "added " + anna + " 2",
                                                  "added " + bob + " 2", "state 5", "state 5"}));
        QTRY_COMPARE(a.watch->lastCallEvents(2), (QStringList{"added " + carl + " 4", "state 5"}));
        QTRY_COMPARE(b.watch->lastCallEvents(2), (QStringList{"added " + carl + " 4", "state 5"}));
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get(), c.talk.get()}));
        // Nobody was rung again and no call ended.
        QCOMPARE(a.watch->calls.mid(annaBefore.size()), (QStringList{"added " + carl + " 4", "state 5"}));
        QCOMPARE(b.watch->calls.mid(bobBefore.size()), (QStringList{"added " + carl + " 4", "state 5"}));
        QCOMPARE(a.media()->callCount(), 1);
        QCOMPARE(b.media()->callCount(), 1);
        // The group's one item, which carl's session gets as running again.
        QCOMPARE(a.watch->callItems, 1);
        QCOMPARE(b.watch->callItems, 1);
        QCOMPARE(c.watch->callItemIds.size(), 1);
        QCOMPARE(c.watch->callItemIds, a.watch->callItemIds);

        // Carl talks with both and leaves; anna and bob go on.
        c.watch->call->hangup(0);
        QTRY_COMPARE(c.watch->lastCallEvents(1), QStringList{"destroyed"});
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"hangup 0"});
        QTRY_COMPARE(b.watch->lastCallEvents(1), QStringList{"hangup 0"});
        QCOMPARE(a.media()->callCount(), 1);
        a.watch->call->hangup(0);
        QTRY_COMPARE(b.watch->lastCallEvents(1), QStringList{"destroyed"});
        QTRY_VERIFY(groupCallsOf(c).isEmpty());
        QVERIFY(groupCallsOf(b).isEmpty());
        // Carl's history says he was in the call, not that he declined or missed it.
        const QList<QJsonObject> ends = storedEnds(carl, trip);
        QCOMPARE(ends.size(), 1);
        QVERIFY(ends.first().value("wasCallInProgress").toBool());
    }

    void groupCallGoesOnWithoutItsCaller_data()
    {
        QTest::addColumn<bool>("hangsUp");
        QTest::addColumn<int>("reason");
        QTest::newRow("caller hangs up") << true << int(HANGUP_NORMAL);
        QTest::newRow("caller's connection lost") << false << int(HANGUP_CONNECTION_LOST);
    }

    // Anna calls the group, bob answers, dora declines, carl declines and joins after all.
    // Anna leaving ends only her part: bob and carl talk on until one of them is alone.
    // Each history reads as each took part: anna's ends when she left, dora's as declined.
    void groupCallGoesOnWithoutItsCaller()
    {
        QFETCH(bool, hangsUp);
        QFETCH(int, reason);
        QVERIFY(addTrip());
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        Party c = signedIn(carl);
        Party d = signedIn(dora);
        QVERIFY(a.talk && b.talk && c.talk && d.talk);
        QVERIFY(placeConference(a, trip));
        for (const Party* member : {&b, &c, &d})
            QTRY_COMPARE(member->watch->calls.size(), 3);
        QVERIFY(b.watch->call->accept(false));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"state 5"});
        QVERIFY(d.watch->call->reject(0));
        QVERIFY(c.watch->call->reject(0));
        QTRY_COMPARE(c.watch->lastCallEvents(2), (QStringList{"hangup 1", "destroyed"}));
        // His client keeps that he declined; joining, his chat list shows the call running again.
        storeEnd(c, trip, a.watch->callItemIds.value(0), {{"hangupReason", int(HANGUP_REJECTED)}});
        QVERIFY(NuvvTest::passRoundTrips({c.talk.get()}));
        c.watch->announcedLast.remove(trip);
        const quint64 listVersion = c.watch->listVersion;
        QVERIFY(placeConference(c, trip));
        QTRY_COMPARE(c.watch->lastCallEvents(2), (QStringList{"state 5", "state 5"}));
        QTRY_COMPARE(b.watch->lastCallEvents(2), (QStringList{"added " + carl + " 4", "state 5"}));
        QTRY_VERIFY(c.watch->announcedLast.contains(trip));
        QVERIFY(c.watch->announcedLast.value(trip).isEmpty());
        QVERIFY(c.watch->listVersion != listVersion);

        if (hangsUp) {
            a.watch->call->hangup(0);
            QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"destroyed"});
        } else {
            a.watch.reset();
            a.talk.reset();
        }
        const QStringList annaLeft{QStringLiteral("hangup %1").arg(reason)};
        QTRY_COMPARE(b.watch->lastCallEvents(1), annaLeft);
        QTRY_COMPARE(c.watch->lastCallEvents(1), annaLeft);
        QVERIFY(NuvvTest::passRoundTrips({b.talk.get(), c.talk.get()}));
        QCOMPARE(b.watch->lastCallEvents(1), annaLeft);
        QCOMPARE(c.watch->lastCallEvents(1), annaLeft);
        QCOMPARE(groupCallsOf(b), QStringList{trip});

        c.watch->call->hangup(0);
        QTRY_COMPARE(c.watch->lastCallEvents(1), QStringList{"destroyed"});
        QTRY_COMPARE(b.watch->lastCallEvents(2), (QStringList{"hangup 0", "destroyed"}));
        QTRY_VERIFY(groupCallsOf(b).isEmpty());

        const QList<std::tuple<QString, int, bool>> histories{{anna, reason, true},
                                                              {bob, HANGUP_NORMAL, true},
                                                              {carl, HANGUP_NORMAL, true},
                                                              {dora, HANGUP_REJECTED, false}};
        for (const auto& [account, ending, inCall] : histories) {
            const QList<QJsonObject> ends = storedEnds(account, trip);
            QCOMPARE(ends.size(), 1);
            QCOMPARE(ends.first().value("hangupReason").toInt(), ending);
            QCOMPARE(ends.first().value("wasCallInProgress").toBool(), inCall);
        }
    }

    void groupCallRowsCountEachPersonsOwnTime_data()
    {
        QTest::addColumn<CallSteps>("steps");
        QTest::addColumn<SecondsInCall>("expected");
        using I = InCall;
        QTest::newRow("one killed, the others carry on")
            << CallSteps{{0, bob, I::Joins}, {0, carl, I::Joins}, {115, bob, I::IsKilled}, {169, anna, I::Leaves}}
            << SecondsInCall{{anna, 169}, {bob, 115}, {carl, 169}};
        QTest::newRow("one leaves and comes back")
            << CallSteps{{0, bob, I::Joins},     {0, carl, I::Joins},    {30, carl, I::Leaves},
                         {50, carl, I::Rejoins}, {100, anna, I::Leaves}, {120, bob, I::Leaves}}
            << SecondsInCall{{anna, 100}, {bob, 120}, {carl, 100}};
        QTest::newRow("one killed comes back on a new session")
            << CallSteps{{0, bob, I::Joins},    {0, carl, I::Joins},   {20, bob, I::IsKilled},
                         {40, bob, I::Rejoins}, {90, anna, I::Leaves}, {100, carl, I::Leaves}}
            << SecondsInCall{{anna, 90}, {bob, 80}, {carl, 100}};
        QTest::newRow("the caller leaves and comes back")
            << CallSteps{{0, bob, I::Joins},     {0, carl, I::Joins},  {10, anna, I::Leaves},
                         {25, anna, I::Rejoins}, {60, bob, I::Leaves}, {80, carl, I::Leaves}}
            << SecondsInCall{{anna, 65}, {bob, 60}, {carl, 80}};
        QTest::newRow("one added later")
            << CallSteps{{0, bob, I::Joins}, {30, dora, I::IsAdded}, {70, anna, I::Leaves}, {90, dora, I::Leaves}}
            << SecondsInCall{{anna, 70}, {bob, 90}, {dora, 60}};
    }

    // Anna calls the group with bob and carl signed in; dora signs in only to be added. Each
    // row of the call counts its person's own time in it, however often she left, came back
    // or lost her connection; every member keeps one item of it. A session that leaves
    // stores what it measured, its own stretch, as a client does; a killed one stores nothing.
    void groupCallRowsCountEachPersonsOwnTime()
    {
        QFETCH(CallSteps, steps);
        QFETCH(SecondsInCall, expected);
        QVERIFY(addTrip());
        sim::setClock(QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1800000000000), Qt::UTC));
        std::map<QString, Party> parties;
        for (const QString& account : {anna, bob, carl}) {
            parties[account] = signedIn(account);
            QVERIFY(parties[account].talk);
        }
        QVERIFY(placeConference(parties[anna], trip));
        QTRY_COMPARE(parties[bob].watch->calls.size(), 3);
        QTRY_COMPARE(parties[carl].watch->calls.size(), 3);
        QTRY_COMPARE(parties[anna].watch->callItemIds.size(), 1);
        const QString id = parties[anna].watch->callItemIds.first();
        const auto sawSince = [](const Party& party, int mark, const QString& event) {
            return party.watch->calls.mid(mark).contains(event);
        };

        int now = 0;
        QHash<QString, int> joinedAt{{anna, 0}};
        for (const auto& [atSecond, who, act] : steps) {
            sim::advanceClock(qint64(atSecond - now) * 1000);
            now = atSecond;
            Party& party = parties[who];
            if (!party.talk) {
                party = signedIn(who);
                QVERIFY(party.talk);
            }
            const int mark = party.watch->calls.size();
            switch (act) {
            case InCall::Joins:
                QVERIFY(party.watch->call && party.watch->call->accept(false));
                break;
            case InCall::Leaves:
                party.watch->call->hangup(0);
                QTRY_VERIFY(sawSince(party, mark, "destroyed"));
                QVERIFY(NuvvTest::passRoundTrips({party.talk.get()}));
                storeEnd(party, trip, id,
                         {{"hangupReason", 0}, {"wasCallInProgress", true}, {"duration", (now - joinedAt[who]) * 1000}});
                break;
            case InCall::IsKilled:
                sim::dropConnection(party.talk.get(), NUVV_DISCONNECT_NETWORK_ERROR);
                party = Party();
                break;
            case InCall::Rejoins:
                QVERIFY(placeConference(party, trip));
                break;
            case InCall::IsAdded:
                QVERIFY(parties[anna].watch->call->addParticipant(sim::jid(who).get(), nullptr));
                QTRY_VERIFY(party.watch->call);
                QVERIFY(party.watch->call->accept(false));
                break;
            }
            if (act == InCall::Joins || act == InCall::Rejoins || act == InCall::IsAdded) {
                QTRY_VERIFY(sawSince(party, act == InCall::IsAdded ? 0 : mark, "state 5"));
                joinedAt[who] = now;
            }
            // What the step set off reached the service before its clock moves on.
            for (const auto& [account, live] : parties)
                QVERIFY2(!live.talk || NuvvTest::EngineRoundTrip(live.talk.get()).pass(), qPrintable(account));
        }
        for (const auto& [account, live] : parties) {
            QVERIFY2(!live.talk || live.watch->liveCalls.isEmpty(), qPrintable(account));
            // A rejoining session hears of the running call again, as the one item it is.
            QVERIFY2(!live.talk || live.watch->callItemIds.count(id) == live.watch->callItemIds.size(),
                     qPrintable(account));
        }
        for (const QString& account : {anna, bob, carl, dora}) {
            const QList<QJsonObject> ends = storedEnds(account, trip);
            QCOMPARE(ends.size(), 1);
            QCOMPARE(ends.first().value("id").toString(), id);
            QCOMPARE(ends.first().value("wasCallInProgress").toBool(), expected.contains(account));
            if (expected.contains(account))
                QCOMPARE(ends.first().value("duration").toInt(), expected.value(account) * 1000);
        }
    }

    // The list of running calls follows the group's members: one the owner removes while
    // the call runs no longer has it listed, and the call goes on for the others.
    void aRemovedMemberNoLongerListsTheGroupsCall()
    {
        auto [a, b, c, placed] = annasGroupCall();
        QVERIFY(placed);
        QTRY_COMPARE(groupCallsOf(c), QStringList{trip});
        QTRY_COMPARE(groupCallsOf(b), QStringList{trip});

        sim::List removed;
        removed.append(new sim::Participant(sim::jid(carl).release(), 2));
        const sim::ConversationChange change(sim::jid(trip).get(), &removed);
        a->changeConversation(&change);
        QTRY_VERIFY(groupCallsOf(c).isEmpty());
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        QCOMPARE(groupCallsOf(b), QStringList{trip});
    }

    // "Add people" during a call: the group made from its conversation takes the call over
    // on both sides, the added member rings and, answering, joins everyone in it; a member
    // who hangs up leaves every other side. The call counts once: anna's and bob's one item
    // stays in their chat, its whole length counted there, and only carl, rung in the group,
    // has an item in the group's chat, of his own time; all three are anna's call.
    void oneToOneCallBecomesTheGroupsCall()
    {
        // Only a friend adds someone to a group.
        sim::addContacts(anna, carl);
        sim::setClock(QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1800000000000), Qt::UTC));
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        Party c = signedIn(carl);
        QVERIFY(a.talk && b.talk && c.talk);
        QVERIFY(a.media()->placeCall(sim::jid(bob).get(), false));
        QTRY_COMPARE(b.watch->calls.size(), 3);
        QVERIFY(b.watch->call->accept(false));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"state 5"});

        sim::advanceClock(92000);
        sim::List added;
        added.append(new sim::Participant(sim::jid(carl).release(), 2));
        const sim::ConversationChange change(sim::jid(bob).get(), &added);
        const IJid* created = a->createConversation(&change, "Trip");
        QVERIFY(created && created->isValid());
        const QString group = QString::fromUtf8(created->bare());
        // What the client does once the group arrives.
        QVERIFY(a.watch->call->setConferenceJid(sim::jid(group).get()));
        QVERIFY(a.watch->call->addParticipant(sim::jid(carl).get(), nullptr));
        QTRY_COMPARE(a.watch->lastCallEvents(2), (QStringList{"conference " + group, "added " + carl + " 2"}));
        QTRY_COMPARE(b.watch->lastCallEvents(1), QStringList{"conference " + group});
        QTRY_COMPARE(c.watch->calls, (QStringList{"created in " + group, "initiated 1", "added " + anna + " 0"}));
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get(), c.talk.get()}));
        QCOMPARE(a.watch->callItems, 1);
        QCOMPARE(b.watch->callItems, 1);
        QCOMPARE(c.watch->callItems, 1);

        sim::advanceClock(8000);
        QVERIFY(c.watch->call->accept(false));
        QTRY_COMPARE(c.watch->lastCallEvents(3), (QStringList{"state 5", "added " + bob + " 4", "state 5"}));
        QTRY_COMPARE(b.watch->lastCallEvents(2), (QStringList{"added " + carl + " 4", "state 5"}));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"state 5"});
        // Someone already in the call is not rung again.
        QVERIFY(a.watch->call->addParticipant(sim::jid(bob).get(), nullptr));
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get(), c.talk.get()}));
        QCOMPARE(b.watch->calls.count(QStringLiteral("initiated 1")), 1);

        sim::advanceClock(34000);
        b.watch->call->hangup(0);
        QTRY_COMPARE(b.watch->lastCallEvents(2), (QStringList{"hangup 0", "destroyed"}));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"hangup 0"});
        QTRY_COMPARE(c.watch->lastCallEvents(1), QStringList{"hangup 0"});
        QVERIFY(NuvvTest::passRoundTrips({b.talk.get(), a.talk.get(), c.talk.get()}));
        sim::advanceClock(16000);
        a.watch->call->hangup(0);
        QTRY_COMPARE(c.watch->lastCallEvents(2), (QStringList{"hangup 0", "destroyed"}));
        QTRY_COMPARE(a.watch->lastCallEvents(1), QStringList{"destroyed"});
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), c.talk.get()}));

        const QList<std::tuple<QString, QString, int>> rows{{anna, bob, 150}, {bob, anna, 134}, {carl, group, 50}};
        for (const auto& [account, chat, seconds] : rows) {
            const QList<QJsonObject> ends = storedEnds(account, chat);
            QCOMPARE(ends.size(), 1);
            QCOMPARE(ends.first().value("hangupReason").toInt(), int(HANGUP_NORMAL));
            QVERIFY(ends.first().value("wasCallInProgress").toBool());
            QCOMPARE(ends.first().value("duration").toInt(), seconds * 1000);
            QCOMPARE(ends.first().value("authorId").toString(), anna);
        }
        for (const QString& account : {anna, bob}) {
            for (const QJsonObject& groupItem : storedEnds(account, group))
                QVERIFY(groupItem.value("type").toInt() != int(ITEM_CALL));
        }
    }

    // A camera turned off sends nothing from then on: the own call and the peer hear of it;
    // turned on again, the picture comes back.
    void cameraOffReachesThePeer()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QVERIFY(a.media()->placeCall(sim::jid(bob).get(), true));
        QTRY_COMPARE(b.watch->calls.size(), 3);
        QVERIFY(b.watch->call->accept(true));
        QTRY_COMPARE(b.watch->lastCallEvents(1), QStringList{"state 5"});
        QTRY_VERIFY(b.watch->frames > 0);

        QVERIFY(a.watch->call->setVideoMuted(true));
        QCOMPARE(a.watch->video.last(), QStringLiteral("own 1"));
        QTRY_COMPARE(b.watch->video, QStringList{"party 1"});
        b.watch->frames = 0;
        QTest::qWait(300);
        QCOMPARE(b.watch->frames, 0);

        QVERIFY(a.watch->call->setVideoMuted(false));
        QCOMPARE(a.watch->video.last(), QStringLiteral("own 0"));
        QTRY_COMPARE(b.watch->video, (QStringList{"party 1", "party 0"}));
        QTRY_VERIFY(b.watch->frames > 0);
        // Its own video muted again by the callee reaches the caller.
        QVERIFY(b.watch->call->setVideoMuted(true));
        QTRY_COMPARE(a.watch->video.last(), QStringLiteral("party 1"));
    }

    // A conference of a conversation the service keeps no group for stays scripted.
    void conferenceOfNoGroupStaysScripted()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QVERIFY(placeConference(a, QStringLiteral("nogroup@conference.chat.example")));
        QTRY_COMPARE(a.watch->calls, QStringList{"created out nogroup@conference.chat.example"});
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        QCOMPARE(a.watch->calls, QStringList{"created out nogroup@conference.chat.example"});
        QVERIFY(b.watch->calls.isEmpty());
    }

    // Files.

    // One of bob's sessions takes the file, the other hears it was accepted elsewhere;
    // the bytes arrive whole, with progress on both sides.
    void fileIsAcceptedOnOneSession()
    {
        sim::setFileShareChunkSize(1000);
        const QString source = writeFile(QStringLiteral("notes.bin"), 25001);
        const QString target = m_folder.filePath(QStringLiteral("received.bin"));
        Party a = signedIn(anna);
        Party b1 = signedIn(bob);
        Party b2 = signedIn(bob);
        QVERIFY(a.talk && b1.talk && b2.talk);

        QCOMPARE(a.media()->sendFile(sim::jid(bob).get(), source.toUtf8().constData()), FILE_SHARING_P2P_OK);
        QTRY_VERIFY(b1.watch->file && b2.watch->file);
        QVERIFY(a.watch->file);
        IFileShareSession* offered = b1.watch->file;
        QVERIFY(offered->isIncoming());
        QCOMPARE(QString::fromUtf8(offered->remoteJid()->full()), a.fullJid());
        QCOMPARE(QString::fromUtf8(offered->fileName()), QStringLiteral("notes.bin"));
        QCOMPARE(offered->fileSize(), 25001);

        // Until it is whole, the file grows under another name beside its own.
        bool seenAtItsName = true;
        b1.watch->onFirstProgress = [&](IFileShareSession*) {
            const QFileInfo info(target);
            seenAtItsName = info.exists() || info.dir().entryList({info.fileName() + QStringLiteral(".*")}).size() != 1;
        };
        QCOMPARE(offered->accept(target.toUtf8().constData()), 0);
        QTRY_COMPARE(b2.watch->fileEnd, int(FILE_SHARING_ACCEPTED_ELSEWHERE));
        QTRY_COMPARE(b1.watch->fileEnd, int(FILE_SHARING_COMPLETED));
        QTRY_COMPARE(a.watch->fileEnd, int(FILE_SHARING_COMPLETED));
        QCOMPARE(md5Of(target), md5Of(source));
        QVERIFY(!seenAtItsName);
        QCOMPARE(QDir(m_folder.path()).entryList({QStringLiteral("received.bin.*")}), QStringList());
        QCOMPARE(a.watch->file->bytesTransferred(), 25001);
        QCOMPARE(offered->bytesTransferred(), 25001);
        QCOMPARE(b1.watch->progress, 26);
        QCOMPARE(a.watch->progress, 26);
        QCOMPARE(b2.watch->progress, 0);
    }

    // A file far larger than the traffic logs' limit: neither side's log holds its bytes;
    // each counts the transfer's pieces in one line with their sizes.
    void largeFileStaysOutOfTheTrafficLogs()
    {
        sim::setFileShareChunkSize(16384);
        const int size = 3 * 1048576 + 5;
        const QString source = writeFile(QStringLiteral("large.bin"), size);
        const QString target = m_folder.filePath(QStringLiteral("large-received.bin"));
        const QByteArray key("log key");
        const quint64 limit = 1048576;
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QStringList logs;
        for (const Party* party : {&a, &b}) {
            logs << m_folder.filePath(QStringLiteral("traffic-%1.log").arg(logs.size()));
            (*party)->setApiLogKey(key.constData(), std::size_t(key.size()));
            (*party)->setFirstApiLogFile(logs.constLast().toUtf8().constData(), limit);
        }

        QCOMPARE(a.media()->sendFile(sim::jid(bob).get(), source.toUtf8().constData()), FILE_SHARING_P2P_OK);
        QTRY_VERIFY(b.watch->file);
        QCOMPARE(b.watch->file->accept(target.toUtf8().constData()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(b.watch->fileEnd, int(FILE_SHARING_COMPLETED), 60000);
        QTRY_COMPARE(a.watch->fileEnd, int(FILE_SHARING_COMPLETED));
        QCOMPARE(md5Of(target), md5Of(source));
        for (const Party* party : {&a, &b})
            (*party)->setFirstApiLogFile("", 0);

        for (int side = 0; side < 2; ++side) {
            QVERIFY(QFileInfo(logs.at(side)).size() <= qint64(limit));
            const QStringList lines = sim::readApiLog(logs.at(side), key);
            QVERIFY(lines.filter(QStringLiteral("\"data\"")).isEmpty());
            const QStringList transfers = lines.filter(QStringLiteral("FILE "));
            QCOMPARE(transfers.size(), 1);
            const QString bytes = side == 0 ? QStringLiteral("sent 193 pieces (%1 bytes)")
                                            : QStringLiteral("received 193 pieces (%1 bytes)");
            QVERIFY2(transfers.first().contains(bytes.arg(size)), qPrintable(transfers.first()));
        }
    }

    // Files both ways over three sign-ins, as two clients that restart: a file has one id
    // at both ends and no id comes twice, so the finished files each side stores stay one
    // item apiece, as their sender's.
    void filesBothWaysKeepTheirIdsAndAuthors()
    {
        sim::setFileShareChunkSize(1000);
        const QString source = writeFile(QStringLiteral("both.bin"), 2500);
        QStringList ids;
        QStringList stored;
        for (int round = 0; round < 3; ++round) {
            Party a = signedIn(anna);
            Party b = signedIn(bob);
            QVERIFY(a.talk && b.talk);
            for (const bool fromAnna : {true, false, true}) {
                Party& sender = fromAnna ? a : b;
                Party& recipient = fromAnna ? b : a;
                const QString senderJid = fromAnna ? anna : bob;
                const QString recipientJid = fromAnna ? bob : anna;
                for (Party* party : {&sender, &recipient}) {
                    party->watch->file = nullptr;
                    party->watch->fileEnd = notSeen;
                }
                QCOMPARE(sender.media()->sendFile(sim::jid(recipientJid).get(), source.toUtf8().constData()),
                         FILE_SHARING_P2P_OK);
                QTRY_VERIFY(sender.watch->file && recipient.watch->file);
                const QString target = m_folder.filePath(QStringLiteral("both-%1.bin").arg(ids.size()));
                QCOMPARE(recipient.watch->file->accept(target.toUtf8().constData()), 0);
                QTRY_COMPARE(recipient.watch->fileEnd, int(FILE_SHARING_COMPLETED));
                QTRY_COMPARE(sender.watch->fileEnd, int(FILE_SHARING_COMPLETED));

                const QString id = QString::fromUtf8(sender.watch->file->id());
                QCOMPARE(QString::fromUtf8(recipient.watch->file->id()), id);
                QVERIFY2(!ids.contains(id), qPrintable(id));
                ids << id;
                // What each client stores of a finished file: its id, with the sender as author.
                const QByteArray data
                    = qCompress(QJsonDocument(QJsonObject{{"type", ITEM_FILE_TRANSFER}, {"id", id}}).toJson()).toBase64();
                sender->storeHistoryEvent(sim::jid(recipientJid).get(), sim::jid(senderJid).get(), id.toUtf8().constData(),
                                          0, data.constData(), std::size_t(data.size()));
                recipient->storeHistoryEvent(sim::jid(senderJid).get(), sim::jid(senderJid).get(),
                                             id.toUtf8().constData(), 0, data.constData(), std::size_t(data.size()));
                stored << id + QLatin1Char(' ') + senderJid;
            }
            QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        }

        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        for (const auto& [party, peer] : {std::make_pair(&a, bob), std::make_pair(&b, anna)}) {
            const sim::HistoryRequest request(sim::jid(peer).get(), nullptr, nullptr, 0, 0, "page");
            (*party)->fetchEvents(&request);
            QTRY_COMPARE(party->watch->historyFetches, 1);
            QCOMPARE(party->watch->history, stored);
        }
    }

    void fileEndsBeforeAnswer_data()
    {
        QTest::addColumn<bool>("bySender");
        QTest::addColumn<int>("reason");

        QTest::newRow("declined") << false << int(FILE_SHARING_DECLINED);
        QTest::newRow("canceled") << true << int(FILE_SHARING_CANCELED);
    }

    // One recipient session declines, or the sender cancels: every session ends so.
    void fileEndsBeforeAnswer()
    {
        QFETCH(bool, bySender);
        QFETCH(int, reason);

        const QString source = writeFile(QStringLiteral("unanswered.bin"), 100);
        Party a = signedIn(anna);
        Party b1 = signedIn(bob);
        Party b2 = signedIn(bob);
        QVERIFY(a.talk && b1.talk && b2.talk);
        QCOMPARE(a.media()->sendFile(sim::jid(bob).get(), source.toUtf8().constData()), FILE_SHARING_P2P_OK);
        QTRY_VERIFY(b1.watch->file && b2.watch->file);

        QCOMPARE(bySender ? a.watch->file->cancel() : b1.watch->file->reject(), 0);
        QTRY_COMPARE(a.watch->fileEnd, reason);
        QTRY_COMPARE(b1.watch->fileEnd, reason);
        QTRY_COMPARE(b2.watch->fileEnd, reason);
    }

    void fileStopsMidway_data()
    {
        QTest::addColumn<FileStop>("stop");
        QTest::addColumn<bool>("bySender");
        QTest::addColumn<int>("own");
        QTest::addColumn<int>("other");

        QTest::newRow("sender cancels") << FileStop::Cancel << true << 1 << 1;
        QTest::newRow("recipient cancels") << FileStop::Cancel << false << 1 << 1;
        QTest::newRow("sender dropped") << FileStop::Drop << true << 3 << 3;
        QTest::newRow("recipient dropped") << FileStop::Drop << false << 3 << 3;
    }

    // Stopped at its first piece: the other side hears why, and no part of the file stays.
    void fileStopsMidway()
    {
        QFETCH(FileStop, stop);
        QFETCH(bool, bySender);
        QFETCH(int, own);
        QFETCH(int, other);

        sim::setFileShareChunkSize(16);
        const QString source = writeFile(QStringLiteral("long.bin"), 64 * 1024);
        const QString target = m_folder.filePath(QStringLiteral("part.bin"));
        QFile::remove(target);
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        Party& stopping = bySender ? a : b;
        Party& peer = bySender ? b : a;
        ITalk* stoppingTalk = stopping.talk.get();
        stopping.watch->onFirstProgress = [stop, stoppingTalk](IFileShareSession* share) {
            if (stop == FileStop::Cancel)
                QCOMPARE(share->cancel(), 0);
            else
                sim::dropConnection(stoppingTalk, NUVV_DISCONNECT_NETWORK_ERROR);
        };

        QCOMPARE(a.media()->sendFile(sim::jid(bob).get(), source.toUtf8().constData()), FILE_SHARING_P2P_OK);
        QTRY_VERIFY(b.watch->file);
        QCOMPARE(b.watch->file->accept(target.toUtf8().constData()), 0);
        QTRY_COMPARE(stopping.watch->fileEnd, own);
        QTRY_COMPARE(peer.watch->fileEnd, other);
        QVERIFY(!QFileInfo::exists(target));
        QTRY_COMPARE(QDir(m_folder.path()).entryList({QStringLiteral("part.bin.*")}), QStringList());
        QVERIFY(b.watch->file->bytesTransferred() < 64 * 1024);
    }

    void pieceFails_data()
    {
        QTest::addColumn<bool>("unreadable");

        QTest::newRow("sender cannot read") << true;
        QTest::newRow("recipient cannot write") << false;
    }

    // A piece that cannot be read or written ends the file on both sides.
    void pieceFails()
    {
        QFETCH(bool, unreadable);

        sim::setFileShareChunkSize(100);
        const QString source = writeFile(QStringLiteral("failing.bin"), 1000);
        const QString target = m_folder.filePath(unreadable ? QStringLiteral("failing-in.bin") : QStringLiteral("failing-out.bin"));
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QCOMPARE(a.media()->sendFile(sim::jid(bob).get(), source.toUtf8().constData()), FILE_SHARING_P2P_OK);
        QTRY_VERIFY(b.watch->file);
        // The file shrank after it was offered, or no file of this process may grow past
        // 250 bytes (a full disk, as the recipient's writes see it).
        if (unreadable)
            QVERIFY(QFile::resize(source, 250));
        const FileSizeLimit limit(unreadable ? 0 : 250);

        QCOMPARE(b.watch->file->accept(target.toUtf8().constData()), 0);
        QTRY_COMPARE(a.watch->fileEnd, int(FILE_SHARING_ERROR));
        QTRY_COMPARE(b.watch->fileEnd, int(FILE_SHARING_ERROR));
        QVERIFY(b.watch->file->bytesTransferred() < 1000);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QDir(m_folder.path()).entryList({QFileInfo(target).fileName() + QStringLiteral(".*")}), QStringList());
    }

    void fileRecipientOffline()
    {
        const QString source = writeFile(QStringLiteral("nobody.bin"), 10);
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        QCOMPARE(a.media()->sendFile(sim::jid(bob).get(), source.toUtf8().constData()), FILE_SHARING_P2P_OK);
        QTRY_COMPARE(a.watch->fileEnd, int(FILE_SHARING_ERROR));
        QCOMPARE(a.watch->progress, 0);
    }

    // A third account's answer, end, piece or acknowledgement for the file is dropped;
    // the file arrives as sent.
    void fileOfOthersCannotBeTouched()
    {
        sim::setFileShareChunkSize(512);
        const QString source = writeFile(QStringLiteral("guarded.bin"), 20000);
        const QString target = m_folder.filePath(QStringLiteral("guarded-in.bin"));
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        RawSession c(m_socketPath);
        QVERIFY(c.login(carl));

        QCOMPARE(a.media()->sendFile(sim::jid(bob).get(), source.toUtf8().constData()), FILE_SHARING_P2P_OK);
        QTRY_VERIFY(b.watch->file);
        const QString id = QString::fromUtf8(a.watch->file->id());
        const QString forged = QString::fromLatin1(QByteArray(512, 'x').toBase64());
        c.claimEveryOrigin(media::fileAccept, id);
        c.claimEveryOrigin(media::fileEnd, id, {{"reason", FILE_SHARING_DECLINED}});
        c.claimEveryOrigin(media::fileEnd, id, {{"reason", FILE_SHARING_CANCELED}});
        c.claimEveryOrigin(media::filePiece, id, {{"data", forged}});
        QVERIFY(c.settle());
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        QCOMPARE(a.watch->fileEnd, notSeen);
        QCOMPARE(b.watch->fileEnd, notSeen);

        QCOMPARE(b.watch->file->accept(target.toUtf8().constData()), 0);
        c.claimEveryOrigin(media::filePiece, id, {{"data", forged}});
        c.claimEveryOrigin(media::fileAck, id);
        QTRY_COMPARE(b.watch->fileEnd, int(FILE_SHARING_COMPLETED));
        QTRY_COMPARE(a.watch->fileEnd, int(FILE_SHARING_COMPLETED));
        QCOMPARE(md5Of(target), md5Of(source));
        QVERIFY(c.settle());
        for (const QJsonObject& message : qAsConst(c.received))
            QVERIFY(!message.value("op").toString().startsWith(media::prefix));
    }

    // A sender that speaks for itself: the recipient sees the base name only, and a
    // piece beyond the chunk size ends the file on both sides.
    void fileSenderIsHeldToItsBounds()
    {
        sim::setFileShareChunkSize(100);
        const QString target = m_folder.filePath(QStringLiteral("bounded.bin"));
        sim::addContacts(carl, bob);
        Party b = signedIn(bob);
        QVERIFY(b.talk);
        RawSession c(m_socketPath);
        QVERIFY(c.login(carl));

        c.send({{"op", media::fileOffer}, {"id", "f1"}, {"to", bob}, {"name", "../../home/bob/.profile"}, {"size", 300}});
        QCOMPARE(c.waitFor(media::fileWaiting).value("id").toString(), QStringLiteral("f1"));
        QTRY_VERIFY(b.watch->file);
        QCOMPARE(QString::fromUtf8(b.watch->file->fileName()), QStringLiteral(".profile"));
        QCOMPARE(b.watch->file->fileSize(), 300);

        QCOMPARE(b.watch->file->accept(target.toUtf8().constData()), 0);
        QCOMPARE(c.waitFor(media::fileAccepted).value("chunkSize").toInt(), 100);
        c.send({{"op", media::filePiece}, {"id", "f1"}, {"data", QString::fromLatin1(QByteArray(100, 'a').toBase64())}});
        QCOMPARE(c.waitFor(media::fileAck).value("bytes").toInt(), 100);
        c.send({{"op", media::filePiece}, {"id", "f1"}, {"data", QString::fromLatin1(QByteArray(101, 'b').toBase64())}});
        QCOMPARE(c.waitFor(media::fileEnded).value("reason").toInt(), int(FILE_SHARING_ERROR));
        QTRY_COMPARE(b.watch->fileEnd, int(FILE_SHARING_ERROR));
        QCOMPARE(b.watch->file->bytesTransferred(), 100);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QDir(m_folder.path()).entryList({QStringLiteral("bounded.bin.*")}), QStringList());
    }

    // A name the client would read only up to its NUL never reaches it: the offer is refused.
    void anOfferNamedWithANulIsRefused()
    {
        Party b = signedIn(bob);
        QVERIFY(b.talk);
        RawSession c(m_socketPath);
        QVERIFY(c.login(carl));

        c.send({{"op", media::fileOffer}, {"id", "f2"}, {"to", bob}, {"name", QStringLiteral("report.pdf") + QChar::Null + QStringLiteral(".exe")}, {"size", 300}});
        QCOMPARE(c.waitFor(media::fileEnded).value("reason").toInt(), int(FILE_SHARING_ERROR));
        QVERIFY(NuvvTest::passRoundTrips({b.talk.get()}));
        QVERIFY(!b.watch->file);
    }

    // Bob blocked Anna: her call and her file end for her as for someone offline and none
    // of his sessions rings or is offered anything. Carl, whom Bob never accepted, cannot
    // send him a file either; calling him stays open to anyone.
    void withheldFromTheRecipient_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("file");
        QTest::newRow("call of a blocked contact") << anna << false;
        QTest::newRow("file of a blocked contact") << anna << true;
        QTest::newRow("file of a stranger") << carl << true;
    }
    void withheldFromTheRecipient()
    {
        QFETCH(QString, sender);
        QFETCH(bool, file);
        const QString source = writeFile(QStringLiteral("withheld.bin"), 10);
        Party s = signedIn(sender);
        Party b = signedIn(bob);
        QVERIFY(s.talk && b.talk);
        NuvvTest::setBlocked(b.talk.get(), anna, true);
        QVERIFY(NuvvTest::EngineRoundTrip(b.talk.get()).pass());

        if (file) {
            QCOMPARE(s.media()->sendFile(sim::jid(bob).get(), source.toUtf8().constData()), FILE_SHARING_P2P_OK);
            QTRY_COMPARE(s.watch->fileEnd, int(FILE_SHARING_ERROR));
        } else {
            QVERIFY(s.media()->placeCall(sim::jid(bob).get(), false));
            QTRY_COMPARE(
                s.watch->calls,
                (QStringList{"created out " + bob, "initiated 0", "added " + bob + " 2", "hangup 4", "destroyed"}));
        }
        QVERIFY(NuvvTest::EngineRoundTrip(b.talk.get()).pass());
        QVERIFY(b.watch->calls.isEmpty());
        QVERIFY(!b.watch->file);
    }

    // Once Bob lifts his block, Anna's call rings him and her file is offered to him.
    // Bob removes Anna: neither rings the other any more, whoever calls.
    void removedFriendRingsNeitherWay()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        NuvvTest::removeContact(b.talk.get(), anna);
        QVERIFY(NuvvTest::passRoundTrips({b.talk.get(), a.talk.get()}));

        for (const auto& [caller, callee, calleeJid] :
             {std::make_tuple(&a, &b, bob), std::make_tuple(&b, &a, anna)}) {
            const QStringList calleeCalls = callee->watch->calls;
            QVERIFY(caller->media()->placeCall(sim::jid(calleeJid).get(), false));
            QTRY_COMPARE(caller->watch->lastCallEvents(2), (QStringList{"hangup 4", "destroyed"}));
            QVERIFY(NuvvTest::EngineRoundTrip(callee->talk.get()).pass());
            QCOMPARE(callee->watch->calls, calleeCalls);
        }
    }

    // A call between two who are not friends ends for the caller as one to someone offline
    // and leaves nothing with the callee: no ringing, no call item, nothing in the history.
    // The caller keeps its own attempt.
    void callOfANonFriendLeavesTheCalleeUntouched_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("callee");
        QTest::addColumn<bool>("calleeRemovedCaller");
        QTest::newRow("never accepted") << carl << bob << false;
        QTest::newRow("removed by the callee") << anna << bob << true;
        QTest::newRow("removed by the caller") << bob << anna << false;
    }
    void callOfANonFriendLeavesTheCalleeUntouched()
    {
        QFETCH(QString, caller);
        QFETCH(QString, callee);
        QFETCH(bool, calleeRemovedCaller);
        Party from = signedIn(caller);
        Party to = signedIn(callee);
        QVERIFY(from.talk && to.talk);
        if (caller != carl) {
            NuvvTest::removeContact((calleeRemovedCaller ? to : from).talk.get(), calleeRemovedCaller ? caller : callee);
            QVERIFY(NuvvTest::passRoundTrips({to.talk.get(), from.talk.get()}));
        }

        QVERIFY(from.media()->placeCall(sim::jid(callee).get(), false));
        QTRY_COMPARE(from.watch->calls, (QStringList{"created out " + callee, "initiated 0",
                                                     "added " + callee + " 2", "hangup 4", "destroyed"}));
        QVERIFY(NuvvTest::passRoundTrips({from.talk.get(), to.talk.get()}));
        QVERIFY(to.watch->calls.isEmpty());
        QCOMPARE(to.watch->callItems, 0);
        QCOMPARE(from.watch->callItems, 1);
        QCOMPARE(storedEnds(callee, caller).size(), 0);
        QCOMPARE(storedEnds(caller, callee).size(), 1);
    }

    // A removal or a block ends every one-to-one call between the two at once, ringing or
    // running, on both sides, as if the one who did it had hung up; each history keeps one
    // item of the call that says so. An answer that comes after the end connects nothing.
    void callEndsWithTheRelation_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<bool>("block");
        QTest::addColumn<bool>("running");

        QTest::newRow("callee removes the ringing caller") << bob << false << false;
        QTest::newRow("caller removes the ringing callee") << anna << false << false;
        QTest::newRow("callee blocks the ringing caller") << bob << true << false;
        QTest::newRow("caller blocks the ringing callee") << anna << true << false;
        QTest::newRow("callee removes the caller in the call") << bob << false << true;
        QTest::newRow("caller blocks the callee in the call") << anna << true << true;
        QTest::newRow("callee blocks the caller in the call") << bob << true << true;
    }
    void callEndsWithTheRelation()
    {
        QFETCH(QString, actor);
        QFETCH(bool, block);
        QFETCH(bool, running);
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        if (running) {
            runningCall(a, b, bob);
        } else {
            QVERIFY(a.media()->placeCall(sim::jid(bob).get(), false));
            QTRY_VERIFY(partyOf(b.watch->call));
        }
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(a.watch->callItemIds.size(), 1);
        const QString id = a.watch->callItemIds.first();

        Party& doer = actor == anna ? a : b;
        const QString other = actor == anna ? bob : anna;
        if (block)
            NuvvTest::setBlocked(doer.talk.get(), other, true);
        else
            NuvvTest::removeContact(doer.talk.get(), other);
        // The callee's answer, sent right after, finds no call left to connect.
        if (!running)
            QVERIFY(b.watch->call->accept(false));

        const int otherSide = running ? HANGUP_NORMAL : HANGUP_CANCELED;
        // A callee who ends the ringing declined it: his history shows no missed call.
        const int doersEnd = actor == bob && !running ? HANGUP_REJECTED : HANGUP_NORMAL;
        for (const Party* party : {&a, &b}) {
            const int reason = party == &doer ? doersEnd : otherSide;
            QTRY_COMPARE(party->watch->lastCallEvents(2),
                         (QStringList{QStringLiteral("hangup %1").arg(reason), QStringLiteral("destroyed")}));
            QVERIFY(!party->watch->calls.contains(QStringLiteral("state %1").arg(CALL_SESSION_ACTIVE)) || running);
        }
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        for (const auto& [account, peer] : {std::make_pair(anna, bob), std::make_pair(bob, anna)}) {
            const QList<QJsonObject> ends = storedEnds(account, peer);
            QCOMPARE(ends.size(), 1);
            QCOMPARE(ends.first().value("id").toString(), id);
            QCOMPARE(ends.first().value("hangupReason").toInt(), account == actor ? doersEnd : otherSide);
            QCOMPARE(ends.first().value("wasCallInProgress").toBool(), running);
        }
    }

    // A removal or a block ends every file between the two at once, offered or on its way,
    // as if the one who did it had canceled it: both sides end once as canceled, the pieces
    // stop, and no part of the file stays with the recipient.
    void fileEndsWithTheRelation_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<bool>("block");
        QTest::addColumn<bool>("running");

        QTest::newRow("recipient blocks the sender on the way") << bob << true << true;
        QTest::newRow("recipient removes the sender on the way") << bob << false << true;
        QTest::newRow("sender blocks the recipient on the way") << anna << true << true;
        QTest::newRow("sender removes the recipient on the way") << anna << false << true;
        QTest::newRow("recipient blocks the sender of an offer") << bob << true << false;
        QTest::newRow("sender removes the recipient of an offer") << anna << false << false;
    }

    void fileEndsWithTheRelation()
    {
        QFETCH(QString, actor);
        QFETCH(bool, block);
        QFETCH(bool, running);

        sim::setFileShareChunkSize(16);
        const QString source = writeFile(QStringLiteral("relation.bin"), 64 * 1024);
        const QString target = m_folder.filePath(QStringLiteral("relation-in.bin"));
        QFile::remove(target);
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        ITalk* doer = actor == anna ? a.talk.get() : b.talk.get();
        const QString other = actor == anna ? bob : anna;
        const auto endRelation = [doer, other, block] {
            if (block)
                NuvvTest::setBlocked(doer, other, true);
            else
                NuvvTest::removeContact(doer, other);
        };
        QCOMPARE(a.media()->sendFile(sim::jid(bob).get(), source.toUtf8().constData()), FILE_SHARING_P2P_OK);
        QTRY_VERIFY(b.watch->file);
        if (running) {
            b.watch->onFirstProgress = [endRelation](IFileShareSession*) { endRelation(); };
            QCOMPARE(b.watch->file->accept(target.toUtf8().constData()), 0);
        } else {
            endRelation();
        }

        QTRY_COMPARE(a.watch->fileEnd, int(FILE_SHARING_CANCELED));
        QTRY_COMPARE(b.watch->fileEnd, int(FILE_SHARING_CANCELED));
        const int received = b.watch->progress;
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        QCOMPARE(a.watch->fileEnds, 1);
        QCOMPARE(b.watch->fileEnds, 1);
        QCOMPARE(b.watch->progress, received);
        QVERIFY(b.watch->file->bytesTransferred() < 64 * 1024);
        QVERIFY(!QFileInfo::exists(target));
        QTRY_COMPARE(QDir(m_folder.path()).entryList({QStringLiteral("relation-in.bin.*")}), QStringList());
        // An answer to the offer after its end starts nothing.
        if (!running) {
            b.watch->file->accept(target.toUtf8().constData());
            QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
            QCOMPARE(a.watch->progress, 0);
            QCOMPARE(a.watch->fileEnds, 1);
        }
    }

    // A group call rings every member but one who blocked the caller.
    void groupCallPassesOverAMemberWhoBlockedTheCaller()
    {
        QVERIFY(addTrip());
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        Party c = signedIn(carl);
        QVERIFY(a.talk && b.talk && c.talk);
        NuvvTest::setBlocked(b.talk.get(), anna, true);
        QVERIFY(NuvvTest::EngineRoundTrip(b.talk.get()).pass());

        QVERIFY(placeConference(a, trip));
        QTRY_COMPARE(c.watch->calls, (QStringList{"created in " + trip, "initiated 1", "added " + anna + " 0"}));
        QVERIFY(NuvvTest::EngineRoundTrip(b.talk.get()).pass());
        QVERIFY(b.watch->calls.isEmpty());
    }

    // Someone outside a group the service keeps rings none of its members: the call ends
    // at once as one to someone not reachable.
    void outsidersGroupCallRingsNobody()
    {
        const QString erin = QStringLiteral("erin@chat.example");
        sim::addAccount(erin, password);
        QVERIFY(addTrip());
        Party e = signedIn(erin);
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(e.talk && a.talk && b.talk);

        QVERIFY(placeConference(e, trip));
        QTRY_COMPARE(e.watch->lastCallEvents(2),
                     (QStringList{QStringLiteral("hangup %1").arg(HANGUP_NOT_REACHABLE), QStringLiteral("destroyed")}));
        QVERIFY(NuvvTest::passRoundTrips({e.talk.get(), a.talk.get(), b.talk.get()}));
        QVERIFY(a.watch->calls.isEmpty());
        QVERIFY(b.watch->calls.isEmpty());
        QCOMPARE(a.watch->callItems + b.watch->callItems + e.watch->callItems, 0);
    }

    void liftedBlockLetsCallsAndFilesThrough()
    {
        const QString source = writeFile(QStringLiteral("again.bin"), 10);
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        NuvvTest::setBlocked(b.talk.get(), anna, true);
        NuvvTest::setBlocked(b.talk.get(), anna, false);
        QVERIFY(NuvvTest::EngineRoundTrip(b.talk.get()).pass());

        QVERIFY(a.media()->placeCall(sim::jid(bob).get(), false));
        QTRY_VERIFY(b.watch->call);
        QVERIFY(b.watch->call->isIncoming());
        QCOMPARE(a.media()->sendFile(sim::jid(bob).get(), source.toUtf8().constData()), FILE_SHARING_P2P_OK);
        QTRY_VERIFY(b.watch->file);
        QVERIFY(b.watch->file->isIncoming());
    }

    // Off, a sent file waits for the test's answer and moves on its own, as before.
    void routingOffKeepsFilesScripted()
    {
        sim::setPeerMediaRouting(false);
        const QString source = writeFile(QStringLiteral("scripted.bin"), 3000);
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QCOMPARE(a.media()->sendFile(sim::jid(bob).get(), source.toUtf8().constData()), FILE_SHARING_P2P_OK);
        QTRY_VERIFY(a.watch->file);
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        QVERIFY(!b.watch->file);
        QCOMPARE(a.watch->fileEnd, notSeen);
        sim::answerFileShare(a.watch->file, true);
        QTRY_COMPARE(a.watch->fileEnd, int(FILE_SHARING_COMPLETED));
        QCOMPARE(a.watch->file->bytesTransferred(), 3000);
    }
};

NUVV_TEST_GUILESS_MAIN(TestPeerMedia)
#include "tst_peermedia.moc"
