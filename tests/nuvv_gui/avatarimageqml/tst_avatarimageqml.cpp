/*
 * Loads a small QML scene whose Image takes its source from the avatar image provider, shows it in
 * a real window and checks that the picture becomes ready, has the requested height and leaves
 * visible pixels. A log capture around the whole run turns a QML warning or critical message into
 * a failure.
 */
#include "testmain.h"

#include "logcapture.h"
#include "signedin.h"

#include "avatarimageprovider.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

namespace {

// The white background matters: the test finds the picture by looking for a pixel that is not
// white.
const char avatarImage[] = "import QtQuick 2.6\n"
                           "Rectangle {\n"
                           "    width: 80; height: 60; color: \"white\"\n"
                           "    Image {\n"
                           "        objectName: \"avatar\"\n"
                           "        source: \"image://avatar/size=32&jid=anna@talk.zubbapp.example&ts=17\"\n"
                           "    }\n"
                           "}\n";

} // namespace

class TestAvatarImageQml : public QObject
{
    Q_OBJECT

private slots:
    // The call areas' picture source loads through the provider on a real display.
    void imageLoadsWithoutWarnings()
    {
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("avatar.qml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(avatarImage);
        file.close();

        // Created before the view, so messages from loading the scene are caught too.
        NuvvTest::LogCapture log;
        QQuickView view;
        // The engine takes ownership of the provider. It must be registered before setSource(),
        // because loading the scene already asks for the image.
        view.engine()->addImageProvider(QStringLiteral("avatar"), new AvatarImageProvider);
        view.setSource(QUrl::fromLocalFile(file.fileName()));
        QCOMPARE(view.status(), QQuickView::Ready);
        auto* image = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("avatar"));
        QVERIFY(image);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Image.Ready
        QTRY_COMPARE(image->property("status").toInt(), 1);
        QCOMPARE(image->height(), 32.0);
        QVERIFY(image->width() >= 32.0);

        // A ready status alone does not prove that something was painted, so the window's own
        // pixels are searched over the image's area until one differs from white.
        const QImage shown = view.grabWindow();
        bool drawn = false;
        for (int y = 0; y < 32 && !drawn; ++y)
            for (int x = 0; x < int(image->width()) && !drawn; ++x)
                drawn = shown.pixelColor(x, y) != Qt::white;
        QVERIFY(drawn);
        for (const QString& message : log.messages())
            QVERIFY2(!message.startsWith(QLatin1String("warning:")) && !message.startsWith(QLatin1String("critical:")),
                     qPrintable(message));
    }
};

NUVV_TEST_MAIN(TestAvatarImageQml)
#include "tst_avatarimageqml.moc"
