/*
 * Sends bug reports through SendReportController to a local test service and checks what is
 * posted, which signal ends a report and whether the controller is idle again afterwards. One
 * signed-in factory serves the whole run, and the service's handler takes its answer from two
 * atomics that init() resets before each test. startLogging() installs a LogRotator that then
 * stays until cleanupTestCase(), so the order of the tests matters: the size test comes first,
 * while the archives hold no logs. run() carries one report to its end and names the ending
 * signal. The tests for cancelling and overlapping reports call sendReport() and cancel()
 * themselves, because they act while a report is under way.
 */
#include "testmain.h"

#include "signedin.h"
#include "support/breakpad/archiveentries.h"
#include "support/breakpad/logfiles.h"

#include "bugrpt/attachmentscreator.h"
#include "factory.h"
#include "logrotator.h"
#include "sendreportcontroller.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "talk/mediaengine.h"

#include "nuvv/sim.h"

#include <K7Zip>
#include <KZip>

#include <QAtomicInt>
#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

using NuvvTest::LoggedPart;
using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;

namespace {

const QString bugReportPath = QStringLiteral("/v3/feedback/bug-report");
const QString jid = QStringLiteral("reporter@talk.zubbapp.example");

// The result points into the request's own parts and is null when no part has the name; with
// several of one name the first is taken.
const LoggedPart* partNamed(const LoggedRequest& request, const QByteArray& name)
{
    for (const LoggedPart& part : request.parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

// The name of a ZIP's first stored entry, from its first local header.
QString firstZipEntry(const QByteArray& zip)
{
    // A local header has 30 fixed bytes before the name, with the name's length as a little-endian
    // 16-bit number at offset 26. For system_info.txt that number is 15, and the name fills bytes
    // 30 to 44. Data too short for a header, or without its signature, gives an empty name.
    if (zip.size() < 30 || !zip.startsWith("PK\x03\x04"))
        return QString();
    const int nameLength = qFromLittleEndian<quint16>(zip.constData() + 26);
    return QString::fromUtf8(zip.mid(30, nameLength));
}

QMap<QString, QByteArray> reportEntries(const QByteArray& zip)
{
    return archiveEntries<KZip>(zip);
}

// Attached files lie in the report's ZIP as 7z archives of their own, so reading one takes a
// second pass: shot.png is inside the entry shot.png.7z.
QMap<QString, QByteArray> sevenZipEntries(const QByteArray& piece)
{
    return archiveEntries<K7Zip>(piece);
}

} // namespace

class TestSendReport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // Null until a test calls startLogging(), then shared by the tests after it.
    std::unique_ptr<LogRotator> m_rotator;
    QTemporaryDir m_files;
    // The HTTP status the service answers with. Tests store with release and the handler loads
    // with acquire, so the handler may run on any thread.
    QAtomicInt m_status{201};
    // Non-zero makes the handler mark its answer as stalled, which keeps an upload open until
    // releaseStalled().
    QAtomicInt m_stall{0};

    // Returns the path of the new file, or an empty string when it could not be opened or written
    // in full. The QFile closes on return, so the content is on disk before a report packs it.
    QString userFile(const QString& name, const QByteArray& content)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return file.fileName();
    }

    NuvvTest::TestService& service()
    {
        return NuvvTest::signInService();
    }

    // The logs rotate from here on: the tests before run without a rotator, so their
    // archives hold only the details and the user's files.
    void startLogging()
    {
        // Several tests call this; the later calls keep the rotator and message handler already in
        // place.
        if (m_rotator)
            return;
        m_rotator = std::make_unique<LogRotator>();
        m_rotator->installNuvvMessageHandler();
        // Gives the first rotation something to archive: reportCarriesFieldsAndArchive() expects
        // the newest log archive to have entries.
        qWarning() << "A line for the trace log";
    }

    // One report to its end; the name of the signal that ended it, empty when none came.
    static QString run(SendReportController& controller, const QString& summary, const QStringList& files = {})
    {
        // The spies exist before sendReport(), so a signal emitted during that call is counted
        // too.
        QSignalSpy created(&controller, &SendReportController::reportCreated);
        QSignalSpy failed(&controller, &SendReportController::reportFailed);
        QSignalSpy tooLarge(&controller, &SendReportController::reportSizeFailed);
        controller.sendReport(summary, QStringLiteral("It does not work."), files);
        if (!QTest::qWaitFor([&] { return created.count() + failed.count() + tooLarge.count() > 0; }, 20000))
            return QString();
        // This result also stands for a controller that is still busy after its ending signal. No
        // test expects the text, so either case fails the caller's comparison.
        if (controller.isBusy() || created.count() + failed.count() + tooLarge.count() != 1)
            return QStringLiteral("more than one");
        return created.count() ? QStringLiteral("created") : failed.count() ? QStringLiteral("failed") : QStringLiteral("too large");
    }

private slots:
    void initTestCase()
    {
        LogFiles::setUpLogging();
        QVERIFY(m_files.isValid());
        m_factory = NuvvTest::signedInFactory(jid);
        QVERIFY(m_factory);
        // Registered once for the whole run. The lambda reads both atomics at each request, so a
        // test changes the answer by storing a value, even between two reports.
        service().handle("POST", bugReportPath, [this](const LoggedRequest&) {
            TestAnswer answer = TestAnswer::withStatus(m_status.loadAcquire(), "{\"id\":\"r1\"}");
            answer.stall = m_stall.loadAcquire() != 0;
            return answer;
        });
    }

    void init()
    {
        m_status.storeRelease(201);
        m_stall.storeRelease(0);
        // Request counts in a test start from zero, whatever the test before it sent.
        service().clearLog();
    }

    // An archive of exactly the limit is sent; one byte less than its size is refused.
    void sizeLimitIsInclusive()
    {
        const QStringList files{userFile(QStringLiteral("notes.txt"), QByteArray(5000, 'n'))};
        // A limit of 0 refuses the archive, yet archiveSize() still tells how large it was, so
        // this run measures without posting anything.
        SendReportController measure(0);
        QCOMPARE(run(measure, QStringLiteral("Measure"), files), QStringLiteral("too large"));
        const qint64 size = measure.archiveSize();
        QVERIFY(size > 0);
        QCOMPARE(service().requestCount(bugReportPath), 0);

        // The size has to come out the same in all three runs. The summaries differ in length,
        // which must not matter, since the summary travels in the bug-report part and not in the
        // archive.
        SendReportController exact(size);
        QCOMPARE(run(exact, QStringLiteral("Exact"), files), QStringLiteral("created"));
        QCOMPARE(exact.archiveSize(), size);
        const LoggedPart* zip = partNamed(service().requests(bugReportPath).value(0), "file");
        QVERIFY(zip);
        QCOMPARE(qint64(zip->content.size()), size);

        SendReportController smaller(size - 1);
        QCOMPARE(run(smaller, QStringLiteral("Smaller"), files), QStringLiteral("too large"));
        QCOMPARE(smaller.archiveSize(), size);
        // Still the one request of the exact run: a refused archive is not posted.
        QCOMPARE(service().requestCount(bugReportPath), 1);
    }

    // Sends one report with logs and a file, then checks the JSON fields, the layout of the
    // archive and last that no secret is in it.
    void reportCarriesFieldsAndArchive()
    {
        startLogging();
        // Stored only: the upload itself goes straight to the local service.
        const QByteArray proxyPassword = "pr0xy Pa55/w0rd&";
        m_factory->settings()->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9,
                                                      QStringLiteral("proxyuser"), QString::fromUtf8(proxyPassword)));
        const QString shot = userFile(QStringLiteral("shot.png"), QByteArray("not really a picture"));
        // 10485760 bytes are 10 MiB (10 * 1024 * 1024), far above what this report needs, so the
        // limit plays no part here.
        SendReportController controller(10485760);
        QCOMPARE(run(controller, QStringLiteral("Crash on start"), {shot}), QStringLiteral("created"));
        QCOMPARE(service().requestCount(bugReportPath), 1);
        const LoggedRequest sent = service().requests(bugReportPath).first();

        const QJsonObject json = QJsonDocument::fromJson(partNamed(sent, "bug-report")->content).object();
        SessionManager* session = m_factory->sessionManager();
        // sendReport() takes no steps to reproduce, so that field repeats the summary. userName is
        // the part of the jid before the @, and an account without an id is sent as N/A.
        const QMap<QString, QString> expected{
            {QStringLiteral("summary"), QStringLiteral("Crash on start")},
            {QStringLiteral("stepsToReproduce"), QStringLiteral("Crash on start")},
            {QStringLiteral("description"), QStringLiteral("It does not work.")},
            {QStringLiteral("userName"), QStringLiteral("reporter")},
            {QStringLiteral("accountId"), session->ownAccountId().isEmpty() ? QStringLiteral("N/A")
                                                                             : session->ownAccountId()},
            {QStringLiteral("realName"), m_factory->conversationDisplayName(jid)},
        };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(json.value(it.key()).toString(), it.value());
        // These values depend on the machine running the test, so the check is that they are
        // there, not what they say.
        const QJsonObject environment = json.value(QStringLiteral("environment")).toObject();
        for (const char* key : {"deviceModel", "processor", "mainCircuitBoard", "memory", "network", "communications"})
            QVERIFY2(!environment.value(QLatin1String(key)).toString().isEmpty(), key);

        const LoggedPart* zip = partNamed(sent, "file");
        QVERIFY(zip);
        QCOMPARE(zip->fileName, QByteArray("report.zip"));
        // The order is read from the raw bytes, because the QMap of entries is sorted by name and
        // no longer tells which entry was stored first.
        QCOMPARE(firstZipEntry(zip->content), QStringLiteral("system_info.txt"));
        const QMap<QString, QByteArray> entries = reportEntries(zip->content);
        QCOMPARE(sevenZipEntries(entries.value(QStringLiteral("shot.png.7z"))),
                 (QMap<QString, QByteArray>{{QStringLiteral("shot.png"), QByteArray("not really a picture")}}));
        // The rotation before packing made the newest archive, which travels decrypted.
        const QString newest = LogRotator::archiveName(QStringLiteral("zubbappbeta_logs"), 1);
        QVERIFY2(entries.contains(newest), qPrintable(entries.keys().join(QLatin1Char(' '))));
        const QMap<QString, QByteArray> logs = sevenZipEntries(entries.value(newest));
        QVERIFY(!logs.isEmpty());

        // No secret of the session in any entry or any log inside.
        const QByteArray password = "secret";
        const QByteArray token = session->authToken().toUtf8();
        // contains() finds an empty text in any data, so with an empty token the search below
        // would fail for each entry and say nothing about secrets.
        QVERIFY(!token.isEmpty());
        // Collects the outer entries and the files inside them under joined names such as
        // shot.png.7z/shot.png, so a failed check names the exact place.
        QMap<QString, QByteArray> everything = entries;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const QMap<QString, QByteArray> inner = sevenZipEntries(it.value());
            for (auto in = inner.cbegin(); in != inner.cend(); ++in)
                everything.insert(it.key() + QLatin1Char('/') + in.key(), in.value());
        }
        for (auto it = everything.cbegin(); it != everything.cend(); ++it) {
            QVERIFY2(!it.value().contains(token), qPrintable(it.key()));
            QVERIFY2(!it.value().contains(proxyPassword), qPrintable(it.key()));
            // The password is an ordinary word that may turn up in a log by chance. It is
            // therefore looked for after "Password=" or in double quotes, while the token and the
            // proxy password must not appear in any position.
            QVERIFY2(!it.value().contains("Password=" + password) && !it.value().contains("\"" + password + "\""),
                     qPrintable(it.key()));
        }
    }

    // HTTP counts 200 as a success, but the controller takes 201 as the sign of a created report.
    // The request is still posted once before the report fails.
    void okIsNotCreated()
    {
        m_status.storeRelease(200);
        SendReportController controller(10485760);
        QCOMPARE(run(controller, QStringLiteral("Two hundred")), QStringLiteral("failed"));
        QCOMPARE(service().requestCount(bugReportPath), 1);
        // Idle again: the next report goes through.
        m_status.storeRelease(201);
        // The same controller is used again, which shows that a failure leaves nothing behind that
        // blocks the next report.
        QCOMPARE(run(controller, QStringLiteral("Again")), QStringLiteral("created"));
    }

    // The first report collects the system details and the controller keeps them. The second one
    // is busy at once without a SystemDetails child, so no new collection has started, and a third
    // call made meanwhile is dropped, not queued.
    void secondReportReusesDetailsAndBusyIgnoresMore()
    {
        startLogging();
        SendReportController controller(10485760);
        QCOMPARE(run(controller, QStringLiteral("First")), QStringLiteral("created"));
        QSignalSpy created(&controller, &SendReportController::reportCreated);
        controller.sendReport(QStringLiteral("Second"), QStringLiteral("d"), {});
        QVERIFY(controller.isBusy());
        QVERIFY(!controller.findChild<SystemDetails*>());
        controller.sendReport(QStringLiteral("Ignored"), QStringLiteral("d"), {});
        QVERIFY(created.wait(20000));
        const QList<LoggedRequest> sent = service().requests(bugReportPath);
        // Two requests, from First and Second. A queued third report would show up as another
        // request or as the last summary.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(partNamed(sent.last(), "bug-report")->content)
                     .object()
                     .value(QStringLiteral("summary"))
                     .toString(),
                 QStringLiteral("Second"));
    }

    // Brings a simulated call to the active state, expects the report to fail before the rotator
    // is asked for anything, then ends the call and sends with the same controller.
    void callInProgressFailsWithoutRotation()
    {
        startLogging();
        nuvv::ITalk* engine = NuvvTest::newestEngineSession();
        QVERIFY(engine);
        nuvv::sim::CallSpec script;
        script.id = QStringLiteral("report-call");
        script.remoteJid = QStringLiteral("anna@talk.zubbapp.example");
        nuvv::ICallInstance* call = nuvv::sim::createCall(engine, script);
        nuvv::sim::initiateCall(call);
        nuvv::sim::CallSessionSpec party;
        party.id = QStringLiteral("s1");
        party.jid = script.remoteJid + QStringLiteral("/desk");
        nuvv::sim::setCallSessionState(nuvv::sim::addCallSession(call, party), nuvv::CALL_SESSION_ACTIVE);
        // The media engine learns of the call through events, so the test lets the event loop run
        // until it has noticed; the same holds for the end of the call below.
        QTRY_VERIFY(m_factory->mediaEngine()->hasCallInProgress());

        SendReportController controller(10485760);
        QSignalSpy rotated(m_rotator.get(), &LogRotator::rotationDone);
        QSignalSpy refused(m_rotator.get(), &LogRotator::rotationFailed);
        QCOMPARE(run(controller, QStringLiteral("During a call")), QStringLiteral("failed"));
        // Neither signal came, so the rotation was not tried and refused but not started at all.
        QCOMPARE(rotated.count() + refused.count(), 0);
        QCOMPARE(service().requestCount(bugReportPath), 0);

        nuvv::sim::destroyCall(call);
        QTRY_VERIFY(!m_factory->mediaEngine()->hasCallInProgress());
        QCOMPARE(run(controller, QStringLiteral("After the call")), QStringLiteral("created"));
    }

    // The rotator is shared, so rotationDone also reaches a controller that did not ask for the
    // rotation. An idle controller must not take it as the cue to start packing.
    void rotationOfOthersStartsNothing()
    {
        startLogging();
        SendReportController controller(10485760);
        QSignalSpy rotated(m_rotator.get(), &LogRotator::rotationDone);
        qWarning() << "Something to rotate";
        m_rotator->rotate();
        QVERIFY(rotated.wait(10000));
        QVERIFY(!controller.findChild<AttachmentsCreator*>());
        QVERIFY(!controller.isBusy());
    }

    // Cancelled at each waiting step: nothing is posted and nothing emitted, then or later.
    void cancelAtEachStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("collecting details") << "details";
        QTest::newRow("packing") << "packing";
        QTest::newRow("uploading") << "upload";
    }

    void cancelAtEachStep()
    {
        QFETCH(QString, step);
        startLogging();
        SendReportController controller(10485760);
        QSignalSpy created(&controller, &SendReportController::reportCreated);
        QSignalSpy failed(&controller, &SendReportController::reportFailed);
        QSignalSpy tooLarge(&controller, &SendReportController::reportSizeFailed);
        // A held-back answer keeps the upload open long enough to be cancelled.
        if (step == QLatin1String("upload"))
            m_stall.storeRelease(1);
        if (step == QLatin1String("packing")) {
            // The controller's own handler has started the packing when this one runs.
            connect(m_rotator.get(), &LogRotator::rotationDone, &controller, [&controller] { controller.cancel(); });
        }
        controller.sendReport(QStringLiteral("Cancelled"), QStringLiteral("d"), {});
        // sendReport() returns while the details are still being collected, so cancelling right
        // after it hits that step.
        if (step == QLatin1String("details"))
            controller.cancel();
        if (step == QLatin1String("upload")) {
            // Once the service has logged the request, the upload is under way. The answer
            // released after cancel() then arrives too late and must not raise a signal.
            QTRY_COMPARE_WITH_TIMEOUT(service().requestCount(bugReportPath), 1, 20000);
            controller.cancel();
            m_stall.storeRelease(0);
            service().releaseStalled();
        }
        // Packing is cancelled once the rotation is done.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.isBusy(), 20000);
        // Leaves time for results of the cancelled steps to come in late; the spies below would
        // count any signal they cause.
        QTest::qWait(step == QLatin1String("upload") ? 500 : 3000);
        // Packing that was already running may take a while to wind up after cancel(), so its
        // object gets up to 10 seconds to go.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.findChild<AttachmentsCreator*>(), 10000);
        QCOMPARE(created.count() + failed.count() + tooLarge.count(), 0);
        QCOMPARE(controller.archiveSize(), qint64(0));
        // In the upload row the request was already logged before the cancel, so the count of zero
        // holds for the other two rows.
        if (step != QLatin1String("upload"))
            QCOMPARE(service().requestCount(bugReportPath), 0);
    }

    // The archive of a cancelled report that arrives while a newer one runs is never posted.
    void staleArchiveIsNotPosted()
    {
        startLogging();
        SendReportController controller(10485760);
        // With the details already collected, the older report below goes to the rotation without
        // waiting for them.
        QCOMPARE(run(controller, QStringLiteral("Details first")), QStringLiteral("created"));
        service().clearLog();
        bool restarted = false;
        QMetaObject::Connection once = connect(m_rotator.get(), &LogRotator::rotationDone, &controller, [&] {
            // The newer report rotates the logs as well and comes through here again; without the
            // flag it would be cancelled in its turn.
            if (restarted)
                return;
            restarted = true;
            // The older report is packing now; it is cancelled and a newer one starts.
            controller.cancel();
            // The newer report starts from the event loop, after the rotator has finished emitting
            // rotationDone, and not from inside that signal.
            QTimer::singleShot(0, &controller, [&controller] {
                controller.sendReport(QStringLiteral("Newer"), QStringLiteral("d"), {});
            });
        });
        QSignalSpy created(&controller, &SendReportController::reportCreated);
        controller.sendReport(QStringLiteral("Older"), QStringLiteral("d"), {});
        QVERIFY(created.wait(20000));
        // The lambda refers to the local variable restarted, so it must not be called once this
        // function has ended.
        disconnect(once);
        // Leaves time for the older archive to turn up. Had it been posted, there would be a
        // second request or a second reportCreated.
        QTest::qWait(1500);
        QCOMPARE(created.count(), 1);
        const QList<LoggedRequest> sent = service().requests(bugReportPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(partNamed(sent.first(), "bug-report")->content)
                     .object()
                     .value(QStringLiteral("summary"))
                     .toString(),
                 QStringLiteral("Newer"));
    }

    void cleanupTestCase()
    {
        // The rotator is null when no logging test ran, as when a single test is picked on the
        // command line. The handler is uninstalled first, so that no message reaches a rotator
        // that is gone.
        if (m_rotator)
            m_rotator->uninstallNuvvMessageHandler();
        m_rotator.reset();
        m_factory.reset();
    }
};

// The test class is declared in this source file and not in a header, so moc's output has to be
// included at the end.
NUVV_TEST_MAIN(TestSendReport)
#include "tst_sendreport.moc"
