#include "support/core/callscript.h"
#include "testmain.h"

#include "mainwindow/mainwindow.h"
#include "mainwindow/pages/paidcallpage.h"
#include "mainwindow/zubbcast/adwebview.h"
#include "paidcalls/paidcallareawidget.h"
#include "shell/openglondemand.h"
#include "widgets/messagebox.h"

#include <QOpenGLContext>
#include <QQuickWidget>
#include <QScreen>
#include <QWindow>

namespace {

QList<MessageBox*> shownBoxes()
{
    QList<MessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<MessageBox*>(widget); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

} // namespace

// The main window's native window on a real X server, in a process that has no OpenGL yet, as
// while signing in: whatever makes it before the window is shown, the window composes the
// render-to-texture children it gets later.
class TestMainWindowSurfaceX11 : public QObject
{
    Q_OBJECT

    std::unique_ptr<Factory> m_factory;
    NuvvTest::CallScript m_script;

private slots:
    void initTestCase()
    {
        m_factory = NuvvTest::signedInForCalls(QStringLiteral("me@talk.zubbapp.example"), m_script);
        QVERIFY(m_factory);
        QVERIFY(!QOpenGLContext::globalShareContext());
    }
    void cleanupTestCase() { m_factory.reset(); }

    // A call asked for while signing in, without credit: its box, over the hidden window, makes
    // the window's native window. Shown later, the window still draws once a render-to-texture
    // child (the ad's web view, a call scene) comes: a change reaches the screen.
    void drawsAfterABoxShownBeforeIt()
    {
        MainWindow window(QStringLiteral("en"));
        window.setCurrentPage(MainWindow::Call);
        window.paidCallPage()->callArea()->startCall(QStringLiteral("+4930123456"));
        const QList<MessageBox*> boxes = shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(window.windowHandle() && window.windowHandle()->handle());
        boxes.first()->close();

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(QOpenGLContext::globalShareContext());
        QCOMPARE(window.windowHandle()->surfaceType(), QSurface::RasterGLSurface);
        auto* marker = new QWidget(&window);
        marker->setAutoFillBackground(true);
        marker->setPalette(QPalette(Qt::red));
        marker->setGeometry(10, 10, 40, 40);
        marker->show();
        auto* scene = new QQuickWidget(&window);
        scene->setGeometry(60, 10, 40, 40);
        scene->show();
        const auto shownColor = [&] {
            const QPoint centre = marker->mapToGlobal(marker->rect().center());
            return window.screen()->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage().pixelColor(0, 0);
        };
        QTRY_COMPARE(shownColor(), QColor(Qt::red));
        marker->setPalette(QPalette(Qt::blue));
        QTRY_COMPARE(shownColor(), QColor(Qt::blue));
    }
};

int main(int argc, char** argv)
{
    NuvvTest::TestEnvironment::prepare();
    // Holds OpenGL back as the program does until a window needs it.
    AdWebView::prepareProcess();
    QApplication app(argc, argv);
    OpenGlOnDemand::applicationCreated();
    TestMainWindowSurfaceX11 tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_mainwindowsurfacex11.moc"
