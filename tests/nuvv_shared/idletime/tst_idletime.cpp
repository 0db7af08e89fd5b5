/*
 * Checks Util::idleSeconds() in two settings: zero without an X display, and counting from the
 * last input on an X server. Each test skips itself on the other's platform, so one run exercises
 * one of them.
 */
#include "testmain.h"
#include "util/idletimesource.h"
#include "util/linux/x11connection.h"

#include <QProcess>
#include <QStandardPaths>
#include <QThread>

class TestIdleTime : public QObject
{
    Q_OBJECT

private slots:
    void withoutDisplayIsZero()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QSKIP("runs on the offscreen platform");
        QVERIFY(X11Connection::display() == nullptr);
        QCOMPARE(Util::idleSeconds(), 0u);
    }

    void countsFromTheLastInput()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xdotool to make input");

        // The server sees the input a moment after xdotool has sent it.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "10", "10"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(Util::idleSeconds(), 0u, 3000);
        // Longer than one second, so that the whole seconds counted can reach 1.
        QThread::msleep(1300);
        // This ask takes the answer given before the pause; the next ones, the server's now.
        QCOMPARE(Util::idleSeconds(), 0u);
        QTRY_VERIFY_WITH_TIMEOUT(Util::idleSeconds() >= 1, 3000);
        const unsigned int idle = Util::idleSeconds();
        // The upper bound catches a count that did not start at the mouse move.
        QVERIFY2(idle >= 1 && idle <= 3, qPrintable(QString::number(idle)));

        // Another position than before, so that the pointer really moves.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "20", "20"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(Util::idleSeconds(), 0u, 3000);
    }
};

NUVV_TEST_MAIN(TestIdleTime)
#include "tst_idletime.moc"
