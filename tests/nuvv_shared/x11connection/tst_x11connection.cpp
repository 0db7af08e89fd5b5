#include "testmain.h"
#include "util/linux/x11connection.h"

class TestX11Connection : public QObject
{
    Q_OBJECT

private slots:
    void noConnectionOffscreen()
    {
        // Even with a DISPLAY in the environment, the offscreen platform never talks X11.
        qputenv("DISPLAY", ":0");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(X11Connection::display() == nullptr);
    }
};

NUVV_TEST_MAIN(TestX11Connection)
#include "tst_x11connection.moc"
