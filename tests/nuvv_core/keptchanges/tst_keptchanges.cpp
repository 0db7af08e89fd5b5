#include "servicecopies.h"
#include "signedin.h"
#include "testmain.h"
#include "support/talk/enginedevice.h"
#include "support/talk/engineroundtrip.h"
#include "support/talk/historyfetch.h"

#include "storage/messageevent.h"
#include "talk/keptchangesfile.h"
#include "talk/outbox.h"
#include "talk/privacyitem.h"
#include "talk/talk.h"
#include "talk/unconfirmedlistchanges.h"
#include "util/apppath.h"
#include "util/clock.h"
#include "util/serviceclock.h"

#include "nuvv/italk.h"
#include "nuvv/sim.h"
#include "sim/conversationchange.h"
#include "sim/datetime.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/participant.h"
#include "sim/message.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QSignalSpy>

#include <memory>
#include <tuple>

using EventStorage::Event;
using EventStorage::MessageEvent;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");

// What the user of the first device does while something interrupts it.
enum class Kind { Message, Edit, DeleteForMe, DeleteForAll };
// What interrupts it: the service never hears of the change and the client is killed; the
// service takes the change and the client is killed before the answer; the service takes
// it and starts again from a store without it, the client killed meanwhile; the client's
// connection drops right after the change.
enum class Break { NotAnswering, ClientKilled, ServiceRestarted, ConnectionDropped };
// What the user does afterwards on her second device; or her second device and anna both
// delete the chat's history, so that no history holds the message any more.
enum class Later { Nothing, Edit, DeleteHistory, HistoryGoneEverywhere };

// Changes of every kind the user makes one after the other while the service does not answer.
enum class Change {
    Message,
    RemoveContact,
    Block,
    DeleteForMe,
    DeleteHistory,
    CreateGroup,
    MessageToGroup,
    RenameGroup,
    RemoveMember,
    LeaveGroup
};
// What interrupts two changes: the client is killed while the service takes in neither, and
// the service starts again from a store without them, so that what the client sends again
// alone decides; or the client is killed after the first and again after the second, each
// time before the service answered, while the service takes in and applies both; or the
// connection drops and comes back by itself only after both were made offline.
enum class Breaks { ServiceRestartedWithout, KilledBetween, Offline };

// The engine call that sends each change.
QString operationOf(Change change)
{
    switch (change) {
    case Change::Message:
    case Change::MessageToGroup:
        return QStringLiteral("sendMessage");
    case Change::RemoveContact:
        return QStringLiteral("updateRosterItems");
    case Change::Block:
        return QStringLiteral("updatePrivacyItems");
    case Change::DeleteForMe:
    case Change::DeleteHistory:
        return QStringLiteral("deleteEvents");
    case Change::CreateGroup:
        return QStringLiteral("createConversation");
    case Change::RenameGroup:
        return QStringLiteral("renameConversation");
    case Change::RemoveMember:
    case Change::LeaveGroup:
        return QStringLiteral("changeConversation");
    }
    return QString();
}

// The account's entry of `jid` in one of its lists at the service ("roster", "privacyLists").
QJsonObject serviceListItem(const QString& account, const QString& list, const QString& jid)
{
    for (const QJsonValue& entry : nuvv::sim::exportServiceState().value(QStringLiteral("lists")).toArray()) {
        if (entry.toObject().value(QStringLiteral("account")).toString() != account)
            continue;
        for (const QJsonValue& item : entry.toObject().value(list).toArray()) {
            if (item.toObject().value(QStringLiteral("jid")).toString() == jid)
                return item.toObject();
        }
    }
    return {};
}

// The items of that type the service keeps in the account's chat.
int serviceItemsOfType(const QString& account, const QString& conversation, int type)
{
    int found = 0;
    for (const QJsonValue& entry : nuvv::sim::exportServiceState().value(QStringLiteral("conversations")).toArray()) {
        if (entry.toObject().value(QStringLiteral("account")).toString() != account)
            continue;
        for (const QJsonValue& chat : entry.toObject().value(QStringLiteral("chats")).toArray()) {
            if (chat.toObject().value(QStringLiteral("jid")).toString() != conversation)
                continue;
            for (const QJsonValue& item : chat.toObject().value(QStringLiteral("items")).toArray())
                found += item.toObject().value(QStringLiteral("type")).toInt() == type ? 1 : 0;
        }
    }
    return found;
}

// How far the first device's clock is off the service's.
const QList<std::pair<const char*, qint64>> clockOffsets{{"a day behind", -24 * 3600 * 1000LL},
                                                         {"10 minutes behind", -10 * 60 * 1000LL},
                                                         {"10 minutes ahead", 10 * 60 * 1000LL},
                                                         {"2 hours ahead", 2 * 3600 * 1000LL}};
// Between two changes a user makes on two devices: past what a device's reckoning of the
// service's time may be ahead (the way of a sign-in's answer, a second at most).
constexpr int changesApartMs = 1100;

QString dataPath(const QString& name)
{
    return QDir(Util::appPath(Util::DataRoot)).filePath(name);
}

MessageEvent message(const QString& body)
{
    MessageEvent event;
    event.setConversationId(anna);
    event.setBody(body);
    event.setDeliveryStatus(Event::BeingSent);
    return event;
}

// The groups of the service with that name, each with its members.
QHash<QString, QStringList> groupsNamed(const QString& name)
{
    QHash<QString, QStringList> groups;
    for (const QJsonValue& entry : nuvv::sim::exportServiceState().value(QStringLiteral("groups")).toArray()) {
        const QJsonObject group = entry.toObject();
        if (group.value(QStringLiteral("name")).toString() != name)
            continue;
        QStringList members;
        for (const QJsonValue& member : group.value(QStringLiteral("participants")).toArray())
            members.append(member.toArray().at(0).toString());
        groups.insert(group.value(QStringLiteral("jid")).toString(), members);
    }
    return groups;
}

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Break)
Q_DECLARE_METATYPE(Later)
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Breaks)

class TestKeptChanges : public QObject
{
    Q_OBJECT

private:
    talk::Talk* talk() const { return m_factory->talk(); }

    QList<Event> fetchAll()
    {
        const NuvvTest::FetchedHistory answer = NuvvTest::fetchHistory(talk(), anna);
        if (!answer.ended)
            QTest::qFail("history fetch without end", __FILE__, __LINE__);
        return answer.events;
    }

    // `pauseAtLogin`: the service takes in what the client sends after the login, and answers nothing.
    void signIn(bool pauseAtLogin = false)
    {
        m_factory = NuvvTest::signedInFactory(me, [pauseAtLogin](Factory& factory) {
            if (!pauseAtLogin)
                return;
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = QObject::connect(factory.talk(), &talk::Talk::loggedIn, [once] {
                nuvv::sim::setServicePaused(true);
                QObject::disconnect(*once);
            });
        });
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        m_notMade = std::make_unique<QSignalSpy>(talk(), &talk::Talk::versionNotMade);
        m_notDelivered = std::make_unique<QSignalSpy>(talk(), &talk::Talk::eventNotDelivered);
    }

    // The client started again where it was stopped, once nothing of it waits any more.
    void startAndSettle()
    {
        if (!m_factory)
            signIn();
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        QTRY_VERIFY_WITH_TIMEOUT(nothingWaits(), 10000);
    }

    static bool nothingWaits()
    {
        return !QFile::exists(dataPath(QStringLiteral("me.outbox"))) && !QFile::exists(dataPath(QStringLiteral("me.deletions")));
    }

    static bool noChangeWaits()
    {
        return nothingWaits() && !QFile::exists(dataPath(QStringLiteral("me.listchanges")))
            && !QFile::exists(dataPath(QStringLiteral("me.groups")));
    }

    // Makes the change; its message (to anna, or to the group) in `sent`.
    void make(Change change, MessageEvent* sent)
    {
        switch (change) {
        case Change::Message:
        case Change::MessageToGroup:
            *sent = message(QStringLiteral("sent"));
            if (change == Change::MessageToGroup)
                sent->setConversationId(m_group);
            talk()->sendEvent(*sent);
            return;
        case Change::RemoveContact:
            talk()->removeContact(anna);
            return;
        case Change::Block:
            talk()->sendContactBlockUpdate(anna, true);
            return;
        case Change::DeleteForMe:
            talk()->deleteEvents(anna, {m_earlier});
            return;
        case Change::DeleteHistory:
            talk()->deleteEvents(anna, {});
            return;
        case Change::CreateGroup:
            m_group = talk()->createConversation(QString(), {talk::Participant(anna, 2)}, QStringLiteral("Trip"));
            QVERIFY(!m_group.isEmpty());
            return;
        case Change::RenameGroup:
            talk()->renameConversation(m_group, QStringLiteral("Renamed"));
            return;
        case Change::RemoveMember:
            talk()->removeConversationParticipant(m_group, {talk::Participant(anna, 2)});
            return;
        case Change::LeaveGroup:
            talk()->leaveConversation(m_group);
            return;
        }
    }

    // The service holds the change, made once; `historyRemoved`, the chat's history was
    // removed after it.
    void verifyMade(Change change, const MessageEvent& sent, bool historyRemoved = false)
    {
        switch (change) {
        case Change::Message:
            QCOMPARE(NuvvTest::serviceCopies(anna, sent.id()), 1);
            QCOMPARE(NuvvTest::serviceCopies(me, sent.id()), historyRemoved ? 0 : 1);
            return;
        case Change::MessageToGroup:
            QCOMPARE(NuvvTest::serviceCopies(anna, sent.id()), 1);
            return;
        case Change::RemoveContact:
            QVERIFY(serviceListItem(me, QStringLiteral("roster"), anna).value(QStringLiteral("subscriptionState")).toInt() != 3);
            return;
        case Change::Block:
            QCOMPARE(serviceListItem(me, QStringLiteral("privacyLists"), anna).value(QStringLiteral("action")).toInt(), 2);
            return;
        case Change::DeleteForMe:
        case Change::DeleteHistory:
            QCOMPARE(NuvvTest::serviceCopies(me, m_earlier.id()), 0);
            QCOMPARE(NuvvTest::serviceCopies(anna, m_earlier.id()), 1);
            return;
        case Change::CreateGroup:
            QCOMPARE(groupsNamed(QStringLiteral("Trip")).keys(), QStringList{m_group});
            return;
        case Change::RenameGroup:
            QCOMPARE(groupsNamed(QStringLiteral("Renamed")).keys(), QStringList{m_group});
            QCOMPARE(serviceItemsOfType(me, m_group, nuvv::ITEM_CONVERSATION_RENAME), 1);
            return;
        case Change::RemoveMember:
        case Change::LeaveGroup: {
            const QString gone = change == Change::RemoveMember ? anna : me;
            QVERIFY(!groupsNamed(QStringLiteral("Trip")).value(m_group).contains(gone)
                    && !groupsNamed(QStringLiteral("Renamed")).value(m_group).contains(gone));
            return;
        }
        }
    }

    // The operations of the session's engine calls that send the changes, in their order.
    QStringList sendingCalls(const QSet<QString>& sending) const
    {
        QStringList calls;
        for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(m_engine)) {
            if (sending.contains(call.operation))
                calls.append(call.operation);
        }
        return calls;
    }

    // What interrupts a change kept in the file `kept`; `stored` is the service's state
    // before it.
    void interrupt(Break interruption, const QString& kept, const QJsonObject& stored)
    {
        if (interruption == Break::ConnectionDropped) {
            QSignalSpy back(talk(), &talk::Talk::loggedIn);
            nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
            QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 10000);
            return;
        }
        if (interruption == Break::NotAnswering) {
            m_factory.reset();
            return;
        }
        // The service takes the change; its answer is lost with the client, whose file
        // stays as it was.
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray waiting = file.readAll();
        file.close();
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        m_factory.reset();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(waiting);
        file.close();
        if (interruption != Break::ServiceRestarted)
            return;
        // Started again from a store without the change.
        QVERIFY(nuvv::sim::importServiceState(stored));
        NuvvTest::prepareSignIn(me);
        m_secondDevice = std::make_unique<NuvvTest::EngineDevice>();
        QVERIFY(m_secondDevice->signIn(me, QStringLiteral("secret")));
    }

    // The second device's version of `id`, made now; an empty body deletes it for everyone.
    void editOnSecondDevice(const QString& id, const char* body)
    {
        QTest::qWait(changesApartMs);
        nuvv::sim::Message version;
        version.setConversation(nuvv::sim::jid(anna).get());
        version.setId(id.toUtf8().constData());
        version.setBody(body);
        version.setModifiedTime(nuvv::sim::time(QDateTime::currentDateTimeUtc()).get());
        m_secondDevice->talk()->sendMessage(&version);
        QVERIFY(NuvvTest::EngineRoundTrip(m_secondDevice->talk()).pass());
    }

private:
    // Makes the two changes while the service does not answer, with the interruption between
    // and after them; the client is then killed, engine calls recorded from its next start.
    void interruptBetween(Change first, Change second, Breaks interruption, const QJsonObject& storedBefore,
                          MessageEvent* sent)
    {
        make(first, sent);
        if (interruption == Breaks::KilledBetween) {
            m_factory.reset();
            nuvv::sim::setServicePaused(false);
            signIn(true);
            QVERIFY(m_factory);
        }
        make(second, sent);
        m_factory.reset();
        nuvv::sim::setServicePaused(false);
        QVERIFY(NuvvTest::EngineRoundTrip(m_secondDevice->talk()).pass());
        if (interruption == Breaks::ServiceRestartedWithout) {
            QVERIFY(nuvv::sim::importServiceState(storedBefore));
            NuvvTest::prepareSignIn(me);
            m_secondDevice = std::make_unique<NuvvTest::EngineDevice>();
            QVERIFY(m_secondDevice->signIn(me, QStringLiteral("secret")));
        }
        nuvv::sim::recordEngineCalls(true);
    }

private slots:
    void init()
    {
        qRegisterMetaType<talk::Talk::GroupChange>();
        nuvv::sim::resetWorld();
        nuvv::sim::addAccount(anna, QStringLiteral("secret"));
        nuvv::sim::addContacts(me, anna);
        signIn();
        m_secondDevice = std::make_unique<NuvvTest::EngineDevice>();
        QVERIFY(m_secondDevice->signIn(me, QStringLiteral("secret")));
    }

    void cleanup()
    {
        nuvv::sim::setServicePaused(false);
        nuvv::sim::recordEngineCalls(false);
        Clock::resetForTest();
        ServiceClock::resetForTest();
        m_notMade.reset();
        m_notDelivered.reset();
        m_factory.reset();
        m_secondDevice.reset();
        for (const QString& name : {QStringLiteral("me.outbox"), QStringLiteral("me.deletions"), QStringLiteral("me.shown"),
                                    QStringLiteral("me.groups"), QStringLiteral("me.listchanges")})
            QFile::remove(dataPath(name));
    }

    // Whatever interrupts a change, and whatever the second device of the account did
    // later, the service and the first device end in the state of the last change the
    // user made: each item once, nothing shown as not delivered that the service holds,
    // nothing left waiting, and an edit another device made later standing.
    void changesEndAsTheUserLastMadeThem_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Break>("interruption");
        QTest::addColumn<Later>("later");
        const QList<std::pair<const char*, Break>> breaks{{"service not answering", Break::NotAnswering},
                                                          {"client killed", Break::ClientKilled},
                                                          {"service restarted", Break::ServiceRestarted},
                                                          {"connection dropped", Break::ConnectionDropped}};
        for (const auto& [name, interruption] : breaks) {
            QTest::addRow("message, %s", name) << Kind::Message << interruption << Later::Nothing;
            QTest::addRow("edit, newer edit elsewhere, %s", name) << Kind::Edit << interruption << Later::Edit;
            QTest::addRow("delete for me, %s", name) << Kind::DeleteForMe << interruption << Later::Nothing;
            QTest::addRow("delete for everyone, %s", name) << Kind::DeleteForAll << interruption << Later::Nothing;
        }
        QTest::newRow("message, history deleted elsewhere, client killed")
            << Kind::Message << Break::ClientKilled << Later::DeleteHistory;
        QTest::newRow("edit, history deleted elsewhere, client killed")
            << Kind::Edit << Break::ClientKilled << Later::DeleteHistory;
        QTest::newRow("delete for everyone, history deleted elsewhere, client killed")
            << Kind::DeleteForAll << Break::ClientKilled << Later::DeleteHistory;
        // The service refuses the change: nothing stays waiting or marked as not delivered.
        QTest::newRow("edit, history gone everywhere, service not answering")
            << Kind::Edit << Break::NotAnswering << Later::HistoryGoneEverywhere;
        QTest::newRow("delete for everyone, history gone everywhere, service not answering")
            << Kind::DeleteForAll << Break::NotAnswering << Later::HistoryGoneEverywhere;
    }

    void changesEndAsTheUserLastMadeThem()
    {
        QFETCH(Kind, kind);
        QFETCH(Break, interruption);
        QFETCH(Later, later);
        const MessageEvent original = message(QStringLiteral("original"));
        if (kind != Kind::Message) {
            talk()->sendEvent(original);
            QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(anna, original.id()), 1, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dataPath(QStringLiteral("me.outbox"))), 5000);
        }
        const QJsonObject storedBefore = nuvv::sim::exportServiceState();
        if (interruption == Break::NotAnswering) {
            nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
            QTRY_VERIFY_WITH_TIMEOUT(talk()->isOffline(), 5000);
        }

        MessageEvent changed = kind == Kind::Message ? message(QStringLiteral("sent")) : original;
        if (kind == Kind::Edit || kind == Kind::DeleteForAll) {
            changed.setWasModified(true);
            changed.setBody(kind == Kind::Edit ? QStringLiteral("edited on the first device") : QString());
        }
        if (kind == Kind::DeleteForMe)
            talk()->deleteEvents(anna, {original});
        else
            talk()->sendEvent(changed);
        const QString kept = dataPath(kind == Kind::DeleteForMe ? QStringLiteral("me.deletions")
                                                                : QStringLiteral("me.outbox"));
        QVERIFY(QFile::exists(kept));

        interrupt(interruption, kept, storedBefore);

        if (later == Later::Edit) {
            editOnSecondDevice(original.id(), "edited on the second device");
        } else if (later == Later::DeleteHistory || later == Later::HistoryGoneEverywhere) {
            m_secondDevice->talk()->deleteEvents(nuvv::sim::jid(anna).get(), nullptr);
            QVERIFY(NuvvTest::EngineRoundTrip(m_secondDevice->talk()).pass());
        }
        if (later == Later::HistoryGoneEverywhere) {
            NuvvTest::EngineDevice annas;
            QVERIFY(annas.signIn(anna, QStringLiteral("secret")));
            annas.talk()->deleteEvents(nuvv::sim::jid(me).get(), nullptr);
            QVERIFY(NuvvTest::EngineRoundTrip(annas.talk()).pass());
        }

        const QString id = changed.id();
        int notMade = 0;
        for (int start = 0; start < 3; ++start) {
            startAndSettle();
            if (QTest::currentTestFailed())
                return;
            const bool gone = later == Later::HistoryGoneEverywhere;
            const bool mineHidden = kind == Kind::DeleteForMe || later == Later::DeleteHistory || gone;
            QCOMPARE(NuvvTest::serviceCopies(me, id), mineHidden ? 0 : 1);
            QCOMPARE(NuvvTest::serviceCopies(anna, id), gone ? 0 : 1);
            QString body = kind == Kind::Message ? QStringLiteral("sent") : QStringLiteral("original");
            if (kind == Kind::Edit)
                body = later == Later::Edit ? QStringLiteral("edited on the second device")
                                            : QStringLiteral("edited on the first device");
            if (kind == Kind::DeleteForAll || gone)
                body.clear();
            QCOMPARE(NuvvTest::serviceItems(anna, id).value(0).value(QStringLiteral("body")).toString(), body);

            const QList<Event> shown = fetchAll();
            const auto found = std::find_if(shown.cbegin(), shown.cend(), [&id](const Event& e) { return e.id() == id; });
            QCOMPARE(found != shown.cend(), !mineHidden);
            if (!mineHidden)
                QCOMPARE(MessageEvent(*found).body(), body);
            QVERIFY(talk()->shownEvents(anna).isEmpty());
            QCOMPARE(m_notDelivered->count(), 0);
            notMade += m_notMade->count();
            m_notMade->clear();
            m_factory.reset();
        }
        // Told once at most; where the first device's edit never reached the service before
        // the newer one, or before the message was gone, told exactly once.
        QVERIFY(notMade <= 1);
        if (kind == Kind::Edit && (later == Later::Edit || later == Later::HistoryGoneEverywhere)
            && (interruption == Break::NotAnswering || interruption == Break::ServiceRestarted))
            QCOMPARE(notMade, 1);
        // A deletion for everyone of a message no history holds any more is not told as failed.
        if (kind == Kind::DeleteForAll && later == Later::HistoryGoneEverywhere)
            QCOMPARE(notMade, 0);
    }

    // Changes of any kinds made one after the other while the service does not answer go out
    // again after each interruption in the order the user made them, and the service ends
    // with each made once, as made in that order: a message sent before its contact was
    // removed or blocked, or before its sender left the group, reaches the contact.
    void changesGoOutInTheOrderMade_data()
    {
        QTest::addColumn<Change>("first");
        QTest::addColumn<Change>("second");
        QTest::addColumn<Breaks>("interruption");
        const QList<std::tuple<const char*, Change, Change>> pairs{
            {"message, then contact removed", Change::Message, Change::RemoveContact},
            {"message, then contact blocked", Change::Message, Change::Block},
            {"deleted for me, then message", Change::DeleteForMe, Change::Message},
            {"message, then history removed", Change::Message, Change::DeleteHistory},
            {"group created, then message to it", Change::CreateGroup, Change::MessageToGroup},
            {"group renamed, then a member removed", Change::RenameGroup, Change::RemoveMember},
            {"message to the group, then left it", Change::MessageToGroup, Change::LeaveGroup},
            {"member removed, then contact removed", Change::RemoveMember, Change::RemoveContact},
        };
        const auto isGroupChange = [](Change change) { return change >= Change::CreateGroup; };
        for (const auto& [name, first, second] : pairs) {
            QTest::addRow("%s, service restarted without them", name) << first << second << Breaks::ServiceRestartedWithout;
            QTest::addRow("%s, client killed between them", name) << first << second << Breaks::KilledBetween;
            // Groups change only while signed in.
            if (!isGroupChange(first) && !isGroupChange(second))
                QTest::addRow("%s, made offline", name) << first << second << Breaks::Offline;
        }
    }

    void changesGoOutInTheOrderMade()
    {
        QFETCH(Change, first);
        QFETCH(Change, second);
        QFETCH(Breaks, interruption);
        m_earlier = message(QStringLiteral("earlier"));
        talk()->sendEvent(m_earlier);
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(anna, m_earlier.id()), 1, 5000);
        if (first != Change::CreateGroup) {
            m_group = talk()->createConversation(QString(), {talk::Participant(anna, 2)}, QStringLiteral("Trip"));
            QTRY_COMPARE_WITH_TIMEOUT(groupsNamed(QStringLiteral("Trip")).value(m_group), (QStringList{me, anna}), 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(noChangeWaits(), 5000);
        const QJsonObject storedBefore = nuvv::sim::exportServiceState();

        MessageEvent sent;
        nuvv::sim::setServicePaused(true);
        if (interruption == Breaks::Offline) {
            // The login that brings the connection back waits for the service.
            nuvv::sim::recordEngineCalls(true);
            nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
            QTRY_VERIFY_WITH_TIMEOUT(talk()->isOffline(), 5000);
            make(first, &sent);
            make(second, &sent);
            QSignalSpy back(talk(), &talk::Talk::loggedIn);
            nuvv::sim::setServicePaused(false);
            QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 10000);
        } else {
            interruptBetween(first, second, interruption, storedBefore, &sent);
        }

        for (int start = 0; start < 3; ++start) {
            if (!m_factory)
                signIn();
            QVERIFY(m_factory);
            if (start == 0) {
                const QStringList sending{operationOf(first), operationOf(second)};
                QCOMPARE(sendingCalls({sending.cbegin(), sending.cend()}), sending);
            }
            QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
            QTRY_VERIFY_WITH_TIMEOUT(noChangeWaits(), 10000);
            verifyMade(first, sent, second == Change::DeleteHistory);
            verifyMade(second, sent);
            QCOMPARE(m_notDelivered->count(), 0);
            QCOMPARE(m_notMade->count(), 0);
            m_factory.reset();
        }
    }

    // A group change kept while the service did not answer that the service then does not
    // take leaves the file at the next sign-in, and the user is told once; one that another
    // device made moot (leaving a group left there) is simply done.
    void aGroupChangeNotTakenIsToldOnce_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("rename past the bound") << false;
        QTest::newRow("leaving a group left on another device") << true;
    }

    void aGroupChangeNotTakenIsToldOnce()
    {
        QFETCH(bool, leave);
        m_group = talk()->createConversation(QString(), {talk::Participant(anna, 2)}, QStringLiteral("Trip"));
        QTRY_COMPARE_WITH_TIMEOUT(groupsNamed(QStringLiteral("Trip")).value(m_group), (QStringList{me, anna}), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(noChangeWaits(), 5000);
        nuvv::sim::setServicePaused(true);
        if (leave)
            talk()->leaveConversation(m_group);
        else
            talk()->renameConversation(m_group, QString(5000, QLatin1Char('x')));
        m_factory.reset();
        nuvv::sim::setServicePaused(false);
        if (leave) {
            nuvv::sim::List leaving;
            leaving.append(new nuvv::sim::Participant(new nuvv::sim::Jid(me.toUtf8().constData()), 2));
            const nuvv::sim::ConversationChange change(nuvv::sim::jid(m_group).get(), &leaving);
            m_secondDevice->talk()->changeConversation(&change);
        }
        QVERIFY(NuvvTest::EngineRoundTrip(m_secondDevice->talk()).pass());

        int told = 0;
        for (int start = 0; start < 3; ++start) {
            signIn();
            QVERIFY(m_factory);
            QSignalSpy notMade(talk(), &talk::Talk::groupChangeNotMade);
            QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
            QTRY_VERIFY_WITH_TIMEOUT(noChangeWaits(), 10000);
            told += notMade.count();
            if (!notMade.isEmpty()) {
                QCOMPARE(notMade.at(0).at(0).value<talk::Talk::GroupChange>(), talk::Talk::GroupChange::Renamed);
                QCOMPARE(notMade.at(0).at(1).toString(), m_group);
            }
            QCOMPARE(groupsNamed(QStringLiteral("Trip")).value(m_group), leave ? QStringList{anna} : (QStringList{me, anna}));
            m_factory.reset();
        }
        QCOMPARE(told, leave ? 0 : 1);
    }

    // The files of a release before orders are read: what they keep goes out kind by kind, as
    // it went then (contact-list changes, messages, deletions for me, groups), each made once,
    // and the files are gone once the service answered.
    void filesOfBeforeOrdersGoOutAsThen()
    {
        m_earlier = message(QStringLiteral("earlier"));
        talk()->sendEvent(m_earlier);
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(anna, m_earlier.id()), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(noChangeWaits(), 5000);
        m_factory.reset();
        // Written as that release wrote them: changes without an order.
        talk::Outbox deletions;
        deletions.open(dataPath(QStringLiteral("me.deletions")));
        deletions.put(m_earlier, true);
        const MessageEvent kept = message(QStringLiteral("kept"));
        talk::Outbox outbox;
        outbox.open(dataPath(QStringLiteral("me.outbox")));
        outbox.put(kept, true);
        talk::UnconfirmedListChanges listChanges;
        listChanges.open(dataPath(QStringLiteral("me.listchanges")));
        talk::PrivacyItem block(anna);
        block.setAction(talk::PrivacyItem::Blocked);
        listChanges.put(talk::UnconfirmedListChanges::List::Privacy, anna, block.toJson(), 0);
        // A group that release kept without a change id, never made (anna, blocked first, stays out).
        const QString kitchen = QStringLiteral("group-kitchen@conference.talk.zubbapp.example");
        QVERIFY(talk::KeptChangesFile(dataPath(QStringLiteral("me.groups")))
                    .write({{QStringLiteral("group"), kitchen,
                             QJsonObject{{QStringLiteral("name"), QStringLiteral("Kitchen")},
                                         {QStringLiteral("participants"), QJsonArray{QJsonArray{anna, 2}}}}}}));
        QFile written(dataPath(QStringLiteral("me.outbox")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(!talk::KeptChangesFile::decrypted(written.readAll()).contains("order"));

        nuvv::sim::recordEngineCalls(true);
        for (int start = 0; start < 2; ++start) {
            signIn();
            QVERIFY(m_factory);
            if (start == 0) {
                const QStringList sending{QStringLiteral("updatePrivacyItems"), QStringLiteral("sendMessage"),
                                          QStringLiteral("deleteEvents")};
                QCOMPARE(sendingCalls({sending.cbegin(), sending.cend()}), sending);
            }
            QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
            QTRY_VERIFY_WITH_TIMEOUT(noChangeWaits(), 10000);
            verifyMade(Change::Block, kept);
            verifyMade(Change::DeleteForMe, kept);
            QCOMPARE(NuvvTest::serviceCopies(me, kept.id()), 1);
            QCOMPARE(groupsNamed(QStringLiteral("Kitchen")).keys(), QStringList{kitchen});
            QCOMPARE(groupsNamed(QStringLiteral("Kitchen")).value(kitchen), QStringList{me});
            QCOMPARE(m_notDelivered->count(), 0);
            m_factory.reset();
        }
    }

    // Two devices of the account change one message, the first with a clock that is off; the
    // version the rule gives stands everywhere, whatever the clock says and whichever arrives
    // first: a deletion for everyone, else the edit the user made last. An edit of the first
    // device that reached the service after the version that stands is told once, and the
    // device shows what stands.
    void twoDevicesEndWithTheVersionTheRuleGives_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<Kind>("here");
        QTest::addColumn<Kind>("elsewhere");
        QTest::addColumn<bool>("hereLast");
        QTest::addColumn<bool>("offline");
        const QList<std::tuple<const char*, Kind, Kind, bool, bool>> changes{
            {"edited here last", Kind::Edit, Kind::Edit, true, false},
            {"edited here last, kept while the service does not answer", Kind::Edit, Kind::Edit, true, true},
            {"edited elsewhere last", Kind::Edit, Kind::Edit, false, false},
            {"edited elsewhere last, here kept while the service does not answer", Kind::Edit, Kind::Edit, false, true},
            {"deleted here, kept while the service does not answer, then edited elsewhere", Kind::DeleteForAll,
             Kind::Edit, false, true},
            {"edited elsewhere, then deleted here", Kind::DeleteForAll, Kind::Edit, true, false},
            {"deleted elsewhere, then edited here", Kind::Edit, Kind::DeleteForAll, true, false},
            {"edited here, kept while the service does not answer, then deleted elsewhere", Kind::Edit,
             Kind::DeleteForAll, false, true},
        };
        for (const auto& [name, offset] : clockOffsets) {
            for (const auto& [change, here, elsewhere, hereLast, offline] : changes)
                QTest::addRow("%s, %s", name, change) << offset << here << elsewhere << hereLast << offline;
        }
    }

    void twoDevicesEndWithTheVersionTheRuleGives()
    {
        QFETCH(qint64, offset);
        QFETCH(Kind, here);
        QFETCH(Kind, elsewhere);
        QFETCH(bool, hereLast);
        QFETCH(bool, offline);
        Clock::setOffsetForTest(offset);
        m_factory.reset();
        signIn();
        const MessageEvent original = message(QStringLiteral("original"));
        talk()->sendEvent(original);
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(anna, original.id()), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(nothingWaits(), 5000);

        const char* elsewhereBody = elsewhere == Kind::Edit ? "edited on the second device" : "";
        if (hereLast)
            editOnSecondDevice(original.id(), elsewhereBody);
        if (offline) {
            nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
            QTRY_VERIFY_WITH_TIMEOUT(talk()->isOffline(), 5000);
        }
        MessageEvent mine = original;
        mine.setWasModified(true);
        mine.setBody(here == Kind::Edit ? QStringLiteral("edited on the first device") : QString());
        talk()->sendEvent(mine);
        if (offline)
            m_factory.reset();
        else
            QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        if (!hereLast)
            editOnSecondDevice(original.id(), elsewhereBody);

        const bool removed = here == Kind::DeleteForAll || elsewhere == Kind::DeleteForAll;
        const bool mineStands = here == Kind::DeleteForAll || (!removed && hereLast);
        const QString standing = removed ? QString() : mineStands ? mine.body() : QString::fromUtf8(elsewhereBody);
        int notMade = 0;
        for (int start = 0; start < 3; ++start) {
            startAndSettle();
            if (QTest::currentTestFailed())
                return;
            for (const QString& account : {me, anna})
                QCOMPARE(NuvvTest::serviceItems(account, original.id()).value(0).value(QStringLiteral("body")).toString(),
                         standing);
            const QList<Event> shown = fetchAll();
            const auto found = std::find_if(shown.cbegin(), shown.cend(),
                                            [&original](const Event& e) { return e.id() == original.id(); });
            QVERIFY(found != shown.cend());
            QCOMPARE(MessageEvent(*found).body(), standing);
            QCOMPARE(found->isRemoved(), removed);
            notMade += m_notMade->count();
            m_notMade->clear();
            m_factory.reset();
        }
        // Told when her edit reached the service after the version that stands.
        QCOMPARE(notMade, here == Kind::Edit && !mineStands && (hereLast || offline) ? 1 : 0);
    }

    // "Remove from history" removes what the chat held when the user chose it and what she
    // sent before it, which may reach the service only after it, whatever the device's clock;
    // what reached the service later stays, also when the removal is sent again.
    void removingHistoryTakesWhatTheChatHeld_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("answerLost");
        for (const auto& [name, offset] : clockOffsets) {
            QTest::addRow("%s, connected", name) << offset << false << false;
            QTest::addRow("%s, service paused", name) << offset << true << false;
            QTest::addRow("%s, answer lost and sent again", name) << offset << false << true;
        }
    }

    void removingHistoryTakesWhatTheChatHeld()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, paused);
        QFETCH(bool, answerLost);
        Clock::setOffsetForTest(offset);
        m_factory.reset();
        signIn();
        NuvvTest::EngineDevice annas;
        QVERIFY(annas.signIn(anna, QStringLiteral("secret")));
        annas.sendText(me, "held", "from anna");
        QVERIFY(NuvvTest::EngineRoundTrip(annas.talk()).pass());
        QTRY_COMPARE_WITH_TIMEOUT(talk()->conversation(anna).lastActivity().id(), QStringLiteral("held"), 5000);

        if (paused)
            nuvv::sim::setServicePaused(true);
        const MessageEvent mine = message(QStringLiteral("mine, sent before"));
        talk()->sendEvent(mine);
        talk()->deleteEvents(anna, {});
        if (answerLost)
            interrupt(Break::ClientKilled, dataPath(QStringLiteral("me.outbox")), {});
        else if (!paused)
            QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        annas.sendText(me, "later", "from anna");
        if (paused)
            nuvv::sim::setServicePaused(false);
        QVERIFY(NuvvTest::EngineRoundTrip(annas.talk()).pass());

        for (int start = 0; start < 3; ++start) {
            startAndSettle();
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(NuvvTest::serviceCopies(me, QStringLiteral("held")), 0);
            QCOMPARE(NuvvTest::serviceCopies(me, mine.id()), 0);
            QCOMPARE(NuvvTest::serviceCopies(anna, mine.id()), 1);
            QCOMPARE(NuvvTest::serviceCopies(me, QStringLiteral("later")), 1);
            QStringList shown;
            for (const Event& event : fetchAll())
                shown.append(event.id());
            QCOMPARE(shown, QStringList{QStringLiteral("later")});
            m_factory.reset();
        }
    }

    // A deletion or an edit that waits for one chat's message leaves alone the item of
    // another chat that has the same id: a page of that chat's history shows it as it is.
    void waitingChangesKeepToTheirChat_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("delete for me") << Kind::DeleteForMe;
        QTest::newRow("edit") << Kind::Edit;
    }

    void waitingChangesKeepToTheirChat()
    {
        QFETCH(Kind, kind);
        nuvv::sim::addAccount(bob, QStringLiteral("secret"));
        nuvv::sim::addContacts(me, bob);
        const MessageEvent mine = message(QStringLiteral("to anna"));
        talk()->sendEvent(mine);
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(anna, mine.id()), 1, 5000);
        NuvvTest::EngineDevice bobs;
        QVERIFY(bobs.signIn(bob, QStringLiteral("secret")));
        nuvv::sim::Message same;
        same.setConversation(nuvv::sim::jid(me).get());
        same.setId(mine.id().toUtf8().constData());
        same.setBody("from bob");
        bobs.talk()->sendMessage(&same);
        QVERIFY(NuvvTest::EngineRoundTrip(bobs.talk()).pass());
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(me, mine.id()), 2, 5000);

        // The page is asked for first, so that it comes while the change still waits.
        nuvv::sim::setServicePaused(true);
        QSignalSpy page(talk(), &talk::Talk::fetchedEventsReceived);
        QSignalSpy pageEnd(talk(), &talk::Talk::fetchFinished);
        talk()->fetchEvents(bob);
        if (kind == Kind::DeleteForMe) {
            talk()->deleteEvents(anna, {mine});
        } else {
            MessageEvent edit = mine;
            edit.setWasModified(true);
            edit.setBody(QStringLiteral("edited"));
            talk()->sendEvent(edit);
        }
        nuvv::sim::setServicePaused(false);

        QVERIFY(pageEnd.wait(30000));
        QCOMPARE(page.count(), 1);
        const QList<Event> shown = page.first().at(1).value<QList<Event>>();
        QCOMPARE(page.first().at(0).toString(), bob);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).id(), mine.id());
        QCOMPARE(MessageEvent(shown.at(0)).body(), QStringLiteral("from bob"));
        QTRY_VERIFY_WITH_TIMEOUT(nothingWaits(), 5000);
    }

    // A group created while something interrupts it is made once, under the address made
    // when the user acted, with its members, and its kept creation is gone; one the service
    // will not make is dropped after its tries and the user is told once.
    void aGroupCreationIsMadeOnceOrTold_data()
    {
        QTest::addColumn<Break>("interruption");
        QTest::addColumn<bool>("made");
        QTest::addColumn<bool>("fromChat");
        QTest::newRow("client killed") << Break::ClientKilled << true << false;
        QTest::newRow("service restarted") << Break::ServiceRestarted << true << false;
        QTest::newRow("from a one-to-one chat, service restarted") << Break::ServiceRestarted << true << true;
        QTest::newRow("connection dropped") << Break::ConnectionDropped << true << false;
        QTest::newRow("never made") << Break::ServiceRestarted << false << false;
    }

    void aGroupCreationIsMadeOnceOrTold()
    {
        QFETCH(Break, interruption);
        QFETCH(bool, made);
        QFETCH(bool, fromChat);
        const QString kept = dataPath(QStringLiteral("me.groups"));
        const QJsonObject storedBefore = nuvv::sim::exportServiceState();
        // A name past the service's bound is never taken.
        const QString name = made ? QStringLiteral("Trip") : QString(5000, QLatin1Char('x'));
        // Made from the chat with anna ("add people"), the chat's contact joins too.
        const QString group = fromChat ? talk()->createConversation(anna, {}, name)
                                       : talk()->createConversation(QString(), {talk::Participant(anna, 2)}, name);
        QVERIFY(!group.isEmpty());
        QVERIFY(QFile::exists(kept));
        interrupt(interruption, kept, storedBefore);

        int notCreated = 0;
        for (int start = 0; start < 3; ++start) {
            if (!m_factory)
                signIn();
            QSignalSpy told(talk(), &talk::Talk::conversationNotCreated);
            QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
            QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
            notCreated += told.count();
            const QHash<QString, QStringList> groups = groupsNamed(name);
            if (made) {
                QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(kept), 10000);
                QCOMPARE(groups.keys(), QStringList{group});
                QCOMPARE(groups.value(group), (QStringList{me, anna}));
            } else {
                QVERIFY(groups.isEmpty());
            }
            m_factory.reset();
        }
        QCOMPARE(notCreated, made ? 0 : 1);
        QVERIFY(!QFile::exists(kept));
    }

private:
    std::unique_ptr<Factory> m_factory;
    nuvv::ITalk* m_engine = nullptr;
    std::unique_ptr<NuvvTest::EngineDevice> m_secondDevice;
    std::unique_ptr<QSignalSpy> m_notMade;
    std::unique_ptr<QSignalSpy> m_notDelivered;
    // A message the service holds before the changes, and a group of me and anna.
    MessageEvent m_earlier;
    QString m_group;
};

NUVV_TEST_GUILESS_MAIN(TestKeptChanges)

#include "tst_keptchanges.moc"
