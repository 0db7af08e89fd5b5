/*
 * Drives the upload form, media upload and file download requests against a test service and
 * checks what reaches the wire, what lies on disk afterwards and which signals fire. initTestCase
 * starts the service, installs the storage in it and signs in one session that the tests share;
 * init gives each test an empty log and a fresh folder. Most downloads pass through serve, which
 * stores an object with its fault, then download, which configures the request, then succeeds or
 * endedOnce, which wait for the final signal. Because the service is shared, the checks on request
 * counts depend on the log having been cleared first.
 */
#include "cloudstorage.h"
#include "filesizelimit.h"
#include "logcapture.h"
#include "mediafiles.h"
#include "requests/filedownloadrequest.h"
#include "requests/s3createmediametadatarequest.h"
#include "requests/s3mediauploadrequest.h"
#include "support/network/signedinsession.h"
#include "testmain.h"
#include "testservice.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using NuvvTest::CloudStorage;
using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

// Becomes the second segment of an object key: formRequest expects the key to start with the
// account id, a slash, this text and another slash.
const QString conversation = QStringLiteral("anna@zubbapp.example");

using NuvvTest::md5Hex;
using NuvvTest::patternBytes;
using NuvvTest::readBytes;
using NuvvTest::writeBytes;

// A request ended: exactly one of its final signals, once.
bool endedOnce(QSignalSpy& ready, QSignalSpy& failed)
{
    // Counting both signals lets the wait stop at whichever comes first; ten seconds without
    // either is treated as not having ended.
    if (!QTest::qWaitFor([&] { return ready.count() + failed.count() > 0; }, 10000))
        return false;
    // Keeps the event loop running a little longer, so that a second final signal still under way
    // arrives and makes the sum 2.
    QTest::qWait(50);
    return ready.count() + failed.count() == 1;
}

} // namespace

// Qt Test runs the private slots as tests, apart from the setup slots and the _data slots, which
// supply rows to the test of the same name. Helpers therefore belong in the plain private section.
class TestCloudMediaRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void formRequest();
    void objectUrl_data();
    void objectUrl();
    void uploadPostsSevenPartsWithoutAuthorization();
    void uploadOfAMissingFileFailsWithoutTraffic();
    void downloadIntoANewFolder();
    void checksumInAnyLetterCase();
    void checksumMismatchKeepsTheDestination();
    void fullDiskAtTheFlushPublishesNothing_data();
    void fullDiskAtTheFlushPublishesNothing();
    void refusedTargets_data();
    void refusedTargets();
    void stallsAreReportedUntilDataResumes();
    void retryAfterADroppedConnectionStartsAFreshFile();
    void progressOfATrickle();

private:
    std::unique_ptr<FileDownloadRequest> download(const QUrl& url, const QString& path, const QString& md5 = QString());
    // Stores `content` under `key`, answering GETs with `fault`, and gives its URL.
    QUrl serve(const QString& key, const QByteArray& content,
               CloudStorage::Fault fault = CloudStorage::Fault::None);
    // Sends `request` and waits for its end: true when it ended once, with replyReady.
    bool succeeds(AbstractHttpRequest* request);
    // Files directly in the temporary folder, hidden ones included, so that partial data left
    // behind shows up beside the expected file.
    QStringList leftovers() const;

    // Declared first and so destroyed last, after the session and the storage that were set up
    // with it.
    TestService m_service;
    std::unique_ptr<CloudStorage> m_storage;
    std::unique_ptr<SessionManager> m_session;
    // Replaced by init; destroying the old QTemporaryDir removes the previous test's folder and
    // its contents.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestCloudMediaRequests::initTestCase()
{
    // A failed check in initTestCase keeps Qt Test from running the test functions at all, so none
    // of them meets a missing service or session.
    QVERIFY(startServiceForRequests(m_service));
    m_storage.reset(new CloudStorage);
    m_storage->install(m_service);
    m_session = NuvvTest::signedInSession(m_service, "token-1");
    QVERIFY(m_session);
}

void TestCloudMediaRequests::init()
{
    m_service.clearLog();
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
}

// Only configures the request. The caller attaches its spies before sending, because a request can
// fail inside sendRequest. Leaving out md5 passes a null string, which stands for a download
// without a checksum.
std::unique_ptr<FileDownloadRequest> TestCloudMediaRequests::download(const QUrl& url, const QString& path,
                                                                      const QString& md5)
{
    std::unique_ptr<FileDownloadRequest> request(new FileDownloadRequest(m_session.get()));
    request->setUrl(url);
    request->setFilePath(path);
    request->setExpectedMd5(md5);
    return request;
}

QUrl TestCloudMediaRequests::serve(const QString& key, const QByteArray& content, CloudStorage::Fault fault)
{
    m_storage->putObject(key, content);
    m_storage->setFault(key, fault);
    return m_storage->objectUrl(key);
}

bool TestCloudMediaRequests::succeeds(AbstractHttpRequest* request)
{
    // Both spies must be connected before sendRequest, or a signal emitted during that call would
    // be missed.
    QSignalSpy ready(request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(request, &AbstractHttpRequest::replyFailed);
    request->sendRequest();
    // endedOnce has to be evaluated first because it does the waiting; the count of ready means
    // nothing before that.
    return endedOnce(ready, failed) && ready.count() == 1;
}

QStringList TestCloudMediaRequests::leftovers() const
{
    return QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden);
}

// Fetches an upload form for account 123 and checks both directions: the JSON sent to the service
// and the metadata read from its answer.
void TestCloudMediaRequests::formRequest()
{
    S3CreateMediaMetaDataRequest request(QStringLiteral("123"), m_session.get());
    request.setConversationId(conversation);
    request.setFileName(QStringLiteral("photo.jpg"));
    request.setContentType(QStringLiteral("image/jpeg"));
    request.setIncognito(true);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(5000));

    const QList<LoggedRequest> sent = m_service.requests(CloudStorage::formPath(QStringLiteral("123")));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("POST"));
    QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
    // The token is the one initTestCase signed in with.
    QCOMPARE(sent.first().header("Authorization"), QByteArray("NUVVAUTH: token-1"));
    const QJsonObject body = QJsonDocument::fromJson(sent.first().body).object();
    // QJsonObject keeps its keys sorted, so the expected list is alphabetical; comparing the whole
    // list also rules out extra keys.
    QCOMPARE(body.keys(), (QStringList{"contentType", "conversationId", "fileName", "incognito"}));
    QCOMPARE(body.value("conversationId").toString(), conversation);
    QCOMPARE(body.value("fileName").toString(), QStringLiteral("photo.jpg"));
    QCOMPARE(body.value("contentType").toString(), QStringLiteral("image/jpeg"));
    QVERIFY(body.value("incognito").isBool());
    QCOMPARE(body.value("incognito").toBool(), true);

    const S3MediaMetaData form = request.metaData();
    QCOMPARE(form.url, QUrl(m_service.origin().toString() + CloudStorage::storagePath()));
    // The key consists of account, conversation and a last segment that ends in the file name.
    // What precedes the hyphen in that segment is left open.
    QVERIFY(form.key.startsWith(QStringLiteral("123/") + conversation + QLatin1Char('/')));
    QVERIFY(form.key.endsWith(QStringLiteral("-photo.jpg")));
    QCOMPARE(form.acl, QStringLiteral("private"));
    QCOMPARE(form.awsAccessKeyId, CloudStorage::accessKeyId());
    // The policy is passed on as the service wrote it: keys of the account only.
    const QJsonObject policy = QJsonDocument::fromJson(QByteArray::fromBase64(form.policy.toLatin1())).object();
    // Searching the serialised policy for the quoted prefix avoids depending on where in the
    // policy that condition stands.
    QVERIFY(QJsonDocument(policy).toJson().contains("\"123/\""));
    QVERIFY(!form.signature.isEmpty());
    QCOMPARE(form.contentType, QStringLiteral("image/jpeg"));
    QCOMPARE(form.objectUrl, m_storage->objectUrl(form.key));
}

// The object URL is the form's url followed by the key, percent-encoded as one segment. The slash
// in "a/b c.jpg" therefore becomes %2F and the space %20, and é becomes its two UTF-8 bytes,
// %C3%A9.
void TestCloudMediaRequests::objectUrl_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("objectUrl");
    QTest::newRow("slash and space in the key")
        << QByteArray(R"({"url": "https://bucket.example/up/", "key": "a/b c.jpg"})")
        << QByteArray("https://bucket.example/up/a%2Fb%20c.jpg");
    QTest::newRow("non-ASCII key") << QByteArray(R"({"url": "https://bucket.example/", "key": "é.png"})")
                                   << QByteArray("https://bucket.example/%C3%A9.png");
    QTest::newRow("missing keys") << QByteArray("{}") << QByteArray();
}

void TestCloudMediaRequests::objectUrl()
{
    QFETCH(QByteArray, answer);
    const S3MediaMetaData form = S3MediaMetaData::fromJson(QJsonDocument::fromJson(answer).object());
    // The encoded form is compared because QUrl's readable form can show %20 as a plain space and
    // hide a difference.
    QTEST(form.objectUrl.toEncoded(), "objectUrl");
}

void TestCloudMediaRequests::uploadPostsSevenPartsWithoutAuthorization()
{
    const QByteArray content = patternBytes(70000);
    const QString path = m_folder->filePath(QStringLiteral("clip.bin"));
    QVERIFY(writeBytes(path, content));
    // The form comes straight from the storage, without a form request, so this test exercises the
    // upload alone.
    S3MediaMetaData form = S3MediaMetaData::fromJson(m_storage->form(QStringLiteral("123"), conversation, QStringLiteral("clip.bin")));
    form.contentType = QStringLiteral("application/octet-stream");

    S3UploadMediaRequest request(m_session.get());
    request.setFilePath(path);
    request.setMetaData(form);
    QSignalSpy progress(&request, &S3UploadMediaRequest::uploadProgress);
    QVERIFY(succeeds(&request));

    const QList<LoggedRequest> posts = m_service.requests(CloudStorage::storagePath());
    QCOMPARE(posts.size(), 1);
    const LoggedRequest& post = posts.first();
    // The form brings its own policy and signature; the session's token must not travel with it.
    QVERIFY(!post.hasHeader("Authorization"));
    QCOMPARE(post.header("Accept"), QByteArray("application/json"));
    QVERIFY(post.header("Content-Type").startsWith("multipart/form-data; boundary="));
    QList<QByteArray> names;
    for (const NuvvTest::LoggedPart& part : post.parts) {
        names.append(part.name);
        // No part may announce a file name, not even the one that holds the file.
        QVERIFY(part.fileName.isEmpty());
    }
    // S3 ignores form fields that follow the file, so "file" has to be last. Comparing the list in
    // order checks this together with the number of parts.
    QCOMPARE(names, (QList<QByteArray>{"key", "AWSAccessKeyId", "acl", "policy", "signature", "Content-Type", "file"}));
    QCOMPARE(post.parts.at(0).content, form.key.toUtf8());
    QCOMPARE(post.parts.at(1).content, CloudStorage::accessKeyId().toUtf8());
    QCOMPARE(post.parts.at(5).content, QByteArray("application/octet-stream"));
    QCOMPARE(m_storage->object(form.key), content);
    // Allows up to two seconds for a first progress report instead of demanding one before the
    // reply has ended.
    QVERIFY(QTest::qWaitFor([&] { return !progress.isEmpty(); }, 2000));
    QCOMPARE(readBytes(path), content);
}

void TestCloudMediaRequests::uploadOfAMissingFileFailsWithoutTraffic()
{
    S3UploadMediaRequest request(m_session.get());
    request.setFilePath(m_folder->filePath(QStringLiteral("gone.bin")));
    S3MediaMetaData form;
    // The address is a working one, which leaves the missing file as the reason for the failure.
    form.url = QUrl(m_service.origin().toString() + CloudStorage::storagePath());
    request.setMetaData(form);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();
    // Checked without waiting: the failure must be signalled before sendRequest returns.
    QCOMPARE(failed.count(), 1);
    // Gives a request that was sent nevertheless the time to reach the service's log.
    QTest::qWait(50);
    QVERIFY(m_service.requests().isEmpty());
}

void TestCloudMediaRequests::downloadIntoANewFolder()
{
    const QByteArray content = patternBytes(40000);
    // Neither a nor a/b exists in the fresh folder, so both levels have to be created by the
    // request.
    const QString path = m_folder->filePath(QStringLiteral("a/b/new.bin"));
    auto request = download(serve(QStringLiteral("conv/new.bin"), content), path);
    QVERIFY(succeeds(request.get()));
    QCOMPARE(readBytes(path), content);
    // leftovers looks only at the top folder, so the new folder is listed here in the same way.
    QCOMPARE(QDir(m_folder->filePath(QStringLiteral("a/b"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{"new.bin"});

    // A bare request: none of the service's headers go to another host.
    const LoggedRequest sent = m_service.requests().last();
    QVERIFY(!sent.hasHeader("Authorization"));
    QVERIFY(!sent.hasHeader("Accept"));
    QVERIFY(!sent.hasHeader("If-None-Match"));
}

void TestCloudMediaRequests::checksumInAnyLetterCase()
{
    const QByteArray content = patternBytes(5000);
    const QString path = m_folder->filePath(QStringLiteral("case.bin"));
    // Other tests pass the sum as md5Hex gives it; with its letters raised the download must still
    // be accepted.
    auto request = download(serve(QStringLiteral("conv/case.bin"), content), path, md5Hex(content).toUpper());
    QVERIFY(succeeds(request.get()));
    QCOMPARE(readBytes(path), content);
}

void TestCloudMediaRequests::checksumMismatchKeepsTheDestination()
{
    const QByteArray content = patternBytes(30000);
    const QString path = m_folder->filePath(QStringLiteral("bad.bin"));
    // An existing file at the destination reveals a request that replaces it before the checksum
    // has been verified.
    QVERIFY(writeBytes(path, "an older file"));

    auto request = download(serve(QStringLiteral("conv/bad.bin"), content, CloudStorage::Fault::Corrupt), path,
                            md5Hex(content));
    QSignalSpy ready(request.get(), &AbstractHttpRequest::replyReady);
    QSignalSpy failed(request.get(), &AbstractHttpRequest::replyFailed);
    request->sendRequest();
    QVERIFY(endedOnce(ready, failed));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(readBytes(path), QByteArray("an older file"));
    QCOMPARE(leftovers(), QStringList{"bad.bin"});
    // A wrong checksum ends the request for good; a second log entry would mean that it had been
    // retried.
    QCOMPARE(m_service.requests().size(), 1);
}

void TestCloudMediaRequests::fullDiskAtTheFlushPublishesNothing_data()
{
    QTest::addColumn<QString>("md5");
    // This is the sum of the intact content, so the checksum agrees and only the write can go
    // wrong.
    QTest::newRow("with a checksum") << md5Hex("nine byte");
    QTest::newRow("without a checksum") << QString();
}

// The file size limit fails writes as a full disk does: the few bytes sit in the file's
// buffer until the flush, which the network's checksum alone would never notice.
void TestCloudMediaRequests::fullDiskAtTheFlushPublishesNothing()
{
    QFETCH(QString, md5);
    const QString path = m_folder->filePath(QStringLiteral("full.bin"));
    QVERIFY(writeBytes(path, "an older file"));
    auto request = download(serve(QStringLiteral("conv/full.bin"), "nine byte"), path, md5);

    QSignalSpy ready(request.get(), &AbstractHttpRequest::replyReady);
    QSignalSpy failed(request.get(), &AbstractHttpRequest::replyFailed);
    bool ended = false;
    {
        // The 9 bytes of content exceed this limit of 4. The object lives only while the request
        // is sent and awaited; the checks run after it is gone.
        const NuvvTest::FileSizeLimit full{4};
        request->sendRequest();
        ended = endedOnce(ready, failed);
    }

    QVERIFY(ended);
    QCOMPARE(failed.count(), 1);
    // A failed write and a failed transfer both arrive as replyFailed; this value tells them
    // apart.
    QCOMPARE(request->writeFailure(), Util::WriteFailure::NoSpace);
    QCOMPARE(readBytes(path), QByteArray("an older file"));
    QCOMPARE(leftovers(), QStringList{"full.bin"});
}

void TestCloudMediaRequests::refusedTargets_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/passwd")) << "x";
    QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://127.0.0.1/x")) << "x";
    QTest::newRow("data") << QUrl(QStringLiteral("data:text/plain,hello")) << "x";
    // The bracket of the IPv6 host is never closed, so the QUrl is invalid.
    QTest::newRow("invalid") << QUrl(QStringLiteral("http://[::1")) << "x";
    QTest::newRow("no host") << QUrl(QStringLiteral("http:///x")) << "x";
    // The URL is well formed here, which leaves the empty path as the reason. A request that tried
    // to connect would fail too late for the immediate count in refusedTargets.
    QTest::newRow("empty path") << QUrl(QStringLiteral("http://127.0.0.1:1/x")) << "";
}

void TestCloudMediaRequests::refusedTargets()
{
    QFETCH(QUrl, url);
    QFETCH(QString, fileName);
    // Joining an empty name to the folder would give a non-empty path, so it is turned into a null
    // string instead.
    auto request = download(url, fileName.isEmpty() ? QString() : m_folder->filePath(fileName));
    QSignalSpy ready(request.get(), &AbstractHttpRequest::replyReady);
    QSignalSpy failed(request.get(), &AbstractHttpRequest::replyFailed);
    request->sendRequest();
    // Counted before any waiting, so the refusal must happen inside sendRequest; endedOnce then
    // makes sure that nothing follows it.
    QCOMPARE(failed.count(), 1);
    QVERIFY(endedOnce(ready, failed));
    QVERIFY(leftovers().isEmpty());
    QVERIFY(m_service.requests().isEmpty());
}

void TestCloudMediaRequests::stallsAreReportedUntilDataResumes()
{
    const QByteArray content = patternBytes(200000);
    const QString path = m_folder->filePath(QStringLiteral("slow.bin"));
    auto request = download(serve(QStringLiteral("conv/slow.bin"), content, CloudStorage::Fault::Stall), path,
                            md5Hex(content));
    QSignalSpy ready(request.get(), &AbstractHttpRequest::replyReady);
    QSignalSpy failed(request.get(), &AbstractHttpRequest::replyFailed);
    QSignalSpy stalled(request.get(), &FileDownloadRequest::downloadStalled);

    NuvvTest::LogCapture log;
    request->sendRequest();
    // Releasing the data only after the third report fixes the sequence checked below: true three
    // times, then one false when data resumes.
    QVERIFY(QTest::qWaitFor([&] { return stalled.count() == 3; }, 10000));
    m_service.releaseStalled();
    QVERIFY(endedOnce(ready, failed));
    QCOMPARE(ready.count(), 1);

    QList<bool> reports;
    for (const QList<QVariant>& report : stalled)
        reports.append(report.first().toBool());
    QCOMPARE(reports, (QList<bool>{true, true, true, false}));
    QCOMPARE(log.messages().filter("Stalled."),
             (QStringList{"debug: Stalled. Attempts:  1", "debug: Stalled. Attempts:  2", "debug: Stalled. Attempts:  3"}));
    QCOMPARE(readBytes(path), content);
}

void TestCloudMediaRequests::retryAfterADroppedConnectionStartsAFreshFile()
{
    const QByteArray content = patternBytes(120000);
    const QString path = m_folder->filePath(QStringLiteral("drop.bin"));
    auto request = download(serve(QStringLiteral("conv/drop.bin"), content, CloudStorage::Fault::DropOnce), path,
                            md5Hex(content));
    // succeeds accepts a single final signal, so the dropped first attempt must not be announced
    // as a failure.
    QVERIFY(succeeds(request.get()));
    QCOMPARE(m_service.requests().size(), 2);
    // If the second attempt had appended to the bytes of the first, the content would differ here.
    QCOMPARE(readBytes(path), content);
    QCOMPARE(leftovers(), QStringList{"drop.bin"});
}

void TestCloudMediaRequests::progressOfATrickle()
{
    const QByteArray content = patternBytes(20000);
    const QString path = m_folder->filePath(QStringLiteral("trickle.bin"));
    auto request = download(serve(QStringLiteral("conv/trickle.bin"), content, CloudStorage::Fault::Trickle), path);
    QSignalSpy progress(request.get(), &FileDownloadRequest::downloadFileProgress);
    QVERIFY(succeeds(request.get()));
    // The content arrives in small pieces, so progress must be reported along the way and not just
    // at the end.
    QVERIFY(progress.count() > 2);
    // In the last report both the received and the total size must be 20000.
    QCOMPARE(progress.last().at(0).toLongLong(), qlonglong(content.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qlonglong(content.size()));
    QCOMPARE(readBytes(path), content);
}

// The moc output is included after this line because the Q_OBJECT class is defined in a source
// file and not in a header.
NUVV_TEST_GUILESS_MAIN(TestCloudMediaRequests)
#include "tst_cloudmediarequests.moc"
