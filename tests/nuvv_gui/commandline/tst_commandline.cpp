/*
 * Checks how the program's arguments are read, handed to an instance that is already running, and
 * passed on at a restart. Parsing, URL recognition and message building are plain tables of input
 * and expected result. The restart test starts a real process, a small shell script that writes
 * its arguments to a file the test then reads. The refused reset blocks in a message box, so a
 * timer set up beforehand reads the box and closes it.
 */
#include "testmain.h"

#include "appprotocol.h"
#include "commandline.h"
#include "instancehandoff.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Options that are absent or whose value is not accepted leave the defaults: -1 for the
    // renderer and the pixel ratio, 0 for the process id, empty strings and false. The casts such
    // as quint64(0) and -1.0f are needed because the type of a value in a row must match its
    // column exactly.
    void parsesOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("renderer");
        QTest::addColumn<quint64>("restartPid");
        QTest::addColumn<float>("devicePixelRatio");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("cleanup");

        const QString url = QStringLiteral("zubbapp://open?action=show-unread");
        QTest::newRow("none") << QStringList() << -1 << quint64(0) << -1.0f << QString() << QString() << false;
        // Option names match in any case, values do not: "-RENDERER opengl" selects 15, while
        // "-renderer OPENGL" in the next row stays at -1.
        QTest::newRow("option name in capitals") << QStringList{"-RENDERER", "opengl"} << 15 << quint64(0) << -1.0f
                                                 << QString() << QString() << false;
        QTest::newRow("value in capitals selects nothing")
            << QStringList{"-renderer", "OPENGL"} << -1 << quint64(0) << -1.0f << QString() << QString() << false;
        QTest::newRow("software") << QStringList{"-renderer", "software"} << 17 << quint64(0) << -1.0f << QString()
                                  << QString() << false;
        QTest::newRow("angle") << QStringList{"-renderer", "angle"} << 16 << quint64(0) << -1.0f << QString()
                               << QString() << false;
        // An option at the end has no value to take, and it must leave the default and not read
        // beyond the list.
        QTest::newRow("renderer last") << QStringList{"-renderer"} << -1 << quint64(0) << -1.0f << QString()
                                       << QString() << false;
        QTest::newRow("restart") << QStringList{"-restart", "4242"} << -1 << quint64(4242) << -1.0f << QString()
                                 << QString() << false;
        // The process id is read from the leading digits, so "17abc" gives 17 and "abc" gives 0.
        QTest::newRow("restart leading digits") << QStringList{"-restart", "17abc"} << -1 << quint64(17) << -1.0f
                                                << QString() << QString() << false;
        QTest::newRow("restart without digits") << QStringList{"-restart", "abc"} << -1 << quint64(0) << -1.0f
                                                << QString() << QString() << false;
        // The unfinished option at the end does not undo what was read before it: cleanup is still
        // set.
        QTest::newRow("restart last") << QStringList{"-cleanup", "-restart"} << -1 << quint64(0) << -1.0f
                                      << QString() << QString() << true;
        // The fraction is dropped and not rounded, so "2.7" gives 2.0. Text without a number keeps
        // the default of -1.
        QTest::newRow("pixel ratio whole part") << QStringList{"-qt_device_pixel_ratio", "2.7"} << -1 << quint64(0)
                                                << 2.0f << QString() << QString() << false;
        QTest::newRow("pixel ratio not a number") << QStringList{"-qt_device_pixel_ratio", "big"} << -1 << quint64(0)
                                                  << -1.0f << QString() << QString() << false;
        // The value of an unknown option is tested as an argument of its own.
        QTest::newRow("unknown options") << QStringList{"-frobnicate", "-cleanup", "--x", "7"} << -1 << quint64(0)
                                         << -1.0f << QString() << QString() << true;
        // "-lang" consumes "de", and the URL that follows is then found as an argument of its own.
        QTest::newRow("language then url") << QStringList{"-lang", "de", url} << -1 << quint64(0) << -1.0f
                                           << QStringLiteral("de") << url << false;
        // The argument after "-lang" is its value whatever it looks like, so the URL lands in the
        // language and the url field stays empty.
        QTest::newRow("a value is never a url") << QStringList{"-lang", url} << -1 << quint64(0) << -1.0f << url
                                                << QString() << false;
        QTest::newRow("language last") << QStringList{"-lang"} << -1 << quint64(0) << -1.0f << QString() << QString()
                                       << false;
    }

    void parsesOptions()
    {
        QFETCH(QStringList, arguments);
        CommandLine commandLine;
        commandLine.parse(arguments);
        QTEST(commandLine.renderer, "renderer");
        QTEST(commandLine.restartPid, "restartPid");
        QTEST(commandLine.devicePixelRatio, "devicePixelRatio");
        QTEST(commandLine.language, "language");
        QTEST(commandLine.url, "url");
        QTEST(commandLine.cleanup, "cleanup");
        // None of the rows touches this value, so it has to keep its default after every parse.
        QCOMPARE(commandLine.roundThreshold, 0.3f);
    }

    void readsFlagsFromArgv()
    {
        // The arrays are named variables because argv holds pointers into their buffers, which
        // must live until the constructor has read them. The first entry is the program's name, as
        // in a real argv.
        QByteArray program("ZubbAppBeta"), a("-hiddenGems"), b("-AUTOSTART"), c("-pre-live");
        char* argv[] = {program.data(), a.data(), b.data(), c.data()};
        const CommandLine commandLine(4, argv);
        QVERIFY(commandLine.hiddenGems);
        QVERIFY(commandLine.autostart);
        QVERIFY(commandLine.preLive);
        QVERIFY(!commandLine.cleanup);
    }

    void recognisesApplicationUrls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isUrl");
        QTest::newRow("url") << "zubbapp://x" << true;
        // The scheme alone is not enough. The "//" belongs to the prefix, and as the next row
        // shows, the comparison is case-sensitive.
        QTest::newRow("scheme alone") << "zubbapp:" << false;
        QTest::newRow("capitals") << "ZubbApp://x" << false;
        QTest::newRow("other scheme") << "https://x" << false;
    }

    void recognisesApplicationUrls()
    {
        QFETCH(QString, text);
        QTEST(AppProtocol::isAppUrl(text), "isUrl");
    }

    void buildsTheInstanceMessage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // "Buzz!" is sent when the arguments hold nothing to pass on, be it that there are none or
        // only options.
        QTest::newRow("nothing") << QStringList() << "Buzz!";
        QTest::newRow("only options") << QStringList{"-hiddenGems"} << "Buzz!";
        // "/chat" takes one address with it, and "extra" is dropped.
        QTest::newRow("chat joins only the next argument")
            << QStringList{"/chat", "bob@zubbapp.example", "extra"} << "/chat bob@zubbapp.example";
        QTest::newRow("url after skipped options") << QStringList{"-lang", "de", "zubbapp://x?action=show-unread"}
                                                   << "zubbapp://x?action=show-unread";
        QTest::newRow("quit") << QStringList{"/quit"} << "/quit";
    }

    void buildsTheInstanceMessage()
    {
        QFETCH(QStringList, arguments);
        QTEST(instanceMessage(arguments), "message");
    }

    // Only Restart and CleanUp start a new process; the test reads what it was started with.
    void restartsForRestartAndCleanUpOnly_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("arguments");
        // The new process is told the id of the one it replaces, which in this test is the test
        // program itself.
        const QString pid = QString::number(QCoreApplication::applicationPid());
        // The numbers are cast to Application::CloseReason below. An empty argument string stands
        // for a reason that must start no process.
        QTest::newRow("quit") << 0 << QString();
        QTest::newRow("restart") << 1 << QStringLiteral("-restart %1").arg(pid);
        QTest::newRow("ipc exit") << 2 << QString();
        QTest::newRow("cleanup") << 3 << QStringLiteral("-restart %1 -cleanup").arg(pid);
        QTest::newRow("shutdown") << 4 << QString();
    }

    void restartsForRestartAndCleanUpOnly()
    {
        QFETCH(int, reason);
        QFETCH(QString, arguments);
        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("arguments"));
        const QString program = folder.filePath(QStringLiteral("program.sh"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes to a temporary name and renames the file when it is complete. The test
        // waits for the final name and so cannot read a half-written file.
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > %1.tmp && mv %1.tmp %1\n").arg(output).toUtf8());
        // Closing flushes the script, and Linux refuses to execute a file that is still open for
        // writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const bool started = restartApplication(Application::CloseReason(reason), program);
        QCOMPARE(started, !arguments.isEmpty());
        if (arguments.isEmpty()) {
            // There is no event that tells that nothing was started, so a process started by
            // mistake gets a moment to leave its file.
            QTest::qWait(200);
            QVERIFY(!QFile::exists(output));
            return;
        }
        // The script runs in its own process, so the file appears some time after the call has
        // returned.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 5000);
        QFile written(output);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // trimmed() removes the line break that echo adds.
        QCOMPARE(QString::fromUtf8(written.readAll()).trimmed(), arguments);
    }

    // A reset whose predecessor still runs tells the user, in a box, that nothing was reset
    // and why; it returns once the box is closed.
    void refusedResetSaysWhy()
    {
        QString shown;
        QTimer answer;
        answer.setInterval(20);
        // tellResetRefused() does not return before its box is closed, so code after the call
        // could not close it. The timer still fires in the box's own event loop, looks for a
        // visible QMessageBox and, once the text is stored, skips further boxes.
        connect(&answer, &QTimer::timeout, this, [&shown] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible() || !shown.isEmpty())
                    continue;
                // Both texts are copied before the click, since the box may be gone afterwards.
                shown = box->text() + QLatin1Char('\n') + box->informativeText();
                box->buttons().constFirst()->click();
            }
        });
        answer.start();
        tellResetRefused(4242);
        QVERIFY2(shown.contains(QStringLiteral("was not reset")), qPrintable(shown));
        // The number passed to the call has to appear in the text, so that the user can find the
        // process.
        QVERIFY2(shown.contains(QStringLiteral("(process 4242) is still running")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("Nothing was removed")), qPrintable(shown));
    }
};

NUVV_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
