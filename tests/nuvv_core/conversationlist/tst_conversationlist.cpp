#include "signedin.h"
#include "support/core/contactfixture.h"
#include "support/core/modelsections.h"
#include "support/talk/enginedevice.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "accountscontroller_p.h"
#include "backend/account.h"
#include "birthdaycontroller.h"
#include "models/avatarpixmap.h"
#include "models/conversationmodel.h"
#include "settings/settings.h"
#include "statuscontroller.h"
#include "storage/callevent.h"
#include "storage/messageevent.h"
#include "storage/request.h"
#include "talk/recordtype.h"
#include "talk/talk.h"
#include "util/clock.h"

#include "nuvv/italk.h"
#include "sim/conversation.h"
#include "sim/datetime.h"
#include "sim/historyitem.h"
#include "sim/list.h"
#include "sim/message.h"
#include "sim/onlineitem.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardItem>
#include <QThreadPool>

#include <algorithm>
#include <memory>

using Model = ConversationModel;
using NuvvTest::EngineDevice;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");
const QString password = QStringLiteral("secret");

QString peer(int number)
{
    return QStringLiteral("peer%1@talk.zubbapp.example").arg(number, 2, 10, QLatin1Char('0'));
}

const QString trip = QStringLiteral("trip@conference.talk.zubbapp.example");

// An engine conversation whose last item is a message (or a call) at `time`; without a
// valid time, one without items.
nuvv::sim::Conversation* engineConversation(const QString& jid, const QDateTime& time, uint64_t unread,
                                            int itemType = nuvv::ITEM_MESSAGE)
{
    auto* conversation = new nuvv::sim::Conversation;
    conversation->setJid(nuvv::sim::jid(jid).get());
    conversation->setUnreadCount(unread);
    if (!time.isValid())
        return conversation;
    auto* last = new nuvv::sim::HistoryItem;
    last->setType(itemType);
    last->setConversation(nuvv::sim::jid(jid).get());
    last->setAuthor(nuvv::sim::jid(jid).get());
    last->setTime(nuvv::sim::time(time).get());
    if (itemType == nuvv::ITEM_MESSAGE) {
        auto* message = new nuvv::sim::Message;
        message->setConversation(nuvv::sim::jid(jid).get());
        message->setAuthor(nuvv::sim::jid(jid).get());
        message->setTime(nuvv::sim::time(time).get());
        message->setBody("see\n you   soon");
        last->setMessage(message);
    }
    conversation->setLastItem(last);
    return conversation;
}

QStringList rowIds(const QStandardItem* header)
{
    QStringList ids;
    for (int i = 0; header && i < header->rowCount(); ++i)
        ids << header->child(i)->data(Model::IdRole).toString();
    return ids;
}

} // namespace

class TestConversationList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
    }

    void init()
    {
        nuvv::sim::resetWorld();
        nuvv::sim::addAccount(anna, password);
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // A private session is between friends.
        nuvv::sim::addContacts(me, anna);
        m_talk = m_factory->talk();
        m_engine = NuvvTest::newestEngineSession();
        m_factory->settings()->setUserName(me);
        m_factory->settings()->setBirthdaysSeenInActivity(QJsonObject());
    }

    void cleanup()
    {
        m_anna.reset();
        m_tester.reset();
        m_model.reset();
        m_factory.reset();
        Clock::resetForTest();
    }

    void fourSectionsInOrder()
    {
        makeModel();
        receivePage({{anna, secondsAgo(0), 2}});
        QSignalSpy birthdays(m_factory->birthdayController(), &BirthdayController::birthdaysChanged);
        receiveRoster({{carl, 3}}, {{ben, "Hello"}});
        receiveBirthdays({{carl, todaysBirthday()}});
        QVERIFY(birthdays.wait());
        EngineDevice annaDevice;
        QVERIFY(annaDevice.signIn(anna, password));
        QSignalSpy added(m_talk, &talk::Talk::privateSessionAdded);
        annaDevice.sendPrivateSessionState(me, 1);
        QVERIFY(added.wait());

        QStringList titles;
        for (int section = 0; section < m_model->rowCount(); ++section) {
            const QModelIndex header = m_model->index(section, 0);
            titles << header.data(Model::NameRole).toString();
            QCOMPARE(header.data(Model::SortKeyRole).toInt(), section);
            QCOMPARE(m_model->flags(header), Qt::NoItemFlags);
        }
        QCOMPARE(titles, (QStringList{"Private sessions", "Pending contact requests", "Birthdays", "Chats"}));
        QVERIFY(m_model->index(0, 0).data(Model::PrivateSessionRole).toBool());
        QCOMPARE(rowIds(section(Model::PrivateSessionsSection)), QStringList{anna});
        QCOMPARE(rowIds(section(Model::ContactRequestsSection)), QStringList{ben});
        QCOMPARE(rowIds(section(Model::BirthdaysSection)), QStringList{carl});
        QCOMPARE(rowIds(section(Model::ChatsSection)), QStringList{anna});
    }

    // A session active on this device adds a row beside the chat; indexOf prefers private
    // sessions, then birthdays, then requests, then chats.
    void privateSessionRowAndIndexOrder()
    {
        makeModel();
        receivePage({{anna, secondsAgo(0), 2}});
        QSignalSpy birthdays(m_factory->birthdayController(), &BirthdayController::birthdaysChanged);
        receiveRoster({{anna, 3}}, {{anna, "Hi"}});
        receiveBirthdays({{anna, todaysBirthday()}});
        QVERIFY(birthdays.wait());
        EngineDevice annaDevice;
        QVERIFY(annaDevice.signIn(anna, password));
        QSignalSpy updated(m_talk, &talk::Talk::privateSessionUpdated);
        annaDevice.sendPrivateSessionState(me, 1);
        QTRY_VERIFY(m_model->hasItem(anna, Model::PrivateSessionsSection));
        QStandardItem* session = m_model->item(anna, Model::PrivateSessionsSection);
        QCOMPARE(session->data(Model::DetailsRole).toString(), QStringLiteral("Pending..."));
        QCOMPARE(session->data(Model::UnreadCountRole).toULongLong(), 1u);
        m_talk->acceptPrivateSession(anna);
        QVERIFY(updated.wait());
        QCOMPARE(session->data(Model::DetailsRole).toString(), QStringLiteral("In progress..."));
        QVERIFY(session->data(Model::PrivateSessionRole).toBool());
        QVERIFY(!m_model->item(anna, Model::ChatsSection)->data(Model::PrivateSessionRole).toBool());

        QCOMPARE(sectionOf(m_model->indexOf(anna)), int(Model::PrivateSessionsSection));
        QSignalSpy removed(m_talk, &talk::Talk::privateSessionRemoved);
        m_talk->endPrivateSession(anna);
        QVERIFY(removed.wait());
        QCOMPARE(sectionOf(m_model->indexOf(anna)), int(Model::BirthdaysSection));
        m_factory->birthdayController()->removeBirthday(anna);
        QCOMPARE(sectionOf(m_model->indexOf(anna)), int(Model::ContactRequestsSection));
        receiveRoster({{anna, 3}}, {});
        QCOMPARE(sectionOf(m_model->indexOf(anna)), int(Model::ChatsSection));
        QVERIFY(!m_model->indexOf(ben).isValid());
    }

    // The same session accepted on the user's other device is no session of this one.
    void sessionOnOtherDeviceLeaves()
    {
        makeModel();
        EngineDevice annaDevice;
        QVERIFY(annaDevice.signIn(anna, password));
        EngineDevice otherDevice;
        QVERIFY(otherDevice.signIn(me, password));
        annaDevice.sendPrivateSessionState(me, 1);
        QTRY_VERIFY(m_model->hasItem(anna, Model::PrivateSessionsSection));

        QSignalSpy updated(m_talk, &talk::Talk::privateSessionUpdated);
        otherDevice.sendPrivateSessionState(anna, 2);
        QVERIFY(updated.wait());
        QVERIFY(!m_model->findSectionItem(Model::PrivateSessionsSection));

        // An update for a conversation without session changes nothing.
        const int headers = m_model->rowCount();
        emit m_talk->privateSessionUpdated(QStringLiteral("nobody@talk.zubbapp.example"));
        QCOMPARE(m_model->rowCount(), headers);
    }

    void answerStateKeepsOrResetsUnread_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<qulonglong>("unread");
        QTest::newRow("state 3 keeps the count") << 3 << qulonglong(1);
        QTest::newRow("state 2 clears it") << 2 << qulonglong(0);
    }

    void answerStateKeepsOrResetsUnread()
    {
        QFETCH(int, state);
        QFETCH(qulonglong, unread);
        makeModel();
        EngineDevice annaDevice;
        QVERIFY(annaDevice.signIn(anna, password));
        annaDevice.sendPrivateSessionState(me, 1);
        QTRY_VERIFY(m_model->hasItem(anna, Model::PrivateSessionsSection));
        QStandardItem* session = m_model->item(anna, Model::PrivateSessionsSection);
        QCOMPARE(session->data(Model::UnreadCountRole).toULongLong(), 1u);

        // The answer goes to the device that asked.
        QSignalSpy updated(m_talk, &talk::Talk::privateSessionUpdated);
        m_talk->sendPrivateSessionState(m_talk->privateSession(anna).peerJid(), state, 0);
        QVERIFY(updated.wait());
        QCOMPARE(session->data(Model::UnreadCountRole).toULongLong(), unread);
        QCOMPARE(session->data(Model::DetailsRole).toString(), QStringLiteral("In progress..."));
    }

    // A page is older than what the session reported; a live change is not.
    void pageKeepsPrivateCountLiveTakesEngines()
    {
        makeModel();
        receivePage(fullPage());
        QVERIFY(establishSession());
        QStandardItem* session = m_model->item(anna, Model::PrivateSessionsSection);
        QCOMPARE(session->data(Model::UnreadCountRole).toULongLong(), 0u);

        m_model->fetchMore(QModelIndex());
        receivePage({{anna, secondsAgo(0), 7}});
        QCOMPARE(session->data(Model::UnreadCountRole).toULongLong(), 0u);
        QVERIFY(!m_model->hasItem(anna, Model::ChatsSection));

        receiveLiveMessage(anna);
        QCOMPARE(session->data(Model::UnreadCountRole).toULongLong(), 1u);
        QCOMPARE(session->data(Model::DetailsRole).toString(), QStringLiteral("In progress..."));
    }

    void chatRows()
    {
        makeModel();
        const QDateTime now = secondsAgo(0);
        // A conversation without JID is no row; one named twice is one row.
        receivePage({{anna, now.addSecs(-60), 2}, {QString(), now, 1}, {ben, now, 0}, {anna, now.addSecs(-60), 2}});
        QCOMPARE(rowIds(section(Model::ChatsSection)), (QStringList{ben, anna}));
        const QStandardItem* row = m_model->item(anna, Model::ChatsSection);
        // The text as written, on one line and isolated.
        QCOMPARE(row->data(Model::DetailsRole).toString(), QStringLiteral("\u2068see you soon\u2069"));
        QCOMPARE(row->data(Model::UnreadCountRole).toULongLong(), 2u);
        QCOMPARE(row->data(Model::SortKeyRole).toDateTime(), now.addSecs(-60));
        QCOMPARE(row->data(Model::TimeRole).toString(), Model::activityTimeText(now.addSecs(-60)));
        QVERIFY(!row->data(Model::GroupRole).toBool());
        QVERIFY(!row->data(Model::NameRole).toString().isEmpty());

        // A live change of a chat moves it up; a removed conversation leaves its chat row.
        const std::unique_ptr<nuvv::sim::Conversation> changed(engineConversation(anna, now.addSecs(1), 3));
        m_engine->conversationCreatedOrRemoved(changed.get(), true, nuvv::sim::jid(anna).get(), m_pageVersion + 1);
        QCOMPARE(rowIds(section(Model::ChatsSection)), (QStringList{anna, ben}));
        QCOMPARE(row->data(Model::UnreadCountRole).toULongLong(), 3u);
        const std::unique_ptr<nuvv::sim::Conversation> removed(engineConversation(ben, now, 0));
        m_engine->conversationCreatedOrRemoved(removed.get(), false, nuvv::sim::jid(ben).get(), m_pageVersion + 2);
        QCOMPARE(rowIds(section(Model::ChatsSection)), QStringList{anna});
    }

    // A group without events has no time: it stays below every chat with one, also when
    // it is renamed or listed again (a new sign-in, a clock that moved on), until its
    // first event puts it in its place.
    void aChatWithoutEventsKeepsItsPlace()
    {
        makeModel();
        const QDateTime now = secondsAgo(0);
        receivePage({{anna, now.addDays(-30), 0}, {trip, QDateTime(), 0}, {ben, now.addSecs(-60), 0}});
        QCOMPARE(rowIds(section(Model::ChatsSection)), (QStringList{ben, anna, trip}));
        const QStandardItem* row = m_model->item(trip, Model::ChatsSection);
        QCOMPARE(row->data(Model::TimeRole).toString(), QString());
        QVERIFY(!row->data(Model::SortKeyRole).toDateTime().isValid());

        Clock::setForTest(now.addDays(1));
        const std::unique_ptr<nuvv::sim::Conversation> empty(engineConversation(trip, QDateTime(), 0));
        m_engine->conversationRenamed(empty.get(), m_pageVersion + 1);
        m_engine->conversationParticipantsChanged(empty.get(), m_pageVersion + 2);
        m_engine->conversationCreatedOrRemoved(empty.get(), true, nullptr, m_pageVersion + 3);
        QCOMPARE(rowIds(section(Model::ChatsSection)), (QStringList{ben, anna, trip}));
        // Listed anew, as after a new sign-in: the rows are made again, in the same order.
        m_pageVersion += 10;
        m_model->QStandardItemModel::clear();
        receivePage({{ben, now.addSecs(-60), 0}, {anna, now.addDays(-30), 0}, {trip, QDateTime(), 0}});
        QCOMPARE(rowIds(section(Model::ChatsSection)), (QStringList{ben, anna, trip}));
        row = m_model->item(trip, Model::ChatsSection);
        QCOMPARE(row->data(Model::TimeRole).toString(), QString());

        const std::unique_ptr<nuvv::sim::Conversation> spoken(engineConversation(trip, now.addSecs(1), 1));
        m_engine->conversationCreatedOrRemoved(spoken.get(), true, nullptr, m_pageVersion + 4);
        QCOMPARE(rowIds(section(Model::ChatsSection)), (QStringList{trip, ben, anna}));
        QCOMPARE(row->data(Model::SortKeyRole).toDateTime(), now.addSecs(1));
    }

    // A full page that ends with chats without events leaves nothing older to ask for.
    void pagingEndsAtChatsWithoutEvents()
    {
        makeModel();
        QList<PageEntry> page;
        for (int i = 0; i < 39; ++i)
            page.append({peer(i), secondsAgo(i), 0});
        page.append({trip, QDateTime(), 0});
        receivePage(page);
        QVERIFY(m_model->canFetchMore(QModelIndex()));
        nuvv::sim::clearEngineCalls(m_engine);
        m_model->fetchMore(QModelIndex());
        QVERIFY(!m_model->isFetching());
        QVERIFY(nuvv::sim::engineCalls(m_engine, "fetchConversations").isEmpty());
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
    }

    void paging_data()
    {
        QTest::addColumn<int>("chats");
        QTest::addColumn<bool>("more");
        QTest::newRow("a short page ends paging") << 39 << false;
        QTest::newRow("a full page keeps it open") << 40 << true;
        QTest::newRow("a full page of more") << 41 << true;
    }

    // The checker, like a view, asks for the first page; the next one starts at the
    // oldest chat shown.
    void paging()
    {
        QFETCH(int, chats);
        QFETCH(bool, more);
        QVERIFY(makeChats(chats));
        nuvv::sim::clearEngineCalls(m_engine);
        makeModel(true);
        QList<nuvv::sim::EngineCall> calls = nuvv::sim::engineCalls(m_engine, "fetchConversations");
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls.at(0).arguments.value(0).isNull());
        QVERIFY(calls.at(0).arguments.value(1).isNull());
        QCOMPARE(calls.at(0).arguments.value(2).toInt(), 40);
        QTRY_VERIFY(!m_model->isFetching());
        QCOMPARE(section(Model::ChatsSection)->rowCount(), qMin(chats, 40));
        QCOMPARE(m_model->canFetchMore(QModelIndex()), more);
        if (!more)
            return;

        const QStandardItem* chatRows = section(Model::ChatsSection);
        const QDateTime oldest = chatRows->child(chatRows->rowCount() - 1)->data(Model::SortKeyRole).toDateTime();
        QVERIFY(oldest.isValid());
        m_model->fetchMore(QModelIndex());
        QVERIFY(m_model->isFetching());
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        calls = nuvv::sim::engineCalls(m_engine, "fetchConversations");
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(1).arguments.value(1).toLongLong(), oldest.toMSecsSinceEpoch());
        QCOMPARE(calls.at(1).arguments.value(2).toInt(), 40);
        QTRY_VERIFY(!m_model->isFetching());
        QCOMPARE(section(Model::ChatsSection)->rowCount(), chats);
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
    }

    void resetPageEmptiesChatsAndSessions()
    {
        makeModel();
        receivePage(fullPage());
        QVERIFY(establishSession());
        const QDateTime now = secondsAgo(0);
        QVERIFY(m_model->canFetchMore(QModelIndex()));

        // A page of another version than the one held: the list changed meanwhile.
        ++m_pageVersion;
        m_model->fetchMore(QModelIndex());
        receivePage({{carl, now, 1}});
        QVERIFY(!m_model->findSectionItem(Model::PrivateSessionsSection));
        QCOMPARE(rowIds(section(Model::ChatsSection)), QStringList{carl});
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
    }

    // A name someone chose, whatever direction controls and line breaks it holds, is one
    // isolated run of one line within the row's preview: the words around it keep their place.
    void previewsIsolateNames_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("shownName");
        QTest::newRow("override and line break") << "Dan"
                                                 << "\u202Eexe.gnp\nX"
                                                 << "Dan exe.gnp X";
        QTest::newRow("isolate closed early") << "Dan\u2069\u202E"
                                              << "\u2067X"
                                              << "Dan X";
        QTest::newRow("paragraph separator") << "Dan\u2029"
                                             << "X"
                                             << "Dan X";
    }
    void previewsIsolateNames()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(QString, shownName);
        makeModel();
        Backend::Account named(anna);
        named.setFirstName(firstName);
        named.setLastName(lastName);
        m_factory->accountsController()->onRequestedAccountsReceived({{anna, named}}, ++m_version);
        receivePage({{anna, secondsAgo(0), 1, nuvv::ITEM_CALL}});
        const QStandardItem* row = m_model->item(anna, Model::ChatsSection);
        QVERIFY(row);
        const QString preview = QChar(0x2068) + shownName + QChar(0x2069) + QStringLiteral(" has created a call");
        QCOMPARE(row->data(Model::DetailsRole).toString(), QChar(0x2068) + preview + QChar(0x2069));
    }

    void notSignedInNothingIsAsked()
    {
        m_factory->talk()->logout();
        makeModel(true);
        m_model->fetchMore(QModelIndex());
        QVERIFY(!m_model->isFetching());
        QVERIFY(m_model->canFetchMore(QModelIndex()));
    }

    void requestRows()
    {
        makeModel();
        // One request's profile is cached already: it is asked for again all the same.
        receiveBirthdays({{ben, {}}});
        receiveRoster({}, {{ben, "Hello\n\u2028there \u202Eereht"}, {anna, "Hi"}});
        QCOMPARE(rowIds(section(Model::ContactRequestsSection)), (QStringList{anna, ben}));
        const QStandardItem* row = m_model->item(ben, Model::ContactRequestsSection);
        // The request's text as written, its override kept, but on one line and isolated,
        // so that it turns nothing else in the row.
        QCOMPARE(row->data(Model::DetailsRole).toString(), QStringLiteral("\u2068Hello there \u202Eereht\u2069"));
        QVERIFY(row->data(Model::ContactRequestRole).toBool());
        QVERIFY(row->data(Model::HidePresenceRole).toBool());
        QCOMPARE(row->background(), QBrush(QColor("#64CBFD"), Qt::SolidPattern));
        QCOMPARE(row->foreground(), QBrush(Qt::black, Qt::SolidPattern));
        QCOMPARE(row->data(Model::SortKeyRole).toString(), row->data(Model::NameRole).toString().toLower());
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        // Each may be asked in a request of its own.
        QTRY_VERIFY(askedAccounts().contains(QStringLiteral("anna")) && askedAccounts().contains(QStringLiteral("ben")));

        // Twice the same request is one row; its removal takes it away.
        const std::unique_ptr<nuvv::sim::Subscription> carlRequest(NuvvTest::contactRequest(carl, "Hey"));
        m_engine->subscriptionChanged(carlRequest.get(), ++m_version);
        m_engine->subscriptionChanged(carlRequest.get(), ++m_version);
        QCOMPARE(rowIds(section(Model::ContactRequestsSection)), (QStringList{anna, ben, carl}));
        const std::unique_ptr<nuvv::sim::Subscription> withdrawn(NuvvTest::contactRequest(carl, "", 4));
        m_engine->subscriptionChanged(withdrawn.get(), ++m_version);
        QCOMPARE(rowIds(section(Model::ContactRequestsSection)), (QStringList{anna, ben}));

        // A profile that renames a request sorts it by the new name.
        Backend::Account renamed(anna);
        renamed.setFirstName(QStringLiteral("Zoe"));
        m_factory->accountsController()->onRequestedAccountsReceived({{anna, renamed}}, ++m_version);
        QCOMPARE(rowIds(section(Model::ContactRequestsSection)), (QStringList{ben, anna}));
    }

    void birthdayRows()
    {
        auto* controller = new BirthdayController(m_talk, m_factory->accountsController(), m_factory->settings());
        makeModel(false, controller);
        receivePage({{carl, secondsAgo(0), 0}});
        QSignalSpy changed(controller, &BirthdayController::birthdaysChanged);
        receiveRoster({{anna, 3}, {carl, 3}}, {});
        receiveBirthdays({{anna, todaysBirthday()}, {carl, todaysBirthday()}});
        QVERIFY(changed.wait());
        QTRY_COMPARE(rowIds(section(Model::BirthdaysSection)), (QStringList{anna, carl}));

        const QStandardItem* row = m_model->item(carl, Model::BirthdaysSection);
        QCOMPARE(row->data(Model::DetailsRole).toString(), QStringLiteral("Send a birthday message!"));
        QVERIFY(row->data(Model::BirthdayRole).toBool());
        QVERIFY(row->data(Model::ClosableRole).toBool());
        QVERIFY(row->data(Model::HidePresenceRole).toBool());
        // The contact's picture without presence badge.
        AvatarPixmapOptions options(32);
        options.account = m_factory->accountsController()->account(carl);
        options.avatar = m_factory->accountsController()->avatar(carl);
        options.presence = m_factory->statusController()->status(carl);
        options.displayName = row->data(Model::NameRole).toString();
        options.isPending = m_talk->rosterItem(carl).isPending();
        options.isPresenceHidden = true;
        const QImage shown = row->data(Model::AvatarRole).value<QPixmap>().toImage();
        QCOMPARE(shown, makeAvatarPixmap(options).toImage());
        options.isPresenceHidden = false;
        QVERIFY(shown != makeAvatarPixmap(options).toImage());

        // Every change replaces all birthday rows.
        controller->removeBirthday(anna);
        QCOMPARE(rowIds(section(Model::BirthdaysSection)), QStringList{carl});

        // Without the controller its rows go, and nothing else.
        delete controller;
        QVERIFY(!m_model->findSectionItem(Model::BirthdaysSection));
        QCOMPARE(rowIds(section(Model::ChatsSection)), QStringList{carl});
    }

    void paidCallReachesCallHistory()
    {
        makeModel();
        const QString number = QStringLiteral("+15550100@talk.zubbapp.example");
        QSignalSpy paid(m_factory->accountsController(), &AccountsController::paidCallHistoryChanged);
        const QDateTime time = secondsAgo(30);
        receivePage({{number, time, 0, nuvv::ITEM_CALL}, {anna, time, 0, nuvv::ITEM_CALL}});
        QCOMPARE(paid.count(), 1);
        const QList<EventStorage::Event> events = paid.at(0).at(0).value<QList<EventStorage::Event>>();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).type(), int(talk::CallEventRecord));
        QCOMPARE(events.at(0).conversationId(), number);
        QCOMPARE(events.at(0).timestamp(), time);
    }

    void eachChatOnceThroughInterruptions_data()
    {
        QTest::addColumn<QString>("interruption");
        QTest::newRow("answer held back, then a newer request") << QStringLiteral("held");
        QTest::newRow("connection cut with a request in flight") << QStringLiteral("cut");
        QTest::newRow("asked again at reconnect, the first answer late") << QStringLiteral("late");
    }

    // Whatever holds back or loses a page of chats, the list ends showing each chat once, as
    // the service holds it now: a stale answer to a request no longer waited for (a chat the
    // service no longer lists, an old unread count) changes nothing.
    void eachChatOnceThroughInterruptions()
    {
        QFETCH(QString, interruption);
        QVERIFY(makeChats(2));
        nuvv::sim::clearEngineCalls(m_engine);
        QSignalSpy loggedIn(m_talk, &talk::Talk::loggedIn);
        const auto staleAnswer = [this](const QByteArray& id) {
            nuvv::sim::List page;
            page.append(engineConversation(peer(0), secondsAgo(7200), 5));
            page.append(engineConversation(carl, secondsAgo(7300), 1));
            m_engine->conversationsReceived(id.constData(), &page, m_pageVersion);
        };

        nuvv::sim::setServicePaused(true);
        makeModel();
        QVERIFY(m_model->isFetching());
        const QList<nuvv::sim::EngineCall> asked = nuvv::sim::engineCalls(m_engine, "fetchConversations");
        QCOMPARE(asked.size(), 1);
        const QByteArray first = asked.at(0).arguments.value(5).toString().toUtf8();
        QVERIFY(!first.isEmpty());
        if (interruption == QLatin1String("held")) {
            m_model->QStandardItemModel::clear();
            QCOMPARE(nuvv::sim::engineCalls(m_engine, "fetchConversations").size(), 2);
            staleAnswer(first);
            nuvv::sim::setServicePaused(false);
        } else {
            nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
            QTRY_VERIFY_WITH_TIMEOUT(m_talk->isOffline(), 5000);
            // Not answered: nothing loads, and nothing is asked until the session is back.
            QVERIFY(!m_model->isFetching());
            QVERIFY(!m_model->canFetchMore(QModelIndex()));
            nuvv::sim::setServicePaused(false);
            QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 15000);
            QCOMPARE(nuvv::sim::engineCalls(m_engine, "fetchConversations").size(), 2);
            if (interruption == QLatin1String("late"))
                staleAnswer(first);
        }

        QTRY_VERIFY_WITH_TIMEOUT(!m_model->isFetching(), 10000);
        QStringList shown = rowIds(section(Model::ChatsSection));
        std::sort(shown.begin(), shown.end());
        QCOMPARE(shown, (QStringList{peer(0), peer(1)}));
        QCOMPARE(m_model->item(peer(0), Model::ChatsSection)->data(Model::UnreadCountRole).toULongLong(), 0u);
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
    }

    // A reset opens paging again: the checker, like a view, asks for a first page at once.
    void resetOpensPaging()
    {
        makeModel();
        receivePage({{anna, secondsAgo(0), 0}});
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        nuvv::sim::clearEngineCalls(m_engine);
        m_model->QStandardItemModel::clear();
        QCOMPARE(m_model->rowCount(), 0);
        QVERIFY(m_model->ids().isEmpty());
        QCOMPARE(nuvv::sim::engineCalls(m_engine, "fetchConversations").size(), 1);
    }

private:
    struct PageEntry
    {
        QString jid;
        QDateTime time;
        uint64_t unread = 0;
        int itemType = nuvv::ITEM_MESSAGE;
    };

    // The model under the checker, which asks for a first page at once, as a view does.
    // `servicePages`: the service's answer is awaited; otherwise the test's first
    // receivePage, before the service's answer comes, answers it.
    void makeModel(bool servicePages = false, BirthdayController* birthdays = nullptr)
    {
        m_model = std::make_unique<Model>(m_talk, m_factory->accountsController(), m_factory->statusController(),
                                          birthdays ? birthdays : m_factory->birthdayController());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        if (servicePages)
            QTRY_VERIFY(!m_model->isFetching());
    }

    QStandardItem* section(int number) const
    {
        QStandardItem* header = m_model->findSectionItem(number);
        if (!header)
            qWarning() << "no section" << number;
        return header;
    }

    int sectionOf(const QModelIndex& index) const
    {
        return index.isValid() ? index.parent().data(Model::SortKeyRole).toInt() : -1;
    }

    // The engine's answer to the page the model asked for last; the service's own answer,
    // which comes later, finds that request answered.
    void receivePage(const QList<PageEntry>& entries)
    {
        nuvv::sim::List page;
        for (const PageEntry& entry : entries)
            page.append(engineConversation(entry.jid, entry.time, entry.unread, entry.itemType));
        const QList<nuvv::sim::EngineCall> asked = nuvv::sim::engineCalls(m_engine, "fetchConversations");
        const QByteArray id = asked.isEmpty() ? QByteArray() : asked.last().arguments.value(5).toString().toUtf8();
        m_engine->conversationsReceived(id.constData(), &page, m_pageVersion);
    }

    // A full page of chats older than any the tests name.
    static QList<PageEntry> fullPage()
    {
        QList<PageEntry> page;
        for (int i = 0; i < EventStorage::Request::defaultLimit; ++i)
            page.append({peer(i), secondsAgo(3600 + i), 0});
        return page;
    }

    // Whole seconds, as the engine keeps them.
    static QDateTime secondsAgo(int seconds)
    {
        return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - seconds, Qt::UTC);
    }

    void receiveRoster(const QList<QPair<QString, int>>& contacts, const QList<QPair<QString, const char*>>& requests)
    {
        NuvvTest::receiveRoster(m_engine, contacts, requests, ++m_version);
    }

    void receiveBirthdays(const QList<QPair<QString, Backend::Account::Birthday>>& profiles)
    {
        NuvvTest::cacheBirthdays(m_factory->accountsController(), profiles, ++m_version);
    }

    static Backend::Account::Birthday todaysBirthday()
    {
        const QDate today = Clock::today();
        return {today.day(), today.month(), 1990};
    }

    void receiveLiveMessage(const QString& jid)
    {
        nuvv::sim::OnlineItem live;
        live.setConversation(nuvv::sim::jid(jid).get());
        live.setAuthor(nuvv::sim::jid(jid).get());
        live.setTime(nuvv::sim::time(QDateTime::currentDateTimeUtc()).get());
        live.setType(nuvv::ITEM_MESSAGE);
        auto* message = new nuvv::sim::Message;
        message->setConversation(nuvv::sim::jid(jid).get());
        message->setAuthor(nuvv::sim::jid(jid).get());
        message->setBody("again");
        live.setMessage(message);
        m_engine->onlineItemReceived(&live);
    }

    // Anna asks for a private session and this device accepts it. False when it did not
    // happen: the test stops there rather than use rows that are not there.
    bool establishSession()
    {
        m_anna = std::make_unique<EngineDevice>();
        if (!m_anna->signIn(anna, password))
            return false;
        m_anna->sendPrivateSessionState(me, 1);
        if (!QTest::qWaitFor([this] { return m_model->hasItem(anna, Model::PrivateSessionsSection); }))
            return false;
        QSignalSpy updated(m_talk, &talk::Talk::privateSessionUpdated);
        m_talk->acceptPrivateSession(anna);
        return updated.wait() && m_talk->privateSession(anna).isActive();
    }

    // Chats with `count` accounts in the service's world, each with one message; false
    // when the service did not have them all in time.
    bool makeChats(int count)
    {
        for (int i = 0; i < count; ++i) {
            nuvv::sim::addAccount(peer(i), password);
            // The service takes one-to-one items only between contacts.
            nuvv::sim::addContacts(me, peer(i));
            EventStorage::MessageEvent message;
            message.setConversationId(peer(i));
            message.setBody(QStringLiteral("hi"));
            m_talk->sendEvent(message);
        }
        // The service has them all once a page of every chat says so.
        QSignalSpy pages(m_talk, &talk::Talk::fetchedConversationsReceived);
        EventStorage::Request all;
        all.limit = 1000;
        return QTest::qWaitFor([&] {
            pages.clear();
            m_talk->fetchConversations(all);
            return pages.wait() && pages.first().at(0).value<QList<talk::Conversation>>().size() == count;
        });
    }

    // The user names of the profiles asked for: waiting for the next refresh, or sent to
    // the service at once since the signed-in cache refreshes.
    QStringList askedAccounts() const
    {
        AccountsControllerPrivate* d = AccountsControllerPrivate::get(m_factory->accountsController());
        QStringList asked;
        {
            QMutexLocker locker(&d->mutex);
            asked = d->pendingAccountUsers;
        }
        return asked + NuvvTest::askedUserNames(NuvvTest::signInService(), QStringLiteral("/v3/account/profile/fetch"));
    }

    std::unique_ptr<Factory> m_factory;
    talk::Talk* m_talk = nullptr;
    nuvv::ITalk* m_engine = nullptr;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<EngineDevice> m_anna;
    // Versions of the roster and profile lists, and the one of every conversation page.
    quint64 m_version = 10000;
    quint64 m_pageVersion = 500;
};

NUVV_TEST_MAIN(TestConversationList)
#include "tst_conversationlist.moc"
