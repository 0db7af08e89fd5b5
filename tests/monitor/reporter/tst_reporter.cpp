/*
 * Drives a Reporter against a local HTTPS service and checks the signals it emits, the requests
 * the service logged and whether the dump file is still there. The service and its certificates
 * are set up once and announced through environment variables, while the log, the scripted answer
 * and the dump are renewed before each test row. A typical test passes crashCommand() to crash(),
 * answers for the user with userActionDone(), waits for reportSent or networkError and then reads
 * the logged form parts. The clock and the environment variables are process-wide, so a test that
 * changes them has to put them back.
 */
#include "testmain.h"

#include "testenvironment.h"

#include "bugsplat.h"
#include "reporter.h"

#include "testcertificates.h"
#include "testservice.h"
#include "util/apppath.h"
#include "util/clock.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using NuvvTest::LoggedPart;
using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

// Used both to script the answers and to look up the logged requests, so it has to match the path
// the Reporter posts to.
const QString uploadPath = QStringLiteral("/post/bp/crash/postBP.php");

// Keeps the order of arrival and any repeated name, so comparing the result with a list also
// checks the order of the form.
QStringList partNames(const LoggedRequest& request)
{
    QStringList names;
    for (const LoggedPart& part : request.parts)
        names << QString::fromUtf8(part.name);
    return names;
}

// Replaces an existing file. A short write counts as a failure, and the file is closed when the
// QFile goes out of scope.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Returns the first part of that name. The marker for a missing part lets a comparison tell it
// from a part that was sent with no content.
QByteArray partContent(const LoggedRequest& request, const QByteArray& name)
{
    for (const LoggedPart& part : request.parts) {
        if (part.name == name)
            return part.content;
    }
    return QByteArray("<absent>");
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, not just around every function, so each
// row starts with an empty request log and a fresh dump.
class TestReporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The certificates come first because startHttps() needs the server's certificate and key,
        // and the origin is published once the service has started.
        QString error;
        QVERIFY2(m_certificates.create(NuvvTest::TestEnvironment::root() + QStringLiteral("/certs"), &error),
                 qPrintable(error));
        QVERIFY(m_service.startHttps(m_certificates.serverCertificate(), m_certificates.serverKey()));
        // These variables point the program's own upload code at the test service and at the
        // authority that issued its certificate. They hold for the whole process.
        qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
        qputenv("ZUBB_SERVICE_CA", m_certificates.authorityCertificate().toUtf8());
    }

    void init()
    {
        m_service.clearLog();
        // The usual answer is success; tests that need a failure or a stalled reply script the
        // same path again.
        m_service.script("POST", uploadPath, {TestAnswer::withStatus(200, "{}")});
        QVERIFY(m_folder.isValid());
        // The dump is written anew each time because a successful upload deletes it.
        m_dumpPath = QDir(Util::appPath(Util::WinDumps)).filePath(QStringLiteral("crash.dmp"));
        QVERIFY(writeFile(m_dumpPath, "signal 11\n"));
    }

    // Runs after a failed test as well, so a clock set by silenceWindow() cannot reach the next
    // row.
    void cleanup()
    {
        Clock::resetForTest();
    }

    // Type 1 is the one row without a dialog: the crash follows a freeze and the report goes out
    // without asking.
    void crashTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("crash") << 0 << true;
        QTest::newRow("after a freeze") << 1 << false;
        QTest::newRow("out of memory") << 2 << true;
        QTest::newRow("exception") << 3 << true;
    }

    void crashTypes()
    {
        QFETCH(int, type);
        QFETCH(bool, shown);
        Reporter reporter;
        QSignalSpy showCrash(&reporter, &Reporter::showCrash);
        QSignalSpy sent(&reporter, &Reporter::reportSent);
        reporter.crash(crashCommand(type));
        // Read without turning the event loop, so crash() has to emit showCrash before it returns.
        QCOMPARE(showCrash.size(), shown ? 1 : 0);
        // These rows end at the dialog, since without userActionDone() there is no decision to
        // send anything.
        if (shown) {
            QCOMPARE(showCrash.at(0).at(0).toString(), QStringLiteral("https://support.example/crash"));
            return;
        }
        // No user action was given here, so the upload must have been started by crash() itself.
        QVERIFY(sent.wait(30000));
        QCOMPARE(m_service.requestCount(uploadPath), 1);
    }

    void uploadCarriesTheForm()
    {
        Reporter reporter;
        QSignalSpy sent(&reporter, &Reporter::reportSent);
        QSignalSpy progress(&reporter, &Reporter::progress);
        reporter.crash(crashCommand(0));
        // The arguments are the description, the contact, the reset choice and the restart choice.
        reporter.userActionDone(QStringLiteral("it broke"), QStringLiteral("me@mail.example"), false, true);
        QVERIFY(sent.wait(30000));
        QVERIFY(!progress.isEmpty());
        // The dump must already be gone when the wait for reportSent returns, as the report has
        // been delivered.
        QVERIFY(!QFile::exists(m_dumpPath));

        // value(0) gives an empty request when nothing was logged, so the comparisons below fail
        // instead of reading past the end of the list.
        const LoggedRequest request = m_service.requests(uploadPath).value(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("User-Agent"), QByteArray("Breakpad/1.0 (Windows)"));
        QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
        // The order counts as well as the names: parts.at(6) and parts.at(7) below rely on
        // optFile1 and upload_file_minidump standing at those places.
        QCOMPARE(partNames(request), QStringList({"prod", "ver", "database", "key", "email", "comments", "optFile1",
                                                  "upload_file_minidump"}));
        QCOMPARE(partContent(request, "prod"), QByteArray("ZubbApp"));
        QCOMPARE(partContent(request, "ver"), QByteArray("3.1.0"));
        QCOMPARE(partContent(request, "database"), QByteArray("zubbdb"));
        QCOMPARE(partContent(request, "key"), QByteArray("win"));
        // The user name comes from the command and the contact from userActionDone(); the contact
        // is put in square brackets after the name.
        QCOMPARE(partContent(request, "email"), QByteArray("alice [me@mail.example]"));
        QCOMPARE(partContent(request, "comments"), QByteArray("it broke"));
        QCOMPARE(request.parts.at(6).contentType, QByteArray("application/octet-stream"));
        QCOMPARE(request.parts.at(7).contentType, QByteArray("application/zip"));
        // The archive is not unpacked: zip keeps entry names uncompressed, so a plain byte search
        // finds them. The log written as client.log turns up packed, as client.log.7z.
        QVERIFY(partContent(request, "optFile1").contains("system_info.txt"));
        QVERIFY(partContent(request, "optFile1").contains("client.log.7z"));
    }

    // The raw form as it leaves the program: exact Content-Disposition texts, in order.
    void formTexts()
    {
        CrashCommand command = crashCommand(0);
        // No Reporter takes part here, so the description it would get from the user is set by
        // hand; it comes out as the comments part. With no contact set, the email part is the bare
        // user name.
        command.setValue(QStringLiteral("Description"), QStringLiteral("d"));
        QHttpMultiPart form(QHttpMultiPart::FormDataType);
        for (const QHttpPart& part : bugsplat::prepareReport("zip", QStringLiteral("attachment.zip"), "dump",
                                                             QStringLiteral("crash.zip"), command))
            form.append(part);
        const QByteArray raw = rawPost(&form);
        // Each search starts at the previous match, which makes the loop check the order of the
        // parts as well as their texts.
        int from = 0;
        for (const QByteArray& disposition : QList<QByteArray>{
                 "Content-Disposition: form-data; name=\"prod\"\r\n\r\nZubbApp\r\n",
                 "Content-Disposition: form-data; name=\"ver\"\r\n\r\n3.1.0\r\n",
                 "Content-Disposition: form-data; name=\"database\"\r\n\r\nzubbdb\r\n",
                 "Content-Disposition: form-data; name=\"key\"\r\n\r\nwin\r\n",
                 "Content-Disposition: form-data; name=\"email\"\r\n\r\nalice\r\n",
                 "Content-Disposition: form-data; name=\"comments\"\r\n\r\nd\r\n",
                 "Content-Disposition: form-data; name=\"optFile1\"; filename=\"attachment.zip\"\r\n",
                 "Content-Disposition: form-data; name=\"upload_file_minidump\"; filename=\"crash.zip\"\r\n"}) {
            // A missing or misplaced text gives -1 and fails. The first text cannot be at 0
            // either, because the request line and headers come before the form.
            const int at = raw.indexOf(disposition, from);
            QVERIFY2(at > from, disposition.constData());
            from = at;
        }
        // With an empty dump the eighth part, upload_file_minidump, is left out altogether instead
        // of being sent without content.
        QCOMPARE(bugsplat::prepareReport("zip", QStringLiteral("attachment.zip"), QByteArray(), QString(), command).size(),
                 7);
    }

    // Covers the two halves of the email text on their own: a name without a contact gets no
    // brackets, and a contact without a name gets no leading space.
    void contactForms_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QByteArray>("email");
        QTest::newRow("no contact") << QStringLiteral("alice") << QString() << QByteArray("alice");
        QTest::newRow("no user name") << QString() << QStringLiteral("c@x.example") << QByteArray("[c@x.example]");
    }

    void contactForms()
    {
        QFETCH(QString, username);
        QFETCH(QString, contact);
        QFETCH(QByteArray, email);
        Reporter reporter;
        QSignalSpy sent(&reporter, &Reporter::reportSent);
        CrashCommand command = crashCommand(0);
        command.setValue(QStringLiteral("Username"), username);
        reporter.crash(command);
        // The contact arrives here while the user name is already in the command, so the two are
        // joined after the user's decision.
        reporter.userActionDone(QString(), contact, false, true);
        QVERIFY(sent.wait(30000));
        QCOMPARE(partContent(m_service.requests(uploadPath).value(0), "email"), email);
    }

    void failureKeepsTheDumpAndRetrySendsTheSameReport()
    {
        // Two answers for two attempts: the first upload gets 500 and the second gets 200.
        m_service.script("POST", uploadPath, {TestAnswer::withStatus(500, "{}"), TestAnswer::withStatus(200, "{}")});
        Reporter reporter;
        QSignalSpy failed(&reporter, &Reporter::networkError);
        QSignalSpy sent(&reporter, &Reporter::reportSent);
        reporter.crash(crashCommand(0));
        reporter.userActionDone(QStringLiteral("d"), QStringLiteral("c"), false, true);
        QVERIFY(failed.wait(30000));
        // A failed upload must leave the dump in place, since the retry has to send it again.
        QVERIFY(QFile::exists(m_dumpPath));
        // The failed reply finishes right after its error; a retry before that is refused.
        QTest::qWait(200);
        // Called without a new userActionDone(), so the contact "c" in the second request can only
        // come from what the Reporter kept.
        reporter.sendReport();
        QVERIFY(sent.wait(30000));
        QVERIFY(!QFile::exists(m_dumpPath));
        const auto requests = m_service.requests(uploadPath);
        // One request for each attempt; a third would mean that the Reporter had also retried by
        // itself.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(partContent(requests.at(0), "email"), QByteArray("alice [c]"));
        QCOMPARE(partContent(requests.at(1), "email"), QByteArray("alice [c]"));
    }

    void untrustedCertificateFails()
    {
        // This second service presents the self-signed certificate while ZUBB_SERVICE_CA still
        // names the test authority, so the connection must be refused.
        TestService untrusted;
        QVERIFY(untrusted.startHttps(m_certificates.selfSignedCertificate(), m_certificates.selfSignedKey()));
        untrusted.script("POST", uploadPath, {TestAnswer::withStatus(200, "{}")});
        // Switched before the Reporter is created and left so until the wait is over, which covers
        // the whole life of the upload.
        qputenv("ZUBB_SERVICE_URL", untrusted.origin().toString().toUtf8());
        Reporter reporter;
        QSignalSpy failed(&reporter, &Reporter::networkError);
        QSignalSpy sent(&reporter, &Reporter::reportSent);
        reporter.crash(crashCommand(0));
        reporter.userActionDone(QString(), QString(), false, true);
        // The result is kept instead of checked at once: a failing QVERIFY returns from the
        // function, and the later tests would go on with this service's address.
        const bool gotError = failed.wait(30000);
        qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
        QVERIFY(gotError);
        // Leaves time for a late reportSent before its absence is checked.
        QTest::qWait(100);
        QCOMPARE(sent.size(), 0);
        // The TLS handshake fails before any HTTP is sent, so neither the form nor the dump
        // reaches the service.
        QCOMPARE(untrusted.requestCount(uploadPath), 0);
        QVERIFY(QFile::exists(m_dumpPath));
    }

    void crashWithoutPathsSendsTheDetailsOnly()
    {
        Reporter reporter;
        QSignalSpy sent(&reporter, &Reporter::reportSent);
        // Built by hand instead of with crashCommand(), so that neither DumpPath nor LogDir is
        // set.
        CrashCommand command;
        command.setValue(QStringLiteral("CrashType"), 0);
        command.setValue(QStringLiteral("BugsplatDB"), QStringLiteral("zubbdb"));
        reporter.crash(command);
        reporter.userActionDone(QString(), QString(), false, true);
        QVERIFY(sent.wait(30000));
        const LoggedRequest request = m_service.requests(uploadPath).value(0);
        // Seven is the full form of eight parts less the dump.
        QCOMPARE(partNames(request).size(), 7);
        QVERIFY(!partContent(request, "optFile1").contains(".7z"));
        // The dump from init() was never named in the command, so the Reporter must leave it
        // alone.
        QVERIFY(QFile::exists(m_dumpPath));
    }

    // A Crash line from the same user names other files: none is read, sent or deleted.
    void craftedPathsAreRefused_data()
    {
        // Each row bends one of the two paths, and the other keeps its ordinary value from
        // crashCommand().
        QTest::addColumn<QString>("dump");
        QTest::addColumn<QString>("logs");
        QTest::newRow("dump elsewhere") << "elsewhere" << "";
        QTest::newRow("link from the dump folder") << "link" << "";
        QTest::newRow("climbing out of the dump folder") << "climbing" << "";
        QTest::newRow("logs elsewhere") << "" << "elsewhere";
        QTest::newRow("logs in another of the client's folders") << "" << "inside";
    }

    void craftedPathsAreRefused()
    {
        QFETCH(QString, dump);
        QFETCH(QString, logs);
        const QString chosen = m_folder.filePath(QStringLiteral("chosen.dmp"));
        QVERIFY(writeFile(chosen, "a file of the user's"));
        // Named client.log so that it matches the log filter: if the folder were accepted by
        // mistake, client.log.7z would show up in the report.
        QVERIFY(writeFile(m_folder.filePath(QStringLiteral("client.log")), "another folder's log"));
        const QDir dumps(Util::appPath(Util::WinDumps));
        const QString link = dumps.filePath(QStringLiteral("link.dmp"));
        // QFile::link() does not replace an existing file, so a link left by an earlier row has to
        // go first.
        QFile::remove(link);
        QVERIFY(QFile::link(chosen, link));
        QVERIFY(dumps.mkpath(QStringLiteral("inner")));
        QVERIFY(writeFile(dumps.filePath(QStringLiteral("inner/client.log")), "not a log folder"));

        CrashCommand command = crashCommand(0);
        // The climbing path begins inside the dump folder and leaves it through "..", so comparing
        // only the start of the text would let it pass although it leads to the chosen file.
        if (dump == QLatin1String("elsewhere"))
            command.setValue(QStringLiteral("DumpPath"), chosen);
        else if (dump == QLatin1String("link"))
            command.setValue(QStringLiteral("DumpPath"), link);
        else if (dump == QLatin1String("climbing"))
            command.setValue(QStringLiteral("DumpPath"), dumps.filePath(QStringLiteral("../")) + QDir(dumps.filePath("..")).relativeFilePath(chosen));
        if (logs == QLatin1String("elsewhere"))
            command.setValue(QStringLiteral("LogDir"), m_folder.path());
        else if (logs == QLatin1String("inside"))
            command.setValue(QStringLiteral("LogDir"), dumps.filePath(QStringLiteral("inner")));

        Reporter reporter;
        QSignalSpy sent(&reporter, &Reporter::reportSent);
        reporter.crash(command);
        reporter.userActionDone(QString(), QString(), false, true);
        // A refused path does not stop the report: it still goes out, only without the refused
        // file.
        QVERIFY(sent.wait(30000));
        const LoggedRequest request = m_service.requests(uploadPath).value(0);
        // The dump part is present just in the rows that bend the log folder.
        QCOMPARE(partNames(request).contains(QStringLiteral("upload_file_minidump")), dump.isEmpty());
        QVERIFY(!partContent(request, "optFile1").contains("chosen"));
        QCOMPARE(partContent(request, "optFile1").contains("client.log.7z"), logs.isEmpty());
        QVERIFY(QFile::exists(chosen));
        // exists() follows a link to its target, so the link itself is checked separately.
        QVERIFY(QFileInfo(link).isSymLink());
        // In the log rows the ordinary dump was sent and then deleted. In the dump rows the
        // command named another file, so this one stays.
        QCOMPARE(QFile::exists(m_dumpPath), !dump.isEmpty());
        QFile::remove(link);
    }

    // The two rows sit on either side of the limit: one millisecond short of a minute is still
    // silent, and the full minute is not.
    void silenceWindow_data()
    {
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("shown");
        QTest::newRow("59999 ms") << qint64(59999) << false;
        QTest::newRow("60000 ms") << qint64(60000) << true;
    }

    void silenceWindow()
    {
        QFETCH(qint64, after);
        QFETCH(bool, shown);
        // A fixed clock lets the test step to the exact millisecond without waiting for real time.
        Clock::setForTest(QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
        Reporter reporter;
        QSignalSpy showFreeze(&reporter, &Reporter::showFreeze);
        reporter.wait();
        Clock::advanceForTest(after);
        reporter.freeze(FreezeCommand());
        QCOMPARE(showFreeze.size(), shown ? 1 : 0);
        // Ends the first freeze, so that the next call counts as a new one.
        reporter.unfreeze();
        // Puts the clock back to the moment of wait(). The second freeze is shown in both rows all
        // the same, so the silence covers one freeze and is not judged by the time alone: the
        // counts go from 0 to 1 and from 1 to 2.
        Clock::advanceForTest(-after);
        reporter.freeze(FreezeCommand());
        QCOMPARE(showFreeze.size(), shown ? 2 : 1);
    }

    void decisionDuringFreezeOrdersTheCrash()
    {
        Reporter reporter;
        QSignalSpy order(&reporter, &Reporter::crashOnFreeze);
        QSignalSpy showCrash(&reporter, &Reporter::showCrash);
        QSignalSpy sent(&reporter, &Reporter::reportSent);
        reporter.freeze(FreezeCommand());
        // The program is still frozen and there is no dump yet, so the decision does not start an
        // upload but asks for the crash through crashOnFreeze.
        reporter.userActionDone(QStringLiteral("frozen"), QStringLiteral("c"), false, true);
        QCOMPARE(order.size(), 1);
        // Turns the event loop to show that nothing is posted before the crash has come in.
        QTest::qWait(100);
        QCOMPARE(m_service.requestCount(uploadPath), 0);
        reporter.crash(crashCommand(1));
        QVERIFY(sent.wait(30000));
        // The user already answered during the freeze and must not be asked again; that
        // description and contact go into this report.
        QCOMPARE(showCrash.size(), 0);
        const LoggedRequest request = m_service.requests(uploadPath).value(0);
        QCOMPARE(partContent(request, "comments"), QByteArray("frozen"));
        QCOMPARE(partContent(request, "email"), QByteArray("alice [c]"));
    }

    void cancelAbortsAndRestarts()
    {
        TestAnswer stalled = TestAnswer::withStatus(200, "{}");
        // The service logs the request but holds back the reply, which keeps the upload running
        // for as long as the test needs.
        stalled.stall = true;
        m_service.script("POST", uploadPath, {stalled});
        Reporter reporter;
        QSignalSpy failed(&reporter, &Reporter::networkError);
        QSignalSpy restart(&reporter, &Reporter::restart);
        reporter.crash(crashCommand(0));
        reporter.userActionDone(QString(), QString(), false, true);
        // Waits until the request has reached the service, so that the retry and the cancel below
        // meet an upload that is really under way.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.requestCount(uploadPath), 1, 30000);
        reporter.sendReport(); // a retry while the upload runs is refused
        QTest::qWait(300);
        QCOMPARE(m_service.requestCount(uploadPath), 1);
        reporter.cancelReport();
        // Both signals are counted without turning the event loop, so cancelReport() has to emit
        // them before it returns. The restart follows the choice given to userActionDone().
        QCOMPARE(failed.size(), 1);
        QCOMPARE(restart.size(), 1);
        QCOMPARE(restart.at(0).at(0).toString(), QString());
        m_service.releaseStalled();
        QVERIFY(QFile::exists(m_dumpPath));
    }

    // The quit row also asks for a reset, which shows that a reset without a restart leads to quit
    // alone.
    void finishChoices_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("restartApp");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("quits");
        QTest::newRow("reset and restart") << true << true << QStringLiteral("-cleanup") << false;
        QTest::newRow("restart") << false << true << QString() << false;
        QTest::newRow("quit") << true << false << QString() << true;
    }

    void finishChoices()
    {
        QFETCH(bool, reset);
        QFETCH(bool, restartApp);
        QFETCH(QString, arguments);
        QFETCH(bool, quits);
        Reporter reporter;
        QSignalSpy restart(&reporter, &Reporter::restart);
        QSignalSpy quit(&reporter, &Reporter::quit);
        // A freeze is enough to take the user's choice; finish() then acts on it without any crash
        // or upload.
        reporter.freeze(FreezeCommand());
        reporter.userActionDone(QString(), QString(), reset, restartApp);
        reporter.finish();
        // Exactly one of the two signals may come: quit without a restart, or restart with the
        // arguments for the program.
        QCOMPARE(quit.size(), quits ? 1 : 0);
        QCOMPARE(restart.size(), quits ? 0 : 1);
        if (!quits)
            QCOMPARE(restart.at(0).at(0).toString(), arguments);
    }

private:
    // What a loopback listener receives when `form` is posted to it.
    static QByteArray rawPost(QHttpMultiPart* form)
    {
        // No port is given to listen(), so the system picks a free one. On failure the empty
        // result makes the first search in formTexts() fail.
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost))
            return QByteArray();
        // Client and listener share this thread, so both move forward only while qWait() turns the
        // event loop.
        QNetworkAccessManager network;
        QNetworkReply* reply =
            network.post(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))), form);
        QByteArray raw;
        QTcpSocket* socket = nullptr;
        // Stops at the closing boundary of the form, which ends in two dashes and a line break, or
        // after 200 rounds of 20 ms, about four seconds.
        for (int round = 0; round < 200 && !raw.endsWith("--\r\n"); ++round) {
            QTest::qWait(20);
            if (!socket)
                socket = server.nextPendingConnection();
            if (socket)
                raw += socket->readAll();
        }
        // The listener never answers, so the request is still open and has to be broken off. The
        // form stays with the caller.
        reply->abort();
        delete reply;
        return raw;
    }

    // A complete command for an ordinary crash; tests change single values afterwards. It also
    // writes the log file anew, so the log folder holds something to collect. It needs m_dumpPath,
    // which init() sets.
    CrashCommand crashCommand(int type)
    {
        writeFile(QDir(Util::appPath(Util::Logs)).filePath(QStringLiteral("client.log")), "plain records\n");
        CrashCommand command;
        command.setValue(QStringLiteral("CrashType"), type);
        command.setValue(QStringLiteral("SupportUrl"), QStringLiteral("https://support.example/crash"));
        command.setValue(QStringLiteral("LogDir"), Util::appPath(Util::Logs));
        command.setValue(QStringLiteral("RotatableLogsFilter"), QStringList{QStringLiteral("*.7z")});
        command.setValue(QStringLiteral("NonRotatableLogsFilter"), QStringList{QStringLiteral("client.log")});
        command.setValue(QStringLiteral("DumpPath"), m_dumpPath);
        command.setValue(QStringLiteral("ProductName"), QStringLiteral("ZubbApp"));
        command.setValue(QStringLiteral("Version"), QStringLiteral("3.1.0"));
        command.setValue(QStringLiteral("BugsplatDB"), QStringLiteral("zubbdb"));
        command.setValue(QStringLiteral("Username"), QStringLiteral("alice"));
        return command;
    }

    NuvvTest::TestCertificates m_certificates;
    // One service for all tests; init() empties its log, so request counts start at zero in each
    // row.
    TestService m_service;
    // Holds the files that the crafted paths point to, and is removed together with the test
    // object.
    QTemporaryDir m_folder;
    QString m_dumpPath;
};

// The test class is declared in a source file, so the generated .moc has to be included here for
// its signals and slots to link.
NUVV_TEST_MAIN(TestReporter)
#include "tst_reporter.moc"
