#include "signedin.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "talk/talk.h"

#include "nuvv/sim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

const QString domain = QStringLiteral("@talk.zubbapp.example");
const QString bob = QStringLiteral("bob") + domain;
const QString alice = QStringLiteral("alice") + domain;
const QString carol = QStringLiteral("carol") + domain;
const QString password = QStringLiteral("secret");
const QString profileFetch = QStringLiteral("/v3/account/profile/fetch");

// What everyone sees of a person.
QJsonObject publicProfile(const QString& jid)
{
    return {{"username", jid}, {"firstName", jid.section(QLatin1Char('@'), 0, 0)}, {"lastName", "Lind"}};
}

// What a friend sees besides: e-mail, numbers and birthday.
Backend::Account friendsProfile(const QString& jid)
{
    QJsonObject json = publicProfile(jid);
    json.insert("email", jid.section(QLatin1Char('@'), 0, 0) + "@example.org");
    json.insert("phones", QJsonArray{QJsonObject{{"number", "4930123456"}, {"type", "MOBILE"}}});
    json.insert("birthday2", QJsonObject{{"day", 5}, {"month", 3}, {"year", 1990}});
    Backend::Account account;
    account.fromJson(json);
    return account;
}

bool showsFriendsOnlyFields(const Backend::Account& account)
{
    return !account.emails().isEmpty() || !account.phones().isEmpty() || account.birthday().day != 0;
}

} // namespace

// Whoever is not the user's friend any more has his profile shown as the service gives it
// to anyone: what he showed friends alone is not kept from the time they were.
class TestFormerFriends : public QObject
{
    Q_OBJECT

private:
    AccountsController* accounts() const { return m_factory->accountsController(); }

    // Bob signed in, the engine's roster in. No list model is made: none of their own
    // profile fetches can stand in for the one looked for.
    void signInBob()
    {
        m_factory = NuvvTest::signedInFactory(bob);
        QVERIFY(m_factory);
        QTRY_VERIFY(m_factory->talk()->isRosterReceived());
    }

    void signOutBob() { m_factory.reset(); }

    // Profiles as a fetch while they were friends stored them.
    void storeFriendsProfiles(const QStringList& jids)
    {
        QList<Backend::Account> profiles;
        QHash<QString, Backend::Account> cached;
        for (const QString& jid : jids) {
            profiles.append(friendsProfile(jid));
            cached.insert(jid, profiles.last());
        }
        accounts()->updateAccounts(profiles, 1);
        accounts()->onRequestedAccountsReceived(cached, 1);
        for (const QString& jid : jids)
            QVERIFY(showsFriendsOnlyFields(accounts()->account(jid)));
    }

    int fetchesOf(const QString& jid) const
    {
        int count = 0;
        for (const NuvvTest::LoggedRequest& request : NuvvTest::signInService().requests(profileFetch)) {
            const QJsonArray asked = QJsonDocument::fromJson(request.body).object().value("usernames").toArray();
            for (const QJsonValue& name : asked) {
                if (jid.startsWith(name.toString()))
                    ++count;
            }
        }
        return count;
    }

private slots:
    void initTestCase()
    {
        // The service gives anyone the public profile of whoever is asked about.
        NuvvTest::signInService().handle("POST", profileFetch, [](const NuvvTest::LoggedRequest& request) {
            QJsonArray answer;
            const QJsonArray asked = QJsonDocument::fromJson(request.body).object().value("usernames").toArray();
            for (const QJsonValue& name : asked) {
                const QString jid =
                    name.toString().contains(QLatin1Char('@')) ? name.toString() : name.toString() + domain;
                answer.append(publicProfile(jid));
            }
            NuvvTest::TestAnswer reply;
            reply.body = QJsonDocument(answer).toJson();
            return reply;
        });
    }

    void init()
    {
        nuvv::sim::resetWorld();
        for (const QString& jid : {alice, carol}) {
            nuvv::sim::addAccount(jid, password);
            nuvv::sim::addContacts(bob, jid);
        }
        NuvvTest::signInService().clearLog();
    }

    void cleanup() { signOutBob(); }

    // Ended live, by either side: the profile is fetched again and stored as given now.
    void endedWhileSignedIn_data()
    {
        QTest::addColumn<bool>("byHer");
        QTest::newRow("she removes him") << true;
        QTest::newRow("he removes her") << false;
    }
    void endedWhileSignedIn()
    {
        QFETCH(bool, byHer);
        signInBob();
        QTRY_VERIFY(m_factory->talk()->rosterItem(alice).isFriend());
        storeFriendsProfiles({alice, carol});

        NuvvTest::EngineAccount hers;
        if (byHer) {
            QCOMPARE(hers.signIn(alice, password), int(nuvv::NUVV_TALK_ERROR_NONE));
            NuvvTest::removeContact(hers.talk(), bob);
        } else {
            m_factory->talk()->removeContact(alice);
        }
        QTRY_VERIFY(!m_factory->talk()->rosterItem(alice).isFriend());
        QTRY_VERIFY(!showsFriendsOnlyFields(accounts()->account(alice)));
        QCOMPARE(accounts()->account(alice).firstName(), QStringLiteral("alice"));
        // A friend's profile stays whole.
        QVERIFY(showsFriendsOnlyFields(accounts()->account(carol)));
    }

    // Ended while this client was away: once the roster of the next sign-in is in, the
    // stored profile is fetched again and a restart after that keeps what was fetched.
    void endedWhileAway()
    {
        signInBob();
        QTRY_VERIFY(m_factory->talk()->rosterItem(alice).isFriend());
        storeFriendsProfiles({alice, carol});
        signOutBob();

        NuvvTest::EngineAccount hers;
        QCOMPARE(hers.signIn(alice, password), int(nuvv::NUVV_TALK_ERROR_NONE));
        NuvvTest::removeContact(hers.talk(), bob);
        QVERIFY(NuvvTest::passRoundTrips({hers.talk()}));

        signInBob();
        QVERIFY(!m_factory->talk()->rosterItem(alice).isFriend());
        QTRY_VERIFY(!showsFriendsOnlyFields(accounts()->account(alice)));
        QCOMPARE(accounts()->account(alice).firstName(), QStringLiteral("alice"));
        QVERIFY(showsFriendsOnlyFields(accounts()->account(carol)));
        QCOMPARE(fetchesOf(carol), 0);

        // Stored as fetched: the next start reads it so from the disk.
        signOutBob();
        signInBob();
        QTRY_VERIFY(accounts()->containsAccount(alice));
        QVERIFY(!showsFriendsOnlyFields(accounts()->account(alice)));
    }

private:
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_GUILESS_MAIN(TestFormerFriends)

#include "tst_formerfriends.moc"
