/*
 * Follows a call's camera picture down to the pixels of a real QML window. The test writes a small
 * scene to a temporary file, finds its VideoSource and VideoFeed, and connects a simulated call's
 * frame signal to the source. Two grabs of the window, some frames apart, must each show a picture
 * and must differ from each other.
 */
#include "testmain.h"

#include "qmlcomponents.h"
#include "support/core/mediafixture.h"
#include "talk/callinstance.h"
#include "talk/videosource.h"
#include "videofeed.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

namespace {

// The test finds the items by objectName, since findChild() does not know QML ids.
const char callArea[] = R"(
import QtQuick 2.6
import QtMultimedia 5.6
import zubb.qmlcomponents 1.0

Rectangle {
    width: 320
    height: 240
    color: "black"
    VideoSource { id: camera; objectName: "camera" }
    VideoFeed { id: feed; objectName: "feed"; source: camera }
    VideoOutput { anchors.fill: parent; source: feed }
}
)";

// Pixels that are neither the black background nor one grey.
bool showsPicture(const QImage& image)
{
    // Samples every seventh pixel both ways against the corner, 46 by 35 points for a 320x240
    // image; one that differs is enough. An image of a single colour gives false, whatever the
    // colour.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

} // namespace

class TestVideoSourceQml : public QObject
{
    Q_OBJECT

private slots:
    // A call's camera frames reach a QML video output through a video source and its feed.
    void videoOutputShowsTheMovingPattern()
    {
        NuvvTest::MediaFixture fixture;
        QVERIFY(fixture.setUp());
        // Has to come before the scene is loaded, because the scene imports this module.
        QmlComponents::registerTypes();

        QTemporaryDir folder;
        QFile file(folder.filePath("callarea.qml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(callArea);
        file.close();
        QQuickView view;
        view.setSource(QUrl::fromLocalFile(file.fileName()));
        QCOMPARE(view.status(), QQuickView::Ready);
        auto* source = view.rootObject()->findChild<VideoSource*>("camera");
        QVERIFY(source);
        auto* feed = view.rootObject()->findChild<VideoFeed*>("feed");
        QVERIFY(feed);
        QCOMPARE(feed->source(), source);
        // The VideoOutput has handed its surface to the feed by the time the scene is ready.
        QVERIFY(feed->videoSurface());

        nuvv::sim::CallSpec callScript;
        callScript.id = QStringLiteral("call-1");
        callScript.remoteJid = QStringLiteral("anna@talk.zubbapp.example");
        callScript.video = true;
        nuvv::ICallInstance* engineCall = nuvv::sim::createCall(fixture.engineSession, callScript);
        talk::CallInstance call(engineCall);
        connect(&call, &talk::CallInstance::localFrameReceived, source, &VideoSource::setFrame);

        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy frames(&call, &talk::CallInstance::localFrameReceived);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 5000);
        // The signal tells that a frame was sent, not that it was drawn, so the window gets a
        // moment to render before the grab.
        QTest::qWait(100);
        const QImage first = view.grabWindow();
        const int seen = frames.count();
        // Counts on from the first grab, so at least three newer frames lie between the two
        // images.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= seen + 3, 5000);
        QTest::qWait(100);
        const QImage second = view.grabWindow();

        QVERIFY(showsPicture(first));
        QVERIFY(showsPicture(second));
        QVERIFY(first != second);
        nuvv::sim::destroyCall(engineCall);
    }
};

NUVV_TEST_MAIN(TestVideoSourceQml)

#include "tst_videosourceqml.moc"
