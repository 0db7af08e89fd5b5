/*
 * Runs the cloud media uploader and downloader against a local test service that also plays the
 * storage. An upload prepares the file, asks the service for a form and posts the bytes to the
 * storage, with a thumbnail going the same way for pictures; a download turns an object URL into a
 * checked and, for private sessions, decrypted local file. The tests judge both by their signals,
 * the service's request log, the stored objects and the files left on disk. Service, storage and
 * session live for the whole run, while the request log and the working folder are renewed for
 * each test, so scripted answers have to be taken back by the test that set them.
 */
#include "cloudstorage.h"
#include "declaredpicture.h"
#include "filetransfer/cloudmediadownloader.h"
#include "filetransfer/cloudmediauploader.h"
#include "logcapture.h"
#include "mediafiles.h"
#include "peakmemory.h"
#include "signedin.h"
#include "support/network/signedinsession.h"
#include "testmain.h"
#include "testservice.h"
#include "util/apppath.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using EventStorage::PrivateSessionEvent;
using NuvvTest::CloudStorage;
using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

// The first id is the signed-in account, the second the conversation partner. The partner's id is
// what a form must carry as conversationId, and it also selects the temporary folder of a private
// session.
const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");

// A body that is not a JSON object yields an empty string, so a wrong request shows up as a failed
// comparison in the test.
QString formFileName(const LoggedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object().value(QLatin1String("fileName")).toString();
}

QByteArray partNamed(const LoggedRequest& request, const QByteArray& name)
{
    for (const NuvvTest::LoggedPart& part : request.parts) {
        if (part.name == name)
            return part.content;
    }
    // A missing part and a part without content look the same to the caller.
    return QByteArray();
}

} // namespace

class TestCloudMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void imageUploadRunsInOrder();
    void gifIsUploadedUnchanged();
    void documentMakesOneFormAndOnePost();
    void privateStorageRoundTrip();
    void failedFormRequestFailsTheUpload_data();
    void failedFormRequestFailsTheUpload();
    void failedThumbnailPostStillCompletes();
    void uploadWithoutInputFailsAtOnce();
    void cancelledUploadStaysSilent();

    void existingCopyIsReused();
    void otherCopyGetsANumberedName();
    void privateStorageReusesWithoutChecksum();
    void thumbnailPaths();
    void declaredHugePreviewIsStoredWithinTheBound_data();
    void declaredHugePreviewIsStoredWithinTheBound();
    void drawingAsPreviewFailsAndIsNotKept();
    void peerNamesStayInsideTheFolder_data();
    void peerNamesStayInsideTheFolder();
    void corruptObjectFailsOnce_data();
    void corruptObjectFailsOnce();
    void refusedUrlsFailWithoutTraffic_data();
    void refusedUrlsFailWithoutTraffic();
    void failedDecryptionFailsTheDownload();
    void cancelledDownloadStaysSilent();

private:
    QString sourceFile(const QString& name, const QByteArray& bytes);
    // Runs an upload to its end: true when it completed.
    bool uploads(CloudMediaUploader& uploader, const QString& path,
                 const PrivateSessionEvent& session = PrivateSessionEvent());
    QList<LoggedRequest> traffic() const;

    // Members are destroyed in reverse order, so the session and the storage, which both work on
    // this service, are gone before it is.
    TestService m_service;
    std::unique_ptr<CloudStorage> m_storage;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<QTemporaryDir> m_folder;
};

// If a check fails here, Qt Test skips the test functions, so they can rely on the factory, the
// storage and the session being there.
void TestCloudMedia::initTestCase()
{
    m_factory = NuvvTest::signedInFactory(me);
    QVERIFY(m_factory);
    // The storage's service is the one every service address points at: media is fetched
    // from the service's hosts alone.
    QVERIFY(startServiceForRequests(m_service));
    m_storage.reset(new CloudStorage);
    m_storage->install(m_service);
    m_session = NuvvTest::signedInSession(m_service, "token-1");
    QVERIFY(m_session);
}

void TestCloudMedia::init()
{
    // The tests compare absolute request counts, such as 4 for a picture, so requests of the
    // previous test must not be in the log.
    m_service.clearLog();
    // Replacing the folder deletes the previous one with its contents. Files that the downloader
    // puts into the application's own folders are not covered by this.
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
}

void TestCloudMedia::cleanup()
{
    // Covers tests that stopped at a failed check before they released their held answers
    // themselves.
    m_service.releaseStalled();
    // Requests end on the next turns of the event loop.
    QTest::qWait(20);
}

QString TestCloudMedia::sourceFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_folder->filePath(name);
    // A failed write gives an empty path, which the uploader refuses, so the calling test fails
    // instead of working on a missing file.
    return NuvvTest::writeBytes(path, bytes) ? path : QString();
}

bool TestCloudMedia::uploads(CloudMediaUploader& uploader, const QString& path, const PrivateSessionEvent& session)
{
    // The spies must exist before upload() is called, because a refused upload reports its failure
    // from inside that call.
    QSignalSpy completed(&uploader, &CloudMediaUploader::uploadCompleted);
    QSignalSpy failed(&uploader, &CloudMediaUploader::uploadFailed);
    uploader.upload(anna, path, session);
    // Either signal ends the wait. A timeout also returns false, so a test that expects a failure
    // needs a spy of its own to tell the two apart.
    if (!QTest::qWaitFor([&] { return completed.count() + failed.count() > 0; }, 15000))
        return false;
    // Leaves time for a surplus signal. An upload that reports completion twice, or completion and
    // then failure, does not count as completed.
    QTest::qWait(50);
    return completed.count() == 1 && failed.isEmpty();
}

QList<LoggedRequest> TestCloudMedia::traffic() const
{
    return m_service.requests();
}

void TestCloudMedia::imageUploadRunsInOrder()
{
    const QByteArray png = NuvvTest::encodedImage(NuvvTest::noiseImage(400, 300), "PNG");
    const QString path = sourceFile(QStringLiteral("photo.png"), png);
    CloudMediaUploader uploader(m_session.get());
    QStringList order;
    connect(&uploader, &CloudMediaUploader::thumbnailCreated, this, [&] { order << "thumbnailCreated"; });
    // The number of requests is noted at the moment of the signal. Completion reported before the
    // last post had reached the service would read "after 3 requests" and fail the comparison with
    // order below.
    connect(&uploader, &CloudMediaUploader::uploadCompleted, this,
            [&] { order << QStringLiteral("uploadCompleted after %1 requests").arg(traffic().size()); });
    QSignalSpy thumbnail(&uploader, &CloudMediaUploader::thumbnailCreated);
    QSignalSpy progress(&uploader, &CloudMediaUploader::uploadProgress);
    QVERIFY(uploads(uploader, path));

    const MediaProcessor::LocalMediaMetaData local = uploader.localMediaMetaData();
    const QList<LoggedRequest> sent = traffic();
    // A picture costs four requests: a form and a post for the thumbnail, and a form and a post
    // for the file.
    QCOMPARE(sent.size(), 4);
    const QString formPath = CloudStorage::formPath(m_session->ownAccountId());
    QCOMPARE(sent.at(0).path, formPath);
    // The thumbnail's form comes first; the other three requests follow once it is there.
    QCOMPARE(formFileName(sent.at(0)), QFileInfo(local.thumbnailFilePath).fileName());
    // The media form and the thumbnail post run side by side.
    QSet<QString> middle{sent.at(1).path, sent.at(2).path};
    QCOMPARE(middle, (QSet<QString>{formPath, CloudStorage::storagePath()}));
    // Which of the two middle requests arrives first is not fixed, so they are told apart by path.
    // The references point into sent, which lives to the end of the test.
    const LoggedRequest& mediaForm = sent.at(1).path == formPath ? sent.at(1) : sent.at(2);
    const LoggedRequest& thumbnailPost = sent.at(1).path == formPath ? sent.at(2) : sent.at(1);
    QCOMPARE(formFileName(mediaForm), QFileInfo(local.uploadFilePath).fileName());
    for (const LoggedRequest& form : {sent.at(0), mediaForm}) {
        const QJsonObject body = QJsonDocument::fromJson(form.body).object();
        QCOMPARE(body.value("contentType").toString(), QStringLiteral("image/png"));
        QCOMPARE(body.value("conversationId").toString(), anna);
        // The default of true makes a missing field fail: the body has to say false explicitly.
        QCOMPARE(body.value("incognito").toBool(true), false);
        QVERIFY(form.hasHeader("Authorization"));
    }
    const LoggedRequest& mediaPost = sent.at(3);
    QCOMPARE(mediaPost.path, CloudStorage::storagePath());
    for (const LoggedRequest& post : {thumbnailPost, mediaPost}) {
        QCOMPARE(post.parts.size(), 7);
        // The authorization header belongs to the form requests alone and must not travel with the
        // posts to the storage.
        QVERIFY(!post.hasHeader("Authorization"));
    }
    QCOMPARE(order, (QStringList{"thumbnailCreated", "uploadCompleted after 4 requests"}));
    QCOMPARE(thumbnail.first().first().toString(), local.thumbnailFilePath);

    // The objects are what was prepared; the prepared copy is gone, the user's file stays.
    QCOMPARE(m_storage->object(uploader.mediaMetaData().key), png);
    QCOMPARE(QString::fromUtf8(partNamed(mediaPost, "key")), uploader.mediaMetaData().key);
    QCOMPARE(m_storage->object(uploader.thumbnailMetaData().key), NuvvTest::readBytes(local.thumbnailFilePath));
    QCOMPARE(uploader.mediaMetaData().contentType, QStringLiteral("image/png"));
    QVERIFY(!QFile::exists(local.uploadFilePath));
    QVERIFY(QFile::exists(local.thumbnailFilePath));
    QCOMPARE(NuvvTest::readBytes(path), png);
    // Only the file's own post reports progress: one total, the media post's.
    QVERIFY(!progress.isEmpty());
    // The second argument of the signal is the total. The post wraps the file in further parts and
    // boundaries, so its total lies above the file's own size.
    for (const QList<QVariant>& step : progress)
        QVERIFY(step.at(1).toLongLong() > png.size());
}

void TestCloudMedia::gifIsUploadedUnchanged()
{
    const QString path = m_folder->filePath(QStringLiteral("wave.gif"));
    QVERIFY(NuvvTest::writeTwoFrameGif(path, 300, 300));
    const QByteArray gif = NuvvTest::readBytes(path);
    CloudMediaUploader uploader(m_session.get());
    QVERIFY(uploads(uploader, path));
    // The stored object has to equal the file byte for byte, so both frames of the animation
    // survive the upload.
    QCOMPARE(m_storage->object(uploader.mediaMetaData().key), gif);
    const QImage thumbnail = QImage::fromData(m_storage->object(uploader.thumbnailMetaData().key));
    QCOMPARE(thumbnail.size(), QSize(220, 220));
    // The size check above guarantees that the pixel exists. A threshold instead of an exact color
    // lets small changes from scaling or encoding pass.
    QVERIFY(thumbnail.pixelColor(5, 5).red() > 200);
    QCOMPARE(NuvvTest::readBytes(path), gif);
}

void TestCloudMedia::documentMakesOneFormAndOnePost()
{
    const QString path = sourceFile(QStringLiteral("notes.pdf"), "%PDF-1.4\n%%EOF\n");
    CloudMediaUploader uploader(m_session.get());
    QSignalSpy thumbnail(&uploader, &CloudMediaUploader::thumbnailCreated);
    QVERIFY(uploads(uploader, path));
    // No thumbnail is made for a document, so only the file's own form and post remain.
    QCOMPARE(traffic().size(), 2);
    QCOMPARE(traffic().first().path, CloudStorage::formPath(m_session->ownAccountId()));
    QVERIFY(thumbnail.isEmpty());
    QCOMPARE(m_storage->object(uploader.mediaMetaData().key), QByteArray("%PDF-1.4\n%%EOF\n"));
}

void TestCloudMedia::privateStorageRoundTrip()
{
    const PrivateSessionEvent session = NuvvTest::runningPrivateSession(anna, me);
    const QByteArray png = NuvvTest::encodedImage(NuvvTest::noiseImage(300, 300), "PNG");
    const QString path = sourceFile(QStringLiteral("secret.png"), png);
    CloudMediaUploader uploader(m_session.get());
    QSignalSpy thumbnail(&uploader, &CloudMediaUploader::thumbnailCreated);
    QVERIFY(uploads(uploader, path, session));

    const MediaProcessor::LocalMediaMetaData local = uploader.localMediaMetaData();
    const QByteArray stored = m_storage->object(uploader.mediaMetaData().key);
    QVERIFY(stored != png);
    // The hash in the metadata is that of the encrypted bytes. The receiver needs it in this form,
    // because it checks the object before decrypting it.
    QCOMPARE(NuvvTest::md5Hex(stored), local.hash);
    QCOMPARE(QJsonDocument::fromJson(traffic().first().body).object().value("incognito").toBool(), true);
    // The signal names the readable thumbnail here. In the plain upload above it names
    // thumbnailFilePath, which in a private session is not the copy to show.
    QCOMPARE(thumbnail.first().first().toString(), local.plainThumbnailFilePath);
    QCOMPARE(QImage(local.plainThumbnailFilePath).size(), QSize(220, 220));
    QCOMPARE(NuvvTest::readBytes(path), png);

    // Fetched back with the hash of the encrypted bytes, then decrypted in place.
    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::mediaReceived);
    QSignalSpy failed(&downloader, &CloudMediaDownloader::downloadFailed);
    // No local path is given, so the downloader chooses the place itself. For a private session
    // that has to be the partner's temporary folder, as the last check demands.
    downloader.downloadMedia(CloudMediaDownloader::Media, uploader.mediaMetaData().objectUrl,
                             QStringLiteral("secret.png"), QString(), local.hash, session);
    QVERIFY(received.wait(10000));
    QVERIFY(failed.isEmpty());
    QCOMPARE(NuvvTest::readBytes(downloader.mediaPath()), png);
    QVERIFY(downloader.mediaPath().startsWith(Util::temporaryPath(anna)));
}

void TestCloudMedia::failedFormRequestFailsTheUpload_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    // A picture asks for the thumbnail's form first, so the scripted error hits that one. The text
    // file in the next row has no thumbnail, and the same error hits the form of the file itself.
    QTest::newRow("thumbnail form") << "photo.png" << NuvvTest::encodedImage(NuvvTest::noiseImage(50, 50), "PNG");
    QTest::newRow("media form") << "notes.txt" << QByteArray("plain text");
}

void TestCloudMedia::failedFormRequestFailsTheUpload()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    const QString formPath = CloudStorage::formPath(m_session->ownAccountId());
    m_service.script("POST", formPath, {TestAnswer::withStatus(500)});
    CloudMediaUploader uploader(m_session.get());
    QSignalSpy failed(&uploader, &CloudMediaUploader::uploadFailed);
    QVERIFY(!uploads(uploader, sourceFile(fileName, content)));
    // uploads() also returns false on a timeout or a double report, so the single failure is
    // counted separately.
    QCOMPARE(failed.count(), 1);
    // Without a form nothing may be posted, neither the file nor its thumbnail.
    QCOMPARE(m_service.requestCount(CloudStorage::storagePath()), 0);
    // The service is shared with the tests that follow, so the scripted error is replaced by an
    // empty script.
    m_service.script("POST", formPath, {});
}

void TestCloudMedia::failedThumbnailPostStillCompletes()
{
    // The refusal is meant for the thumbnail alone: the checks below find the PNG stored and the
    // thumbnail's object empty.
    m_storage->refuseUploads(QStringLiteral(".jpg"));
    const QByteArray png = NuvvTest::encodedImage(NuvvTest::noiseImage(80, 60), "PNG");
    CloudMediaUploader uploader(m_session.get());
    QVERIFY(uploads(uploader, sourceFile(QStringLiteral("shot.png"), png)));
    QCOMPARE(m_storage->object(uploader.mediaMetaData().key), png);
    QVERIFY(m_storage->object(uploader.thumbnailMetaData().key).isEmpty());
    // The address comes from the form and is kept although the post failed, so a thumbnail URL in
    // the metadata does not prove that an object is stored there.
    QVERIFY(!uploader.thumbnailMetaData().objectUrl.isEmpty());
}

void TestCloudMedia::uploadWithoutInputFailsAtOnce()
{
    const QString path = sourceFile(QStringLiteral("a.txt"), "a");
    CloudMediaUploader withoutSession(nullptr);
    QSignalSpy failedWithoutSession(&withoutSession, &CloudMediaUploader::uploadFailed);
    withoutSession.upload(anna, path, PrivateSessionEvent());
    // Counted without running the event loop: a missing session is reported before upload()
    // returns.
    QCOMPARE(failedWithoutSession.count(), 1);

    CloudMediaUploader uploader(m_session.get());
    QSignalSpy failed(&uploader, &CloudMediaUploader::uploadFailed);
    uploader.upload(QString(), path, PrivateSessionEvent());
    uploader.upload(anna, QString(), PrivateSessionEvent());
    // The same uploader takes a new call after each refusal. A missing partner and a missing path
    // give one failure each, again inside the call.
    QCOMPARE(failed.count(), 2);
    // A file that cannot be prepared asks for no form.
    uploader.upload(anna, m_folder->filePath(QStringLiteral("missing.txt")), PrivateSessionEvent());
    // This failure may arrive later, because the path is only found to be unusable while the file
    // is being prepared. It is the third one on this spy.
    QVERIFY(QTest::qWaitFor([&] { return failed.count() == 3; }, 5000));
    QVERIFY(traffic().isEmpty());
}

void TestCloudMedia::cancelledUploadStaysSilent()
{
    const QString formPath = CloudStorage::formPath(m_session->ownAccountId());
    // The held answer is an error on purpose. If cancel() let the request live on, releasing the
    // answer would produce an uploadFailed that the spy sees.
    TestAnswer held = TestAnswer::withStatus(500);
    held.stall = true;
    m_service.script("POST", formPath, {held});
    CloudMediaUploader uploader(m_session.get());
    QSignalSpy completed(&uploader, &CloudMediaUploader::uploadCompleted);
    QSignalSpy failed(&uploader, &CloudMediaUploader::uploadFailed);
    uploader.upload(anna, sourceFile(QStringLiteral("a.txt"), "a"), PrivateSessionEvent());
    // Waits until the request is at the service, so that cancel() meets a running upload and not
    // one still being prepared.
    QVERIFY(QTest::qWaitFor([&] { return m_service.requestCount(formPath) == 1; }, 5000));
    uploader.cancel();
    m_service.releaseStalled();
    QTest::qWait(300);
    QVERIFY(completed.isEmpty());
    QVERIFY(failed.isEmpty());
    // No second form request may follow, which rules out a retry after the cancellation.
    QCOMPARE(m_service.requestCount(formPath), 1);
    m_service.script("POST", formPath, {});
}

void TestCloudMedia::existingCopyIsReused()
{
    const QByteArray content = "the same bytes";
    const QString path = sourceFile(QStringLiteral("same.bin"), content);
    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::mediaReceived);
    // No object was ever put under this key, and the upper-case checksum shows that the comparison
    // with the file's own hash ignores case.
    downloader.downloadMedia(CloudMediaDownloader::Media, m_storage->objectUrl(QStringLiteral("never/asked")),
                             QStringLiteral("same.bin"), path, NuvvTest::md5Hex(content).toUpper(), PrivateSessionEvent());
    // QSignalSpy::wait() counts only signals that arrive after it was called. Even a copy found on
    // disk therefore has to be announced after downloadMedia() has returned, so that callers see
    // one order of events.
    QVERIFY(received.wait(5000));
    QCOMPARE(downloader.mediaPath(), path);
    QVERIFY(traffic().isEmpty());
}

void TestCloudMedia::otherCopyGetsANumberedName()
{
    const QByteArray content = "the new bytes";
    m_storage->putObject(QStringLiteral("conv/other.bin"), content);
    const QString path = sourceFile(QStringLiteral("other.bin"), "an old file");
    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::mediaReceived);
    QSignalSpy progress(&downloader, &CloudMediaDownloader::downloadProgress);
    downloader.downloadMedia(CloudMediaDownloader::Media, m_storage->objectUrl(QStringLiteral("conv/other.bin")),
                             QStringLiteral("other.bin"), path, NuvvTest::md5Hex(content), PrivateSessionEvent());
    QVERIFY(received.wait(5000));
    // The existing file has another checksum, so it is neither reused nor overwritten. The counter
    // goes before the suffix: other.bin becomes other (1).bin.
    QCOMPARE(downloader.mediaPath(), m_folder->filePath(QStringLiteral("other (1).bin")));
    QCOMPARE(NuvvTest::readBytes(downloader.mediaPath()), content);
    QCOMPARE(NuvvTest::readBytes(path), QByteArray("an old file"));
    // Progress may be reported after mediaReceived, hence a wait instead of a plain check.
    QVERIFY(QTest::qWaitFor([&] { return !progress.isEmpty(); }, 2000));
}

void TestCloudMedia::privateStorageReusesWithoutChecksum()
{
    const PrivateSessionEvent session = NuvvTest::runningPrivateSession(anna, me);
    const QString path = sourceFile(QStringLiteral("kept.bin"), "decrypted earlier");
    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::mediaReceived);
    // The file on disk is the decrypted one while the checksum belongs to the encrypted upload, so
    // the two cannot match. In a private session an existing file at the given path is therefore
    // enough; comparing would fetch it again each time.
    downloader.downloadMedia(CloudMediaDownloader::Media, m_storage->objectUrl(QStringLiteral("never/asked")),
                             QStringLiteral("kept.bin"), path, NuvvTest::md5Hex("the encrypted upload"), session);
    QVERIFY(received.wait(5000));
    QCOMPARE(downloader.mediaPath(), path);
    QCOMPARE(NuvvTest::readBytes(path), QByteArray("decrypted earlier"));
    QVERIFY(traffic().isEmpty());
}

void TestCloudMedia::thumbnailPaths()
{
    const QByteArray jpeg = NuvvTest::encodedImage(NuvvTest::noiseImage(20, 20), "JPEG");
    m_storage->putObject(QStringLiteral("conv/thumb.jpg"), jpeg);
    const QUrl url = m_storage->objectUrl(QStringLiteral("conv/thumb.jpg"));
    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::thumbnailReceived);
    QSignalSpy progress(&downloader, &CloudMediaDownloader::downloadProgress);

    // A given local thumbnail that exists is used as it is.
    const QString local = sourceFile(QStringLiteral("local.jpg"), "shown before");
    downloader.downloadMedia(CloudMediaDownloader::Thumbnail, url, QStringLiteral("thumb.jpg"), local, QString(),
                             PrivateSessionEvent());
    QVERIFY(received.wait(5000));
    QCOMPARE(downloader.thumbnailPath(), local);
    QVERIFY(traffic().isEmpty());

    // Without one it is always fetched again, into a fresh name.
    const QString folder = Util::appPath(Util::Thumbnails);
    // Takes the plain name in the previews' folder, so the fetched thumbnail has to move on to
    // thumb (1).jpg. That folder outlives the test, so tests writing there need file names of
    // their own.
    QVERIFY(NuvvTest::writeBytes(folder + QStringLiteral("/thumb.jpg"), "older thumbnail"));
    downloader.downloadMedia(CloudMediaDownloader::Thumbnail, url, QStringLiteral("thumb.jpg"), QString(), QString(),
                             PrivateSessionEvent());
    QVERIFY(received.wait(5000));
    QCOMPARE(downloader.thumbnailPath(), folder + QStringLiteral("/thumb (1).jpg"));
    QCOMPARE(NuvvTest::readBytes(downloader.thumbnailPath()), jpeg);
    QCOMPARE(NuvvTest::readBytes(folder + QStringLiteral("/thumb.jpg")), QByteArray("older thumbnail"));
    // One request for both calls together: the first was answered from disk.
    QCOMPARE(traffic().size(), 1);
    QTest::qWait(50);
    // Progress is reported for files only, not for thumbnails.
    QVERIFY(progress.isEmpty());
}

void TestCloudMedia::declaredHugePreviewIsStoredWithinTheBound_data()
{
    QTest::addColumn<bool>("privateStorage");
    QTest::newRow("plain") << false;
    QTest::newRow("private storage") << true;
}

// A preview is drawn as it is stored: one declaring 8000 × 8000 pixels is stored scaled
// down, and the decrypted copy of a private session is the user's alone.
void TestCloudMedia::declaredHugePreviewIsStoredWithinTheBound()
{
    QFETCH(bool, privateStorage);
    const PrivateSessionEvent session = privateStorage ? NuvvTest::runningPrivateSession(anna, me) : PrivateSessionEvent();
    // Decoded in full at four bytes a pixel, 8000 × 8000 pixels take 256,000,000 bytes, about 244
    // MB. That is well above the 100 MB allowed below, so decoding at full size is noticed.
    const QByteArray bomb = NuvvTest::declaredPng(8000, 8000, 0x80);
    QByteArray encrypted;
    if (privateStorage)
        QVERIFY(session.encrypt(bomb, encrypted));
    // The checksum passed to the downloader is computed from the object as stored, which for a
    // private session means the encrypted bytes.
    const QByteArray object = privateStorage ? encrypted : bomb;
    m_storage->putObject(QStringLiteral("conv/bomb.png"), object);
    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::thumbnailReceived);

    // Has to be created before the download starts, since the rise is measured from here.
    const NuvvTest::PeakMemory memory;
    downloader.downloadMedia(CloudMediaDownloader::Thumbnail, m_storage->objectUrl(QStringLiteral("conv/bomb.png")),
                             QStringLiteral("bomb.png"), QString(), NuvvTest::md5Hex(object), session);
    QVERIFY(received.wait(30000));
    const qint64 rise = memory.rise();
    QVERIFY2(rise >= 0 && rise < 100 * 1024 * 1024, qPrintable(QString::number(rise / 1024 / 1024) + " MB"));

    const QString path = downloader.thumbnailPath();
    QImageReader reader(path);
    // The size is read from the picture's header. Both sides are held to 4096, which at four bytes
    // a pixel is 64 MB.
    QCOMPARE(reader.size(), QSize(4096, 4096));
    reader.setScaledSize(QSize(16, 16));
    // The picture is read back scaled to 16 × 16, so (8, 8) lies in its middle and must still show
    // the gray the source was made with.
    QCOMPARE(reader.read().pixelColor(8, 8), QColor(0x80, 0x80, 0x80));
    // The mask 0x0077 covers the permissions of the group and of others in Qt's flags. None of
    // them may be set; the owner's bits are left out of the comparison.
    QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
    // The previews' folder is not renewed between rows, so the file is removed by hand.
    QVERIFY(QFile::remove(path));
}

// A preview is decoded only in the formats the picture check walks, told by its content:
// a drawing named as a JPEG rendered for over a minute.
void TestCloudMedia::drawingAsPreviewFailsAndIsNotKept()
{
    QFile drawing(NuvvTest::pictureCorpusFile(QStringLiteral("svg_4096_square_ten_million_gradients.svg")));
    QVERIFY(drawing.open(QIODevice::ReadOnly));
    m_storage->putObject(QStringLiteral("conv/drawing.jpg"), drawing.readAll());
    const QString folder = Util::appPath(Util::Thumbnails);
    // Hidden files are listed as well, so a temporary file left behind by the failed download
    // would change the list.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::thumbnailReceived);
    QSignalSpy failed(&downloader, &CloudMediaDownloader::downloadFailed);
    NuvvTest::LogCapture log;
    downloader.downloadMedia(CloudMediaDownloader::Thumbnail, m_storage->objectUrl(QStringLiteral("conv/drawing.jpg")),
                             QStringLiteral("drawing.jpg"), QString(), QString(), PrivateSessionEvent());
    QVERIFY(failed.wait(10000));
    QVERIFY(received.isEmpty());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
}

void TestCloudMedia::peerNamesStayInsideTheFolder_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("stored");
    // The name comes from the peer. Only its last component is kept, so neither a parent folder
    // nor a subfolder can be reached.
    QTest::newRow("parent folder") << "../x" << "x";
    QTest::newRow("subfolder") << "a/b" << "b";
    // A backslash is no separator here but part of the name. It is stored percent-encoded, its
    // code being 0x5C: c\d becomes c%5Cd.
    QTest::newRow("backslash") << "c\\d" << "c%5Cd";
}

void TestCloudMedia::peerNamesStayInsideTheFolder()
{
    QFETCH(QString, fileName);
    QFETCH(QString, stored);
    m_storage->putObject(QStringLiteral("conv/named"), NuvvTest::encodedImage(NuvvTest::noiseImage(8, 8), "PNG"));
    const QString folder = QDir(Util::appPath(Util::Thumbnails)).absolutePath();
    // A file left by an earlier run would push the download to a numbered name such as "x (1)",
    // and the comparison at the end would fail.
    QFile::remove(folder + QLatin1Char('/') + stored);
    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::thumbnailReceived);
    downloader.downloadMedia(CloudMediaDownloader::Thumbnail, m_storage->objectUrl(QStringLiteral("conv/named")),
                             fileName, QString(), QString(), PrivateSessionEvent());
    QVERIFY(received.wait(5000));
    QCOMPARE(downloader.thumbnailPath(), folder + QLatin1Char('/') + stored);
}

void TestCloudMedia::corruptObjectFailsOnce_data()
{
    QTest::addColumn<bool>("privateStorage");
    QTest::newRow("plain") << false;
    QTest::newRow("private storage") << true;
}

void TestCloudMedia::corruptObjectFailsOnce()
{
    QFETCH(bool, privateStorage);
    const PrivateSessionEvent session = privateStorage ? NuvvTest::runningPrivateSession(anna, me) : PrivateSessionEvent();
    const QByteArray content = NuvvTest::encodedImage(NuvvTest::noiseImage(64, 64), "PNG");
    m_storage->putObject(QStringLiteral("conv/corrupt.png"), content);
    // The checksum passed below is that of the content as it was put, so what the faulty object
    // delivers no longer matches it.
    m_storage->setFault(QStringLiteral("conv/corrupt.png"), CloudStorage::Fault::Corrupt);
    // Thumbnails of a private session go to a folder under the partner's temporary path, the
    // others to the application's common one. The leftovers have to be looked for in the right
    // place.
    const QString folder = privateStorage ? Util::temporaryPath(anna, Util::Thumbnails) : Util::appPath(Util::Thumbnails);
    const QString existing = folder + QStringLiteral("/corrupt.png");
    // A file of the same name is already there. The failed download must neither replace nor
    // delete it, and it is part of the list taken next.
    QVERIFY(NuvvTest::writeBytes(existing, "kept"));
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::thumbnailReceived);
    QSignalSpy failed(&downloader, &CloudMediaDownloader::downloadFailed);
    downloader.downloadMedia(CloudMediaDownloader::Thumbnail, m_storage->objectUrl(QStringLiteral("conv/corrupt.png")),
                             QStringLiteral("corrupt.png"), QString(), NuvvTest::md5Hex(content), session);
    QVERIFY(failed.wait(5000));
    // Gives a second failure signal the time to arrive before the count is taken.
    QTest::qWait(50);
    QCOMPARE(failed.count(), 1);
    QVERIFY(received.isEmpty());
    QCOMPARE(NuvvTest::readBytes(existing), QByteArray("kept"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
    QVERIFY(QFile::remove(existing));
}

void TestCloudMedia::refusedUrlsFailWithoutTraffic_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<CloudMediaDownloader::DownloadType>("type");
    QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/hostname")) << CloudMediaDownloader::Media;
    QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://127.0.0.1/x")) << CloudMediaDownloader::Media;
    QTest::newRow("data") << QUrl(QStringLiteral("data:text/plain,hello")) << CloudMediaDownloader::Media;
    // The bracket of the IPv6 address is never closed, so QUrl treats this as an invalid URL.
    QTest::newRow("invalid") << QUrl(QStringLiteral("http://[::1")) << CloudMediaDownloader::Media;
    // A server on this machine that is not the service's storage: a peer's item naming it
    // would tell the peer when the chat shows, or reach the user's own network.
    const QString foreign = NuvvTest::signInService().origin().toString() + QStringLiteral("/storage/seen.jpg");
    QTest::newRow("thumbnail on another server") << QUrl(foreign) << CloudMediaDownloader::Thumbnail;
    QTest::newRow("file on another server") << QUrl(foreign) << CloudMediaDownloader::Media;
    QTest::newRow("thumbnail on the real storage host while the service is local")
        << QUrl(QStringLiteral("https://storage.zubbapp.example/storage/seen.jpg")) << CloudMediaDownloader::Thumbnail;
}

void TestCloudMedia::refusedUrlsFailWithoutTraffic()
{
    QFETCH(QUrl, url);
    QFETCH(CloudMediaDownloader::DownloadType, type);
    // init() clears only the log of m_service. The other server keeps its earlier requests, so the
    // count before and after is compared instead of expecting zero.
    const int foreignRequests = NuvvTest::signInService().requests().size();
    NuvvTest::LogCapture log;
    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy failed(&downloader, &CloudMediaDownloader::downloadFailed);
    QSignalSpy received(&downloader, type == CloudMediaDownloader::Media ? &CloudMediaDownloader::mediaReceived
                                                                        : &CloudMediaDownloader::thumbnailReceived);
    // A thumbnail takes a name of its own in the previews' folder.
    const QString path = type == CloudMediaDownloader::Media ? m_folder->filePath("x.bin") : QString();
    downloader.downloadMedia(type, url, QStringLiteral("x.bin"), path, QString(), PrivateSessionEvent());
    // Unlike a refused upload, a refused download is reported after the call has returned; a
    // signal sent from inside downloadMedia() would be missed by this wait.
    QVERIFY(failed.wait(5000));
    QVERIFY(received.isEmpty());
    QVERIFY(traffic().isEmpty());
    QCOMPARE(NuvvTest::signInService().requests().size(), foreignRequests);
    // The reason has to be logged exactly once, which also shows that the refusal, and not some
    // network error, ended the download.
    QCOMPARE(log.messages().filter(QStringLiteral("Refusing to fetch media from outside")).size(), 1);
    QVERIFY(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestCloudMedia::failedDecryptionFailsTheDownload()
{
    const PrivateSessionEvent session = NuvvTest::runningPrivateSession(anna, me);
    QByteArray encrypted;
    QVERIFY(session.encrypt("private bytes", encrypted));
    m_storage->putObject(QStringLiteral("conv/locked.bin"), encrypted);
    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::mediaReceived);
    QSignalSpy failed(&downloader, &CloudMediaDownloader::downloadFailed);
    // Armed only after the object has been encrypted, so that the failure meets the downloader's
    // decryption and not the encrypt() above. The checksum is the right one, so the download gets
    // as far as decrypting.
    nuvv::sim::failNextStreamUpdate();
    downloader.downloadMedia(CloudMediaDownloader::Media, m_storage->objectUrl(QStringLiteral("conv/locked.bin")),
                             QStringLiteral("locked.bin"), m_folder->filePath("locked.bin"), NuvvTest::md5Hex(encrypted), session);
    QVERIFY(failed.wait(5000));
    QTest::qWait(50);
    QCOMPARE(failed.count(), 1);
    QVERIFY(received.isEmpty());
}

void TestCloudMedia::cancelledDownloadStaysSilent()
{
    m_storage->putObject(QStringLiteral("conv/held.bin"), QByteArray(100000, 'h'));
    m_storage->setFault(QStringLiteral("conv/held.bin"), CloudStorage::Fault::Stall);
    CloudMediaDownloader downloader(m_session.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::mediaReceived);
    QSignalSpy failed(&downloader, &CloudMediaDownloader::downloadFailed);
    downloader.downloadMedia(CloudMediaDownloader::Media, m_storage->objectUrl(QStringLiteral("conv/held.bin")),
                             QStringLiteral("held.bin"), m_folder->filePath("held.bin"), QString(), PrivateSessionEvent());
    // The request must have reached the service before cancel(), otherwise the test would only
    // cover a download that never started.
    QVERIFY(QTest::qWaitFor([this] { return !traffic().isEmpty(); }, 5000));
    downloader.cancel();
    // Released after the cancellation: the rest of the object may still arrive, and it must cause
    // neither a signal nor a file.
    m_service.releaseStalled();
    QTest::qWait(300);
    QVERIFY(received.isEmpty());
    QVERIFY(failed.isEmpty());
    // Hidden files count too, so a partly written temporary file would be found as well as a
    // finished held.bin.
    QVERIFY(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

NUVV_TEST_GUILESS_MAIN(TestCloudMedia)
#include "tst_cloudmedia.moc"
