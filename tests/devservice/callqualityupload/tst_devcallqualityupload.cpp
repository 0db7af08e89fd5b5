/*
 * Checks which call quality feedback the development service accepts, what it stores and how it
 * refuses bad uploads. The first test stores two pieces of feedback, one with a large archive and
 * one with an empty one; later tests send faulty uploads and then expect the same two entries and
 * a single directory on disk. The tests share one service and run in the order of their
 * declaration, so one that adds feedback must follow those that count.
 */
#include "support/devservice/devserviceclient.h"
#include "support/devservice/devserviceprocess.h"
#include "support/devservice/feedbackuploads.h"
#include "testmain.h"

#include "requests/callqualityfeedbackrequest.h"

#include <QBuffer>
#include <QDir>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace DevServiceClient;
using FeedbackUploads::part;
using FeedbackUploads::zipOf;

namespace {

const QString uploadPath = QStringLiteral("/v3/feedback/call-quality");

QJsonObject candidate()
{
    QJsonObject object;
    for (const char* key : {"address", "name", "networkName", "protocol", "type"})
        object.insert(QLatin1String(key), QStringLiteral("N/A"));
    return object;
}

// The JSON part as the client writes it.
QJsonObject feedbackJson()
{
    // A valid starting point: each row of badUploads() changes at most one field, so every other
    // field must be acceptable or the refusal would prove nothing.
    QJsonObject feedback;
    for (const char* key : {"accountId", "realName", "userName", "initiator", "otherAudioIssues", "otherVideoIssues",
                            "applicationVersion"})
        feedback.insert(QLatin1String(key), QStringLiteral("N/A"));
    feedback.insert(QStringLiteral("component"), QStringLiteral("LINUX"));
    QJsonObject environment;
    for (const char* key : {"communications", "deviceModel", "mainCircuitBoard", "memory", "multimedia", "network",
                            "processor", "webcam", "virusProtection"})
        environment.insert(QLatin1String(key), QStringLiteral("N/A"));
    environment.insert(QStringLiteral("operatingSystem"), QStringLiteral("LINUX"));
    feedback.insert(QStringLiteral("environment"), environment);
    feedback.insert(QStringLiteral("callStartTime"), 1700000000);
    // Sixty seconds after the start. The row with the end before the start sets 1699999999, one
    // second less than the start.
    feedback.insert(QStringLiteral("callEndTime"), 1700000060);
    feedback.insert(QStringLiteral("rating"), QStringLiteral("BAD"));
    feedback.insert(QStringLiteral("callType"), QStringLiteral("AUDIO"));
    feedback.insert(QStringLiteral("participants"), QJsonArray{"bob", "alice"});
    feedback.insert(QStringLiteral("audioIssues"), QJsonArray{"I hear Echo"});
    feedback.insert(QStringLiteral("videoIssues"), QJsonArray{"N/A"});
    // One complete connection; the faulty row swaps it for one that has only the received count.
    feedback.insert(QStringLiteral("connections"),
                    QJsonArray{QJsonObject{{QStringLiteral("localCandidate"), candidate()},
                                           {QStringLiteral("remoteCandidate"), candidate()},
                                           {QStringLiteral("received"), 0},
                                           {QStringLiteral("sent"), 0},
                                           {QStringLiteral("p2P"), true}}});
    return feedback;
}

} // namespace

class TestDevCallQualityUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dev.start()); }

    // Runs first: every bad upload below must leave these two alone. The first one's
    // archive is larger than the service's usual body limit.
    void clientFeedbackIsStoredAndListed()
    {
        QByteArray logs;
        {
            QBuffer buffer(&logs);
            KZip zip(&buffer);
            QVERIFY(zip.open(QIODevice::WriteOnly));
            // Uncompressed, the archive keeps the full 13 MiB of its second entry; compression
            // could bring the upload back under the limit this test means to pass.
            zip.setCompression(KZip::NoCompression);
            zip.writeFile(QStringLiteral("system_info.txt"), "Linux machine");
            QByteArray noise(13 * 1024 * 1024, '\0');
            for (int i = 0; i < noise.size(); ++i)
                noise[i] = char((i * 7919) >> 3);
            zip.writeFile(QStringLiteral("zubbappbeta_trace_log.7z"), noise);
            // KZip writes the central directory when it closes, so until then logs is not a
            // complete ZIP.
            QVERIFY(zip.close());
        }
        auto* request = new CallQualityFeedbackRequest(m_dev.session.get());
        request->setRating(CallQualityFeedbackRequest::RatingType::BAD);
        request->setCallType(CallQualityFeedbackRequest::CallType::VIDEO);
        request->setParticipants({QStringLiteral("bob"), QStringLiteral("alice")});
        request->setVideoIssues({QStringLiteral("I hear Echo"), QStringLiteral("Movements are blurry")});
        request->setCallStartTime(1700000000);
        request->setCallEndTime(1700000060);
        request->setArchive(logs);
        request->setTimeout(60000);
        QVERIFY(finished(request));
        QCOMPARE(request->httpStatusCode(), 201);
        delete request;

        const QJsonArray stored = storedFeedback();
        QCOMPARE(stored.size(), 1);
        const QString listed = QJsonDocument(stored).toJson(QJsonDocument::Compact);
        QVERIFY2(listed.contains(QStringLiteral("Movements are blurry")) && listed.contains(QStringLiteral("logs.zip")),
                 qPrintable(listed.left(2000)));
        QFile kept(m_dev.data + QStringLiteral("/call-quality/1/logs.zip"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), logs);

        // A rating sent straight from the first page carries an empty logs.zip: kept, no file.
        auto* rating = new CallQualityFeedbackRequest(m_dev.session.get());
        rating->setRating(CallQualityFeedbackRequest::RatingType::GOODENOUGH);
        rating->setCallType(CallQualityFeedbackRequest::CallType::AUDIO);
        rating->setParticipants({QStringLiteral("bob"), QStringLiteral("alice")});
        QVERIFY(finished(rating));
        QCOMPARE(rating->httpStatusCode(), 201);
        delete rating;
        QCOMPARE(storedFeedback().size(), 2);
        // Two entries in the list but one directory on disk: the number 2 and this lone directory
        // are what the later tests expect to find unchanged.
        QCOMPARE(QDir(m_dev.data + QStringLiteral("/call-quality")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("1")});
    }

    void badUploads_data()
    {
        // The words in the fault column steer badUploads(); the row titles only name the result.
        // Missing or wrong content gives 400, a missing token 401 and too many bytes 413.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::newRow("no token") << QStringLiteral("token") << 401;
        QTest::newRow("not multipart") << QStringLiteral("plain") << 400;
        QTest::newRow("no JSON part") << QStringLiteral("nojson") << 400;
        QTest::newRow("a missing key") << QStringLiteral("noinitiator") << 400;
        QTest::newRow("a rating out of the set") << QStringLiteral("rating") << 400;
        QTest::newRow("a call type out of the set") << QStringLiteral("calltype") << 400;
        QTest::newRow("environment without a key") << QStringLiteral("environment") << 400;
        QTest::newRow("end before the start") << QStringLiteral("endbeforestart") << 400;
        QTest::newRow("no participants") << QStringLiteral("noparticipants") << 400;
        QTest::newRow("a connection without p2P") << QStringLiteral("connection") << 400;
        QTest::newRow("archive not a ZIP") << QStringLiteral("notzip") << 400;
        QTest::newRow("archive with one byte flipped") << QStringLiteral("flipped") << 400;
        QTest::newRow("archive under another name") << QStringLiteral("archivename") << 400;
        QTest::newRow("two archives") << QStringLiteral("twoarchives") << 400;
        QTest::newRow("archive over 20971520 bytes") << QStringLiteral("large") << 413;
        QTest::newRow("body over the limit") << QStringLiteral("body") << 413;
        QTest::newRow("unknown part") << QStringLiteral("unknown") << 400;
    }

    void badUploads()
    {
        QFETCH(QString, fault);
        QFETCH(int, status);
        QJsonObject json = feedbackJson();
        // At most one field is spoiled. callType gets the number 2 where the valid JSON has a
        // string, and the environment is cut down to one of its ten keys.
        if (fault == QLatin1String("noinitiator"))
            json.remove(QStringLiteral("initiator"));
        else if (fault == QLatin1String("rating"))
            json.insert(QStringLiteral("rating"), QStringLiteral("SUPERB"));
        else if (fault == QLatin1String("calltype"))
            json.insert(QStringLiteral("callType"), 2);
        else if (fault == QLatin1String("environment"))
            json.insert(QStringLiteral("environment"), QJsonObject{{QStringLiteral("memory"), QStringLiteral("8 GB")}});
        else if (fault == QLatin1String("endbeforestart"))
            json.insert(QStringLiteral("callEndTime"), 1699999999);
        else if (fault == QLatin1String("noparticipants"))
            json.insert(QStringLiteral("participants"), QJsonArray());
        else if (fault == QLatin1String("connection"))
            json.insert(QStringLiteral("connections"), QJsonArray{QJsonObject{{QStringLiteral("received"), 0}}});
        QByteArray archive = zipOf(QStringLiteral("system_info.txt"), "Linux machine");
        QByteArray archiveName = "logs.zip";
        if (fault == QLatin1String("notzip")) {
            archive = "PK archive bytes";
        } else if (fault == QLatin1String("flipped")) {
            // Finding the plain text depends on an uncompressed entry; the check stops the row if
            // it is missing. One changed letter leaves the ZIP structure readable but no longer
            // matches the stored CRC-32, so a test of the headers alone would miss it.
            const int at = archive.indexOf("Linux machine");
            QVERIFY(at > 0);
            archive[at] = 'X';
        } else if (fault == QLatin1String("archivename")) {
            archiveName = "logs.tar";
        } else if (fault == QLatin1String("large")) {
            archive = zipOf(QStringLiteral("big.bin"), QByteArray(20971520, 'z'));
            // Filled up with zeros to 20971521 bytes, one over the archive limit. The JSON and
            // part headers are far shorter than 64 KiB, so the body stays below the size used in
            // the next branch.
            archive.append(QByteArray(20971521 - archive.size(), '\0'));
        } else if (fault == QLatin1String("body")) {
            // The archive alone has 21037057 bytes, one more than 20971520 plus 64 KiB, so the
            // body is over that sum whatever else it holds. It is no ZIP either: 413 rather than
            // 400 shows that the size was judged first.
            archive = QByteArray(20971520 + 64 * 1024 + 1, 'z');
        }

        // Lives until the end of the row, after the reply that reads from it is gone.
        QHttpMultiPart form(QHttpMultiPart::FormDataType);
        if (fault != QLatin1String("nojson"))
            form.append(part("call-quality-feedback", QByteArray(), QJsonDocument(json).toJson(QJsonDocument::Compact)));
        form.append(part("file", archiveName, archive));
        if (fault == QLatin1String("twoarchives"))
            form.append(part("file", archiveName, archive));
        if (fault == QLatin1String("unknown"))
            form.append(part("extra", "x.txt", "x"));

        QNetworkRequest request(m_dev.service.origin().resolved(QUrl(uploadPath)));
        // The big rows send about 20 MiB. A transfer that stands still for 60000 ms is aborted, so
        // the test fails instead of hanging.
        request.setTransferTimeout(60000);
        if (fault != QLatin1String("token"))
            request.setRawHeader("Authorization", "NUVVAUTH: " + m_dev.token);
        QNetworkReply* reply = nullptr;
        // The form is built but not sent here; the request has a token, so 400 can only come from
        // the content type or body.
        if (fault == QLatin1String("plain")) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
            reply = m_network.post(request, QByteArrayLiteral("rating=BAD"));
        } else {
            reply = m_network.post(request, &form);
        }
        const RawAnswer answer = answerOf(reply);
        delete reply;
        QCOMPARE(answer.status, status);
        QVERIFY2(answer.json().contains(QStringLiteral("error")), answer.body.left(500).constData());
        // Both entries of the first test and nothing more; a row run without that test fails here.
        QCOMPARE(storedFeedback().size(), 2);
        QCOMPARE(QDir(m_dev.data + QStringLiteral("/call-quality")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("1")});
    }

    void bombPartsAreNeverInflated_data() { FeedbackUploads::bombRows(); }

    void bombPartsAreNeverInflated()
    {
        FeedbackUploads::expectBombsRefused(m_dev, m_network, uploadPath, "call-quality-feedback", feedbackJson(),
                                            "logs.zip");
        // A failed check in the helper ends only the helper, so without this condition the
        // function would go on to count after a failure.
        if (!QTest::currentTestFailed())
            QCOMPARE(storedFeedback().size(), 2);
    }

    // An archive that inflates to a quarter gigabyte is checked without the database: other
    // requests go on meanwhile. Runs last, as it keeps feedback.
    void otherRequestsAreAnsweredWhileAnArchiveIsChecked()
    {
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        form->append(part("call-quality-feedback", QByteArray(),
                          QJsonDocument(feedbackJson()).toJson(QJsonDocument::Compact)));
        // Zeros compress to very little, so the upload is short and the service spends its time
        // inflating.
        form->append(part("file", "logs.zip", zipOfZeros(QStringLiteral("big.bin"), 250)));
        int status = 0;
        QVERIFY(FeedbackUploads::answeredWhileChecking(m_dev, m_network, uploadPath, form, &status));
        // Accepted, so the list now has three entries, and a later count of 2 would fail.
        QCOMPARE(status, 201);
    }

    void cleanupTestCase() { m_dev.stop(); }

private:
    QJsonArray storedFeedback() { return FeedbackUploads::storedFeedback(m_dev.service, QStringLiteral("call-quality")); }

    FeedbackUploads::SignedInService m_dev;
    QNetworkAccessManager m_network;
};

// The class with Q_OBJECT is declared in this .cpp, so the build needs its moc output included
// below.
NUVV_TEST_MAIN(TestDevCallQualityUpload)
#include "tst_devcallqualityupload.moc"
