/*
 * Posts crash reports to a running service process, first through the client's Reporter and then
 * as multipart forms built by hand, and checks what was kept. The tests share the process and its
 * data folder and depend on their order: the first stores report 1, each bad upload expects to
 * find that report alone, and the last adds another. Storage is looked at from two sides, the
 * crash_reports table from the dump command and the folders under crash-reports.
 */
#include "support/devservice/devserviceprocess.h"
#include "testmain.h"
#include "support/devservice/zipofzeros.h"

#include "bugrpt/attachmentscreator.h"
#include "bugsplat.h"
#include "reporter.h"
#include "util/apppath.h"

#include <QDir>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// Appended to the service's origin for the posts built by hand. The test with Reporter leaves the
// address to the client.
const QString uploadPath = QStringLiteral("/post/bp/crash/postBP.php");

// The same command serves Reporter and the hand-built forms, so both describe the same crash. Only
// the dump path comes from the caller.
CrashCommand crashCommand(const QString& dumpPath)
{
    CrashCommand command;
    command.setValue(QStringLiteral("CrashType"), 0);
    command.setValue(QStringLiteral("DumpPath"), dumpPath);
    command.setValue(QStringLiteral("ProductName"), QStringLiteral("ZubbApp"));
    command.setValue(QStringLiteral("Version"), QStringLiteral("3.1.0"));
    command.setValue(QStringLiteral("BugsplatDB"), QStringLiteral("zubbdb"));
    command.setValue(QStringLiteral("Username"), QStringLiteral("alice"));
    command.setValue(QStringLiteral("Description"), QStringLiteral("d"));
    return command;
}

} // namespace

// Each row of badUploads counts as a test of its own for init, which therefore writes the dump
// again before every row.
class TestDevCrashUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_data = m_folder.filePath(QStringLiteral("data"));
        QVERIFY(m_service.start({QStringLiteral("--data"), m_data}));
        // Set once the service runs and its origin is known, and before the first Reporter is
        // made.
        qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
        // The monitor sends only a dump of the client's dump folder.
        m_dumpPath = QDir(Util::appPath(Util::WinDumps)).filePath(QStringLiteral("crash.dmp"));
    }

    // A successful upload deletes the dump, so each test gets a new one.
    void init()
    {
        QFile dump(m_dumpPath);
        // WriteOnly creates the file if an upload has deleted it and empties it if it is still
        // there. The file is closed when init returns, so the test finds all 3000 bytes written.
        QVERIFY(dump.open(QIODevice::WriteOnly));
        dump.write(QByteArray(3000, 'm'));
    }

    // Runs first: every bad upload below must leave this one report alone.
    void realUploadIsStoredAndListed()
    {
        Reporter reporter;
        // Both spies are connected before the report starts, so an early failure is counted too.
        QSignalSpy sent(&reporter, &Reporter::reportSent);
        QSignalSpy failed(&reporter, &Reporter::networkError);
        reporter.crash(crashCommand(m_dumpPath));
        // The report goes out in two steps, the crash command first and then the user's answer.
        // The text given here is looked for in the stored row below.
        reporter.userActionDone(QStringLiteral("it broke"), QString(), false, true);
        QVERIFY(sent.wait(30000));
        QCOMPARE(failed.size(), 0);
        const QJsonArray reports = storedReports();
        QCOMPARE(reports.size(), 1);
        // Searches the table as text, so the test does not depend on the column in which each
        // value is kept.
        const QString listed = QJsonDocument(reports).toJson(QJsonDocument::Compact);
        QVERIFY2(listed.contains(QStringLiteral("it broke")) && listed.contains(QStringLiteral("crash.zip"))
                     && listed.contains(QStringLiteral("attachment.zip")),
                 qPrintable(listed));
        // The first report gets folder 1. entryList sorts by name, so the expected list is in
        // alphabetical order and also rules out any extra file.
        QCOMPARE(QDir(m_data + QStringLiteral("/crash-reports/1")).entryList(QDir::Files),
                 QStringList({QStringLiteral("attachment.zip"), QStringLiteral("crash.zip")}));
    }

    void badUploads_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::newRow("not multipart") << QStringLiteral("plain") << 400;
        QTest::newRow("a missing part") << QStringLiteral("missing") << 400;
        QTest::newRow("a ZIP with one byte flipped") << QStringLiteral("flipped") << 400;
        QTest::newRow("a truncated dump ZIP") << QStringLiteral("truncated") << 400;
        QTest::newRow("5 MiB") << QStringLiteral("large") << 413;
        QTest::newRow("a dump ZIP that inflates past the bound") << QStringLiteral("bomb") << 400;
    }

    // Builds a good report the way the client does, then spoils the one thing that the row names.
    // Whatever the fault, the report stored by the first test must remain the only one.
    void badUploads()
    {
        QFETCH(QString, fault);
        QFETCH(int, status);
        AttachmentsCreator::Arguments arguments;
        // The text is also the landmark for the flipped byte, so it must be the same as the one
        // searched for below.
        arguments.systemDetails.insert(SystemDetails::DetailType(0), QStringLiteral("Linux machine"));
        arguments.dumpPath = m_dumpPath;
        AttachmentsCreator::Result built = AttachmentsCreator::createAttachment(arguments);
        QVERIFY(!built.dump.isEmpty());
        if (fault == QLatin1String("flipped")) {
            // Finding the text shows that it lies uncompressed in the ZIP. If it were compressed
            // the search would give -1 and the check would stop the row.
            const int at = built.attachment.indexOf("Linux machine");
            QVERIFY(at > 0);
            // The L becomes an X. The length and the ZIP's structure stay intact, so the checksum
            // stored for the entry is what no longer fits.
            built.attachment[at] = 'X';
        } else if (fault == QLatin1String("truncated")) {
            // A ZIP keeps its directory at the end, so the first half lacks it.
            built.dump.truncate(built.dump.size() / 2);
        } else if (fault == QLatin1String("bomb")) {
            built.dump = zipOfZeros(QStringLiteral("crash.dmp"), 300);
            // The packed file has to stay small, or the upload could be refused for its size with
            // 413 before anything is unpacked.
            QVERIFY(built.dump.size() < 4 * 1024 * 1024);
        } else if (fault == QLatin1String("large")) {
            built.attachment.append(QByteArray(5 * 1024 * 1024, 'z'));
        }
        QList<QHttpPart> parts = bugsplat::prepareReport(built.attachment, QStringLiteral("attachment.zip"),
                                                         built.dump, built.dumpName, crashCommand(m_dumpPath));
        // Takes out the fourth part, so this relies on the order in which prepareReport returns
        // them. The remaining form is still valid multipart.
        if (fault == QLatin1String("missing"))
            parts.removeAt(3);

        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_service.origin().toString() + uploadPath));
        QNetworkReply* reply = nullptr;
        // Declared outside the branch because the network code reads from the form while sending.
        // It has to outlive the reply, which is deleted before the function ends.
        QHttpMultiPart form(QHttpMultiPart::FormDataType);
        if (fault == QLatin1String("plain")) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
            reply = network.post(request, QByteArrayLiteral("prod=ZubbApp"));
        } else {
            for (const QHttpPart& part : parts)
                form.append(part);
            reply = network.post(request, &form);
        }
        // Connecting after the post is early enough, since the reply finishes from the event loop,
        // which first runs in the wait below.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        // Only the answers with status 400 are expected to carry a JSON error; the body of a 413
        // is not looked at.
        if (status == 400)
            QVERIFY(QJsonDocument::fromJson(reply->readAll()).object().contains(QStringLiteral("error")));
        delete reply;
        QCOMPARE(storedReports().size(), 1);
        // A refused upload may leave neither a row nor a folder, not even an empty one.
        QCOMPARE(QDir(m_data + QStringLiteral("/crash-reports")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("1")});
    }

    // Runs after the bad uploads: the report and its dump carry one file name, and both are
    // kept and listed under the names they are kept as.
    void samePartFileNamesKeepBoth()
    {
        AttachmentsCreator::Arguments arguments;
        arguments.dumpPath = m_dumpPath;
        const AttachmentsCreator::Result built = AttachmentsCreator::createAttachment(arguments);
        QHttpMultiPart form(QHttpMultiPart::FormDataType);
        for (const QHttpPart& part : bugsplat::prepareReport(built.attachment, QStringLiteral("same.zip"), built.dump,
                                                             QStringLiteral("same.zip"), crashCommand(m_dumpPath)))
            form.append(part);
        QNetworkAccessManager network;
        // Declared after the form and the network manager, so it is destroyed before both of them.
        std::unique_ptr<QNetworkReply> reply(
            network.post(QNetworkRequest(QUrl(m_service.origin().toString() + uploadPath)), &form));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The answer's id is also the name of the report's folder.
        const QString id = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("id")).toString();
        const QDir kept(m_data + QStringLiteral("/crash-reports/") + id);
        // The number goes after the whole name, extension included: the second same.zip is kept as
        // same.zip (2).
        QCOMPARE(kept.entryList(QDir::Files), (QStringList{QStringLiteral("same.zip"), QStringLiteral("same.zip (2)")}));
        QFile first(kept.filePath(QStringLiteral("same.zip")));
        QFile second(kept.filePath(QStringLiteral("same.zip (2)")));
        QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
        // Comparing the bytes shows which file got which name: the attachment keeps the plain one
        // and the dump gets the number.
        QCOMPARE(first.readAll(), built.attachment);
        QCOMPARE(second.readAll(), built.dump);
        // The row names the files as the folder holds them.
        const QJsonArray row = storedReports().last().toArray();
        // The last column holds JSON as text, so it is parsed a second time to reach the list of
        // files.
        const QJsonArray files =
            QJsonDocument::fromJson(row.last().toString().toUtf8()).object().value(QStringLiteral("files")).toArray();
        QStringList listed;
        for (const QJsonValue& file : files)
            listed.append(file.toObject().value(QStringLiteral("fileName")).toString());
        QCOMPARE(listed, (QStringList{QStringLiteral("same.zip"), QStringLiteral("same.zip (2)")}));
    }

private:
    // Asks the service anew on each call. A missing table would give an empty array, which the
    // size checks for one report would catch.
    QJsonArray storedReports()
    {
        return m_service.control("dump", QStringLiteral("dump"))
            .value(QStringLiteral("dump"))
            .toObject()
            .value(QStringLiteral("crash_reports"))
            .toArray();
    }

    // The service is declared last and so is destroyed first, while the folder with its data still
    // exists.
    QTemporaryDir m_folder;
    QString m_data;
    QString m_dumpPath;
    DevServiceProcess m_service;
};

// As the class is declared in a source file, moc's output is included after it to provide the code
// that Q_OBJECT announces.
NUVV_TEST_MAIN(TestDevCrashUpload)
#include "tst_devcrashupload.moc"
