#include "support/devservice/devserviceprocess.h"
#include "support/devservice/socketpeer.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <memory>

// People of the demo world who speak the engine's socket protocol themselves, as a
// hostile script would, to the development service: what only the service writes is
// refused to them, nothing of it is kept, and a group tells an outsider nothing, also
// after the service started again.

namespace {

const QString alice = QStringLiteral("alice@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString erin = QStringLiteral("erin@talk.zubbapp.example");
const QString weekendTrip = QStringLiteral("weekend-trip@conference.talk.zubbapp.example");

QJsonObject postOf(const QJsonObject& item)
{
    return {{"op", "chatPost"}, {"item", item}};
}

} // namespace

class TestDevHostilePeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(startService());
    }

    void cleanupTestCase() { m_service.reset(); }

    // Bob posts into his chat with alice, and into their group, items of the kinds only
    // the service writes: a hide naming alice's messages, a group change, a rename, a
    // call. Each is refused to him with the reason; alice hears of none, her messages
    // stay, and none of them is in the service's tables, before and after a restart.
    void itemsOnlyTheServiceWritesAreRefused_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::newRow("one-to-one") << alice;
        QTest::newRow("group") << weekendTrip;
    }

    void itemsOnlyTheServiceWritesAreRefused()
    {
        QFETCH(QString, conversation);
        SocketPeer a;
        SocketPeer b;
        QVERIFY(a.signIn(socket(), alice, QStringLiteral("alice-demo")));
        QVERIFY(b.signIn(socket(), bob, QStringLiteral("bob-demo")));
        const QString asSeenByAlice = conversation == alice ? bob : conversation;
        const QString tag = QTest::currentDataTag();
        const QString own = QStringLiteral("alice-%1").arg(tag);
        a.send(postOf({{"type", 1}, {"id", own}, {"conversation", asSeenByAlice}, {"body", "alice's own"}}));
        QVERIFY(a.heard("chatOnline"));

        const QList<QJsonObject> forged{
            {{"type", 10}, {"hidden", QJsonArray{QJsonObject{{"type", 1}, {"id", own}, {"conversation", conversation}}}}},
            {{"type", 3}, {"participants", QJsonArray{QJsonArray{erin, 2}}}},
            {{"type", 8}, {"name", "Ours now"}},
            {{"type", 7}},
        };
        QStringList forgedIds;
        for (QJsonObject item : forged) {
            item.insert("id", QStringLiteral("forged-%1-%2").arg(tag).arg(item.value("type").toInt()));
            item.insert("conversation", conversation);
            forgedIds.append(item.value("id").toString());
            b.send(postOf(item));
        }
        QVERIFY(b.heard("chatRefused", forged.size()));
        for (const QJsonObject& refusal : b.heardOf("chatRefused")) {
            QVERIFY(forgedIds.contains(refusal.value("id").toString()));
            QCOMPARE(refusal.value("reason").toString(), QStringLiteral("an item of a kind only the service writes"));
        }
        // What bob writes still reaches her, after nothing else.
        b.send(postOf({{"type", 1}, {"id", "bob-" + tag}, {"conversation", conversation}, {"body", "bob's"}}));
        QVERIFY(a.heard("chatOnline", 2));
        QCOMPARE(a.heardOf("chatOnline").at(1).value("item").toObject().value("id").toString(), "bob-" + tag);

        const QByteArray before = itemsOf(alice);
        QVERIFY(before.contains(own.toUtf8()));
        m_service.reset();
        QVERIFY(startService());
        const QByteArray after = itemsOf(alice);
        QVERIFY(after.contains(own.toUtf8()));
        QVERIFY(after.contains(("bob-" + tag).toUtf8()));
        for (const QString& id : qAsConst(forgedIds))
            QVERIFY2(!before.contains(id.toUtf8()) && !after.contains(id.toUtf8()), qPrintable(id));
    }

    // Erin, in no group, stores an item for "Weekend trip": she is refused, learns neither
    // its name nor its members, and the group never appears in her list, also after a
    // restart. Asked about it, the service tells her nothing of it either.
    void aStoreForAGroupOneIsNotInRevealsNothing()
    {
        SocketPeer e;
        QVERIFY(e.signIn(socket(), erin, QStringLiteral("erin-demo")));
        const QByteArray data = qCompress(QJsonDocument(QJsonObject{{"type", 12}, {"id", "s1"}}).toJson()).toBase64();
        e.send({{"op", "chatStore"}, {"conversation", weekendTrip}, {"author", erin}, {"id", "s1"},
                {"data", QString::fromLatin1(data)}});
        e.send({{"op", "chatRequestInfo"}, {"conversation", weekendTrip}});
        QVERIFY(e.heard("chatRefused"));
        QCOMPARE(e.heardOf("chatRefused").constFirst().value("reason").toString(),
                 QStringLiteral("not a member of the group"));
        QVERIFY(e.heard("chatInfo"));
        const QJsonObject info = e.heardOf("chatInfo").constFirst().value("conversation").toObject();
        QVERIFY(!info.contains("name"));
        QVERIFY(info.value("participants").toArray().isEmpty());
        QVERIFY(e.heardOf("chatCreatedOrRemoved").isEmpty());
        QVERIFY(!conversationsOf(e).contains(weekendTrip));

        m_service.reset();
        QVERIFY(startService());
        SocketPeer again;
        QVERIFY(again.signIn(socket(), erin, QStringLiteral("erin-demo")));
        QVERIFY(!conversationsOf(again).contains(weekendTrip));
        QVERIFY(!itemsOf(erin).contains("weekend-trip"));
    }

    // A peer that never signed in pipelines wrong logins for alice's account: alice's
    // conversation list comes while most of them still wait for their refusal, and each is
    // refused in the end.
    void wrongLoginsInBulkDoNotHoldBackASignedInSession()
    {
        SocketPeer a;
        QVERIFY(a.signIn(socket(), alice, QStringLiteral("alice-demo")));
        SocketPeer guesser;
        QVERIFY(guesser.connectTo(socket()));
        constexpr int guesses = 500;
        for (int i = 0; i < guesses; ++i)
            guesser.send({{"op", "login"}, {"jid", alice}, {"password", QStringLiteral("guess%1").arg(i)}});

        QVERIFY(conversationsOf(a).contains(bob));
        QVERIFY(guesser.heardOf("loginFailed").size() < guesses / 2);
        QVERIFY(guesser.heard("loginFailed", guesses));
        QVERIFY(guesser.heardOf("loginCompleted").isEmpty());
    }

    // Erin fills her address book with entries of 60 KB: past the list's bound in bytes
    // she is refused and the book keeps what it took. Then she asks for it again and again
    // on a connection she never reads: the service cuts her off, and alice is answered.
    void aLongListAskedForUnreadCostsTheAskerHerConnection()
    {
        SocketPeer e;
        QVERIFY(e.signIn(socket(), erin, QStringLiteral("erin-demo")));
        constexpr int sent = 100;
        for (int i = 0; i < sent; ++i) {
            e.send({{"op", "updateContact"}, {"listKind", 3},
                    {"item", QJsonObject{{"id", QStringLiteral("ab-%1").arg(i)},
                                         {"fields", QJsonArray{QJsonObject{{"id", "f"}, {"value", QString(60 * 1024, 'x')}}}}}}});
        }
        QVERIFY(QTest::qWaitFor([&] { return e.heardOf("contactChanged").size() + e.heardOf("listChangeRefused").size() == sent; }, 20000));
        const int taken = e.heardOf("contactChanged").size();
        QVERIFY(taken > 0);
        QVERIFY(taken < sent);
        QCOMPARE(e.heardOf("listChangeRefused").constFirst().value("reason").toString(),
                 QStringLiteral("more than the service keeps in one list"));
        QCOMPARE(addressBookOf(e).size(), taken);

        SocketPeer hoarder;
        QVERIFY(hoarder.signIn(socket(), erin, QStringLiteral("erin-demo")));
        hoarder.stopReading();
        for (int i = 0; i < 20; ++i)
            hoarder.send({{"op", "requestList"}, {"listKind", 3}, {"version", "0"}});
        SocketPeer a;
        QVERIFY(a.signIn(socket(), alice, QStringLiteral("alice-demo")));
        QVERIFY(conversationsOf(a).contains(bob));
        QVERIFY(hoarder.closedByTheService());
        QCOMPARE(addressBookOf(e).size(), taken);
    }

    // Bob sends alice typing states with 4 KiB ids and presences with 60 KB texts as fast as
    // his socket takes them: the service holds him to his allowance, so alice reads on and
    // stays signed in, carol sees her change her presence meanwhile, and the service starts
    // again afterwards with all three signing in.
    void aFriendFloodingNoticesCutsNobodyOff()
    {
        const QString carol = QStringLiteral("carol@talk.zubbapp.example");
        SocketPeer a;
        SocketPeer b;
        SocketPeer c;
        QVERIFY(a.signIn(socket(), alice, QStringLiteral("alice-demo")));
        QVERIFY(b.signIn(socket(), bob, QStringLiteral("bob-demo")));
        QVERIFY(c.signIn(socket(), carol, QStringLiteral("carol-demo")));
        constexpr int states = 3000;
        constexpr int presences = 300;
        for (int i = 0; i < states; ++i) {
            b.send({{"op", "chatState"},
                    {"item", QJsonObject{{"conversation", alice}, {"id", QString(4096, QChar('a' + i % 26))}, {"state", 1}}}});
            if (i % (states / presences) == 0)
                b.send({{"op", "presence"}, {"show", 1}, {"message", QString(60000, QChar('a' + i % 26))}});
        }
        // Bob's own presence echo tells that the service has read his flood.
        QVERIFY(QTest::qWaitFor([&] { return b.heardOf("presence").size() >= presences; }, 30000));
        a.send({{"op", "presence"}, {"show", 1}, {"message", "still here"}});
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<QJsonObject> seen = c.heardOf("presence");
                return std::any_of(seen.cbegin(), seen.cend(), [](const QJsonObject& presence) {
                    return presence.value("message").toString() == QLatin1String("still here");
                });
            },
            10000));
        QVERIFY(a.isOpen());
        QVERIFY(conversationsOf(a).contains(bob));
        QVERIFY(a.heardOf("chatOnline").size() < states / 10);

        m_service.reset();
        QVERIFY(startService());
        for (const auto& [jid, password] : {qMakePair(alice, QStringLiteral("alice-demo")),
                                            qMakePair(bob, QStringLiteral("bob-demo")),
                                            qMakePair(carol, QStringLiteral("carol-demo"))}) {
            SocketPeer again;
            QVERIFY2(again.signIn(socket(), jid, password), qPrintable(jid));
        }
    }

private:
    // The items of the peer's address book, as the service sends them.
    static QJsonArray addressBookOf(SocketPeer& peer)
    {
        const int before = peer.heardOf("list").size();
        peer.send({{"op", "requestList"}, {"listKind", 3}, {"version", "0"}});
        if (!peer.heard("list", before + 1))
            return {};
        return peer.heardOf("list").at(before).value("items").toArray();
    }

    bool startService()
    {
        m_service = std::make_unique<DevServiceProcess>();
        return m_service->start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("service")),
                                 QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--hash-iterations"),
                                 QStringLiteral("1000")});
    }

    QString socket() const { return m_service->started().value(QStringLiteral("socket")).toString(); }

    // The account's chats and items as the service's tables keep them.
    QByteArray itemsOf(const QString& account)
    {
        const QJsonObject tables = m_service->control("dump", QStringLiteral("dump")).value("dump").toObject();
        QByteArray kept;
        for (const char* table : {"engine_conversations", "engine_items"}) {
            for (const QJsonValue& row : tables.value(QLatin1String(table)).toArray()) {
                const QByteArray text = QJsonDocument(row.toArray()).toJson(QJsonDocument::Compact);
                if (text.contains(account.toUtf8()))
                    kept += text;
            }
        }
        return kept;
    }

    // The JIDs of the peer's conversation list.
    static QStringList conversationsOf(SocketPeer& peer)
    {
        const int before = peer.heardOf("chatConversations").size();
        peer.send({{"op", "chatFetchConversations"}, {"request", QJsonObject{{"limit", 100}}}});
        if (!peer.heard("chatConversations", before + 1))
            return {QStringLiteral("no list")};
        QStringList jids;
        for (const QJsonValue& entry : peer.heardOf("chatConversations").at(before).value("items").toArray())
            jids.append(entry.toObject().value("jid").toString());
        return jids;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<DevServiceProcess> m_service;
};

NUVV_TEST_GUILESS_MAIN(TestDevHostilePeer)
#include "tst_devhostilepeer.moc"
