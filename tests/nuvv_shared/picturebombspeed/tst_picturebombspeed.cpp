// The picture bombs of the fuzz corpus read as a picture from outside is read: the time and
// the memory each costs before it is refused. The bar: 50 ms and 64 MB each.

#include "declaredpicture.h"
#include "logcapture.h"
#include "peakmemory.h"
#include "testmain.h"
#include "util/boundedimage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

constexpr int kRounds = 9;
constexpr double kMostMilliseconds = 50;
constexpr qint64 kMostBytes = 64 * 1024 * 1024;

} // namespace

class TestPictureBombSpeed : public QObject
{
    Q_OBJECT

private slots:
    void refusal_data()
    {
        NuvvTest::addPictureBombRows();
    }
    void refusal()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        std::vector<double> times;
        const NuvvTest::PeakMemory memory;
        {
            // The refusals' warnings stay out of the figures.
            NuvvTest::LogCapture log;
            for (int round = 0; round < kRounds; ++round) {
                QElapsedTimer timer;
                timer.start();
                const QImage image = BoundedImage::fromData(bytes);
                times.push_back(timer.nsecsElapsed() / 1e6);
                QVERIFY(image.isNull());
            }
        }
        const qint64 rise = memory.rise();
        std::sort(times.begin(), times.end());
        const double slowest = times.back();
        qInfo("%s: refused in %.3f ms (median), %.3f ms at most, memory rose %lld KB",
              qPrintable(QFileInfo(path).fileName()), times[times.size() / 2], slowest, rise / 1024);
        QVERIFY(slowest < kMostMilliseconds);
        QVERIFY(rise >= 0 && rise < kMostBytes);
    }
};

NUVV_TEST_MAIN(TestPictureBombSpeed)
#include "tst_picturebombspeed.moc"
