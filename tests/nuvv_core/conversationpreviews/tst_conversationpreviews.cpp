/*
 * Checks the preview text of a conversation row against a simulated service, from the sending of
 * an item to a restart of the client. The same account is signed in twice, once through the
 * factory whose ConversationModel is under test and once as a plain engine session, with a peer at
 * the other end. A test lets the peer, the engine or the client act, waits in settled() until the
 * sessions have caught up, and then reads the row through rowText(). verifyRowShowsNewest()
 * compares the row with the chat's timeline and the second session, then replaces the client and
 * compares again.
 */
#include "signedin.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "factory.h"
#include "models/chatmessagesmodel.h"
#include "models/conversationmodel.h"
#include "statuscontroller.h"
#include "storage/filetransferevent.h"
#include "storage/messageevent.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"

#include "nuvv/italk.h"
#include "nuvv/sim.h"
#include "sim/conversationchange.h"
#include "sim/list.h"
#include "sim/participant.h"

#include <QHash>
#include <QSignalSpy>
#include <QStandardItem>

#include <memory>

using NuvvTest::EngineAccount;

namespace {

// Bare addresses, with no resource part: rows and ListedItems::lastIds are looked up by them.
const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");
const QString password = QStringLiteral("secret");

// The session's account adds `member` to the group, or takes a member out of it.
void changeMember(nuvv::ITalk* session, const QString& group, const QString& member)
{
    nuvv::sim::List participants;
    participants.append(new nuvv::sim::Participant(new nuvv::sim::Jid(member.toUtf8().constData()), 2));
    const nuvv::sim::ConversationChange change(nuvv::sim::jid(group).get(), &participants);
    session->changeConversation(&change);
}

// A value that is not a map, or a map without an id, gives an empty string, so a conversation
// without a last item needs no special case.
QString idOf(const QVariant& described)
{
    return described.toMap().value(QStringLiteral("id")).toString();
}

// The last item of each conversation as a session last heard the service list it.
class ListedItems : public sigslot::has_slots<>
{
public:
    explicit ListedItems(nuvv::ITalk* session)
    {
        session->conversationCreatedOrRemoved.connect(this, &ListedItems::onCreatedOrRemoved);
        session->conversationParticipantsChanged.connect(this, &ListedItems::onChanged);
        session->conversationRenamed.connect(this, &ListedItems::onChanged);
    }

    // Keyed by bare address. A later signal overwrites the earlier id, and an address never heard
    // of reads as an empty string.
    QHash<QString, QString> lastIds;

private:
    // The flag and the address are ignored: a creation or removal is recorded just like a change.
    void onCreatedOrRemoved(const nuvv::IConversation* conversation, bool, const nuvv::IJid*, uint64_t version)
    {
        onChanged(conversation, version);
    }
    void onChanged(const nuvv::IConversation* conversation, uint64_t)
    {
        // The description is taken inside the slot, so the id is the one the session had when it
        // signalled, and the conversation pointer is not kept.
        const QVariantMap described = nuvv::sim::describeObject(conversation).toMap();
        lastIds.insert(EngineAccount::bareOf(described.value(QStringLiteral("jid"))),
                       idOf(described.value(QStringLiteral("lastItem"))));
    }
};

} // namespace

// A conversation row tells the newest item its chat shows, whatever order the items
// reached the service in: live on this session, on another session of the account, and
// after a restart.
class TestConversationPreviews : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no case sees the accounts
    // or messages of another.
    void init()
    {
        nuvv::sim::resetWorld();
        nuvv::sim::setAudioOutputEnabled(false);
        for (const QString& account : {anna, carl}) {
            nuvv::sim::addAccount(account, password);
            nuvv::sim::addContacts(me, account);
        }
        QVERIFY(start());
        m_other = std::make_unique<EngineAccount>();
        QCOMPARE(m_other->signIn(me, password), int(nuvv::NUVV_TALK_ERROR_NONE));
        // Connected before the peer signs in and before a test sends anything, so what a test
        // causes is heard. Signals from this session's own sign-in are not.
        m_otherListed = std::make_unique<ListedItems>(m_other->talk());
        m_anna = std::make_unique<EngineAccount>();
        QCOMPARE(m_anna->signIn(anna, password), int(nuvv::NUVV_TALK_ERROR_NONE));
    }

    // Also runs after a failed test, when some pointers may still be null. Users go before what
    // they use: the listener before its session, the model before the factory whose objects it was
    // built from.
    void cleanup()
    {
        m_carl.reset();
        m_anna.reset();
        m_otherListed.reset();
        m_other.reset();
        m_list.reset();
        m_factory.reset();
    }

    void followsAMemberAddedAgain()
    {
        // Carl needs a session of his own here because he takes himself out of the group; Anna's
        // session then adds him again.
        m_carl = std::make_unique<EngineAccount>();
        QCOMPARE(m_carl->signIn(carl, password), int(nuvv::NUVV_TALK_ERROR_NONE));
        // Only a friend is added to a group.
        nuvv::sim::addContacts(anna, carl);
        const QString group = m_anna->createGroup({me, carl}, QStringLiteral("Trip"));
        QVERIFY(!group.isEmpty());
        QVERIFY(settled());
        changeMember(m_carl->talk(), group, carl);
        QVERIFY(settled());
        QVERIFY(rowText(group).contains(QLatin1String("left")));
        changeMember(m_anna->talk(), group, carl);
        QVERIFY(settled());
        QVERIFY(!rowText(group).contains(QLatin1String("left")));
        verifyRowShowsNewest(group);
    }

    void followsACallThatEnds_data()
    {
        // With 0 the call stays the last item, so its own text must change when it ends. With 3
        // the messages numbered 0 to 2 come after its start, and the row must keep "during the
        // call 2".
        QTest::addColumn<int>("messagesDuringCall");
        QTest::newRow("the call last") << 0;
        QTest::newRow("messages after its start") << 3;
    }
    void followsACallThatEnds()
    {
        QFETCH(int, messagesDuringCall);
        nuvv::sim::CallSpec script;
        script.id = QStringLiteral("c1");
        script.remoteJid = anna;
        nuvv::ICallInstance* call = nuvv::sim::createCall(m_engine, script);
        QVERIFY(call);
        nuvv::sim::initiateCall(call);
        QVERIFY(settled());
        // The row wraps its text in U+2068 and U+2069, the Unicode marks that isolate text
        // direction, so exact comparisons have to include them.
        QCOMPARE(rowText(anna), QStringLiteral("\u2068You created a call\u2069"));
        for (int i = 0; i < messagesDuringCall; ++i)
            m_anna->sendText(me, QStringLiteral("during-%1").arg(i), QStringLiteral("during the call %1").arg(i));
        QVERIFY(settled());
        nuvv::sim::CallSessionSpec party;
        party.id = QStringLiteral("p1");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::sim::setCallSessionState(nuvv::sim::addCallSession(call, party), nuvv::CALL_SESSION_ACTIVE);
        // The spy must exist before the call is destroyed. The signal may come within
        // destroyCall(), and then the count is already above 0; wait() alone would look for a
        // further signal and time out.
        QSignalSpy destroyed(m_factory->mediaEngine(), &talk::MediaEngine::callDestroyed);
        nuvv::sim::destroyCall(call);
        QVERIFY(destroyed.count() > 0 || destroyed.wait());
        QVERIFY(settled());
        const QString text = rowText(anna);
        if (messagesDuringCall == 0)
            QVERIFY2(!text.contains(QLatin1String("You created a call")), qPrintable(text));
        else
            QCOMPARE(text, QStringLiteral("\u2068during the call %1\u2069").arg(messagesDuringCall - 1));
        verifyRowShowsNewest(anna);
    }

    // A file offered before 45 messages and stored when its transfer ended stays where it
    // was offered: the row keeps the newest message.
    void keepsTheNewestOverALateFile()
    {
        EventStorage::FileTransferEvent offer;
        offer.setId(QStringLiteral("file-1"));
        offer.setConversationId(anna);
        offer.setAuthorId(anna);
        offer.setName(QStringLiteral("report.pdf"));
        offer.setSize(150);
        // The offer is only shown at this point; storing it comes after the messages, which is
        // what makes it late.
        m_factory->talk()->showEvent(offer);
        QTRY_VERIFY(rowText(anna).contains(QLatin1String("file")));
        for (int i = 0; i < 45; ++i)
            m_anna->sendText(me, QStringLiteral("m%1").arg(i), QStringLiteral("message %1").arg(i));
        QVERIFY(settled());
        QCOMPARE(rowText(anna), QStringLiteral("\u2068message 44\u2069"));
        // A copy of the offer, so it carries the same id and names the same item; only the status
        // differs.
        EventStorage::FileTransferEvent ended(offer);
        ended.setStatus(4);
        m_factory->talk()->storeEvent(ended);
        QVERIFY(settled());
        QCOMPARE(rowText(anna), QStringLiteral("\u2068message 44\u2069"));
        verifyRowShowsNewest(anna);
    }

    // Deleted "from your chat": the row shows the newest item left at once, not only after
    // a restart.
    void followsADeletionForMe_data()
    {
        // Ids to delete, in order, from the messages m0, m1 and m2, whose texts are "message 0" to
        // "message 2".
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the newest") << QStringList{QStringLiteral("m2")} << "message 1";
        QTest::newRow("an older one") << QStringList{QStringLiteral("m1")} << "message 2";
        QTest::newRow("the two newest") << QStringList{QStringLiteral("m2"), QStringLiteral("m1")} << "message 0";
        QTest::newRow("one after the other")
            << QStringList{QStringLiteral("m2"), QStringLiteral("+m1")} << "message 0";
    }
    void followsADeletionForMe()
    {
        QFETCH(QStringList, deleted);
        QFETCH(QString, shown);
        for (int i = 0; i < 3; ++i)
            m_anna->sendText(me, QStringLiteral("m%1").arg(i), QStringLiteral("message %1").arg(i));
        QVERIFY(settled());
        QCOMPARE(rowText(anna), QStringLiteral("\u2068message 2\u2069"));
        // "+" starts a second deletion once the first has settled.
        QList<EventStorage::Event> batch;
        // Clears the batch so that a second deletion names only the later ids. It returns the
        // result instead of checking it, because a failing QVERIFY leaves only the function it
        // stands in.
        const auto deleteBatch = [this, &batch] {
            m_factory->talk()->deleteEvents(anna, batch);
            batch.clear();
            return settled();
        };
        // For "m2", "+m1": m2 is batched, the plus sends that batch and waits, the sign is cut
        // off, and m1 goes out alone after the loop. For "m2", "m1" both go out in one call.
        for (QString id : deleted) {
            if (id.startsWith(QLatin1Char('+'))) {
                QVERIFY(deleteBatch());
                id.remove(0, 1);
            }
            // Only id, conversation and author are set, so the deletion has to work without the
            // message's text.
            EventStorage::MessageEvent event;
            event.setId(id);
            event.setConversationId(anna);
            event.setAuthorId(anna);
            batch.append(event);
        }
        QVERIFY(deleteBatch());
        const QString expected = QStringLiteral("\u2068%1\u2069").arg(shown);
        QTRY_COMPARE(rowText(anna), expected);
        const EventStorage::Event newest = newestShown(anna);
        QCOMPARE(rowText(anna), Util::isolatedPreviewLine(newest.displayText()));

        // The new client must show the same row without polling: start() returns only after the
        // list has finished fetching.
        m_list.reset();
        m_factory.reset();
        QVERIFY(start());
        QCOMPARE(rowText(anna), expected);
    }

    // Deleted while the service does not answer: the deleted text leaves the row at once
    // and does not come back with a later word of the conversation (it is read); once the
    // service answers, the row shows the newest item left.
    void followsADeletionForMeBeforeTheServiceAnswers()
    {
        for (int i = 0; i < 3; ++i)
            m_anna->sendText(me, QStringLiteral("m%1").arg(i), QStringLiteral("message %1").arg(i));
        QVERIFY(settled());
        QCOMPARE(rowText(anna), QStringLiteral("\u2068message 2\u2069"));
        // The deletion must be made while the client knows it is offline, hence the wait for
        // isOffline() before it.
        nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(m_factory->talk()->isOffline(), 5000);
        EventStorage::MessageEvent event;
        event.setId(QStringLiteral("m2"));
        event.setConversationId(anna);
        event.setAuthorId(anna);

        m_factory->talk()->deleteEvents(anna, {event});

        // No event loop runs between the deletion and this check, so the row must have changed
        // within deleteEvents() itself.
        QVERIFY2(!rowText(anna).contains(QLatin1String("message 2")), qPrintable(rowText(anna)));
        // The conversation held by talk() must drop the item too, not just the row built from it.
        QVERIFY(m_factory->talk()->conversation(anna).lastActivity().id() != QLatin1String("m2"));
        // The test does not sign in again; it waits for the client to come back by itself.
        // settled() needs an answering session, so it can only follow this.
        QTRY_VERIFY_WITH_TIMEOUT(m_factory->talk()->isLoggedIn(), 10000);
        QVERIFY(settled());
        QTRY_COMPARE(rowText(anna), QStringLiteral("\u2068message 1\u2069"));
    }

    // A chat whose every item is deleted for this account shows none.
    void aChatDeletedItemByItemShowsNoItem()
    {
        m_anna->sendText(me, QStringLiteral("only"), QStringLiteral("the only message"));
        QVERIFY(settled());
        QVERIFY(rowText(anna).contains(QLatin1String("the only message")));
        EventStorage::MessageEvent event;
        event.setId(QStringLiteral("only"));
        event.setConversationId(anna);
        event.setAuthorId(anna);
        m_factory->talk()->deleteEvents(anna, {event});
        QVERIFY(settled());
        QTRY_VERIFY(!rowText(anna).contains(QLatin1String("the only message")));
    }

private:
    // Signs in (again, as after a restart) and lists the conversations.
    bool start()
    {
        // Callers that restart must have reset m_list and m_factory first, in that order. A false
        // result means that the sign-in failed or the list was still fetching after 10 seconds.
        m_factory = NuvvTest::signedInFactory(me);
        if (!m_factory)
            return false;
        // Taken right after the sign-in, before another session is opened, because it asks for the
        // newest one. The pointer is not owned, and a restart replaces it here.
        m_engine = NuvvTest::newestEngineSession();
        m_list = std::make_unique<ConversationModel>(m_factory->talk(), m_factory->accountsController(),
                                                     m_factory->statusController(), nullptr);
        m_list->fetchMore(QModelIndex());
        return QTest::qWaitFor([this] { return !m_list->isFetching(); }, 10000);
    }

    // Everything the peers and the account's sessions did has reached every session.
    bool settled()
    {
        // Needs m_anna and m_other, so it can't be used before init() has finished. The peers come
        // first: what they sent is through before the receiving sessions make their own round
        // trips. Carl takes part only when signed in.
        QList<nuvv::ITalk*> sessions{m_anna->talk(), m_engine, m_other->talk()};
        if (m_carl)
            sessions.prepend(m_carl->talk());
        for (nuvv::ITalk* session : sessions) {
            if (!NuvvTest::EngineRoundTrip(session).pass())
                return false;
        }
        // The wrapper tells listeners of conversations on a later turn at times.
        QCoreApplication::processEvents();
        return NuvvTest::EngineRoundTrip(m_engine).pass();
    }

    // Gives an empty string when the chats section has no such row, so a check that some text is
    // absent also passes without a row.
    QString rowText(const QString& jid) const
    {
        const QStandardItem* row = m_list->item(jid, ConversationModel::ChatsSection);
        return row ? row->data(ConversationModel::DetailsRole).toString() : QString();
    }

    // The chat's newest event, as its timeline shows it.
    EventStorage::Event newestShown(const QString& jid)
    {
        // A fresh model for each call, read independently of the row. It is paged until nothing is
        // left to fetch, so the whole chat is loaded before the search.
        ChatMessagesModel chat(m_factory->talk(), m_factory->accountsController());
        chat.setConversationId(jid);
        while (chat.canFetchMore(QModelIndex())) {
            chat.fetchMore(QModelIndex());
            if (!QTest::qWaitFor([&chat] { return !chat.isFetching(); }, 10000))
                return EventStorage::Event();
        }
        // Walks back from the last row, passing over entries without an id and those of types 11
        // and 2. If nothing remains, or a fetch timed out, the returned event has an empty id.
        for (int row = chat.rowCount() - 1; row >= 0; --row) {
            const EventStorage::Event event = chat.eventAt(chat.index(row));
            if (!event.id().isEmpty() && event.type() != 11 && event.type() != 2)
                return event;
        }
        return EventStorage::Event();
    }

    // The row, the account's other session and a restarted client agree on the chat's
    // newest item.
    void verifyRowShowsNewest(const QString& jid)
    {
        // Kept by value, because it is compared again after the factory it came from is gone. A
        // failed check here leaves only this helper, so tests call it as their last step.
        const EventStorage::Event newest = newestShown(jid);
        QVERIFY(!newest.id().isEmpty());
        QCOMPARE(rowText(jid), Util::isolatedPreviewLine(newest.displayText()));
        // This id came with the signals, while the next check asks the same session for its
        // present state; both must name the newest item.
        QCOMPARE(m_otherListed->lastIds.value(jid), newest.id());
        QCOMPARE(idOf(m_other->conversation(jid).value(QStringLiteral("lastItem"))), newest.id());

        // Only the client restarts; the other session stays signed in.
        m_list.reset();
        m_factory.reset();
        QVERIFY(start());
        QCOMPARE(rowText(jid), Util::isolatedPreviewLine(newest.displayText()));
        QCOMPARE(newestShown(jid).id(), newest.id());
    }

    // The members are declared so that their destruction, in reverse order, matches the order in
    // cleanup().
    std::unique_ptr<Factory> m_factory;
    // The signed-in wrapper's own engine session.
    nuvv::ITalk* m_engine = nullptr;
    std::unique_ptr<ConversationModel> m_list;
    std::unique_ptr<EngineAccount> m_other;
    std::unique_ptr<ListedItems> m_otherListed;
    std::unique_ptr<EngineAccount> m_anna;
    // Null except in the test about a member added again.
    std::unique_ptr<EngineAccount> m_carl;
};

NUVV_TEST_MAIN(TestConversationPreviews)
#include "tst_conversationpreviews.moc"
