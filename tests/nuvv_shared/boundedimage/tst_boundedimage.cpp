#include "filesizelimit.h"
#include "logcapture.h"
#include "testmain.h"
#include "util/boundedimage.h"
#include "util/filewrite.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Black on the left half, white on the right half.
QImage halves(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::black);
    return image;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pixels that no format compresses much.
QImage noise(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000);
    }
    return image;
}

int grey(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

} // namespace

class TestBoundedImage : public QObject
{
    Q_OBJECT

private slots:
    void saneSize_data()
    {
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<QSize>("sane");
        QTest::newRow("within") << QSize(480, 270) << QSize(480, 270);
        QTest::newRow("no size stays") << QSize() << QSize();
        QTest::newRow("negative") << QSize(-5, 0) << QSize(0, 0);
        QTest::newRow("a billion square") << QSize(1000000000, 1000000000) << QSize(4096, 4096);
        QTest::newRow("a billion by one") << QSize(1000000000, 1) << QSize(4096, 1);
        QTest::newRow("twice high") << QSize(300, 8192) << QSize(150, 4096);
    }
    void saneSize()
    {
        QFETCH(QSize, declared);
        QFETCH(QSize, sane);
        QCOMPARE(BoundedImage::saneSize(declared), sane);
    }

    // Beyond the bound a PNG is averaged into the target row by row: the halves stay
    // apart and the seam is their mean.
    void largePngIsAveragedWhileRead()
    {
        const QImage image = BoundedImage::fromData(encoded(halves(QSize(8200, 10)), "PNG"));
        QCOMPARE(image.size(), QSize(4096, 4));
        QCOMPARE(grey(image, 0, 0), 0);
        QCOMPARE(grey(image, 2000, 3), 0);
        QCOMPARE(grey(image, 2100, 1), 255);
        QCOMPARE(grey(image, 4095, 3), 255);
        QCOMPARE(qAlpha(image.pixel(4095, 3)), 255);
    }

    void largePngWithTransparencyKeepsItsColour()
    {
        QImage image(QSize(5000, 4), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(2500, 0, 2500, 4, QColor(0, 0, 255, 128));
        painter.end();
        const QImage read = BoundedImage::fromData(encoded(image, "PNG"), QSize(2, 2));
        QCOMPARE(read.size(), QSize(2, 1));
        QCOMPARE(qAlpha(read.pixel(0, 0)), 0);
        const QColor right = read.pixelColor(1, 0);
        QVERIFY2(qAbs(right.alpha() - 128) <= 1 && right.blue() >= 254 && right.red() == 0,
                 qPrintable(right.name(QColor::HexArgb)));
    }

    void withinTheBoundReadsAsBefore_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("fit");
        QTest::addColumn<QSize>("size");
        QTest::newRow("png") << QByteArray("PNG") << QSize(4096, 4096) << QSize(64, 32);
        QTest::newRow("jpeg") << QByteArray("JPEG") << QSize(4096, 4096) << QSize(64, 32);
        QTest::newRow("bmp") << QByteArray("BMP") << QSize(4096, 4096) << QSize(64, 32);
        QTest::newRow("png drawn small") << QByteArray("PNG") << QSize(16, 16) << QSize(16, 8);
        QTest::newRow("jpeg drawn small") << QByteArray("JPEG") << QSize(16, 16) << QSize(16, 8);
    }
    void withinTheBoundReadsAsBefore()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, fit);
        QFETCH(QSize, size);
        const QImage image = BoundedImage::fromData(encoded(halves(QSize(64, 32)), format.constData()), fit);
        QCOMPARE(image.size(), size);
        QVERIFY(grey(image, 1, size.height() / 2) < 16);
        QVERIFY(grey(image, size.width() - 2, size.height() / 2) > 240);
    }

    // Qt's other readers decode the whole picture first: beyond the bound they are refused.
    void largePictureOfAnotherFormatIsRefused_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("jpeg") << QByteArray("JPEG");
        QTest::newRow("bmp") << QByteArray("BMP");
    }
    void largePictureOfAnotherFormatIsRefused()
    {
        QFETCH(QByteArray, format);
        const QByteArray bytes = encoded(halves(QSize(4100, 8)), format.constData());
        NuvvTest::LogCapture log;
        QVERIFY(BoundedImage::fromData(bytes).isNull());
        QCOMPARE(log.messages().filter(QStringLiteral("warning: ")).size(), 1);
    }

    void damagedOrNoPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray png = encoded(halves(QSize(5000, 4)), "PNG");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("no picture at all");
        QTest::newRow("large png cut short") << png.left(png.size() / 2);
        QTest::newRow("large png, header only") << png.left(33);
    }
    void damagedOrNoPicture()
    {
        QFETCH(QByteArray, bytes);
        NuvvTest::LogCapture log;
        QVERIFY(BoundedImage::fromData(bytes).isNull());
    }

    void shrinkFile()
    {
        QTemporaryDir folder;
        const QString large = folder.filePath(QStringLiteral("large.png"));
        QVERIFY(halves(QSize(8200, 10)).save(large, "PNG"));
        QVERIFY(BoundedImage::shrinkFile(large));
        QCOMPARE(QImageReader(large).size(), QSize(4096, 4));
        QCOMPARE(QImageReader(large).format(), QByteArray("png"));

        // Within the bound, or no picture: left as it is.
        const QString small = folder.filePath(QStringLiteral("small.png"));
        QVERIFY(halves(QSize(64, 32)).save(small, "PNG"));
        const QByteArray smallBytes = fileBytes(small);
        QVERIFY(BoundedImage::shrinkFile(small));
        QCOMPARE(fileBytes(small), smallBytes);

        // A large picture that cannot be read within the bound fails and stays.
        const QString jpeg = folder.filePath(QStringLiteral("large.jpg"));
        QVERIFY(halves(QSize(4100, 8)).save(jpeg, "JPEG"));
        NuvvTest::LogCapture log;
        QVERIFY(!BoundedImage::shrinkFile(jpeg));
        QCOMPARE(QImageReader(jpeg).size(), QSize(4100, 8));
    }

    // A picture saved onto a full device, or where no folder is, leaves what was there and
    // nothing beside it.
    void savingAPictureWholeOrNothing()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("picture.png"));
        QCOMPARE(Util::saveImageWhole(halves(QSize(64, 32)), path), Util::WriteFailure::None);
        const QByteArray before = fileBytes(path);
        QCOMPARE(QImage::fromData(before).size(), QSize(64, 32));
        NuvvTest::LogCapture log;
        {
            const NuvvTest::FileSizeLimit full{4096};
            QCOMPARE(Util::saveImageWhole(noise(QSize(256, 256)), path), Util::WriteFailure::NoSpace);
        }
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("picture.png")});
        QCOMPARE(Util::saveImageWhole(halves(QSize(8, 8)), folder.filePath(QStringLiteral("none/picture.png"))),
                 Util::WriteFailure::Other);
        QCOMPARE(Util::writeFailureText(Util::WriteFailure::NoSpace), QStringLiteral("Not enough disk space"));
        QCOMPARE(Util::writeFailureText(Util::WriteFailure::None), QString());
    }
};

NUVV_TEST_MAIN(TestBoundedImage)
#include "tst_boundedimage.moc"
