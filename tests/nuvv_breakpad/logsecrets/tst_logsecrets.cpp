/*
 * Runs a signed-in client against a real crash handler and log rotator, then inspects the log
 * files it leaves. The first test gathers secrets while the session runs, rotates midway so that
 * both the archive and the current logs hold part of it, tears the client down, and searches the
 * text of each log for each secret. The other two call the crash release from a second thread,
 * once with a logger blocked and once with the logs free, and check whether the rotator is still
 * installed afterwards.
 */
#include "testmain.h"

#include "signedin.h"
#include "support/breakpad/logfiles.h"

#include "breakpad.h"
#include "factory.h"
#include "logrotator.h"
#include "sessionmanager.h"
#include "settings/settings.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

namespace {

const QString me = QStringLiteral("logreader@talk.zubbapp.example");

// Compares bare file names, so a full path never matches.
bool isEngineLog(const QString& name)
{
    return name == LogRotator::logFileName(LogRotator::Talk) || name == LogRotator::logFileName(LogRotator::Xmpp);
}

// The engine seals each line of its two logs itself.
QByteArray engineLogText(const QString& path)
{
    return nuvv::sim::readApiLog(path, programCipherKey()).join(QLatin1Char('\n')).toUtf8();
}

// A signed-in client with its crash handler and logs, made in the order main makes them.
struct SignedInClient
{
    // Members are built in this order and destroyed in reverse, so the factory goes while the
    // rotator and crash handler still exist.
    Breakpad breakpad;
    LogRotator rotator;
    std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
};

} // namespace

// What a whole signed-in session leaves in the logs and their archives.
class TestLogSecrets : public LogFiles::LogSuite
{
    Q_OBJECT

private slots:
    void noSecretInAnyLogOrArchive()
    {
        SignedInClient client;
        LogRotator& rotator = client.rotator;
        std::unique_ptr<Factory>& factory = client.factory;
        QVERIFY(factory);
        QVERIFY(rotator.isInstalled());
        SessionManager* session = factory->sessionManager();
        // Taken before the refresh below, which replaces the token; the old one must stay out of
        // the logs too.
        QStringList secrets{NuvvTest::prepareSignIn(me), session->authToken()};

        QSignalSpy refreshed(session, &SessionManager::tokenRefreshed);
        session->refreshToken();
        QVERIFY(refreshed.wait(10000));
        // An unchanged token would mean the refresh added no new secret to look for.
        QVERIFY(!secrets.contains(session->authToken()));
        secrets << session->authToken();

        // The space, slash and ampersand become %20, %2F and %26 in a URL, so the plain and the
        // encoded form differ and both get searched.
        const QString proxyPassword = QStringLiteral("pr0xy Pa55/w0rd&");
        secrets << proxyPassword;
        factory->settings()->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9, QStringLiteral("proxyuser"), proxyPassword));
        QTest::qWait(500);

        // Half the session in an archive, half in the logs.
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        rotator.rotate();
        QVERIFY(done.wait(30000));
        factory->settings()->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        session->logout();
        QTRY_VERIFY_WITH_TIMEOUT(session->sessionState() == SessionManager::LoggedOut, 10000);
        // The factory goes before the handler is uninstalled, so lines logged during its teardown
        // still land in the current logs and are searched.
        factory.reset();
        rotator.uninstallNuvvMessageHandler();

        // Every log, current and archived, as its reader sees it: the engine's two through
        // the engine's own reader.
        QTemporaryDir unpacked;
        // Keys carry an "archived " or "current " prefix, because both sets use the same file
        // names and would otherwise overwrite each other.
        QMap<QString, QByteArray> texts;
        const QMap<QString, QByteArray> entries =
            LogFiles::archiveEntries(LogFiles::logsFolder() + QStringLiteral("/zubbappbeta_logs_1.7z"));
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
            QByteArray text = entry.value();
            if (isEngineLog(entry.key())) {
                const QString path = unpacked.filePath(entry.key());
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(entry.value()) == entry.value().size());
                // Closing flushes the buffered bytes; the reader opens the file by path and could
                // otherwise see it cut short.
                file.close();
                text = engineLogText(path);
            }
            texts.insert(QStringLiteral("archived ") + entry.key(), text);
        }
        for (int type = LogRotator::Trace; type <= LogRotator::Xmpp; ++type) {
            const QString path = rotator.logFilePath(type);
            texts.insert(QStringLiteral("current ") + LogRotator::logFileName(type),
                         isEngineLog(LogRotator::logFileName(type)) ? engineLogText(path) : LogFiles::decrypt(path));
        }
        // A missing key yields an empty array, and a search in empty text finds nothing, so
        // without this check a lost log would pass.
        for (const QString& name : {QStringLiteral("archived "), QStringLiteral("current ")}) {
            for (int type = LogRotator::Trace; type <= LogRotator::Xmpp; ++type)
                QVERIFY2(!texts.value(name + LogRotator::logFileName(type)).isEmpty(), qPrintable(name));
        }
        for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
            for (const QString& secret : qAsConst(secrets)) {
                // An empty string is found at position 0 of any text and would be reported as a
                // leak.
                QVERIFY(!secret.isEmpty());
                for (const QByteArray& form : {secret.toUtf8(), QUrl::toPercentEncoding(secret)}) {
                    const int at = text.value().indexOf(form);
                    // Shows the text around the hit: a match at 500 prints bytes 300 to 699, one
                    // at 50 starts from 0.
                    QVERIFY2(at < 0, qPrintable(text.key() + QStringLiteral(": ")
                                                + QString::fromUtf8(text.value().mid(qMax(0, at - 200), 400))));
                }
            }
        }
    }

    // The crash path does not wait for a thread that is stuck inside the logs' lock.
    void crashReleaseReturnsWhileALoggerIsBlocked()
    {
        LogFiles::BlockedLogger blocked;
        LogRotator rotator;
        rotator.installNuvvMessageHandler();
        QVERIFY(blocked.block());
        // Runs on its own thread so that a hang shows up as a failed wait after ten seconds
        // instead of freezing the test.
        std::unique_ptr<QThread> crash(QThread::create(&Factory::releaseResourcesBeforeCrash));
        crash->start();
        QVERIFY(crash->wait(10000));
        // With the lock held, the release returns and leaves the handler installed; in the next
        // test, where the lock is free, it ends uninstalled.
        QVERIFY(rotator.isInstalled());
        blocked.release();
    }

    // On a crash the engine's logs are closed without a line more: sealing one could wait
    // on the crashed thread.
    void crashClosesTheEngineLogsWithoutWritingToThem()
    {
        SignedInClient client;
        QVERIFY(client.factory);
        const LogRotator& rotator = client.rotator;
        QVERIFY(rotator.isInstalled());
        // Raw file bytes, not decoded text, so even one unreadable added byte makes the comparison
        // fail.
        QMap<int, QByteArray> before;
        for (int type : {LogRotator::Talk, LogRotator::Xmpp})
            before.insert(type, LogFiles::readAll(rotator.logFilePath(type)));
        QVERIFY(!before.value(LogRotator::Talk).isEmpty());

        std::unique_ptr<QThread> crash(QThread::create(&Factory::releaseResourcesBeforeCrash));
        crash->start();
        QVERIFY(crash->wait(10000));
        QVERIFY(!rotator.isInstalled());
        for (int type : {LogRotator::Talk, LogRotator::Xmpp})
            QCOMPARE(LogFiles::readAll(rotator.logFilePath(type)), before.value(type));
    }
};

NUVV_TEST_MAIN(TestLogSecrets)
#include "tst_logsecrets.moc"
