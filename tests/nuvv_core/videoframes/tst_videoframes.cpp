/*
 * Checks the way of a picture from an engine frame through talk::VideoFrame and VideoFrameBuffer
 * to a video surface. The first tests build engine frames, copy them into talk::VideoFrame and
 * compare what map() hands out with the engine's planes. The later ones push pictures into a
 * VideoFeed, directly or through a VideoSource, and read the calls that a RecordingSurface noted
 * as strings. Each test builds its own objects, so none relies on another having run.
 */
#include "support/core/recordingsurface.h"
#include "testmain.h"

#include "talk/videoframe.h"
#include "talk/videosource.h"
#include "videofeed.h"
#include "videoframebuffer.h"

#include "sim/videoframe.h"

#include <QSignalSpy>

#include <cstring>

using NuvvTest::frameOf;
using NuvvTest::RecordingSurface;

namespace {

// An engine frame that claims fewer bytes than its planes take.
class ShortFrame : public nuvv::sim::VideoFrame
{
public:
    using nuvv::sim::VideoFrame::VideoFrame;
    // Planes and strides stay those of the base class, so only the byte count disagrees with them,
    // and by the smallest possible amount.
    int byteCount() const override { return nuvv::sim::VideoFrame::byteCount() - 1; }
};

} // namespace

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
        const talk::VideoFrame frame(&engineFrame);
        QVERIFY(frame.isValid());
        QCOMPARE(frame.size(), size);
        VideoFrameBuffer buffer(frame);

        int numBytes = 0;
        int bytesPerLine[4] = {};
        uchar* data[4] = {};
        // The result is the number of planes, here Y, U and V; 0 means that nothing was mapped.
        QCOMPARE(buffer.map(QAbstractVideoBuffer::ReadOnly, &numBytes, bytesPerLine, data), 3);
        QCOMPARE(numBytes, engineFrame.byteCount());
        const uchar* first = data[0];
        const uchar* end = first + numBytes;
        const int chromaRows = (size.height() + 1) / 2;
        const uint8_t* planes[3] = {engineFrame.dataY(), engineFrame.dataU(), engineFrame.dataV()};
        const int strides[3] = {engineFrame.strideY(), engineFrame.strideU(), engineFrame.strideV()};
        // Chroma has half the resolution, rounded up so that an odd last column keeps its sample:
        // a width of 161 gives 81, 3 gives 2 and 1 gives 1. Plain halving would leave the
        // one-pixel frame without chroma to compare.
        const int widths[3] = {size.width(), (size.width() + 1) / 2, (size.width() + 1) / 2};
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? size.height() : chromaRows;
            QCOMPARE(bytesPerLine[plane], strides[plane]);
            QVERIFY(data[plane] >= first);
            // A full stride is counted for each row, the last one included, and end is one past
            // the last byte, so a plane may finish exactly there. The qint64 keeps the product
            // from overflowing an int.
            QVERIFY(data[plane] + qint64(bytesPerLine[plane]) * rows <= end);
            for (int row = 0; row < rows; ++row) {
                // Only the visible width is compared: bytes between the width and the stride are
                // padding and not part of the picture.
                QVERIFY(std::memcmp(data[plane] + row * bytesPerLine[plane], planes[plane] + row * strides[plane],
                                    std::size_t(widths[plane]))
                        == 0);
            }
        }
        // The arrays have room for four planes and start zeroed; a three-plane picture has to
        // leave the fourth entry that way.
        QCOMPARE(data[3], nullptr);
        QCOMPARE(bytesPerLine[3], 0);
    }

    void mappedOnceAtATime()
    {
        const nuvv::sim::VideoFrame engineFrame(4, 4);
        // The braces matter: with parentheses this would declare a function that takes a reference
        // named engineFrame.
        VideoFrameBuffer buffer{talk::VideoFrame(&engineFrame)};
        int numBytes = 0;
        int bytesPerLine[4] = {};
        uchar* data[4] = {};
        // Asking for NotMapped is refused and leaves the buffer free, as the next call shows by
        // succeeding.
        QCOMPARE(buffer.map(QAbstractVideoBuffer::NotMapped, &numBytes, bytesPerLine, data), 0);
        QCOMPARE(buffer.map(QAbstractVideoBuffer::ReadOnly, &numBytes, bytesPerLine, data), 3);
        QCOMPARE(buffer.mapMode(), QAbstractVideoBuffer::ReadOnly);
        // A second map() without an unmap() between is refused, even in the same mode.
        QCOMPARE(buffer.map(QAbstractVideoBuffer::ReadOnly, &numBytes, bytesPerLine, data), 0);
        buffer.unmap();
        QCOMPARE(buffer.mapMode(), QAbstractVideoBuffer::NotMapped);
        QCOMPARE(buffer.map(QAbstractVideoBuffer::ReadWrite, &numBytes, bytesPerLine, data), 3);
    }

    // Copies of a picture share its pixels; a writer gets pixels of its own and leaves the
    // picture as it was.
    void picturesSharePixelsUntilWritten()
    {
        nuvv::sim::VideoFrame engineFrame(8, 8);
        engineFrame.fill(16, 128, 128);
        const talk::VideoFrame frame(&engineFrame);
        const talk::VideoFrame copy = frame;
        QCOMPARE(copy.data().constData(), frame.data().constData());

        int numBytes = 0;
        int bytesPerLine[4] = {};
        uchar* data[4] = {};
        VideoFrameBuffer reader(frame);
        QCOMPARE(reader.map(QAbstractVideoBuffer::ReadOnly, &numBytes, bytesPerLine, data), 3);
        // A read-only mapping points straight at the picture's bytes, hence the equal addresses.
        // The casts bring the uchar and char pointers to one type.
        QCOMPARE(static_cast<const void*>(data[0]), static_cast<const void*>(frame.data().constData()));

        VideoFrameBuffer writer(frame);
        QCOMPARE(writer.map(QAbstractVideoBuffer::WriteOnly, &numBytes, bytesPerLine, data), 3);
        // The addresses differ before anything is written, so the writer's own pixels exist by the
        // time map() returns.
        QVERIFY(static_cast<const void*>(data[0]) != static_cast<const void*>(frame.data().constData()));
        data[0][0] = 235;
        // The writer's first luma byte is now 235, while the picture still holds the 16 it was
        // filled with.
        QCOMPARE(uchar(frame.data().at(0)), uchar(16));
    }

    // No frame, or one whose planes do not lie inside its bytes, gives an invalid picture
    // that no buffer maps, instead of planes pointing outside the copy.
    void framesThatDoNotFit()
    {
        const ShortFrame shortFrame(8, 8);
        const talk::VideoFrame cut(&shortFrame);
        QVERIFY(!cut.isValid());
        QVERIFY(!talk::VideoFrame(nullptr).isValid());

        int numBytes = 0;
        int bytesPerLine[4] = {};
        uchar* data[4] = {};
        VideoFrameBuffer buffer(cut);
        QCOMPARE(buffer.map(QAbstractVideoBuffer::ReadOnly, &numBytes, bytesPerLine, data), 0);
        QVERIFY(!VideoFrameBuffer::videoFrame(cut).isValid());
        // A picture that fits passes through the same function, which shows that the refusal above
        // is due to the frame.
        const QVideoFrame whole = VideoFrameBuffer::videoFrame(frameOf(QSize(8, 8)));
        QVERIFY(whole.isValid());
        QCOMPARE(whole.pixelFormat(), QVideoFrame::Format_YUV420P);
    }

    // The surface runs across frames of one size and restarts on a new size.
    void feedRestartsOnSizeChanges()
    {
        VideoSource source;
        VideoFeed feed;
        RecordingSurface surface;
        QSignalSpy surfaceChanged(&feed, &VideoFeed::videoSurfaceChanged);
        feed.setSource(&source);
        // Set by property name, as a QML VideoOutput does it, so the property and its change
        // signal are covered along with the setter.
        feed.setProperty("videoSurface", QVariant::fromValue<QAbstractVideoSurface*>(&surface));
        QCOMPARE(feed.videoSurface(), &surface);
        QCOMPARE(surfaceChanged.count(), 1);

        source.setFrame(frameOf(QSize(640, 480)));
        source.setFrame(frameOf(QSize(640, 480)));
        source.setFrame(frameOf(QSize(1280, 720)));
        source.setFrame(talk::VideoFrame());
        // The second 640x480 frame adds only a "present". The new size adds "stop", "start" and
        // "present", and the empty frame adds a "stop" with nothing presented.
        QCOMPARE(surface.events, (QStringList{"start 640x480", "present", "present", "stop", "start 1280x720",
                                              "present", "stop"}));
        QVERIFY(!surface.isActive());
        source.setFrame(frameOf(QSize(1280, 720)));
        // Skips the seven events checked above. The size is the one shown last, yet the surface
        // starts again because the empty frame had stopped it.
        QCOMPARE(surface.events.mid(7), (QStringList{"start 1280x720", "present"}));
    }

    void feedSurfaceChanges()
    {
        VideoFeed feed;
        RecordingSurface first;
        RecordingSurface second;
        QSignalSpy surfaceChanged(&feed, &VideoFeed::videoSurfaceChanged);
        feed.setVideoSurface(&first);
        feed.setFrame(frameOf(QSize(64, 48)));
        // Setting the surface it already has is no change: no second signal, and no stop or
        // restart in the events.
        feed.setVideoSurface(&first);
        QCOMPARE(surfaceChanged.count(), 1);
        QCOMPARE(first.events, (QStringList{"start 64x48", "present"}));

        feed.setVideoSurface(&second);
        QCOMPARE(first.events.last(), QStringLiteral("stop"));
        feed.setFrame(frameOf(QSize(64, 48)));
        // A single "present" means that the frame sent before the change was not repeated to the
        // new surface.
        QCOMPARE(second.events, (QStringList{"start 64x48", "present"}));

        // A surface that goes away leaves the feed without one.
        {
            RecordingSurface gone;
            feed.setVideoSurface(&gone);
        }
        QCOMPARE(feed.videoSurface(), nullptr);
        // Nothing is left to compare here; the frame just has to be dropped without the feed
        // reaching for the destroyed surface.
        feed.setFrame(frameOf(QSize(64, 48)));
    }

    // A feed shows the source it follows now, and nothing of one it left or that went away.
    void feedFollowsItsSource()
    {
        VideoFeed feed;
        RecordingSurface surface;
        feed.setVideoSurface(&surface);
        VideoSource first;
        VideoSource second;
        QSignalSpy sourceChanged(&feed, &VideoFeed::sourceChanged);
        feed.setSource(&first);
        feed.setSource(&first);
        QCOMPARE(sourceChanged.count(), 1);
        first.setFrame(frameOf(QSize(64, 48)));
        feed.setSource(&second);
        first.setFrame(frameOf(QSize(64, 48)));
        // The first source's second frame came after the feed had moved on, so the count stays at
        // 1.
        QCOMPARE(surface.presented(), 1);
        second.setFrame(frameOf(QSize(64, 48)));
        QCOMPARE(surface.presented(), 2);
        {
            VideoSource gone;
            feed.setSource(&gone);
        }
        QCOMPARE(feed.source(), nullptr);
    }
};

NUVV_TEST_MAIN(TestVideoFrames)

#include "tst_videoframes.moc"
