#include "support/core/recordingsurface.h"
#include "testmain.h"

#include "talk/videoframebuffer.h"
#include "talk/videosource.h"

#include "sim/videoframe.h"

#include <QSignalSpy>

#include <cstring>

using NuvvTest::frameOf;
using NuvvTest::RecordingSurface;

class TestVideoFrames : public QObject
{
    Q_OBJECT

private slots:
    // The planes lie inside the copy and hold the engine's pixels, row by row.
    void mappedPlanesHoldTheFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("even") << QSize(320, 240);
        QTest::newRow("odd width") << QSize(161, 120);
        QTest::newRow("odd height") << QSize(160, 119);
        QTest::newRow("both odd") << QSize(3, 3);
        QTest::newRow("one pixel") << QSize(1, 1);
    }

    void mappedPlanesHoldTheFrame()
    {
        QFETCH(QSize, size);
        nuvv::sim::VideoFrame engineFrame(size.width(), size.height());
        engineFrame.paintPattern(7);
        VideoFrameBuffer buffer(engineFrame.byteCount());
        buffer.copyFrom(&engineFrame);

        int numBytes = 0;
        int bytesPerLine[4] = {};
        uchar* data[4] = {};
        QCOMPARE(buffer.map(QAbstractVideoBuffer::ReadOnly, &numBytes, bytesPerLine, data), 3);
        QCOMPARE(numBytes, engineFrame.byteCount());
        const uchar* first = data[0];
        const uchar* end = first + numBytes;
        const int chromaRows = (size.height() + 1) / 2;
        const uint8_t* planes[3] = {engineFrame.dataY(), engineFrame.dataU(), engineFrame.dataV()};
        const int strides[3] = {engineFrame.strideY(), engineFrame.strideU(), engineFrame.strideV()};
        const int widths[3] = {size.width(), (size.width() + 1) / 2, (size.width() + 1) / 2};
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? size.height() : chromaRows;
            QCOMPARE(bytesPerLine[plane], strides[plane]);
            QVERIFY(data[plane] >= first);
            QVERIFY(data[plane] + qint64(bytesPerLine[plane]) * rows <= end);
            for (int row = 0; row < rows; ++row) {
                QVERIFY(std::memcmp(data[plane] + row * bytesPerLine[plane], planes[plane] + row * strides[plane],
                                    std::size_t(widths[plane]))
                        == 0);
            }
        }
        QCOMPARE(data[3], nullptr);
        QCOMPARE(bytesPerLine[3], 0);
    }

    void mappedOnceAtATime()
    {
        nuvv::sim::VideoFrame engineFrame(4, 4);
        VideoFrameBuffer buffer(engineFrame.byteCount());
        buffer.copyFrom(&engineFrame);
        int numBytes = 0;
        int bytesPerLine[4] = {};
        uchar* data[4] = {};
        QCOMPARE(buffer.map(QAbstractVideoBuffer::NotMapped, &numBytes, bytesPerLine, data), 0);
        QCOMPARE(buffer.map(QAbstractVideoBuffer::ReadOnly, &numBytes, bytesPerLine, data), 3);
        QCOMPARE(buffer.mapMode(), QAbstractVideoBuffer::ReadOnly);
        QCOMPARE(buffer.map(QAbstractVideoBuffer::ReadOnly, &numBytes, bytesPerLine, data), 0);
        buffer.unmap();
        QCOMPARE(buffer.mapMode(), QAbstractVideoBuffer::NotMapped);
        QCOMPARE(buffer.map(QAbstractVideoBuffer::ReadWrite, &numBytes, bytesPerLine, data), 3);
    }

    // Nothing to copy, or a frame that does not fit, leaves a buffer that cannot be
    // mapped instead of planes pointing outside it.
    void framesThatDoNotFit()
    {
        nuvv::sim::VideoFrame engineFrame(8, 8);
        int numBytes = 0;
        int bytesPerLine[4] = {};
        uchar* data[4] = {};
        VideoFrameBuffer tooSmall(engineFrame.byteCount() - 1);
        tooSmall.copyFrom(&engineFrame);
        QCOMPARE(tooSmall.map(QAbstractVideoBuffer::ReadOnly, &numBytes, bytesPerLine, data), 0);
        VideoFrameBuffer nothing(engineFrame.byteCount());
        nothing.copyFrom(nullptr);
        QCOMPARE(nothing.map(QAbstractVideoBuffer::ReadOnly, &numBytes, bytesPerLine, data), 0);
        VideoFrameBuffer negative(-5);
        negative.copyFrom(&engineFrame);
        QCOMPARE(negative.map(QAbstractVideoBuffer::ReadOnly, &numBytes, bytesPerLine, data), 0);
    }

    // The surface runs across frames of one size and restarts on a new size.
    void sourceRestartsOnSizeChanges()
    {
        VideoSource source;
        RecordingSurface surface;
        QSignalSpy surfaceChanged(&source, &VideoSource::videoSurfaceChanged);
        source.setProperty("videoSurface", QVariant::fromValue<QAbstractVideoSurface*>(&surface));
        QCOMPARE(source.videoSurface(), &surface);
        QCOMPARE(surfaceChanged.count(), 1);

        source.setFrame(frameOf(QSize(640, 480)));
        source.setFrame(frameOf(QSize(640, 480)));
        source.setFrame(frameOf(QSize(1280, 720)));
        source.setFrame(QVideoFrame());
        QCOMPARE(surface.events, (QStringList{"start 640x480", "present", "present", "stop", "start 1280x720",
                                              "present", "stop"}));
        QVERIFY(!surface.isActive());
        source.setFrame(frameOf(QSize(1280, 720)));
        QCOMPARE(surface.events.mid(7), (QStringList{"start 1280x720", "present"}));
    }

    void sourceSurfaceChanges()
    {
        VideoSource source;
        RecordingSurface first;
        RecordingSurface second;
        QSignalSpy surfaceChanged(&source, &VideoSource::videoSurfaceChanged);
        source.setVideoSurface(&first);
        source.setFrame(frameOf(QSize(64, 48)));
        source.setVideoSurface(&first);
        QCOMPARE(surfaceChanged.count(), 1);
        QCOMPARE(first.events, (QStringList{"start 64x48", "present"}));

        source.setVideoSurface(&second);
        QCOMPARE(first.events.last(), QStringLiteral("stop"));
        source.setFrame(frameOf(QSize(64, 48)));
        QCOMPARE(second.events, (QStringList{"start 64x48", "present"}));

        // A surface that goes away leaves the source without one.
        {
            RecordingSurface gone;
            source.setVideoSurface(&gone);
        }
        QCOMPARE(source.videoSurface(), nullptr);
        source.setFrame(frameOf(QSize(64, 48)));
    }
};

NUVV_TEST_MAIN(TestVideoFrames)

#include "tst_videoframes.moc"
