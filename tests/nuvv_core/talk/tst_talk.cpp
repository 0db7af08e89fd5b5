/*
 * Checks what talk::Talk reports about its own account and the engine's features, from a wrapper
 * without an engine to a signed-in one, and what Factory calls a conversation nothing is cached
 * for. Tests that log in on an initialised factory first add the account to the simulated service,
 * then poll isLoggedIn() before they compare JIDs. The static getters are checked beside the
 * members, as they find the signed-in wrapper without being given one.
 */
#include "testmain.h"
#include "signedin.h"

#include <thread>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");

} // namespace

class TestTalk : public QObject
{
    Q_OBJECT

private slots:
    // A Talk made directly, not through Factory, has no engine: login() has no effect, and the
    // getters answer with empty strings and 0.
    void withoutEngine()
    {
        talk::Talk talk;
        talk.login(me, QStringLiteral("secret"));
        QVERIFY(!talk.isLoggedIn());
        QCOMPARE(talk.ownJid(), QString());
        QCOMPARE(talk.ownFullJid(), QString());
        QCOMPARE(talk.featureVersion(3), 0);
    }

    // An uninitialised Factory returns null from talk(), so the static getters must cope with no
    // wrapper at all, before and after the Factory is made.
    void withoutLocator()
    {
        QCOMPARE(talk::Talk::signedInJid(), QString());
        Factory factory;
        QVERIFY(!factory.talk());
        QCOMPARE(talk::Talk::signedInJid(), QString());
        QCOMPARE(talk::Talk::signedInFullJid(), QString());
    }

    void ownJidBeforeAndAfterLogin()
    {
        nuvv::sim::addAccount(me, QStringLiteral("secret"));
        const auto factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        talk::Talk* talk = factory->talk();
        QCOMPARE(talk->ownJid(), QString());
        talk->login(QStringLiteral("me"), QStringLiteral("secret"));
        QTRY_VERIFY(talk->isLoggedIn());
        QCOMPARE(talk->ownJid(), me);
        QVERIFY(talk->ownFullJid().startsWith(me + QLatin1Char('/')));
        // Longer than the JID and its slash, so the resource is not empty.
        QVERIFY(talk->ownFullJid().size() > me.size() + 1);
        QCOMPARE(talk::Talk::signedInJid(), me);
        QCOMPARE(talk::Talk::signedInFullJid(), talk->ownFullJid());
    }

    // What the engine is handed loses characters XML forbids, and a JID its resource.
    void loginNames_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::newRow("user name") << "me" << "secret";
        QTest::newRow("JID with resource") << "me@talk.zubbapp.example/desk" << "secret";
        // Signs in only if both are stripped: "m", U+0001, "e" becomes "me", and the password
        // becomes "secret".
        QTest::newRow("control characters") << QStringLiteral("m\u0001e") << QStringLiteral("sec\u0002ret");
    }
    void loginNames()
    {
        QFETCH(QString, userName);
        QFETCH(QString, password);
        nuvv::sim::addAccount(me, QStringLiteral("secret"));
        const auto factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        talk::Talk* talk = factory->talk();
        talk->login(userName, password);
        QTRY_VERIFY(talk->isLoggedIn());
        QCOMPARE(talk->ownJid(), me);
    }

    void ownJidOffTheGuiThread()
    {
        const auto factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        QString seen;
        std::thread reader([&seen] { seen = talk::Talk::signedInJid(); });
        // join() comes before the read of `seen`, so the two threads never touch it at once.
        reader.join();
        QCOMPARE(seen, me);
    }

    void featureVersion()
    {
        nuvv::sim::setFeatureVersion(14, 3);
        const auto factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        QCOMPARE(factory->talk()->featureVersion(14), 3);
        // The factory lives on while the world is reset: 0 instead of 3 shows that the wrapper
        // asks again and keeps no earlier answer.
        nuvv::sim::resetWorld();
        QCOMPARE(factory->talk()->featureVersion(14), 0);
    }

    // Until the address book and the conversations are cached.
    void displayNames_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QString>("name");
        QTest::newRow("contact") << "anna@talk.zubbapp.example" << "anna";
        QTest::newRow("telephone number") << "+4912345@talk.zubbapp.example" << "+4912345";
        // A group has no name of its own to derive from its JID, so it gets a placeholder, while
        // contacts and numbers show the part before the @.
        QTest::newRow("group") << "team@conference.talk.zubbapp.example" << "Empty chat";
        QTest::newRow("no JID") << "" << "";
    }
    void displayNames()
    {
        QFETCH(QString, jid);
        QFETCH(QString, name);
        Factory factory;
        QCOMPARE(factory.conversationDisplayName(jid), name);
    }
};

NUVV_TEST_GUILESS_MAIN(TestTalk)
#include "tst_talk.moc"
