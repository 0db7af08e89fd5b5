#include "devserviceclient.h"
#include "devserviceprocess.h"
#include "enginedevice.h"
#include "sessionlistener.h"
#include "testmain.h"

#include "nuvv/nuvvtalk.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace nuvv;

namespace {

const QString anna = QStringLiteral("anna@chat.example");
const QString ben = QStringLiteral("ben@chat.example");
const QString password = QStringLiteral("secret");

using Listener = NuvvTest::SessionListener;

} // namespace

// Sessions of this process joined to the world of a zubb-dev-service.
class TestDevEngineWorld : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const QString world = m_folder.filePath(QStringLiteral("engine.json"));
        QFile file(world);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Besides, the demo world's accounts on the client's domain: the service's REST side
        // seeds those.
        file.write(R"({"accounts": [{"jid": "anna@chat.example", "password": "secret"},
                                    {"jid": "ben@chat.example", "password": "secret"},
                                    {"jid": "alice@talk.zubbapp.example", "password": "secret"},
                                    {"jid": "bob@talk.zubbapp.example", "password": "secret"}]})");
        file.close();
        // The service's engine world reads it.
        qputenv("ZUBB_ENGINE_WORLD", QFile::encodeName(world));
        QVERIFY(m_service.start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("data")),
                                 QStringLiteral("--hash-iterations"), QStringLiteral("1000")}));
        m_socket = m_service.started().value(QStringLiteral("socket")).toString();
        QVERIFY(!m_socket.isEmpty());
        qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(m_socket));
    }

    void cleanupTestCase()
    {
        qunsetenv("ZUBB_ENGINE_SOCKET");
        qunsetenv("ZUBB_ENGINE_WORLD");
        m_service.stop();
    }

    void socketIsTheUsersAlone()
    {
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(m_socket).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(status.st_mode & (S_IRWXG | S_IRWXO), mode_t(0));
    }

    void sessionsSignInToTheServicesWorld()
    {
        const NuvvTest::SessionPtr talk = NuvvTest::newSession();
        QVERIFY(talk);
        Listener listener(talk.get());
        QSignalSpy failed(&listener, &Listener::loginFailed);
        QSignalSpy loggedIn(&listener, &Listener::loggedIn);

        talk->login(anna.toUtf8().constData(), "wrong");
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.at(0).at(0).toInt(), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
        talk->login(anna.toUtf8().constData(), password.toUtf8().constData());
        QVERIFY(loggedIn.wait(10000));
        QVERIFY(loggedIn.at(0).at(0).toString().startsWith(anna + QLatin1Char('/')));

        // A second service does not take the socket over.
        QByteArray error;
        QCOMPARE(DevServiceProcess::runToEnd({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("other")),
                                              QStringLiteral("--engine-socket"), m_socket},
                                             &error),
                 1);
        QVERIFY2(error.contains("another engine service answers"), error.constData());
        QVERIFY(talk->isLoggedIn());
    }

    // The keys of private sessions are made by the service: each accepted session's key
    // reaches both parties, and a later session's key differs.
    void privateSessionKeysComeFromTheService()
    {
        NuvvTest::EngineDevice annaDevice;
        NuvvTest::EngineDevice benDevice;
        QVERIFY(annaDevice.signIn(anna, password));
        QVERIFY(benDevice.signIn(ben, password));
        annaDevice.sendPrivateSessionState(ben, 1);
        QVERIFY(benDevice.waitForSteps(1));
        benDevice.sendPrivateSessionState(anna, 2);
        QVERIFY(annaDevice.waitForSteps(2));
        QVERIFY(benDevice.waitForSteps(2));

        const QByteArray plain("what only the two may read");
        QByteArray encrypted;
        QVERIFY(annaDevice.runCipher(ben, true, plain, encrypted));
        QByteArray decrypted;
        QVERIFY(benDevice.runCipher(anna, false, encrypted, decrypted));
        QCOMPARE(decrypted, plain);

        annaDevice.sendPrivateSessionState(ben, 4);
        QVERIFY(benDevice.waitForSteps(3));
        annaDevice.sendPrivateSessionState(ben, 1);
        QVERIFY(benDevice.waitForSteps(4));
        benDevice.sendPrivateSessionState(anna, 2);
        QVERIFY(annaDevice.waitForSteps(5));
        QVERIFY(benDevice.waitForSteps(5));
        QByteArray later;
        QVERIFY(benDevice.runCipher(anna, false, encrypted, later));
        QVERIFY(later != plain);
    }

    // A profile change through the REST side reaches the sessions of the account and of
    // those that hold it as a contact as the user-log notice, no others.
    void profileChangeIsNoticedByTheContacts()
    {
        const NuvvTest::SessionPtr alice = signedIn(QStringLiteral("alice@talk.zubbapp.example"));
        const NuvvTest::SessionPtr bob = signedIn(QStringLiteral("bob@talk.zubbapp.example"));
        QVERIFY(alice && bob);
        Listener aliceListener(alice.get());
        Listener bobListener(bob.get());
        QSignalSpy aliceNotices(&aliceListener, &Listener::notification);
        QSignalSpy bobNotices(&bobListener, &Listener::notification);

        // Only Alice holds Dan as a contact. (The requests turn the event loop: a notice may
        // come while they wait.)
        changeProfile(QStringLiteral("dan"), QStringLiteral("dan-demo"), QStringLiteral("Daniel"));
        QTRY_COMPARE_WITH_TIMEOUT(aliceNotices.count(), 1, 10000);
        QCOMPARE(aliceNotices.at(0).at(0).toString(), QStringLiteral("user_log_updated"));
        // Bob holds Alice: her change reaches him, and his connection brought nothing before it.
        changeProfile(QStringLiteral("alice"), QStringLiteral("alice-demo"), QStringLiteral("Alicia"));
        QTRY_COMPARE_WITH_TIMEOUT(bobNotices.count(), 1, 10000);
        QCOMPARE(bobNotices.at(0).at(0).toString(), QStringLiteral("user_log_updated"));
        QTRY_COMPARE_WITH_TIMEOUT(aliceNotices.count(), 2, 10000);
    }

private:
    static NuvvTest::SessionPtr signedIn(const QString& jid)
    {
        NuvvTest::SessionPtr talk = NuvvTest::newSession();
        if (!talk)
            return nullptr;
        Listener listener(talk.get());
        QSignalSpy loggedIn(&listener, &Listener::loggedIn);
        talk->login(jid.toUtf8().constData(), password.toUtf8().constData());
        if (!loggedIn.wait(10000))
            return nullptr;
        return talk;
    }

    void changeProfile(const QString& username, const QString& restPassword, const QString& firstName)
    {
        const QByteArray token = DevServiceClient::rawToken(m_network, m_service.origin(), username, restPassword);
        QVERIFY(!token.isEmpty());
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("username"), username},
                                                          {QStringLiteral("firstName"), firstName}})
                                    .toJson();
        QCOMPARE(DevServiceClient::send(m_network, m_service.origin(), "POST",
                                        QStringLiteral("/v3/account/registration/update-account"), body, token)
                     .status,
                 200);
    }

    QNetworkAccessManager m_network;
    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    QString m_socket;
};

NUVV_TEST_GUILESS_MAIN(TestDevEngineWorld)
#include "tst_devengineworld.moc"
