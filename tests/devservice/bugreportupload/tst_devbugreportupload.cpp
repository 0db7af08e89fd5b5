/*
 * Checks which bug reports the development service accepts, what it keeps of them and how it turns
 * bad ones away. One good report is stored first; the tests after it send faulty, oversized or
 * unsigned uploads and then ask for the stored reports again, expecting still exactly one. All
 * tests share one running service and its data folder, and Qt Test runs the slots in the order of
 * their declaration, so a test that stores another report has to come after those that count.
 */
#include "support/devservice/devserviceclient.h"
#include "support/devservice/devserviceprocess.h"
#include "support/devservice/feedbackuploads.h"
#include "peakmemory.h"
#include "testmain.h"

#include "requests/bugreportrequest.h"

#include <QBuffer>
#include <QDir>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QVector>

#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace DevServiceClient;
using FeedbackUploads::part;
using FeedbackUploads::zipOf;

namespace {

const QString uploadPath = QStringLiteral("/v3/feedback/bug-report");

// The JSON part as the client writes it.
QJsonObject reportJson()
{
    // Has to be a complete, acceptable report, since badUploads() spoils one thing at a time and
    // takes the refusal as proof that this one thing was noticed.
    QJsonObject report;
    for (const char* key : {"accountId", "additionalInfo", "description", "email", "expectedBehavior", "realName",
                            "stepsToReproduce", "summary", "userName", "applicationVersion"})
        report.insert(QLatin1String(key), QStringLiteral("N/A"));
    report.insert(QStringLiteral("bugProbability"), QStringLiteral("UNKNOWN"));
    report.insert(QStringLiteral("bugSeverity"), QStringLiteral("UNKNOWN"));
    report.insert(QStringLiteral("priority"), QStringLiteral("UNKNOWN"));
    report.insert(QStringLiteral("component"), QStringLiteral("linux"));
    report.insert(QStringLiteral("reciveNotifications"), false);
    QJsonObject environment;
    for (const char* key : {"communications", "deviceModel", "mainCircuitBoard", "memory", "multimedia", "network",
                            "processor", "webcam", "virusProtection", "operatingSystem"})
        environment.insert(QLatin1String(key), QStringLiteral("N/A"));
    report.insert(QStringLiteral("environment"), environment);
    return report;
}

// Posts a report of `size` bytes without a token on a connection of its own, a piece at a
// time until the service answers, as a client that stops at an early answer; the first
// bytes of the answer (empty: none within 10 s).
QByteArray postUntilAnswered(quint16 port, qint64 size)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray answer;
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const QByteArray head = "POST " + uploadPath.toLatin1()
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: "
            + QByteArray::number(size) + "\r\n\r\n";
        // With 64 KiB pieces a 10 MiB body takes 160 sends. The size should be a multiple of the
        // piece, as whole pieces are sent and the last would otherwise run past the announced
        // length.
        const QByteArray piece(64 * 1024, 'x');
        // MSG_NOSIGNAL turns a write to a connection the service has closed into a failed send;
        // without it SIGPIPE would end the whole test program.
        bool sending = ::send(sock, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == head.size();
        for (qint64 sent = 0; sending && sent < size; sent += piece.size()) {
            pollfd entry = {sock, POLLIN, 0};
            // A poll with no wait returns 0 as long as nothing has come back. An answer or a
            // closed connection makes it non-zero, and a short or failed send also ends the loop.
            sending = ::poll(&entry, 1, 0) == 0
                && ::send(sock, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) == piece.size();
        }
        pollfd entry = {sock, POLLIN, 0};
        char buffer[256];
        const ssize_t received = ::poll(&entry, 1, 10000) > 0 ? ::recv(sock, buffer, sizeof buffer, 0) : -1;
        if (received > 0)
            answer = QByteArray(buffer, int(received));
    }
    ::close(sock);
    return answer;
}

} // namespace

class TestDevBugReportUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dev.start()); }

    // Runs first: every bad upload below must leave this one report alone.
    void clientReportIsStoredAndListed()
    {
        const QString notes = m_dev.folder.filePath(QStringLiteral("notes.txt"));
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("steps: open, close");
        file.close();
        const QByteArray archive = zipOf(QStringLiteral("system_info.txt"), "Linux machine");
        auto* request = new BugReportRequest(m_dev.session.get());
        request->setSummary(QStringLiteral("Crash on start"));
        request->setDescription(QStringLiteral("It stops"));
        request->setArchive(archive);
        request->setAttachments({notes});
        request->setSizeLimit(1024 * 1024);
        QVERIFY(finished(request));
        QCOMPARE(request->httpStatusCode(), 201);
        delete request;

        const QJsonArray reports = storedReports();
        QCOMPARE(reports.size(), 1);
        const QString listed = QJsonDocument(reports).toJson(QJsonDocument::Compact);
        QVERIFY2(listed.contains(QStringLiteral("Crash on start")) && listed.contains(QStringLiteral("report.zip")),
                 qPrintable(listed));
        // The first report gets a directory named 1. Its attachment is kept under the part name
        // and the file name joined by a hyphen, and QDir sorts by name, which puts
        // file_1-notes.txt before report.zip.
        const QDir stored(m_dev.data + QStringLiteral("/bug-reports/1"));
        QCOMPARE(stored.entryList(QDir::Files), (QStringList{QStringLiteral("file_1-notes.txt"), QStringLiteral("report.zip")}));
        QFile kept(stored.filePath(QStringLiteral("report.zip")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), archive);
    }

    void badUploads_data()
    {
        // The fault is the word badUploads() compares with to decide what to spoil. A new row
        // needs a branch there too, otherwise a valid upload goes out and the expected refusal
        // never comes.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::newRow("no token") << QStringLiteral("token") << 401;
        QTest::newRow("not multipart") << QStringLiteral("plain") << 400;
        QTest::newRow("no JSON part") << QStringLiteral("nojson") << 400;
        QTest::newRow("a missing key") << QStringLiteral("nosummary") << 400;
        QTest::newRow("a choice out of the set") << QStringLiteral("priority") << 400;
        QTest::newRow("environment without a key") << QStringLiteral("environment") << 400;
        QTest::newRow("archive not a ZIP") << QStringLiteral("notzip") << 400;
        QTest::newRow("archive with one byte flipped") << QStringLiteral("flipped") << 400;
        QTest::newRow("archive under another name") << QStringLiteral("archivename") << 400;
        QTest::newRow("archive over 10485760 bytes") << QStringLiteral("large") << 413;
        QTest::newRow("attachment named as a path") << QStringLiteral("path") << 400;
        QTest::newRow("unknown part") << QStringLiteral("unknown") << 400;
        QTest::newRow("two archives") << QStringLiteral("twoarchives") << 400;
        QTest::newRow("more than 64 parts") << QStringLiteral("manyparts") << 413;
    }

    void badUploads()
    {
        QFETCH(QString, fault);
        QFETCH(int, status);
        QJsonObject json = reportJson();
        // At most one branch applies. The environment row replaces the whole object, leaving
        // memory as the only one of its ten keys.
        if (fault == QLatin1String("nosummary"))
            json.remove(QStringLiteral("summary"));
        else if (fault == QLatin1String("priority"))
            json.insert(QStringLiteral("priority"), QStringLiteral("URGENT"));
        else if (fault == QLatin1String("environment"))
            json.insert(QStringLiteral("environment"), QJsonObject{{QStringLiteral("memory"), QStringLiteral("8 GB")}});
        QByteArray archive = zipOf(QStringLiteral("system_info.txt"), "Linux machine");
        QByteArray archiveName = "report.zip";
        if (fault == QLatin1String("notzip")) {
            archive = "PK archive bytes";
        } else if (fault == QLatin1String("flipped")) {
            // The text can be found only if the entry is stored uncompressed, which the check
            // below confirms; it cannot be at 0, where the ZIP header stands. Changing L to X
            // keeps every length intact but no longer fits the entry's CRC-32.
            const int at = archive.indexOf("Linux machine");
            QVERIFY(at > 0);
            archive[at] = 'X';
        } else if (fault == QLatin1String("archivename")) {
            archiveName = "report.tar";
        } else if (fault == QLatin1String("large")) {
            archive = zipOf(QStringLiteral("big.bin"), QByteArray(10485760, 'z'));
            // Zero bytes fill the archive up to 10485761, one more than the limit in the row's
            // name. Were it already longer, the negative count would give an empty array and add
            // nothing.
            archive.append(QByteArray(10485761 - archive.size(), '\0'));
        }

        // The reply reads from the form while sending, so the form must live longer; as a local it
        // is destroyed only after the reply has been deleted.
        QHttpMultiPart form(QHttpMultiPart::FormDataType);
        if (fault != QLatin1String("nojson"))
            form.append(part("bug-report", QByteArray(), QJsonDocument(json).toJson(QJsonDocument::Compact)));
        form.append(part("file", archiveName, archive));
        form.append(part("file_1", fault == QLatin1String("path") ? "../escape.txt" : "notes.txt", "notes"));
        if (fault == QLatin1String("unknown"))
            form.append(part("extra", "x.txt", "x"));
        if (fault == QLatin1String("twoarchives"))
            form.append(part("file", archiveName, archive));
        // Adds file_2 to file_70, 69 parts, to the JSON, the archive and file_1: 72 in all, over
        // the 64 allowed.
        for (int n = 2; fault == QLatin1String("manyparts") && n <= 70; ++n)
            form.append(part("file_" + QByteArray::number(n), "notes.txt", "notes"));

        QNetworkRequest request(m_dev.service.origin().resolved(QUrl(uploadPath)));
        if (fault != QLatin1String("token"))
            request.setRawHeader("Authorization", "NUVVAUTH: " + m_dev.token);
        QNetworkReply* reply = nullptr;
        if (fault == QLatin1String("plain")) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
            reply = m_network.post(request, QByteArrayLiteral("summary=x"));
        } else {
            reply = m_network.post(request, &form);
        }
        const RawAnswer answer = answerOf(reply);
        delete reply;
        QCOMPARE(answer.status, status);
        QVERIFY2(answer.json().contains(QStringLiteral("error")), answer.body.constData());
        // The list and the directories must both show just the report of the first test, so a
        // refused upload may not leave even an empty directory. Run alone, without that test, this
        // fails.
        QCOMPARE(storedReports().size(), 1);
        QCOMPARE(QDir(m_dev.data + QStringLiteral("/bug-reports")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("1")});
        // Where the name ../escape.txt would lead from inside a report's directory:
        // bug-reports/2/../escape.txt.
        QVERIFY(!QFileInfo::exists(m_dev.data + QStringLiteral("/bug-reports/escape.txt")));
    }

    // Thirty posts of 10 MiB at once without a token, each sent until an answer comes:
    // each is answered 401 from its head, and the service never holds their bodies.
    void unsignedLargePostsAreRefusedUnread()
    {
        constexpr int posts = 30;
        NuvvTest::PeakMemory memory(m_dev.service.processId());
        // Sized before the threads start, and each thread writes only its own element, so no lock
        // is needed. The vector must not be copied or resized until all are joined.
        QVector<QByteArray> answers(posts);
        std::vector<std::thread> clients;
        const quint16 port = quint16(m_dev.service.origin().port());
        for (int i = 0; i < posts; ++i)
            clients.emplace_back([port, &answers, i] { answers[i] = postUntilAnswered(port, 10 * 1024 * 1024); });
        // Joined before any check, since a failing one returns and destroying a running thread
        // would terminate the program.
        for (std::thread& client : clients)
            client.join();
        for (const QByteArray& answer : qAsConst(answers))
            QVERIFY2(answer.startsWith("HTTP/1.1 401 "), answer.left(64).constData());
        QVERIFY(memory.rise() >= 0);
        // Thirty bodies held in full would come to 300 MiB; 64 MiB leaves room for buffers, not
        // for the bodies.
        QVERIFY2(memory.rise() < 64 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes").arg(memory.rise())));
        QCOMPARE(storedReports().size(), 1);
    }

    void bombPartsAreNeverInflated_data() { FeedbackUploads::bombRows(); }

    void bombPartsAreNeverInflated()
    {
        FeedbackUploads::expectBombsRefused(m_dev, m_network, uploadPath, "bug-report", reportJson(), "report.zip");
        if (!QTest::currentTestFailed())
            QCOMPARE(storedReports().size(), 1);
    }

    // An archive that inflates to a quarter gigabyte is checked without the database: other
    // requests go on meanwhile. Runs last, as it keeps a report.
    void otherRequestsAreAnsweredWhileAnArchiveIsChecked()
    {
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        form->append(part("bug-report", QByteArray(), QJsonDocument(reportJson()).toJson(QJsonDocument::Compact)));
        form->append(part("file", "report.zip", zipOfZeros(QStringLiteral("big.bin"), 250)));
        int status = 0;
        QVERIFY(FeedbackUploads::answeredWhileChecking(m_dev, m_network, uploadPath, form, &status));
        // Status 201 means a second report is now stored, which the counts of 1 above would not
        // survive.
        QCOMPARE(status, 201);
    }

    void cleanupTestCase() { m_dev.stop(); }

private:
    QJsonArray storedReports() { return FeedbackUploads::storedFeedback(m_dev.service, QStringLiteral("bug-report")); }

    FeedbackUploads::SignedInService m_dev;
    QNetworkAccessManager m_network;
};

NUVV_TEST_MAIN(TestDevBugReportUpload)
#include "tst_devbugreportupload.moc"
