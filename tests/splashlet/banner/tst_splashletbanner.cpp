/*
 * Runs a Windows host program with the banner library under Wine and judges the check=value lines
 * it prints. The host runs once, in initTestCase(), which stores the lines by key; the tests after
 * it only read that table and the screenshot. In the middle of the run the two processes meet: the
 * host announces that the banner is up, this side takes the picture and then creates a file, and
 * the host goes on when it sees the file.
 */
#include "support/splashlet/crosstools.h"
#include "testenvironment.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

using namespace SplashletTest;

namespace {

// Wine maps drive Z: to the root of the file system, so /tmp/a becomes Z:\tmp\a. The explicit
// replacement is needed because the native separator on Linux is already the slash.
QString windowsPath(const QString& path)
{
    return QStringLiteral("Z:") + QDir::toNativeSeparators(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace

class TestSplashletBanner : public QObject
{
    Q_OBJECT

private:
    // Stays empty until initTestCase() has passed its first conditions; cleanupTestCase() uses
    // that to tell whether a prefix was set.
    QProcessEnvironment m_wineEnvironment;
    // Text before the first equals sign, mapped to the text after it. A key printed twice keeps
    // the later value.
    QHash<QString, QString> m_checks;
    // Collects what the programs print, for the message of a failed check.
    QString m_output;
    QString m_screenshot;

    void startWine(QProcess& process, const QString& program, const QStringList& arguments)
    {
        // Has to come before start(), which hands the environment to the new process.
        process.setProcessEnvironment(m_wineEnvironment);
        process.start(program, arguments);
    }

    // True only for a program that ended in time, did not crash and returned 0. One that is still
    // running is killed when the local QProcess is destroyed.
    bool runToEnd(const QString& program, const QStringList& arguments, int milliseconds)
    {
        QProcess process;
        startWine(process, program, arguments);
        const bool ended = process.waitForFinished(milliseconds);
        m_output += QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    void takeScreenshot()
    {
        // A moment for the banner and its marquee to be drawn.
        QTest::qWait(500);
        // Takes the whole X screen, not one window. execute() returns only when the picture is
        // finished, and the caller relies on that before it lets the host go on.
        QProcess::execute(QStringLiteral("import"), {"-window", "root", m_screenshot});
    }

private slots:
    void initTestCase()
    {
        const QString missing = missingPackage({
            {QStringLiteral("x86_64-w64-mingw32-g++-win32"), QStringLiteral("g++-mingw-w64-x86-64-win32")},
            {QStringLiteral("x86_64-w64-mingw32-windres"), QStringLiteral("binutils-mingw-w64-x86-64")},
            {QStringLiteral("wine"), QStringLiteral("wine")},
            {QStringLiteral("/usr/lib/wine/wine64"), QStringLiteral("wine64")},
            {QStringLiteral("import"), QStringLiteral("imagemagick")},
        });
        // A skip in initTestCase() skips the other tests of the class as well.
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the package %1 is not installed").arg(missing)));
        const QString plugin = pluginPath(QStringLiteral("x86_64-w64-mingw32"));
        for (const QString& built : {plugin, hostPath()})
            QVERIFY2(QFileInfo::exists(built), qPrintable(built + QStringLiteral(" is missing: the test splashlet_build makes it")));
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under Xvfb");

        // A fresh prefix under this run's own HOME; no Mono or Gecko installer dialogs.
        m_wineEnvironment = QProcessEnvironment::systemEnvironment();
        // The first wine command creates the prefix, so the registry call below does more than set
        // one value, and it has 240 seconds for it.
        m_wineEnvironment.insert(QStringLiteral("WINEPREFIX"), QDir::homePath() + QStringLiteral("/wine"));
        m_wineEnvironment.insert(QStringLiteral("WINEARCH"), QStringLiteral("win64"));
        // Turns off Wine's debug messages, which would otherwise fill the collected output.
        m_wineEnvironment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        m_wineEnvironment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));

        // Unmanaged windows: without a window manager on Xvfb, Wine waits two seconds for each
        // managed window to be withdrawn.
        QVERIFY2(runToEnd(QStringLiteral("wine"),
                          {"reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f"}, 240000),
                 qPrintable(m_output));

        m_screenshot = QCoreApplication::applicationDirPath() + QStringLiteral("/splashlet-banner.png");
        // A picture left by an earlier run would hide that this run took none.
        QFile::remove(m_screenshot);
        // The host looks for the same file through drive Z:. It must not exist before the picture
        // is taken, or the host would not pause.
        const QString signal = NuvvTest::TestEnvironment::root() + QStringLiteral("/screenshot-taken");

        QProcess host;
        startWine(host, QStringLiteral("wine"), {hostPath(), windowsPath(plugin), windowsPath(signal)});
        QVERIFY2(host.waitForStarted(), qPrintable(host.errorString()));
        QDeadlineTimer deadline(600000);
        // The wait returns after 200 ms at the latest, so the deadline of ten minutes is noticed
        // even when the host prints nothing.
        while (host.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            host.waitForReadyRead(200);
            // Only whole lines are taken; a line that has arrived in part stays buffered for the
            // next round.
            while (host.canReadLine()) {
                // Trimming removes the carriage return that Windows programs put before the line
                // feed; with it, no comparison with a value would match.
                const QString line = QString::fromUtf8(host.readLine()).trimmed();
                m_output += line + QLatin1Char('\n');
                const int equals = line.indexOf(QLatin1Char('='));
                // Skips lines without an equals sign (-1) and lines with nothing before it (0). A
                // value may contain further signs: a=b=c gives the key a and the value b=c.
                if (equals <= 0)
                    continue;
                m_checks.insert(line.left(equals), line.mid(equals + 1));
                if (line == QLatin1String("screenshot-ready=1")) {
                    // The picture has to come before the file, because the host destroys the
                    // banner as soon as the file appears.
                    takeScreenshot();
                    // Opening for writing creates the file. It stays empty, since the host asks
                    // only whether it exists.
                    QFile(signal).open(QIODevice::WriteOnly);
                }
            }
        }
        // Reached with a running host only when the deadline has passed.
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished();
        }
        m_output += QString::fromLocal8Bit(host.readAllStandardOutput() + host.readAllStandardError());
        // The host prints this line last, so without it the run crashed, gave up early or took too
        // long. The tests that read the table are then not run.
        QVERIFY2(m_checks.value(QStringLiteral("done")) == QLatin1String("1"), qPrintable(m_output));
    }

    void cleanupTestCase()
    {
        // Without a prefix of its own, wineserver -k would end the programs of the user's default
        // prefix. The test is false when initTestCase() stopped before setting it.
        if (m_wineEnvironment.contains(QStringLiteral("WINEPREFIX")))
            runToEnd(QStringLiteral("wineserver"), {"-k"}, 30000);
    }

    void check_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Each row names one key of the host's output and the exact text expected for it; numbers
        // are compared as text too.
        const auto row = [](const char* what, const char* key, const char* expected) {
            QTest::newRow(what) << QString::fromLatin1(key) << QString::fromUtf8(expected);
        };
        row("both exports found by name", "exports-found", "1");
        row("Destroy before Show", "destroy-before-show", "0");
        row("Show returns a thread handle", "show-thread", "1");
        row("the host's window answers while the banner runs", "host-answers", "1");
        row("a banner window appears", "banner-found", "1");
        row("caption", "caption", "Setting up ZubbApp");
        row("top-most", "topmost", "1");
        row("left to right", "layoutrtl", "0");
        row("owned by the host's window", "owner-is-host", "1");
        row("centred on the host's window", "centre-offset", "0,0");
        row("progress bar class", "progress-class", "msctls_progress32");
        row("progress bar visible", "progress-visible", "1");
        row("progress bar in marquee mode", "progress-marquee", "1");
        row("the marquee moves", "progress-moves", "1");
        row("Cancel exists", "cancel-exists", "1");
        row("Cancel hidden", "cancel-visible", "0");
        row("Cancel disabled", "cancel-enabled", "0");
        row("Close grayed", "close-grayed", "1");
        row("close requests leave it open", "open-after-close-requests", "1");
        // The host prints 0 here when Show returned a null handle.
        row("a second Show while it runs returns none", "second-show", "0");
        row("a second Show changes nothing", "caption-after-second-show", "Setting up ZubbApp");
        row("Destroy", "destroy", "1");
        row("the thread ends", "thread-ended", "1");
        row("the window goes", "window-gone", "1");
        row("a second Destroy", "destroy-again", "0");

        row("null title: banner", "null-title.found", "1");
        row("null title: empty caption", "null-title.caption-length", "0");
        row("null title: ends", "null-title.ended", "1");
        row("empty title: banner", "empty-title.found", "1");
        row("empty title: empty caption", "empty-title.caption-length", "0");
        row("empty title: ends", "empty-title.ended", "1");
        row("100,000 characters: banner", "long-title.found", "1");
        // The host measures the length in the window itself, as it prints only the first 80
        // characters of the caption.
        row("100,000 characters: whole caption", "long-title.caption-length", "100000");
        row("100,000 characters: ends", "long-title.ended", "1");
        row("rightToLeft 1: mirrored", "rtl-1.layoutrtl", "1");
        row("rightToLeft 1: caption", "rtl-1.caption", "Right to left");
        row("rightToLeft 7: mirrored", "rtl-7.layoutrtl", "1");
        row("no parent: banner", "no-parent.found", "1");
        row("no parent: centred on the desktop", "no-parent.centre-offset", "0,0");
        row("no parent: ends", "no-parent.ended", "1");

        row("a parent that is no window: the thread ends", "bad-parent.ended", "1");
        row("a parent that is no window: nothing left to destroy", "bad-parent.destroy", "0");
        row("a parent that is no window: the next Show works", "after-bad-parent.found", "1");
        row("a parent that is no window: the next banner ends", "after-bad-parent.ended", "1");

        // These rows belong together: 200 shown, 200 ended and 200 destroyed mean that each banner
        // was ended by exactly one successful Destroy. More than 200 destroyed would mean that one
        // was claimed twice.
        row("200 cycles: every Show starts a banner", "cycles.shown", "200");
        row("200 cycles: every banner ends", "cycles.ended", "200");
        row("200 cycles: each Destroy took one banner", "cycles.destroyed", "200");
        row("200 cycles: no handle left behind", "cycles.handle-growth", "0");
        row("200 cycles: nothing left to destroy", "cycles.destroy-after", "0");
    }
    void check()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Asked first, because value() returns an empty string for an unknown key, which would
        // look like a wrong value instead of a check the host never reached.
        QVERIFY2(m_checks.contains(key), qPrintable(QStringLiteral("no line %1 from the host").arg(key)));
        QCOMPARE(m_checks.value(key), expected);
    }

    void showReturnsAtOnce()
    {
        bool ok = false;
        // A missing line converts to 0, which would pass the limit below, so ok has to be tested
        // before the number is used.
        const int milliseconds = m_checks.value(QStringLiteral("show-ms")).toInt(&ok);
        QVERIFY(ok);
        QVERIFY2(milliseconds < 1000, qPrintable(QString::number(milliseconds)));
    }

    void screenshotShowsTheBannerOverTheHost()
    {
        const QImage picture(m_screenshot);
        // A null picture means that import left no readable file.
        QVERIFY2(!picture.isNull(), qPrintable(m_screenshot));
        // The picture covers the root window, so the X server has to run with a screen of 1280 by
        // 1024.
        QCOMPARE(picture.size(), QSize(1280, 1024));
    }
};

NUVV_TEST_GUILESS_MAIN(TestSplashletBanner)
#include "tst_splashletbanner.moc"
