/*
 * Puts small source files through MediaProcessor and compares the record it returns with the bytes
 * and images found on disk afterwards. All but the last test call the static processMediaAsync()
 * and read its return value at once; the last one starts an object and waits for its signal. One
 * signed-in factory serves the whole run, while the source folder is replaced before every test.
 * The private session passed in decides whether the upload copy and the thumbnail are encrypted.
 */
#include "testmain.h"
#include "signedin.h"
#include "filetransfer/mediaprocessor.h"
#include "logcapture.h"
#include "mediafiles.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using EventStorage::PrivateSessionEvent;
using LocalMediaMetaData = MediaProcessor::LocalMediaMetaData;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");

// A default QSize is -1 x -1 and therefore invalid, which is what counts as empty here. A record
// holding a 0 x 0 size would not pass, because Qt treats that size as valid.
bool isEmptyRecord(const LocalMediaMetaData& data)
{
    return data.sourceFilePath.isEmpty() && data.uploadFilePath.isEmpty() && data.thumbnailFilePath.isEmpty()
        && data.plainThumbnailFilePath.isEmpty() && data.mimeType.isEmpty() && data.hash.isEmpty()
        && !data.imageSize.isValid() && !data.thumbnailSize.isValid() && data.fileSize == 0;
}

} // namespace

class TestMediaProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void smallJpegIsUploadedUnchanged();
    void largeJpegIsScaledFirst_data();
    void largeJpegIsScaledFirst();
    void largePngIsNotCompressed();
    void gifKeepsItsFramesAndThumbnailsTheFirst();
    void documentGetsNoThumbnail();
    void privateStorageEncryptsCopyAndThumbnail();
    void activeSessionWithoutPrivateStorageStaysPlain();
    void unreadableSourceGivesTheEmptyRecord();
    void processorReportsOnTheGuiThread();

private:
    QString sourceFile(const QString& name, const QByteArray& bytes);

    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestMediaProcessor::initTestCase()
{
    m_factory = NuvvTest::signedInFactory(me);
    QVERIFY(m_factory);
}

void TestMediaProcessor::init()
{
    // The new folder exists before reset() deletes the old one, and deleting a QTemporaryDir
    // removes its files, so no source file is left over from the previous test.
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
}

// Returns a null string if the write fails, since QVERIFY contains a plain return and can't be
// used in a function with a result.
QString TestMediaProcessor::sourceFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_folder->filePath(name);
    return NuvvTest::writeBytes(path, bytes) ? path : QString();
}

void TestMediaProcessor::smallJpegIsUploadedUnchanged()
{
    const QByteArray jpeg = NuvvTest::encodedImage(NuvvTest::noiseImage(640, 520), "JPG", 90);
    // Checks the generated picture itself: it has to stay within 409600 bytes, or the processor
    // would recompress it and the byte comparisons below would fail for the wrong reason. The
    // actual size is printed on failure.
    QVERIFY2(jpeg.size() > 200 * 1024 && jpeg.size() <= 409600, qPrintable(QString::number(jpeg.size())));
    const QString path = sourceFile(QStringLiteral("photo.JPG"), jpeg);

    const LocalMediaMetaData data = MediaProcessor::processMediaAsync(path, PrivateSessionEvent());
    QCOMPARE(data.sourceFilePath, path);
    QCOMPARE(data.mimeType, QStringLiteral("image/jpeg"));
    QCOMPARE(NuvvTest::readBytes(data.uploadFilePath), jpeg);
    // The upload file is a separate copy, even when nothing had to be changed. Its suffix keeps
    // the capitals of the source name.
    QVERIFY(data.uploadFilePath != path);
    QCOMPARE(QFileInfo(data.uploadFilePath).suffix(), QStringLiteral("JPG"));
    QCOMPARE(data.hash, NuvvTest::md5Hex(jpeg));
    QCOMPARE(data.fileSize, qint64(jpeg.size()));
    QCOMPARE(data.imageSize, QSize(640, 520));
    // The longer side shrinks to 220 and the other is cut to a whole number: 520 * 220 / 640 =
    // 178.75 gives 178.
    QCOMPARE(data.thumbnailSize, QSize(220, 178));
    QCOMPARE(QImage(data.thumbnailFilePath).size(), QSize(220, 178));
    QVERIFY(data.plainThumbnailFilePath.isEmpty());
    QCOMPARE(NuvvTest::readBytes(path), jpeg);
}

void TestMediaProcessor::largeJpegIsScaledFirst_data()
{
    QTest::addColumn<QSize>("original");
    QTest::addColumn<QSize>("scaled");
    // The picture must fit 1600 on its long side and 1200 on its short side, with fractions
    // dropped. 3000 x 2000 is bound by the long side: 2000 * 1600 / 3000 = 1066.67 gives 1066.
    // 1500 x 1400 already fits 1600, but its short side does not fit 1200, so the width becomes
    // 1500 * 1200 / 1400 = 1285.7, cut to 1285.
    QTest::newRow("landscape") << QSize(3000, 2000) << QSize(1600, 1066);
    QTest::newRow("portrait") << QSize(2000, 3000) << QSize(1066, 1600);
    QTest::newRow("only the short side too long") << QSize(1500, 1400) << QSize(1285, 1200);
}

void TestMediaProcessor::largeJpegIsScaledFirst()
{
    QFETCH(QSize, original);
    QFETCH(QSize, scaled);
    const QByteArray jpeg = NuvvTest::encodedImage(NuvvTest::noiseImage(original.width(), original.height()), "JPEG", 90);
    QVERIFY(jpeg.size() > 409600);
    const QString path = sourceFile(QStringLiteral("big.jpeg"), jpeg);

    // Capturing has to begin before the call, because the quality passes are visible only in the
    // log.
    NuvvTest::LogCapture log;
    const LocalMediaMetaData data = MediaProcessor::processMediaAsync(path, PrivateSessionEvent());
    QCOMPARE(data.imageSize, scaled);
    const QByteArray uploaded = NuvvTest::readBytes(data.uploadFilePath);
    QCOMPARE(QImage::fromData(uploaded).size(), scaled);
    QCOMPARE(data.hash, NuvvTest::md5Hex(uploaded));
    QCOMPARE(data.fileSize, qint64(uploaded.size()));
    // Every quality down to 60 while the result stays too large.
    const QStringList passes = log.messages().filter(QStringLiteral("Decrease image quality:"));
    // Steps of five from 90 to 60 make seven passes at most. The spaces around the numbers keep 90
    // from matching inside a longer number.
    QVERIFY(!passes.isEmpty() && passes.size() <= 7);
    QVERIFY(passes.first().contains(QStringLiteral(" 90 ")));
    // Passes may end early once the file fits, so the last one must be at 60 only if the result is
    // still over the limit.
    if (uploaded.size() > 409600)
        QVERIFY(passes.last().contains(QStringLiteral(" 60 ")));
    QCOMPARE(NuvvTest::readBytes(path), jpeg);
}

void TestMediaProcessor::largePngIsNotCompressed()
{
    const QByteArray png = NuvvTest::encodedImage(NuvvTest::noiseImage(1000, 1000), "PNG");
    // Noise hardly compresses, so this file is far over the 409600 bytes that make a JPEG shrink.
    // At 1000 x 1000 it is within the pixel limits, so only its byte size could trigger a change,
    // and for PNG it must not. The thumbnail is a JPEG all the same.
    QVERIFY(png.size() > 2 * 1000 * 1000);
    const QString path = sourceFile(QStringLiteral("screen.png"), png);

    const LocalMediaMetaData data = MediaProcessor::processMediaAsync(path, PrivateSessionEvent());
    QCOMPARE(data.mimeType, QStringLiteral("image/png"));
    QCOMPARE(NuvvTest::readBytes(data.uploadFilePath), png);
    QCOMPARE(data.imageSize, QSize(1000, 1000));
    QCOMPARE(data.thumbnailSize, QSize(220, 220));
    QVERIFY(QFileInfo(data.thumbnailFilePath).fileName().startsWith(QStringLiteral("screen.")));
    QCOMPARE(QFileInfo(data.thumbnailFilePath).suffix(), QStringLiteral("jpg"));
}

void TestMediaProcessor::gifKeepsItsFramesAndThumbnailsTheFirst()
{
    const QString path = m_folder->filePath(QStringLiteral("wave.gif"));
    QVERIFY(NuvvTest::writeTwoFrameGif(path, 440, 300));
    const QByteArray gif = NuvvTest::readBytes(path);

    const LocalMediaMetaData data = MediaProcessor::processMediaAsync(path, PrivateSessionEvent());
    QCOMPARE(data.mimeType, QStringLiteral("image/gif"));
    QCOMPARE(NuvvTest::readBytes(data.uploadFilePath), gif);
    QCOMPARE(data.thumbnailSize, QSize(220, 150));
    const QColor corner = QImage(data.thumbnailFilePath).pixelColor(10, 10);
    // A range instead of an exact colour leaves room for small shifts from scaling and encoding.
    // Red marks the first frame.
    QVERIFY2(corner.red() > 200 && corner.blue() < 60, qPrintable(corner.name()));
}

void TestMediaProcessor::documentGetsNoThumbnail()
{
    const QByteArray pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    const QString path = sourceFile(QStringLiteral("notes.pdf"), pdf);

    const LocalMediaMetaData data = MediaProcessor::processMediaAsync(path, PrivateSessionEvent());
    QCOMPARE(data.mimeType, QStringLiteral("application/pdf"));
    QCOMPARE(NuvvTest::readBytes(data.uploadFilePath), pdf);
    QVERIFY(data.thumbnailFilePath.isEmpty());
    QVERIFY(data.plainThumbnailFilePath.isEmpty());
    QVERIFY(!data.imageSize.isValid());
    QVERIFY(!data.thumbnailSize.isValid());
    QCOMPARE(data.hash, NuvvTest::md5Hex(pdf));
}

void TestMediaProcessor::privateStorageEncryptsCopyAndThumbnail()
{
    const PrivateSessionEvent session = NuvvTest::runningPrivateSession(anna, me);
    QVERIFY(session.usesPrivateStorage());
    const QByteArray png = NuvvTest::encodedImage(NuvvTest::noiseImage(300, 200), "PNG");
    const QString path = sourceFile(QStringLiteral("secret.png"), png);

    const LocalMediaMetaData data = MediaProcessor::processMediaAsync(path, session);
    const QByteArray uploaded = NuvvTest::readBytes(data.uploadFilePath);
    QVERIFY(uploaded != png);
    // Hash and size describe the encrypted bytes that are uploaded, not the source picture.
    QCOMPARE(data.hash, NuvvTest::md5Hex(uploaded));
    QCOMPARE(data.fileSize, qint64(uploaded.size()));
    QByteArray decrypted;
    QVERIFY(session.decrypt(uploaded, decrypted));
    QCOMPARE(decrypted, png);
    // Kept apart with the conversation's other private files.
    QVERIFY(data.uploadFilePath.contains(anna));

    // With private storage there are two thumbnails: a readable one, and an encrypted one that
    // must decrypt to exactly the same bytes. Without it the plain path stays empty and
    // thumbnailFilePath itself is readable.
    QVERIFY(!data.plainThumbnailFilePath.isEmpty());
    QCOMPARE(QImage(data.plainThumbnailFilePath).size(), QSize(220, 146));
    const QByteArray encryptedThumbnail = NuvvTest::readBytes(data.thumbnailFilePath);
    QVERIFY(QImage::fromData(encryptedThumbnail).isNull());
    QByteArray thumbnail;
    QVERIFY(session.decrypt(encryptedThumbnail, thumbnail));
    QCOMPARE(thumbnail, NuvvTest::readBytes(data.plainThumbnailFilePath));
    QCOMPARE(NuvvTest::readBytes(path), png);
}

void TestMediaProcessor::activeSessionWithoutPrivateStorageStaysPlain()
{
    // An active session is not enough for encryption; what counts is usesPrivateStorage(), which
    // is false for a session made with 2 here.
    const PrivateSessionEvent session = NuvvTest::runningPrivateSession(anna, me, 2);
    QVERIFY(session.isActive() && !session.usesPrivateStorage());
    const QByteArray png = NuvvTest::encodedImage(NuvvTest::noiseImage(100, 100), "PNG");
    const LocalMediaMetaData data =
        MediaProcessor::processMediaAsync(sourceFile(QStringLiteral("plain.png"), png), session);
    QCOMPARE(NuvvTest::readBytes(data.uploadFilePath), png);
    QVERIFY(data.plainThumbnailFilePath.isEmpty());
    QVERIFY(!QImage(data.thumbnailFilePath).isNull());
}

void TestMediaProcessor::unreadableSourceGivesTheEmptyRecord()
{
    NuvvTest::LogCapture log;
    QVERIFY(isEmptyRecord(MediaProcessor::processMediaAsync(m_folder->filePath("missing.jpg"), PrivateSessionEvent())));
    QVERIFY(!log.messages().filter(QStringLiteral("Error opening")).isEmpty());

    // This file opens and begins with a valid PNG signature, but no image can be decoded from it.
    // The failure comes later than for a missing file, yet the whole record must still be empty,
    // source path included.
    const QString broken = sourceFile(QStringLiteral("broken.png"), "\x89PNG\r\n\x1a\nnot really");
    QVERIFY(isEmptyRecord(MediaProcessor::processMediaAsync(broken, PrivateSessionEvent())));
}

void TestMediaProcessor::processorReportsOnTheGuiThread()
{
    const QByteArray pdf = "%PDF-1.4\n%%EOF\n";
    const QString path = sourceFile(QStringLiteral("a.pdf"), pdf);
    MediaProcessor processor;
    // The spy must be connected before the work starts. wait() counts only signals that arrive
    // while it runs the event loop, so a signal sent from inside processMedia() would make the
    // test fail.
    QSignalSpy processed(&processor, &MediaProcessor::mediaProcessed);
    processor.processMedia(path, PrivateSessionEvent());
    QVERIFY(processed.wait(5000));
    QCOMPARE(processor.localMediaMetaData().sourceFilePath, path);
    QCOMPARE(NuvvTest::readBytes(processor.localMediaMetaData().uploadFilePath), pdf);
}

NUVV_TEST_GUILESS_MAIN(TestMediaProcessor)
#include "tst_mediaprocessor.moc"
