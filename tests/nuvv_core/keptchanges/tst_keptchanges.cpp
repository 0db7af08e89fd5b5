#include "servicecopies.h"
#include "signedin.h"
#include "testmain.h"
#include "support/talk/enginedevice.h"
#include "support/talk/engineroundtrip.h"
#include "support/talk/historyfetch.h"

#include "storage/messageevent.h"
#include "talk/talk.h"
#include "util/apppath.h"

#include "nuvv/italk.h"
#include "nuvv/sim.h"
#include "sim/datetime.h"
#include "sim/message.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QSignalSpy>

#include <memory>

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

    void signIn()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        m_notMade = std::make_unique<QSignalSpy>(talk(), &talk::Talk::versionNotMade);
        m_notDelivered = std::make_unique<QSignalSpy>(talk(), &talk::Talk::eventNotDelivered);
    }

    static bool nothingWaits()
    {
        return !QFile::exists(dataPath(QStringLiteral("me.outbox"))) && !QFile::exists(dataPath(QStringLiteral("me.deletions")));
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

    // The second device's version of `id`, made now.
    void editOnSecondDevice(const QString& id, const char* body)
    {
        QTest::qWait(5);
        nuvv::sim::Message version;
        version.setConversation(nuvv::sim::jid(anna).get());
        version.setId(id.toUtf8().constData());
        version.setBody(body);
        version.setModifiedTime(nuvv::sim::time(QDateTime::currentDateTimeUtc()).get());
        m_secondDevice->talk()->sendMessage(&version);
        QVERIFY(NuvvTest::EngineRoundTrip(m_secondDevice->talk()).pass());
    }

private slots:
    void init()
    {
        nuvv::sim::resetWorld();
        nuvv::sim::addAccount(anna, QStringLiteral("secret"));
        nuvv::sim::addContacts(me, anna);
        signIn();
        m_secondDevice = std::make_unique<NuvvTest::EngineDevice>();
        QVERIFY(m_secondDevice->signIn(me, QStringLiteral("secret")));
    }

    void cleanup()
    {
        m_notMade.reset();
        m_notDelivered.reset();
        m_factory.reset();
        m_secondDevice.reset();
        for (const QString& name : {QStringLiteral("me.outbox"), QStringLiteral("me.deletions"), QStringLiteral("me.shown"),
                                    QStringLiteral("me.groups")})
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
            if (!m_factory)
                signIn();
            QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
            QTRY_VERIFY_WITH_TIMEOUT(nothingWaits(), 10000);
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
};

NUVV_TEST_GUILESS_MAIN(TestKeptChanges)

#include "tst_keptchanges.moc"
