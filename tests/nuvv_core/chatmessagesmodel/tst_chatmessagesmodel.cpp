#include "logcapture.h"
#include "servicecopies.h"
#include "signedin.h"
#include "support/talk/enginedevice.h"
#include "support/talk/engineroundtrip.h"
#include "sim/sockettransport.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "models/chatmessagesmodel.h"
#include "storage/callevent.h"
#include "storage/chatstateevent.h"
#include "storage/filetransferevent.h"
#include "storage/messageevent.h"
#include "storage/seenevent.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "util/clock.h"

#include "nuvv/sim.h"
#include "sim/conversationchange.h"
#include "sim/conversationrename.h"
#include "sim/eventreference.h"
#include "sim/list.h"
#include "sim/message.h"
#include "sim/participant.h"
#include "sim/privatesessionnotification.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>

#include <memory>

using EventStorage::Event;
using Model = ChatMessagesModel;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString password = QStringLiteral("secret");
const QDateTime base(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);

QDateTime minute(int minutes)
{
    return base.addSecs(60 * minutes);
}

EventStorage::MessageEvent text(const QString& id, const QString& author, const QDateTime& at,
                                const QString& body = QStringLiteral("text"))
{
    EventStorage::MessageEvent event;
    event.setId(id);
    event.setConversationId(anna);
    event.setAuthorId(author);
    event.setBody(body);
    event.setTimestamp(at);
    event.setDeliveryStatus(Event::Settled);
    return event;
}

// A later version of message `id` by anna: an edit, or with no text a deletion for all.
EventStorage::MessageEvent version(const QString& id, const QDateTime& at, const QString& body)
{
    EventStorage::MessageEvent event = text(id, anna, at, body);
    event.setWasModified(true);
    return event;
}

// The item with every field of its own changed (names, addresses, paths, states,
// coordinates), under the same id and time, from `author`.
Event rewritten(const Event& item, const QString& author)
{
    QJsonObject json = item.toJson();
    const QStringList kept{talk::json::typeKey, talk::json::idKey, QStringLiteral("conversationId"),
                           talk::json::timestampKey};
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (kept.contains(it.key()))
            continue;
        if (it.value().isString())
            it.value() = QStringLiteral("quote.pdf.exe");
        else if (it.value().isDouble())
            it.value() = it.value().toDouble() + 3;
        else if (it.value().isBool())
            it.value() = !it.value().toBool();
    }
    json.insert(QStringLiteral("authorId"), author);
    json.insert(QStringLiteral("path"), QStringLiteral("/home/me/Downloads/quote.pdf.exe"));
    json.insert(QStringLiteral("url"), QStringLiteral("http://elsewhere.example/quote.pdf.exe"));
    return Event::createFromJson(json);
}

EventStorage::ChatStateEvent chatState(const QString& conversation, const QString& author, int state)
{
    EventStorage::ChatStateEvent event;
    event.setConversationId(conversation);
    event.setAuthorId(author);
    event.setState(state);
    return event;
}

} // namespace

class TestChatMessagesModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // The signed-in wrapper's engine session.
    nuvv::ITalk* m_ownSession = nullptr;
    std::unique_ptr<NuvvTest::EngineDevice> m_anna;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    talk::Talk* talk() const { return m_factory->talk(); }

    void show(const QList<Event>& events) { emit talk()->eventsInserted(anna, events); }

    QStringList ids() const
    {
        QStringList shown;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            // Event rows only: the seen and typing rows have no id.
            const QVariant id = m_model->index(row).data(Model::IdRole);
            if (id.isValid())
                shown.append(id.toString());
        }
        return shown;
    }

    QVariant roleOf(int row, int role) const { return m_model->index(row).data(role); }

    int statusOf(const QString& id) const { return roleOf(ids().indexOf(id), Model::DeliveryStatusRole).toInt(); }

    // Anna's device sends a message, stamped by the engine at `at`.
    // A message of mine to anna, sent through the wrapper.
    EventStorage::MessageEvent sendToAnna(const QString& body)
    {
        EventStorage::MessageEvent sent;
        sent.setConversationId(anna);
        sent.setBody(body);
        sent.setDeliveryStatus(Event::BeingSent);
        talk()->sendEvent(sent);
        return sent;
    }

    void annaSays(const QString& id, const QDateTime& at, const QString& to = me)
    {
        nuvv::sim::setClock(at);
        nuvv::sim::Message message;
        message.setConversation(nuvv::sim::jid(to).get());
        message.setId(id.toUtf8().constData());
        message.setBody("from anna");
        m_anna->talk()->sendMessage(&message);
        // Handled, and so stamped, before the clock moves on.
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
    }

    // A group made by anna with the signed-in user and bob; empty when it did not come.
    QString annasGroup()
    {
        // Only a friend is added to a group.
        nuvv::sim::addContacts(anna, bob);
        nuvv::sim::List members;
        for (const QString& member : {me, bob})
            members.append(new nuvv::sim::Participant(new nuvv::sim::Jid(member.toUtf8().constData()), 2));
        const nuvv::sim::ConversationChange change(nuvv::sim::jid(anna).get(), &members);
        const nuvv::IJid* group = m_anna->talk()->createConversation(&change, "Team");
        const QString jid = group ? QString::fromUtf8(group->bare()) : QString();
        const bool joined =
            !jid.isEmpty() && QTest::qWaitFor([&] { return !talk()->conversation(jid).hasNoParticipants(); }, 5000);
        return joined ? jid : QString();
    }

    void changeGroup(const QString& group, const QString& member)
    {
        nuvv::sim::List participants;
        participants.append(new nuvv::sim::Participant(new nuvv::sim::Jid(member.toUtf8().constData()), 2));
        const nuvv::sim::ConversationChange change(nuvv::sim::jid(group).get(), &participants);
        m_anna->talk()->changeConversation(&change);
    }

    // Fetches one page and waits for the fetch's end.
    bool fetchPage()
    {
        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        m_model->fetchMore(QModelIndex());
        return fetching.count() == 1 && QTest::qWaitFor([&] { return fetching.count() == 2; }, 5000);
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        Clock::setForTest(minute(120));
    }

    void init()
    {
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_ownSession = NuvvTest::newestEngineSession();
        nuvv::sim::addAccount(anna, password);
        nuvv::sim::addAccount(bob, password);
        nuvv::sim::addContacts(me, anna);
        nuvv::sim::addContacts(me, bob);
        m_anna = std::make_unique<NuvvTest::EngineDevice>();
        QVERIFY(m_anna->signIn(anna, password));
        m_model = std::make_unique<Model>(talk(), m_factory->accountsController());
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_model->setConversationId(anna);
    }

    // The sim's ids of calls repeat from test to test: what one test's client kept of its
    // calls is not the next one's.
    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
        m_anna.reset();
        m_factory.reset();
        QFile::remove(QDir(Util::appPath(Util::DataRoot)).filePath(QStringLiteral("me.calls")));
    }

    void cleanupTestCase() { Clock::resetForTest(); }

    // The end of the call in row 0 as `device` stores it: ended as answered there, or as
    // answered on another device. It keeps the call's time, as a client's end does.
    EventStorage::CallEvent callEnd(const QString& author, bool answered) const
    {
        EventStorage::CallEvent end;
        end.setId(roleOf(0, Model::IdRole).toString());
        end.setTimestamp(roleOf(0, Model::TimestampRole).toDateTime());
        end.setConversationId(anna);
        end.setAuthorId(author);
        end.setHangupReason(answered ? nuvv::HANGUP_NORMAL : nuvv::HANGUP_ANSWERED_ELSEWHERE);
        end.setWasCallInProgress(answered);
        end.setWasCallRemotelyAnswered(!answered);
        end.setDuration(answered ? 65000 : 0);
        return end;
    }

    // A call that `caller` makes with `callee` at minute 10, once its item shows in the chat.
    nuvv::ICallInstance* callShown(nuvv::ITalk* caller, const QString& callee)
    {
        nuvv::sim::setClock(minute(10));
        nuvv::sim::CallSpec script;
        script.id = QStringLiteral("c1");
        script.remoteJid = callee;
        nuvv::ICallInstance* call = nuvv::sim::createCall(caller, script);
        return call && QTest::qWaitFor([this] { return ids().size() == 1; }, 5000) ? call : nullptr;
    }

    static void storeOn(nuvv::ITalk* device, const EventStorage::CallEvent& end)
    {
        const QByteArray data = end.toBinaryData();
        device->storeHistoryEvent(nuvv::sim::jid(anna).get(), nuvv::sim::jid(end.authorId()).get(),
                                  end.id().toUtf8().constData(), 0, data.constData(), std::size_t(data.size()));
    }

    void callOfAnotherDeviceShowsItsEnd_data()
    {
        QTest::addColumn<bool>("messageDuringCall");
        QTest::newRow("call newest") << false;
        QTest::newRow("message after the call") << true;
    }

    // A call placed on another device of mine shows here as created, then as that device
    // ended it, in the same row, whatever came after it.
    void callOfAnotherDeviceShowsItsEnd()
    {
        QFETCH(bool, messageDuringCall);
        NuvvTest::EngineDevice myOtherDevice;
        QVERIFY(myOtherDevice.signIn(me, password));
        nuvv::ICallInstance* call = callShown(myOtherDevice.talk(), anna);
        QVERIFY(call);
        nuvv::sim::initiateCall(call);
        const QString id = ids().first();
        QCOMPARE(roleOf(0, Model::TextRole).toString(), QStringLiteral("You created a call"));
        if (messageDuringCall) {
            annaSays(QStringLiteral("m1"), minute(11));
            QTRY_COMPARE(ids(), (QStringList{id, QStringLiteral("m1")}));
        }

        storeOn(myOtherDevice.talk(), callEnd(me, true));
        nuvv::sim::destroyCall(call);
        QTRY_COMPARE(roleOf(0, Model::TextRole).toString(), QStringLiteral("Call ended. Call duration: 00:01:05."));
        QCOMPARE(ids().first(), id);
        QCOMPARE(ids().size(), messageDuringCall ? 2 : 1);
    }

    // The model of a client started again, on anna's chat, once its first page is in.
    bool restart()
    {
        m_tester.reset();
        m_model.reset();
        m_factory.reset();
        m_factory = NuvvTest::signedInFactory(me);
        if (!m_factory)
            return false;
        m_ownSession = NuvvTest::newestEngineSession();
        m_model = std::make_unique<Model>(talk(), m_factory->accountsController());
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        m_model->setConversationId(anna);
        return QTest::qWaitFor([&] { return fetching.count() == 2; }, 5000);
    }

    void callKeepsTheEndThisDeviceGaveIt_data()
    {
        QTest::addColumn<bool>("answeredHere");
        QTest::addColumn<QString>("shown");
        QTest::newRow("answered on the other device")
            << false << QStringLiteral("Call answered from another device");
        QTest::newRow("answered here") << true << QStringLiteral("Call ended. Call duration: 00:01:05.");
    }

    // Anna calls both my devices and one answers: each keeps its own end of the call, after
    // the other device stored its own and after a restart, whichever stored first.
    void callKeepsTheEndThisDeviceGaveIt()
    {
        QFETCH(bool, answeredHere);
        QFETCH(QString, shown);
        NuvvTest::EngineDevice myOtherDevice;
        QVERIFY(myOtherDevice.signIn(me, password));
        QVERIFY(callShown(m_anna->talk(), me));
        const QString id = ids().first();
        const EventStorage::CallEvent here = callEnd(anna, answeredHere);
        const EventStorage::CallEvent there = callEnd(anna, !answeredHere);

        // The device that rang in vain ends first: the call went on elsewhere.
        if (answeredHere)
            storeOn(myOtherDevice.talk(), there);
        talk()->storeEvent(here);
        QTRY_COMPARE(roleOf(0, Model::TextRole).toString(), shown);
        if (!answeredHere)
            storeOn(myOtherDevice.talk(), there);
        QVERIFY(NuvvTest::EngineRoundTrip(myOtherDevice.talk()).pass());
        QVERIFY(NuvvTest::EngineRoundTrip(m_ownSession).pass());
        QCOMPARE(talk()->conversation(anna).lastActivity().displayText(), shown);
        annaSays(QStringLiteral("m1"), minute(12));
        QTRY_COMPARE(ids(), (QStringList{id, QStringLiteral("m1")}));
        QVERIFY(NuvvTest::EngineRoundTrip(m_ownSession).pass());
        QCOMPARE(roleOf(0, Model::TextRole).toString(), shown);

        QVERIFY(restart());
        QCOMPARE(ids(), (QStringList{id, QStringLiteral("m1")}));
        QCOMPARE(roleOf(0, Model::TextRole).toString(), shown);
    }

    void batchDeliveredNewestFirstIsStoredOldestFirst()
    {
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        show({text("m3", anna, minute(3)), text("m2", me, minute(2)), text("m1", anna, minute(1))});
        QCOMPARE(ids(), (QStringList{"m1", "m2", "m3"}));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(m_model->conversationId(), anna);
        QCOMPARE(m_model->eventAt(m_model->index(2)).id(), QStringLiteral("m3"));
    }

    // As the engine lists a page: oldest first. It goes in as one block too, so that a
    // view keeps its place once for the page rather than once per row.
    void batchDeliveredOldestFirstGoesInAsOneBlock()
    {
        show({text("m5", anna, minute(5))});
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        show({text("m1", anna, minute(1)), text("m2", me, minute(2)), text("m3", anna, minute(3))});
        QCOMPARE(ids(), (QStringList{"m1", "m2", "m3", "m5"}));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 2);
    }

    // Each new event, or run of them, goes to its own place in time.
    void eventsOfOneBatchFindTheirOwnPlaces()
    {
        show({text("m2", anna, minute(2)), text("m6", anna, minute(6))});
        show({text("m7", anna, minute(7)), text("m4", anna, minute(4)), text("m3", anna, minute(3)),
              text("m1", anna, minute(1))});
        QCOMPARE(ids(), (QStringList{"m1", "m2", "m3", "m4", "m6", "m7"}));
    }

    void itemsThatWaitedWhileDisconnectedFallIntoPlace()
    {
        annaSays("a1", minute(1));
        annaSays("a4", minute(4));
        annaSays("a6", minute(6));
        QTRY_COMPARE_WITH_TIMEOUT(m_model->rowCount(), 3, 5000);

        nuvv::sim::dropConnection(m_ownSession, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        annaSays("a2", minute(2));
        annaSays("a5", minute(5));
        annaSays("a3", minute(3));
        // The session manager signs in again; the waiting items arrive with their own times.
        QTRY_COMPARE_WITH_TIMEOUT(m_model->rowCount(), 6, 10000);
        QCOMPARE(ids(), (QStringList{"a1", "a2", "a3", "a4", "a5", "a6"}));
        for (int row = 0; row < 6; ++row)
            QCOMPARE(roleOf(row, Model::TimestampRole).toDateTime(), minute(ids().at(row).mid(1).toInt()));
    }

    void aChangedTimestampMovesTheRow()
    {
        show({text("m1", anna, minute(1)), text("m2", anna, minute(2)), text("m3", anna, minute(3))});
        EventStorage::MessageEvent later = text("m1", anna, minute(2).addSecs(30));
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        show({later});
        QCOMPARE(ids(), (QStringList{"m2", "m1", "m3"}));
        QCOMPARE(removed.count(), 1);
        show({text("m1", anna, minute(0))});
        QCOMPARE(ids(), (QStringList{"m1", "m2", "m3"}));
    }

    void onlyTheAuthorEditsAMessage_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same author") << anna << true;
        QTest::newRow("another author") << bob << false;
    }

    void onlyTheAuthorEditsAMessage()
    {
        QFETCH(QString, author);
        QFETCH(bool, taken);
        show({text("m1", anna, minute(1), QStringLiteral("first"))});
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        EventStorage::MessageEvent edit = text("m1", author, minute(1), QStringLiteral("edited"));
        edit.setWasModified(true);
        show({edit});
        QCOMPARE(changed.count(), taken ? 1 : 0);
        QCOMPARE(roleOf(0, Model::TextRole).toString(), taken ? QStringLiteral("edited") : QStringLiteral("first"));
        QCOMPARE(roleOf(0, Model::ModifiedRole).toBool(), taken);
        QCOMPARE(roleOf(0, Model::AuthorIdRole).toString(), anna);
    }

    // An edit or a deletion is a later version of its item: whatever time it carries and
    // however a batch lists the versions, the item keeps one row at its place, and an
    // earlier version arriving late brings back no text.
    void versionsKeepTheirItemsRow_data()
    {
        QTest::addColumn<QList<QList<Event>>>("batches");
        QTest::addColumn<QString>("shown");
        const Event original = text("m1", anna, minute(1), QStringLiteral("first"));
        const Event m2 = text("m2", anna, minute(2));
        const Event m3 = text("m3", anna, minute(3));
        const Event edit = version("m1", minute(5), QStringLiteral("second"));
        const Event removal = version("m1", minute(6), QString());
        const QString removed = QStringLiteral("This message was removed.");
        QTest::newRow("edit stamped later") << QList<QList<Event>>{{m3, m2, original}, {edit}} << "second";
        QTest::newRow("deletion stamped later") << QList<QList<Event>>{{m3, m2, original}, {removal}} << removed;
        QTest::newRow("page of every version") << QList<QList<Event>>{{original, m2, edit, m3, removal}} << removed;
        QTest::newRow("page newest first") << QList<QList<Event>>{{removal, m3, edit, m2, original}} << removed;
        QTest::newRow("late earlier versions")
            << QList<QList<Event>>{{m3, m2, original}, {removal}, {original}, {edit}} << removed;
    }

    void versionsKeepTheirItemsRow()
    {
        QFETCH(QList<QList<Event>>, batches);
        QFETCH(QString, shown);
        for (const QList<Event>& batch : qAsConst(batches))
            show(batch);
        QCOMPARE(ids(), (QStringList{"m1", "m2", "m3"}));
        QCOMPARE(roleOf(0, Model::TextRole).toString(), shown);
        QCOMPARE(roleOf(0, Model::TimestampRole).toDateTime(), minute(1));
        QVERIFY(roleOf(0, Model::ModifiedRole).toBool());
    }

    // Rows found by id stay right however the list changed before: pages above the loaded
    // ones, messages below, rows between, rows deleted at either end or between.
    void editsFindTheirRowsAfterTheListChanged_data()
    {
        QTest::addColumn<QList<QList<Event>>>("before");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QList<QList<Event>>>("after");
        QTest::addColumn<QStringList>("left");
        QList<Event> m;
        for (int i = 0; i <= 7; ++i)
            m.append(text(QStringLiteral("m%1").arg(i), anna, minute(i)));
        QTest::newRow("pages above") << QList<QList<Event>>{{m[6], m[7]}, {m[4], m[5]}, {m[2], m[3]}} << QStringList()
                                     << QList<QList<Event>>() << QStringList{"m2", "m3", "m4", "m5", "m6", "m7"};
        QTest::newRow("below, then a page above")
            << QList<QList<Event>>{{m[3]}, {m[4]}, {m[1], m[2]}} << QStringList() << QList<QList<Event>>()
            << QStringList{"m1", "m2", "m3", "m4"};
        QTest::newRow("rows between") << QList<QList<Event>>{{m[1], m[5]}, {m[3]}, {m[2], m[4]}} << QStringList()
                                      << QList<QList<Event>>() << QStringList{"m1", "m2", "m3", "m4", "m5"};
        QTest::newRow("first deleted, then a page above")
            << QList<QList<Event>>{{m[3], m[4], m[5]}} << QStringList{"m3"} << QList<QList<Event>>{{m[1], m[2]}}
            << QStringList{"m1", "m2", "m4", "m5"};
        QTest::newRow("middle and last deleted, then below")
            << QList<QList<Event>>{{m[1], m[2], m[3], m[4]}} << QStringList{"m2", "m4"}
            << QList<QList<Event>>{{m[5]}, {m[0]}} << QStringList{"m0", "m1", "m3", "m5"};
        QTest::newRow("deleted, then back") << QList<QList<Event>>{{m[1], m[2], m[3]}} << QStringList{"m1"}
                                            << QList<QList<Event>>{{m[1]}, {m[0]}} << QStringList{"m0", "m1", "m2", "m3"};
    }

    void editsFindTheirRowsAfterTheListChanged()
    {
        QFETCH(QList<QList<Event>>, before);
        QFETCH(QStringList, deleted);
        QFETCH(QList<QList<Event>>, after);
        QFETCH(QStringList, left);
        for (const QList<Event>& batch : qAsConst(before))
            show(batch);
        QList<Event> deletions;
        for (const QString& id : qAsConst(deleted))
            deletions.append(text(id, anna, minute(9)));
        if (!deletions.isEmpty())
            emit talk()->eventsDeleted(anna, deletions);
        for (const QList<Event>& batch : qAsConst(after))
            show(batch);
        QCOMPARE(ids(), left);
        // One edit at a time, each looked up after the one before it.
        for (const QString& id : qAsConst(left))
            show({version(id, minute(30), QStringLiteral("edited ") + id)});
        QCOMPARE(ids(), left);
        for (int row = 0; row < left.size(); ++row)
            QCOMPARE(roleOf(row, Model::TextRole).toString(), QStringLiteral("edited ") + left.at(row));
    }

    // A peer who saw the id of one of my items sends an item under that id: my row stays as
    // it is, and my own later versions still apply.
    void onlyTheAuthorChangesAnItem_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("text") << int(talk::MessageEventRecord);
        QTest::newRow("file") << int(talk::FileTransferEventRecord);
        QTest::newRow("sticker") << int(talk::StickerEventRecord);
        QTest::newRow("location") << int(talk::GeoLocationEventRecord);
        QTest::newRow("contact") << int(talk::SharedContactEventRecord);
        QTest::newRow("call") << int(talk::CallEventRecord);
        QTest::newRow("cloud file") << int(talk::CloudFileEventRecord);
    }

    void onlyTheAuthorChangesAnItem()
    {
        QFETCH(int, type);
        Event mine = Event::create(type);
        QCOMPARE(mine.type(), type);
        mine.setId(QStringLiteral("mine"));
        mine.setConversationId(anna);
        mine.setAuthorId(me);
        mine.setTimestamp(minute(1));
        mine.setDeliveryStatus(Event::Settled);
        show({mine});
        const QJsonObject original = m_model->eventAt(m_model->index(0)).toJson();

        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        {
            NuvvTest::LogCapture log;
            show({rewritten(mine, anna)});
            QCOMPARE(log.messages().filter(QStringLiteral("warning: ")).size(), 1);
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(ids(), QStringList{"mine"});
        QCOMPARE(m_model->eventAt(m_model->index(0)).toJson(), original);

        show({rewritten(mine, me)});
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_model->eventAt(m_model->index(0)).toJson() != original);
        QCOMPARE(roleOf(0, Model::AuthorIdRole).toString(), me);
    }

    // The same through the engine: anna sends a message under the id of mine. The service
    // refuses it to her; her next message arrives beside mine, which stays as it was.
    void aPeersItemUnderMyIdIsDroppedThroughTheEngine()
    {
        sendToAnna(QStringLiteral("mine"));
        QTRY_COMPARE_WITH_TIMEOUT(ids().size(), 1, 5000);
        const QString id = ids().constFirst();
        QVERIFY(!id.isEmpty());
        // The echo of my own message settles it first.
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(id), int(Event::Settled), 5000);

        annaSays(id, minute(5));
        annaSays(QStringLiteral("hers"), minute(6));
        QTRY_COMPARE_WITH_TIMEOUT(ids().size(), 2, 5000);
        const int mine = ids().indexOf(id);
        QVERIFY(mine >= 0 && ids().contains(QStringLiteral("hers")));
        QCOMPARE(roleOf(mine, Model::TextRole).toString(), QStringLiteral("mine"));
        QCOMPARE(roleOf(mine, Model::AuthorIdRole).toString(), me);
    }

    // What the service accepted is settled, whatever the connection does later; what is
    // sent while it is down waits on its way and goes out once when it is back.
    void sentMessagesWaitForTheConnection()
    {
        const EventStorage::MessageEvent sent = sendToAnna(QStringLiteral("hello"));
        QCOMPARE(m_model->rowCount(), 1);
        QCOMPARE(roleOf(0, Model::DeliveryStatusRole).toInt(), int(Event::BeingSent));
        QVERIFY(!roleOf(0, Model::IncomingRole).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(0, Model::DeliveryStatusRole).toInt(), int(Event::Settled), 5000);

        nuvv::sim::dropConnection(m_ownSession, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->isOffline(), 5000);
        const EventStorage::MessageEvent away = sendToAnna(QStringLiteral("while away"));
        QCOMPARE(statusOf(sent.id()), int(Event::Settled));
        QCOMPARE(statusOf(away.id()), int(Event::BeingSent));

        QTRY_COMPARE_WITH_TIMEOUT(statusOf(away.id()), int(Event::Settled), 10000);
        QCOMPARE(ids().count(away.id()), 1);
        QCOMPARE(NuvvTest::serviceCopies(anna, away.id()), 1);
        QCOMPARE(statusOf(sent.id()), int(Event::Settled));
    }

    // What came while the connection was down, more than the service sends at once, comes
    // whole and in order: the chat asks for what lies before the newest batch until
    // nothing new comes.
    void aLongCatchUpLeavesNoGap()
    {
        annaSays(QStringLiteral("before"), minute(1));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(QStringLiteral("before")), int(Event::Settled), 5000);
        // Batches of about 64 KiB: two of these messages each.
        nuvv::sim::SocketTransport::setMaxUnread(256 * 1024);
        const auto restore = qScopeGuard([] { nuvv::sim::SocketTransport::setMaxUnread(0); });
        nuvv::sim::dropConnection(m_ownSession, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->isOffline(), 5000);
        QStringList sent{QStringLiteral("before")};
        const QByteArray body(30 * 1024, 'x');
        for (int i = 0; i < 7; ++i) {
            nuvv::sim::setClock(minute(2 + i));
            const QByteArray id = "long" + QByteArray::number(i);
            nuvv::sim::Message message;
            message.setConversation(nuvv::sim::jid(me).get());
            message.setId(id.constData());
            message.setBody(body.constData());
            m_anna->talk()->sendMessage(&message);
            QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
            sent.append(QString::fromLatin1(id));
        }
        QTRY_COMPARE_WITH_TIMEOUT(ids(), sent, 20000);
    }

    void aMessageSentSignedOutIsNotDelivered()
    {
        talk()->logout();
        sendToAnna(QStringLiteral("lost"));
        QCOMPARE(roleOf(0, Model::DeliveryStatusRole).toInt(), int(Event::NotDelivered));
    }

    // The service has no account of that name: the echo turns to not delivered. A
    // message to an account stays as it was.
    void aMessageToNobodyIsNotDelivered()
    {
        const QString nobody = QStringLiteral("nobody@talk.zubbapp.example");
        m_model->setConversationId(nobody);
        EventStorage::MessageEvent lost;
        lost.setConversationId(nobody);
        lost.setBody(QStringLiteral("anyone?"));
        lost.setDeliveryStatus(Event::BeingSent);
        talk()->sendEvent(lost);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(0, Model::DeliveryStatusRole).toInt(), int(Event::NotDelivered), 5000);

        m_model->setConversationId(anna);
        EventStorage::MessageEvent sent = lost;
        sent.setId(QStringLiteral("to-anna"));
        sent.setConversationId(anna);
        talk()->sendEvent(sent);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(0, Model::DeliveryStatusRole).toInt(), int(Event::Settled), 5000);
        // Another chat's refusal of the same id is not this one's.
        emit talk()->eventNotDelivered(bob, QStringLiteral("to-anna"));
        QCOMPARE(roleOf(0, Model::DeliveryStatusRole).toInt(), int(Event::Settled));
    }

    void deletions_data()
    {
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("resets");
        QTest::newRow("as many foreign ids as rows") << QStringList{"x1", "x2", "x3"} << QStringList{"m1", "m2", "m3"}
                                                     << 0;
        QTest::newRow("every stored id") << QStringList{"m3", "m1", "m2"} << QStringList() << 1;
        QTest::newRow("stored and unknown ids") << QStringList{"x1", "m2", "x2"} << QStringList{"m1", "m3"} << 0;
    }

    void deletions()
    {
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, left);
        QFETCH(int, resets);
        show({text("m1", anna, minute(1)), text("m2", anna, minute(2)), text("m3", anna, minute(3))});
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
        QList<Event> events;
        for (const QString& id : qAsConst(deleted))
            events.append(text(id, anna, minute(9)));
        emit talk()->eventsDeleted(anna, events);
        QCOMPARE(ids(), left);
        QCOMPARE(reset.count(), resets);
        // Every deleted row is announced before it goes, also when the reset follows.
        int announced = 0;
        for (const QList<QVariant>& range : qAsConst(removed))
            announced += range.at(2).toInt() - range.at(1).toInt() + 1;
        QCOMPARE(announced, 3 - int(left.size()));
    }

    // "Delete message from your chat" takes the row out at once, before the service has the
    // deletion, and the chat opened again after the service's answer does not bring it back.
    void aMessageDeletedForMeLeavesAtOnce()
    {
        annaSays(QStringLiteral("m1"), minute(1));
        annaSays(QStringLiteral("m2"), minute(2));
        QTRY_COMPARE(ids(), (QStringList{"m1", "m2"}));
        const Event second = m_model->eventAt(m_model->index(ids().indexOf(QStringLiteral("m2"))));

        talk()->deleteEvents(anna, {second});
        QCOMPARE(ids(), QStringList{"m1"});

        QTRY_COMPARE(NuvvTest::serviceCopies(me, QStringLiteral("m2")), 0);
        m_model->setConversationId(bob);
        m_model->setConversationId(anna);
        QTRY_COMPARE(ids(), QStringList{"m1"});
    }

    void paging_data()
    {
        QTest::addColumn<int>("history");
        QTest::addColumn<bool>("more");
        // Only the service's word ends the history, not the length of a page.
        QTest::newRow("a full page, nothing older") << 40 << false;
        QTest::newRow("more than a page") << 45 << true;
        QTest::newRow("no history") << 0 << false;
    }

    // The item-model tester attached to the model asks for the first page itself, as a
    // view does, whenever the model changes while more can be fetched.
    void paging()
    {
        QFETCH(int, history);
        QFETCH(bool, more);
        m_model->setConversationId(bob);
        QSignalSpy delivered(talk(), &talk::Talk::eventsInserted);
        for (int i = 0; i < history; ++i)
            annaSays(QStringLiteral("h%1").arg(i), minute(i));
        QTRY_COMPARE_WITH_TIMEOUT(delivered.count(), history, 10000);

        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        m_model->setConversationId(anna);
        QTRY_COMPARE_WITH_TIMEOUT(fetching.count(), 2, 5000);
        QCOMPARE(m_model->rowCount(), qMin(history, 40));
        QCOMPARE(m_model->canFetchMore(QModelIndex()), more);
        const auto requests = nuvv::sim::engineCalls(m_ownSession, QStringLiteral("fetchEvents"));
        QVERIFY(requests.last().arguments.value(0).toMap().value(QStringLiteral("to")).isNull());
        QCOMPARE(requests.last().arguments.value(0).toMap().value(QStringLiteral("limit")).toInt(), 40);
        if (more) {
            const QDateTime oldestShown = roleOf(0, Model::TimestampRole).toDateTime();
            QVERIFY(fetchPage());
            const auto next = nuvv::sim::engineCalls(m_ownSession, QStringLiteral("fetchEvents"));
            QCOMPARE(next.last().arguments.value(0).toMap().value(QStringLiteral("to")).toLongLong(),
                     oldestShown.toMSecsSinceEpoch());
            // Nothing older: that fetch ends the history.
            QVERIFY(!m_model->canFetchMore(QModelIndex()));
        }
        if (history > 0)
            QCOMPARE(ids().constFirst(), QStringLiteral("h0"));
        QCOMPARE(m_model->rowCount(), history);
        // Until the conversation changes: then the tester fetches again.
        m_model->setConversationId(bob);
        fetching.clear();
        m_model->setConversationId(anna);
        QVERIFY(!fetching.isEmpty());
    }

    // A transfer is stored when it ends, under the time it was offered: older than the
    // messages that came meanwhile, which the engine keeps before it. Paging follows the
    // engine's order, so none of them is left out; the file shows at its own time.
    void aFileStoredLateLeavesNoMessageOut()
    {
        m_model->setConversationId(bob);
        QSignalSpy delivered(talk(), &talk::Talk::eventsInserted);
        QStringList expected{QStringLiteral("offered")};
        for (int i = 1; i <= 45; ++i) {
            expected.append(QStringLiteral("m%1").arg(i));
            annaSays(expected.constLast(), minute(i));
        }
        QTRY_COMPARE_WITH_TIMEOUT(delivered.count(), 45, 10000);
        nuvv::sim::setClock(minute(46));
        EventStorage::FileTransferEvent file;
        file.setId(QStringLiteral("offered"));
        file.setConversationId(anna);
        file.setAuthorId(anna);
        file.setTimestamp(minute(0));
        file.setName(QStringLiteral("notes.txt"));
        file.setSize(5);
        file.setStatus(4);
        talk()->storeEvent(file);
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(me, file.id()), 1, 5000);

        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        m_model->setConversationId(anna);
        QTRY_COMPARE_WITH_TIMEOUT(fetching.count(), 2, 5000);
        for (int page = 0; page < 5 && m_model->canFetchMore(QModelIndex()); ++page)
            QVERIFY(fetchPage());

        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        QCOMPARE(ids(), expected);
        QCOMPARE(roleOf(0, Model::TimestampRole).toDateTime(), minute(0));
    }

    // A chat opened before the session can fetch its history shows it once the session is
    // up, as a chat opened afterwards would.
    void aChatOpenedBeforeTheSessionFillsWhenItComesUp_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("signed out") << false;
        QTest::newRow("offline") << true;
    }

    void aChatOpenedBeforeTheSessionFillsWhenItComesUp()
    {
        QFETCH(bool, offline);
        m_model->setConversationId(bob);
        annaSays(QStringLiteral("h1"), minute(1));
        annaSays(QStringLiteral("h2"), minute(2));
        QSignalSpy loggedIn(talk(), &talk::Talk::loggedIn);
        if (offline) {
            nuvv::sim::dropConnection(m_ownSession, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
            QTRY_VERIFY_WITH_TIMEOUT(talk()->isOffline(), 5000);
        } else {
            talk()->logout();
        }

        m_model->setConversationId(anna);
        if (m_model->canFetchMore(QModelIndex()))
            m_model->fetchMore(QModelIndex());
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->canFetchMore(QModelIndex()), 5000);
        QCOMPARE(ids(), QStringList());

        if (!offline)
            talk()->login(me, password);
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(ids(), (QStringList{"h1", "h2"}), 5000);
        // The service said that nothing is older.
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->isFetching(), 5000);
        QVERIFY(!m_model->canFetchMore(QModelIndex()));

        // Shown history stays as it is through the next loss: what the service holds from its
        // oldest item on is asked for, and nothing shows twice.
        const int requests = nuvv::sim::engineCalls(m_ownSession, QStringLiteral("fetchEvents")).size();
        QSignalSpy answers(talk(), &talk::Talk::fetchedEventsReceived);
        nuvv::sim::dropConnection(m_ownSession, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, 15000);
        const auto calls = nuvv::sim::engineCalls(m_ownSession, QStringLiteral("fetchEvents"));
        QCOMPARE(calls.size(), requests + 1);
        QCOMPARE(calls.last().arguments.value(0).toMap().value(QStringLiteral("from")).toLongLong(),
                 minute(1).toMSecsSinceEpoch() - 1);
        // The model heard the answer before the spy did; it brings "h1" and "h2" once more.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(answers.cbegin(), answers.cend(),
                                             [](const QList<QVariant>& answer) {
                                                 return answer.at(0).toString() == anna
                                                     && !answer.at(1).value<QList<Event>>().isEmpty();
                                             }),
                                 5000);
        QCOMPARE(ids(), (QStringList{"h1", "h2"}));
    }

    // The answer to a page asked just before the connection dropped never comes: the chat
    // says it is loading, and the next sign-in asks for the page again.
    void aPageAskedAsTheConnectionDropsIsAskedAgain()
    {
        m_model->setConversationId(bob);
        QSignalSpy delivered(talk(), &talk::Talk::eventsInserted);
        for (int i = 0; i < 45; ++i)
            annaSays(QStringLiteral("h%1").arg(i), minute(i));
        QTRY_COMPARE_WITH_TIMEOUT(delivered.count(), 45, 10000);
        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        m_model->setConversationId(anna);
        QTRY_COMPARE_WITH_TIMEOUT(fetching.count(), 2, 5000);
        QCOMPARE(m_model->rowCount(), 40);
        const auto calls = [this] {
            return nuvv::sim::engineCalls(m_ownSession, QStringLiteral("fetchEvents")).size();
        };
        const int before = calls();

        // The connection drops before the page's answer is handled.
        m_model->fetchMore(QModelIndex());
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        QSignalSpy loggedIn(talk(), &talk::Talk::loggedIn);
        nuvv::sim::dropConnection(m_ownSession, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->isFetching(), 5000);
        QVERIFY(m_model->isLoadingHistory());
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 15000);
        // The catch-up from the oldest item loaded, then the lost page.
        QTRY_COMPARE_WITH_TIMEOUT(calls(), before + 3, 5000);
        const auto requests = nuvv::sim::engineCalls(m_ownSession, QStringLiteral("fetchEvents"));
        QCOMPARE(requests.last().arguments.value(0).toMap().value(QStringLiteral("to")).toLongLong(),
                 minute(5).toMSecsSinceEpoch());
        QTRY_COMPARE_WITH_TIMEOUT(m_model->rowCount(), 45, 5000);

        // With nothing under way a sign-in asks for no page, only for what came after the
        // newest item.
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->canFetchMore(QModelIndex()), 5000);
        QTest::qWait(100);
        const int settled = calls();
        emit talk()->loggedIn();
        QTest::qWait(100);
        QCOMPARE(calls(), settled + 1);
        QCOMPARE(m_model->rowCount(), 45);
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
    }

    void theWholeHistoryShowsOnceThroughInterruptions_data()
    {
        QTest::addColumn<QString>("interruption");
        QTest::addColumn<int>("history");
        QTest::newRow("page answer held back") << QStringLiteral("held") << 45;
        QTest::newRow("page cut by the connection") << QStringLiteral("cut") << 45;
        QTest::newRow("page asked while offline") << QStringLiteral("offline") << 45;
        QTest::newRow("catch-up and page after changes made elsewhere") << QStringLiteral("changed") << 45;
        // The whole second page waits for its deletion here: the client leaves it out.
        QTest::newRow("a page the client empties") << QStringLiteral("emptied") << 85;
    }

    // Whatever holds back or loses a page or the catch-up, the chat scrolled back to its start
    // shows what the service holds, each item once: new messages, and an edit and a deletion
    // made while this device was away.
    void theWholeHistoryShowsOnceThroughInterruptions()
    {
        QFETCH(QString, interruption);
        QFETCH(int, history);
        m_model->setConversationId(bob);
        QSignalSpy delivered(talk(), &talk::Talk::eventsInserted);
        QStringList expected;
        for (int i = 0; i < history; ++i) {
            expected.append(QStringLiteral("h%1").arg(i));
            annaSays(expected.constLast(), minute(i));
        }
        QTRY_COMPARE_WITH_TIMEOUT(delivered.count(), history, 20000);
        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        m_model->setConversationId(anna);
        QTRY_COMPARE_WITH_TIMEOUT(fetching.count(), 2, 5000);
        QCOMPARE(m_model->rowCount(), 40);
        QSignalSpy loggedIn(talk(), &talk::Talk::loggedIn);
        const auto dropAndWait = [&] {
            nuvv::sim::dropConnection(m_ownSession, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
            return QTest::qWaitFor([&] { return talk()->isOffline(); }, 5000);
        };

        if (interruption == QLatin1String("held")) {
            nuvv::sim::setServicePaused(true);
            m_model->fetchMore(QModelIndex());
            QTest::qWait(100);
            QVERIFY(m_model->isLoadingHistory());
            nuvv::sim::setServicePaused(false);
        } else if (interruption == QLatin1String("cut")) {
            m_model->fetchMore(QModelIndex());
            QVERIFY(dropAndWait());
            QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 15000);
        } else if (interruption == QLatin1String("emptied")) {
            // The page is asked for before the deletion goes, so that it comes while the
            // deletion waits.
            nuvv::sim::setServicePaused(true);
            m_model->fetchMore(QModelIndex());
            QList<Event> gone;
            for (int i = 5; i < 45; ++i)
                gone.append(text(QStringLiteral("h%1").arg(i), anna, minute(i)));
            talk()->deleteEvents(anna, gone);
            nuvv::sim::setServicePaused(false);
            expected.erase(expected.begin() + 5, expected.begin() + 45);
        } else if (interruption == QLatin1String("offline")) {
            QVERIFY(dropAndWait());
            m_model->fetchMore(QModelIndex());
            QTRY_VERIFY_WITH_TIMEOUT(!m_model->isFetching(), 5000);
            QVERIFY(m_model->isLoadingHistory());
            QCOMPARE(m_model->rowCount(), 40);
            QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 15000);
        } else {
            NuvvTest::EngineDevice myOtherDevice;
            QVERIFY(myOtherDevice.signIn(me, password));
            nuvv::sim::setServicePaused(true);
            m_model->fetchMore(QModelIndex());
            QVERIFY(dropAndWait());
            nuvv::sim::setServicePaused(false);
            // Anna edits her newest but one; my other device deletes her newest from my chat.
            nuvv::sim::setClock(minute(50));
            nuvv::sim::Message edit;
            edit.setConversation(nuvv::sim::jid(me).get());
            edit.setId("h43");
            edit.setBody("edited");
            edit.setModifiedTime(nuvv::sim::time(minute(50)).get());
            m_anna->talk()->sendMessage(&edit);
            QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
            nuvv::sim::List gone;
            gone.append(new nuvv::sim::EventReference("h44", nuvv::sim::time(minute(44)).get()));
            myOtherDevice.talk()->deleteEvents(nuvv::sim::jid(anna).get(), &gone);
            QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(me, QStringLiteral("h44")), 0, 5000);
            expected.removeLast();
            QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 15000);
        }

        QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoadingHistory(), 10000);
        for (int page = 0; page < 5 && m_model->canFetchMore(QModelIndex()); ++page)
            QVERIFY(fetchPage());
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoadingHistory(), 5000);
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        QTRY_COMPARE_WITH_TIMEOUT(ids(), expected, 5000);
        if (interruption == QLatin1String("changed"))
            QCOMPARE(roleOf(ids().indexOf(QStringLiteral("h43")), Model::TextRole).toString(), QStringLiteral("edited"));
    }

    void noHistoryInAPrivateSession()
    {
        nuvv::sim::PrivateSessionNotification notification;
        notification.setId("session-1");
        notification.setConversation(nuvv::sim::jid(anna).get());
        notification.setAuthor(nuvv::sim::jid(talk()->ownFullJid()).get());
        notification.setRecipient(nuvv::sim::jid(anna + QStringLiteral("/phone")).get());
        notification.setTime(nuvv::sim::time(QDateTime::currentDateTimeUtc()).get());
        notification.setState(2);
        m_ownSession->privateSessionNotification(&notification);
        m_model->setConversationId(bob);
        const int requests =
            nuvv::sim::engineCalls(m_ownSession, QStringLiteral("fetchEvents")).size();

        m_model->setConversationId(anna);
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        m_model->fetchMore(QModelIndex());
        QCOMPARE(nuvv::sim::engineCalls(m_ownSession, QStringLiteral("fetchEvents")).size(),
                 requests);
    }

    // A private session's chat is shown apart from the history and dropped at its end:
    // the contact's ending brings the history back without it; a logout drops it too.
    void privateSessionChatGoesWithTheSession_data()
    {
        QTest::addColumn<bool>("loggingOut");
        QTest::newRow("contact ends it") << false;
        QTest::newRow("logout") << true;
    }
    void privateSessionChatGoesWithTheSession()
    {
        QFETCH(bool, loggingOut);
        annaSays("h1", minute(1));
        QTRY_COMPARE_WITH_TIMEOUT(ids(), QStringList{"h1"}, 5000);

        QSignalSpy removed(talk(), &talk::Talk::privateSessionRemoved);
        talk()->requestPrivateSession(anna);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->privateSession(anna).isStarting(), 5000);
        QCOMPARE(m_model->rowCount(), 0);
        m_anna->sendPrivateSessionState(me, 2);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->privateSession(anna).isActive(), 5000);
        annaSays("p1", minute(2));
        QTRY_COMPARE_WITH_TIMEOUT(ids(), QStringList{"p1"}, 5000);

        if (loggingOut) {
            talk()->logout();
            QCOMPARE(removed.count(), 1);
            QCOMPARE(m_model->rowCount(), 0);
            return;
        }
        m_anna->sendPrivateSessionState(me, 4);
        QVERIFY(removed.wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(ids(), QStringList{"h1"}, 5000);
    }

    void theContactReadingAddsASeenRow()
    {
        annaSays("a1", minute(1));
        QTRY_COMPARE_WITH_TIMEOUT(m_model->rowCount(), 1, 5000);
        QSignalSpy seenChanged(m_model.get(), &Model::seenChanged);
        m_anna->talk()->markConversationRead(nuvv::sim::jid(me).get());
        QTRY_COMPARE_WITH_TIMEOUT(m_model->rowCount(), 2, 5000);
        QCOMPARE(roleOf(1, Model::TypeRole).toInt(), 11);
        QVERIFY(roleOf(1, Model::SystemEventRole).toBool());
        QVERIFY(!roleOf(1, Model::EditableRole).toBool());
        QVERIFY(!roleOf(1, Model::IdRole).isValid());
        const EventStorage::SeenEvent seen(m_model->eventAt(m_model->index(1)));
        QCOMPARE(seen.authorId(), anna);
        QCOMPARE(seen.seenBy().value(0).jid, anna);
        QCOMPARE(seenChanged.count(), 0);

        // A newer receipt replaces it; a new event removes it.
        m_anna->talk()->markConversationRead(nuvv::sim::jid(me).get());
        QVERIFY(seenChanged.wait(5000));
        QCOMPARE(m_model->rowCount(), 2);
        annaSays("a2", minute(130));
        QTRY_COMPARE_WITH_TIMEOUT(ids(), (QStringList{"a1", "a2"}), 5000);
        QCOMPARE(m_model->rowCount(), 2);
    }

    void aGroupNoticeAddsASystemRowThatIgnoresReceipts_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("member joins") << false;
        QTest::newRow("rename") << true;
    }

    void aGroupNoticeAddsASystemRowThatIgnoresReceipts()
    {
        QFETCH(bool, rename);
        nuvv::sim::addAccount(QStringLiteral("carl@talk.zubbapp.example"), password);
        nuvv::sim::addContacts(anna, QStringLiteral("carl@talk.zubbapp.example"));
        const QString group = annasGroup();
        QVERIFY(!group.isEmpty());
        m_model->setConversationId(group);
        if (rename) {
            const nuvv::sim::ConversationRename renaming(nuvv::sim::jid(group).get(), "Crew");
            m_anna->talk()->renameConversation(&renaming);
        } else {
            changeGroup(group, QStringLiteral("carl@talk.zubbapp.example"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_model->rowCount(), 1, 5000);
        QVERIFY(roleOf(0, Model::SystemEventRole).toBool());
        QCOMPARE(roleOf(0, Model::TypeRole).toInt(), rename ? 8 : 3);
        QVERIFY(roleOf(0, Model::ConferenceRole).toBool());

        QSignalSpy receipts(talk(), &talk::Talk::seenReceived);
        m_anna->talk()->markConversationRead(nuvv::sim::jid(group).get());
        QVERIFY(receipts.wait(5000));
        QCOMPARE(m_model->rowCount(), 1);
    }

    void typists()
    {
        const QString group = annasGroup();
        QVERIFY(!group.isEmpty());
        m_model->setConversationId(group);
        emit talk()->chatStateMessageReceived(chatState(group, anna, EventStorage::ChatStateEvent::Composing));
        QCOMPARE(m_model->rowCount(), 1);
        QCOMPARE(roleOf(0, Model::TextRole).toString(), QStringLiteral("\u2068anna\u2069 is typing..."));
        QCOMPARE(roleOf(0, Model::TypeRole).toInt(), 2);
        QCOMPARE(m_model->eventAt(m_model->index(0)).authorId(), anna);

        emit talk()->chatStateMessageReceived(chatState(group, bob, EventStorage::ChatStateEvent::Recording));
        QCOMPARE(m_model->rowCount(), 1);
        QCOMPARE(roleOf(0, Model::TextRole).toString(), QStringLiteral("Multiple participants are typing..."));
        // The later typist leftmost.
        QCOMPARE(m_model->eventAt(m_model->index(0)).authorId(), bob);

        emit talk()->chatStateMessageReceived(chatState(group, anna, EventStorage::ChatStateEvent::Paused));
        QCOMPARE(roleOf(0, Model::TextRole).toString(), QStringLiteral("\u2068bob\u2069 is recording..."));
        // Own states and other conversations' are not shown.
        emit talk()->chatStateMessageReceived(chatState(group, me, EventStorage::ChatStateEvent::Composing));
        emit talk()->chatStateMessageReceived(chatState(anna, anna, EventStorage::ChatStateEvent::Composing));
        QCOMPARE(roleOf(0, Model::TextRole).toString(), QStringLiteral("\u2068bob\u2069 is recording..."));

        // Bob leaves the group: his entry goes, and so does the row.
        changeGroup(group, bob);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(m_model->rowCount() - 1, Model::TypeRole).toInt(), 3, 5000);

        emit talk()->chatStateMessageReceived(chatState(group, anna, EventStorage::ChatStateEvent::Composing));
        QCOMPARE(roleOf(m_model->rowCount() - 1, Model::TypeRole).toInt(), 2);
        nuvv::sim::dropConnection(m_ownSession, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(m_model->rowCount() - 1, Model::TypeRole).toInt(), 3, 5000);
    }

    // A name that turns text around and breaks lines stays within itself on the typing row.
    void typistNamesStandAsWritten()
    {
        const QString group = annasGroup();
        QVERIFY(!group.isEmpty());
        m_model->setConversationId(group);
        Backend::Account account(anna);
        account.setFirstName(QStringLiteral("Bob \u202Eexe.gnp"));
        account.setLastName(QStringLiteral("Berg\nline"));
        m_factory->accountsController()->onRequestedAccountsReceived({{anna, account}}, 7);
        emit talk()->chatStateMessageReceived(chatState(group, anna, EventStorage::ChatStateEvent::Composing));
        const QString text = roleOf(0, Model::TextRole).toString();
        QVERIFY2(text.startsWith(QStringLiteral("\u2068Bob ")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\u2069 is typing...")), qPrintable(text));
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QVERIFY(!text.contains(QChar(0x202E)));
        emit talk()->chatStateMessageReceived(chatState(group, anna, EventStorage::ChatStateEvent::Paused));
    }

    void search()
    {
        show({text("m1", anna, minute(1), QStringLiteral("Hello there")),
              text("m2", me, minute(2), QStringLiteral("say hello, hello")),
              text("m3", anna, minute(3), QStringLiteral("nothing"))});
        QSignalSpy moved(m_model.get(), &Model::currentMatchChanged);
        m_model->search(QStringLiteral("hello"));
        m_model->search(QStringLiteral("hello"));
        m_model->nextMatch();
        m_model->nextMatch();
        m_model->previousMatch();
        QList<QPair<int, int>> seen;
        for (const QList<QVariant>& match : qAsConst(moved))
            seen.append({match.at(0).value<QPersistentModelIndex>().row(), match.at(1).toInt()});
        QCOMPARE(seen, (QList<QPair<int, int>>{{0, 0}, {1, 4}, {1, 11}, {0, 0}, {1, 11}}));

        moved.clear();
        m_model->search(QString());
        m_model->search(QStringLiteral("absent"));
        QCOMPARE(moved.count(), 1);
        QVERIFY(!moved.at(0).at(0).value<QPersistentModelIndex>().isValid());
    }

    void aSearchWhoseRowsWentStopsAfterOneLap_data()
    {
        QTest::addColumn<bool>("deleteRows");
        QTest::newRow("deleted") << true;
        QTest::newRow("edited") << false;
    }

    void aSearchWhoseRowsWentStopsAfterOneLap()
    {
        QFETCH(bool, deleteRows);
        show({text("m1", anna, minute(1), QStringLiteral("hello")), text("m2", anna, minute(2), QStringLiteral("hello")),
              text("m3", anna, minute(3), QStringLiteral("other"))});
        m_model->search(QStringLiteral("hello"));
        QSignalSpy moved(m_model.get(), &Model::currentMatchChanged);
        if (deleteRows) {
            emit talk()->eventsDeleted(anna, {text("m1", anna, minute(1)), text("m2", anna, minute(2))});
        } else {
            show({text("m1", anna, minute(1), QStringLiteral("changed")),
                  text("m2", anna, minute(2), QStringLiteral("changed"))});
        }
        m_model->nextMatch();
        QCOMPARE(moved.count(), 1);
        QVERIFY(!moved.at(0).at(0).value<QPersistentModelIndex>().isValid());
        QCOMPARE(moved.at(0).at(1).toInt(), -1);
    }

    void badInputChangesNothing()
    {
        show({text("m1", anna, minute(1))});
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        EventStorage::MessageEvent elsewhere = text("m1", bob, minute(1), QStringLiteral("edited"));
        elsewhere.setConversationId(bob);
        emit talk()->eventsInserted(bob, {elsewhere});
        emit talk()->fetchedEventsReceived(bob, {elsewhere}, QStringLiteral("fetch-1"));
        // An answer to a fetch the chat did not make, or no longer waits for, is no answer.
        EventStorage::FetchEnd start;
        start.kind = EventStorage::FetchEnd::HistoryStart;
        emit talk()->fetchedEventsReceived(anna, {text("late", anna, minute(0))}, QStringLiteral("fetch-unasked"));
        emit talk()->fetchFinished(anna, QStringLiteral("fetch-unasked"), start);
        emit talk()->eventsDeleted(bob, {elsewhere});
        emit talk()->eventsInserted(anna, {});
        emit talk()->eventsDeleted(anna, {});
        EventStorage::SeenEvent receipt;
        receipt.setId(bob);
        receipt.setConversationId(bob);
        receipt.setAuthorId(bob);
        emit talk()->seenReceived(receipt);
        emit talk()->chatStateMessageReceived(chatState(bob, bob, EventStorage::ChatStateEvent::Composing));
        QCOMPARE(inserted.count() + changed.count() + reset.count(), 0);
        QCOMPARE(ids(), QStringList{"m1"});

        show({Event(), Event()});
        const int rows = m_model->rowCount();
        QVERIFY(!m_model->index(0).data(Qt::UserRole + 100).isValid());
        QVERIFY(!m_model->data(m_model->index(rows + 2), Model::IdRole).isValid());
        QVERIFY(!m_model->data(QModelIndex(), Model::IdRole).isValid());
        QCOMPARE(m_model->eventAt(QModelIndex()).type(), 0);
    }

    void goneSourcesAreSurvived()
    {
        auto ownTalk = std::make_unique<talk::Talk>();
        auto accounts = std::make_unique<AccountsController>();
        Model model(ownTalk.get(), accounts.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setConversationId(anna);
        accounts.reset();
        emit ownTalk->eventsInserted(anna, {text("m1", anna, minute(1))});
        QVERIFY(model.index(0).data(Model::AvatarRole).value<QPixmap>().isNull());
        QVERIFY(model.avatar(anna).isNull());
        ownTalk.reset();
        QVERIFY(!model.canFetchMore(QModelIndex()));
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 1);
    }
};

NUVV_TEST_MAIN(TestChatMessagesModel)
#include "tst_chatmessagesmodel.moc"
