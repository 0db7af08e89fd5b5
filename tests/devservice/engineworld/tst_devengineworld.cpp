#include "devserviceprocess.h"
#include "sessionlistener.h"
#include "testmain.h"

#include "nuvv/nuvvtalk.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

using namespace nuvv;

namespace {

const QString anna = QStringLiteral("anna@chat.example");

using Listener = NuvvTest::SessionListener;

} // namespace

class TestDevEngineWorld : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("ZUBB_ENGINE_SOCKET");
        qunsetenv("ZUBB_ENGINE_WORLD");
    }

    void worldIsServedToOtherProcesses()
    {
        QTemporaryDir folder;
        const QString world = folder.filePath(QStringLiteral("engine.json"));
        QFile file(world);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"accounts": [{"jid": "anna@chat.example", "password": "secret"}]})");
        file.close();
        // The service's engine world reads it; this process makes no world of its own.
        qputenv("ZUBB_ENGINE_WORLD", QFile::encodeName(world));
        DevServiceProcess service;
        QVERIFY(service.start({QStringLiteral("--data"), folder.filePath(QStringLiteral("data")),
                               QStringLiteral("--hash-iterations"), QStringLiteral("1000")}));
        const QString socket = service.started().value(QStringLiteral("socket")).toString();
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(socket).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(status.st_mode & (S_IRWXG | S_IRWXO), mode_t(0));

        qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(socket));
        const NuvvTest::SessionPtr talk = NuvvTest::newSession();
        QVERIFY(talk);
        Listener listener(talk.get());
        QSignalSpy failed(&listener, &Listener::loginFailed);
        QSignalSpy loggedIn(&listener, &Listener::loggedIn);

        talk->login(anna.toUtf8().constData(), "wrong");
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.at(0).at(0).toInt(), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
        talk->login(anna.toUtf8().constData(), "secret");
        QVERIFY(loggedIn.wait(10000));
        QVERIFY(loggedIn.at(0).at(0).toString().startsWith(anna + QLatin1Char('/')));

        // A second service does not take the socket over.
        QByteArray error;
        QCOMPARE(DevServiceProcess::runToEnd({QStringLiteral("--data"), folder.filePath(QStringLiteral("other")),
                                              QStringLiteral("--engine-socket"), socket},
                                             &error),
                 1);
        QVERIFY2(error.contains("another engine service answers"), error.constData());
        QVERIFY(talk->isLoggedIn());
    }
};

NUVV_TEST_GUILESS_MAIN(TestDevEngineWorld)
#include "tst_devengineworld.moc"
