#include "testmain.h"
#include "signedin.h"
#include "support/talk/engineaccount.h"
#include "support/talk/conversationsfetch.h"
#include "support/talk/engineroundtrip.h"
#include "support/talk/historyfetch.h"

#include "support/core/modelsections.h"

#include "models/conversationmodel.h"

#include "storage/event.h"
#include "talk/conversation.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"

#include "nuvv/italk.h"
#include "nuvv/sim.h"
#include "sim/conversation.h"
#include "sim/historyitem.h"
#include "sim/list.h"
#include "sim/message.h"
#include "sim/onlineitem.h"
#include "sim/participant.h"
#include "sim/privacylistitem.h"

#include <QSignalSpy>

#include <memory>

using EventStorage::Event;

namespace {

const QString me = QStringLiteral("alice@talk.zubbapp.example");
const QString carol = QStringLiteral("carol@talk.zubbapp.example");
const QString dan = QStringLiteral("dan@talk.zubbapp.example");
const QString group = QStringLiteral("four@conference.talk.zubbapp.example");

nuvv::ITalk* engineOf()
{
    return NuvvTest::newestEngineSession();
}

template <class Payload>
void fill(Payload* payload, const QString& id, const QString& author, const QDateTime& time)
{
    payload->setId(id.toUtf8().constData());
    payload->setConversation(nuvv::sim::jid(group).get());
    payload->setAuthor(nuvv::sim::jid(author + QStringLiteral("/laptop")).get());
    payload->setTime(nuvv::sim::time(time).get());
}

// A group item of `author`: a message with its id as text, or a call.
template <class Item>
Item* groupItem(const QString& id, const QString& author, const QDateTime& time, int type = 1)
{
    auto* item = new Item;
    item->setType(type);
    fill(item, id, author, time);
    if (type == 1) {
        auto* message = new nuvv::sim::Message;
        fill(message, id, author, time);
        message->setBody(id.toUtf8().constData());
        item->setMessage(message);
    }
    return item;
}

QDateTime timeOf(int minute)
{
    return QDateTime(QDate(2026, 12, 1), QTime(10, minute), Qt::UTC);
}

} // namespace

// In a group both share, what a member the user blocked writes stays in the timeline and
// asks for none of her attention; his group calls leave her nothing.
class TestBlockedMembers : public QObject
{
    Q_OBJECT

private:
    talk::Talk* talk() const { return m_factory->talk(); }

    void signIn()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        setDanBlocked(true);
        QVERIFY(talk()->isBlocked(dan));
    }

    void setDanBlocked(bool blocked)
    {
        nuvv::sim::List list;
        auto* item = new nuvv::sim::PrivacyListItem;
        item->setJid(dan.toUtf8().constData());
        item->setAction(blocked ? 2 : 1);
        list.append(item);
        engineOf()->privacyListChanged(&list, ++m_version);
        m_danBlocked = blocked;
    }

    // What the service does for an item posted to the group: the live item, the
    // conversation with it as the newest and its unread count, which leaves out the items
    // of a member the user blocked, the count of unread chats.
    void serviceDelivers(const QString& id, const QString& author, int minute, int type = 1)
    {
        const QDateTime time = timeOf(minute);
        std::unique_ptr<nuvv::sim::OnlineItem> live(groupItem<nuvv::sim::OnlineItem>(id, author, time, type));
        engineOf()->onlineItemReceived(live.get());
        if (type == 1 && !(author == dan && m_danBlocked))
            ++m_serviceUnread;
        announce(groupItem<nuvv::sim::HistoryItem>(id, author, time, type));
    }

    void announce(nuvv::sim::HistoryItem* last)
    {
        nuvv::sim::Conversation conversation;
        conversation.setJid(nuvv::sim::jid(group).get());
        conversation.setName("Four");
        conversation.setUnreadCount(m_serviceUnread);
        conversation.setLastItem(last);
        for (const QString& member : {me, carol, dan})
            conversation.participantList()->append(new nuvv::sim::Participant(nuvv::sim::jid(member).release(), 2));
        engineOf()->conversationCreatedOrRemoved(&conversation, true, nullptr, ++m_version);
        engineOf()->unreadCountChanged(m_serviceUnread > 0 ? 1 : 0);
    }

    talk::Conversation shownGroup() const { return talk()->conversations().value(group); }

    // A group of four made here through the service, carol and dan in it signed in on
    // their own sessions, dan blocked at the service.
    void makeGroupOfFour()
    {
        const QString password = QStringLiteral("x");
        for (const QString& member : {carol, dan}) {
            nuvv::sim::addAccount(member, password);
            nuvv::sim::addContacts(me, member);
        }
        QTRY_VERIFY(talk()->rosterItem(dan).isFriend() && talk()->rosterItem(carol).isFriend());
        QSignalSpy created(talk(), &talk::Talk::conversationCreated);
        talk()->createConversation(me, {talk::Participant(carol, 2), talk::Participant(dan, 2)},
                                   QStringLiteral("Four"));
        QVERIFY(created.wait(5000));
        m_group = created.at(0).at(0).toString();
        talk()->sendContactBlockUpdate(dan, true);
        m_hers = std::make_unique<NuvvTest::EngineAccount>();
        m_his = std::make_unique<NuvvTest::EngineAccount>();
        QCOMPARE(m_hers->signIn(carol, password), int(nuvv::NUVV_TALK_ERROR_NONE));
        QCOMPARE(m_his->signIn(dan, password), int(nuvv::NUVV_TALK_ERROR_NONE));
        QVERIFY(NuvvTest::passRoundTrips({engineOf(), m_hers->talk(), m_his->talk()}));
        QVERIFY(talk()->isBlocked(dan));
    }

    // The item is in the timeline and the service's word on its chat has come after it.
    bool arrives(QSignalSpy& timeline, NuvvTest::EngineAccount& author, const QString& conversation, const QString& id)
    {
        author.sendText(conversation, id, id);
        const bool shown = QTest::qWaitFor(
            [&] {
                for (const QList<QVariant>& inserted : qAsConst(timeline)) {
                    for (const Event& event : inserted.at(1).value<QList<Event>>()) {
                        if (event.id() == id)
                            return true;
                    }
                }
                return false;
            },
            5000);
        return shown && NuvvTest::passRoundTrips({engineOf(), m_hers->talk(), m_his->talk()});
    }

private slots:
    void initTestCase() { nuvv::sim::recordEngineCalls(true); }

    void init()
    {
        nuvv::sim::resetWorld();
        m_serviceUnread = 0;
        signIn();
        // The group starts read: what an earlier case left unread is forgotten.
        announce(nullptr);
    }
    void cleanup()
    {
        m_hers.reset();
        m_his.reset();
        m_factory.reset();
    }

    // A row per run of items: what stays unread, what the row shows as its newest line.
    void unreadAndPreview_data()
    {
        QTest::addColumn<QStringList>("authors");
        QTest::addColumn<uint>("unread");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<quint64>("unreadChats");
        QTest::newRow("his alone") << QStringList{dan, dan} << 0U << QString() << quint64(0);
        QTest::newRow("hers, then his") << QStringList{carol, dan, dan} << 1U << "m0" << quint64(1);
        QTest::newRow("his, then hers") << QStringList{dan, carol} << 1U << "m1" << quint64(1);
        QTest::newRow("mixed") << QStringList{carol, dan, carol, dan} << 2U << "m2" << quint64(1);
    }
    void unreadAndPreview()
    {
        QFETCH(QStringList, authors);
        QSignalSpy timeline(talk(), &talk::Talk::eventsInserted);
        for (int i = 0; i < authors.size(); ++i)
            serviceDelivers(QStringLiteral("m%1").arg(i), authors.at(i), i);

        // Every message stays in the timeline, his too.
        QCOMPARE(timeline.count(), authors.size());
        QTEST(shownGroup().unreadCount(), "unread");
        QTEST(shownGroup().lastActivity().displayText(), "preview");
        QTEST(talk()->unreadConversationsCount(), "unreadChats");
    }

    // His call rings nobody here and leaves no item, live or in the history; hers does.
    void hisGroupCallLeavesNothing()
    {
        QSignalSpy timeline(talk(), &talk::Talk::eventsInserted);
        serviceDelivers(QStringLiteral("his-call"), dan, 1, 7);
        QCOMPARE(timeline.count(), 0);
        QVERIFY(shownGroup().lastActivity().displayText().isEmpty());
        QCOMPARE(talk()->unreadConversationsCount(), quint64(0));
        serviceDelivers(QStringLiteral("her-call"), carol, 2, 7);
        QCOMPARE(timeline.count(), 1);

        QSignalSpy fetched(talk(), &talk::Talk::fetchedEventsReceived);
        nuvv::sim::List history;
        history.append(groupItem<nuvv::sim::HistoryItem>(QStringLiteral("his-call"), dan, timeOf(1), 7));
        history.append(groupItem<nuvv::sim::HistoryItem>(QStringLiteral("his-text"), dan, timeOf(2)));
        history.append(groupItem<nuvv::sim::HistoryItem>(QStringLiteral("her-call"), carol, timeOf(3), 7));
        NuvvTest::playFetchAnswer(talk(), engineOf(), group, &history);
        QCOMPARE(fetched.count(), 1);
        QStringList ids;
        for (const Event& event : fetched.at(0).at(1).value<QList<Event>>())
            ids.append(event.id());
        QCOMPARE(ids, (QStringList{"his-text", "her-call"}));
    }

    // After a restart his item is still no line of the group, which the service's count
    // leaves unread through her messages alone.
    void quietAfterRestart()
    {
        serviceDelivers(QStringLiteral("m0"), dan, 0);
        serviceDelivers(QStringLiteral("m1"), dan, 1);
        QCOMPARE(shownGroup().unreadCount(), 0U);

        m_factory.reset();
        signIn();
        QSignalSpy pages(talk(), &talk::Talk::fetchedConversationsReceived);
        nuvv::sim::List page;
        auto* conversation = new nuvv::sim::Conversation;
        conversation->setJid(nuvv::sim::jid(group).get());
        conversation->setUnreadCount(m_serviceUnread);
        conversation->setLastItem(groupItem<nuvv::sim::HistoryItem>(QStringLiteral("m1"), dan, timeOf(1)));
        page.append(conversation);
        NuvvTest::playConversationsAnswer(talk(), engineOf(), &page, ++m_version);
        QCOMPARE(pages.count(), 1);
        const talk::Conversation listed = pages.at(0).at(0).value<QList<talk::Conversation>>().value(0);
        QCOMPARE(listed.unreadCount(), 0U);
        // Nothing but his is known: no line and no time of his to sort it by.
        QVERIFY(!listed.lastActivity().isValid());
        QCOMPARE(talk()->unreadConversationsCount(), quint64(0));

        // Her next message counts once.
        serviceDelivers(QStringLiteral("m2"), carol, 2);
        QCOMPARE(shownGroup().unreadCount(), 1U);
        QCOMPARE(talk()->unreadConversationsCount(), quint64(1));
    }

    // The same through the service: a group of four made here, the member blocked at the
    // service, his and another member's messages, then a restart of the client.
    void throughTheService()
    {
        makeGroupOfFour();
        if (QTest::currentTestFailed())
            return;
        QSignalSpy timeline(talk(), &talk::Talk::eventsInserted);
        QVERIFY(arrives(timeline, *m_his, m_group, QStringLiteral("his first")));
        QTRY_COMPARE(talk()->unreadConversationsCount(), quint64(0));
        QCOMPARE(talk()->conversations().value(m_group).unreadCount(), 0U);
        QCOMPARE(talk()->conversations().value(m_group).lastActivity().displayText(), QString());
        QVERIFY(arrives(timeline, *m_hers, m_group, QStringLiteral("hers")));
        QVERIFY(arrives(timeline, *m_his, m_group, QStringLiteral("his second")));
        QVERIFY(NuvvTest::passRoundTrips({engineOf(), m_hers->talk(), m_his->talk()}));
        QCOMPARE(talk()->conversations().value(m_group).unreadCount(), 1U);
        QCOMPARE(talk()->conversations().value(m_group).lastActivity().displayText(), QStringLiteral("hers"));
        QCOMPARE(talk()->unreadConversationsCount(), quint64(1));

        // What he writes while the user is away counts no more than what he writes live.
        m_factory.reset();
        m_his->sendText(m_group, QStringLiteral("his while away"), QStringLiteral("his while away"));
        QVERIFY(NuvvTest::passRoundTrips({m_hers->talk(), m_his->talk()}));
        m_hers->sendText(m_group, QStringLiteral("hers while away"), QStringLiteral("hers while away"));
        QVERIFY(NuvvTest::passRoundTrips({m_hers->talk(), m_his->talk()}));
        m_his->sendText(m_group, QStringLiteral("his last"), QStringLiteral("his last"));
        QVERIFY(NuvvTest::passRoundTrips({m_hers->talk(), m_his->talk()}));
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        QSignalSpy pages(talk(), &talk::Talk::fetchedConversationsReceived);
        talk()->fetchConversations();
        QVERIFY(pages.wait(5000));
        QTRY_VERIFY(talk()->isBlocked(dan));
        QCOMPARE(talk()->conversations().value(m_group).unreadCount(), 2U);
        QCOMPARE(talk()->conversations().value(m_group).lastActivity().displayText(),
                 QStringLiteral("hers while away"));
        QTRY_COMPARE(talk()->unreadConversationsCount(), quint64(1));
    }

    // The chat list's order: his post leaves the group where it was, live and after a
    // restart, and another member's post moves it to the top.
    void rowOrder()
    {
        makeGroupOfFour();
        if (QTest::currentTestFailed())
            return;
        QSignalSpy timeline(talk(), &talk::Talk::eventsInserted);
        auto model = std::make_unique<ConversationModel>(talk(), nullptr, nullptr, nullptr);
        const auto chats = [&model] {
            return NuvvTest::sectionColumn(*model, ConversationModel::ChatsSection, ConversationModel::IdRole);
        };
        const auto groupRow = [this, &model](int role) {
            const QStandardItem* row = model->item(m_group, ConversationModel::ChatsSection);
            return row ? row->data(role) : QVariant();
        };
        const auto groupLine = [&groupRow] { return groupRow(ConversationModel::DetailsRole).toString(); };
        QVERIFY(arrives(timeline, *m_hers, m_group, QStringLiteral("hers")));
        QVERIFY(arrives(timeline, *m_hers, me, QStringLiteral("to alice")));
        QTRY_COMPARE(chats(), (QStringList{carol, m_group}));
        const QVariant groupTime = groupRow(ConversationModel::SortKeyRole);

        QVERIFY(arrives(timeline, *m_his, m_group, QStringLiteral("his")));
        QCOMPARE(chats(), (QStringList{carol, m_group}));
        QCOMPARE(groupRow(ConversationModel::SortKeyRole), groupTime);
        QCOMPARE(groupLine(), Util::isolatedPreviewLine(QStringLiteral("hers")));

        // After a restart the service's list puts the group where his post found it.
        model.reset();
        m_factory.reset();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        QTRY_VERIFY(talk()->isBlocked(dan));
        model = std::make_unique<ConversationModel>(talk(), nullptr, nullptr, nullptr);
        QVERIFY(model->canFetchMore(QModelIndex()));
        model->fetchMore(QModelIndex());
        QTRY_COMPARE(chats(), (QStringList{carol, m_group}));
        QCOMPARE(groupRow(ConversationModel::SortKeyRole), groupTime);
        QCOMPARE(groupLine(), Util::isolatedPreviewLine(QStringLiteral("hers")));

        QSignalSpy liveTimeline(talk(), &talk::Talk::eventsInserted);
        QVERIFY(arrives(liveTimeline, *m_his, m_group, QStringLiteral("his again")));
        QCOMPARE(chats(), (QStringList{carol, m_group}));
        QVERIFY(arrives(liveTimeline, *m_hers, m_group, QStringLiteral("hers again")));
        QTRY_COMPARE(chats(), (QStringList{m_group, carol}));
        QCOMPARE(groupLine(), Util::isolatedPreviewLine(QStringLiteral("hers again")));
    }

    // A message he sent before the user blocked him was already hers to read.
    void onlyBlockedMembersAreQuiet()
    {
        serviceDelivers(QStringLiteral("m0"), carol, 0);
        setDanBlocked(false);
        QVERIFY(!talk()->isBlocked(dan));
        serviceDelivers(QStringLiteral("m1"), dan, 1);
        QCOMPARE(shownGroup().unreadCount(), 2U);
        QCOMPARE(shownGroup().lastActivity().displayText(), QStringLiteral("m1"));
    }

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<NuvvTest::EngineAccount> m_hers;
    std::unique_ptr<NuvvTest::EngineAccount> m_his;
    QString m_group;
    uint64_t m_version = 100;
    uint64_t m_serviceUnread = 0;
    bool m_danBlocked = false;
};

NUVV_TEST_GUILESS_MAIN(TestBlockedMembers)

#include "tst_blockedmembers.moc"
