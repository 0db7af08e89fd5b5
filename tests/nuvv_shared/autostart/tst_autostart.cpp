#include "testmain.h"
#include "util/apppath.h"
#include "util/autostartentry.h"
#include "util/cleanup.h"
#include "util/linux/xdgautostartentry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

QString autostartFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/ZubbApp.desktop");
}

// A replaced file is a new one; rewritten in place it keeps its number.
quint64 inode(const QString& path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void enableWritesTheRunningProgram()
    {
        QCOMPARE(XdgAutostartEntry::filePath(), autostartFile());
        Util::setAutostart(true);
        QCOMPARE(readAll(autostartFile()),
                 QStringLiteral("[Desktop Entry]\nType=Application\nName=ZubbApp\nExec=\"%1\"\n")
                     .arg(QCoreApplication::applicationFilePath()));

        // Enabling again leaves an entry that says the same as it is (no replacement file),
        // and replaces one that says anything else.
        const quint64 written = inode(autostartFile());
        Util::setAutostart(true);
        QCOMPARE(inode(autostartFile()), written);
        {
            QFile stale(autostartFile());
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("[Desktop Entry]\nType=Application\nName=ZubbApp\nExec=\"/opt/old/ZubbAppBeta\"\n");
        }
        Util::setAutostart(true);
        QVERIFY(readAll(autostartFile()).contains(QCoreApplication::applicationFilePath()));
        QVERIFY(inode(autostartFile()) != written);

        // A named pipe in its place is not read (that would wait for a writer) but replaced.
        QVERIFY(QFile::remove(autostartFile()));
        QCOMPARE(::mkfifo(QFile::encodeName(autostartFile()).constData(), 0600), 0);
        Util::setAutostart(true);
        QVERIFY(QFileInfo(autostartFile()).isFile());
        QVERIFY(readAll(autostartFile()).contains(QCoreApplication::applicationFilePath()));

        Util::setAutostart(false);
        QVERIFY(!QFileInfo::exists(autostartFile()));
        // Removing a missing entry is silent.
        Util::setAutostart(false);
        QVERIFY(!QFileInfo::exists(autostartFile()));
    }

    // A client of a development service adds no entry and says so; it still removes one
    // that an installed client left.
    void developmentServiceAddsNoEntry()
    {
        Util::setAutostart(true);
        QVERIFY(QFileInfo::exists(autostartFile()));
        qputenv("ZUBB_SERVICE_URL", "http://127.0.0.1:4567");
        Util::setAutostart(false);
        QVERIFY(!QFileInfo::exists(autostartFile()));

        QTest::ignoreMessage(QtInfoMsg, "No login item added: this client runs against the development service "
                                        "http://127.0.0.1:4567");
        Util::setAutostart(true);
        qunsetenv("ZUBB_SERVICE_URL");
        QVERIFY(!QFileInfo::exists(autostartFile()));
    }

    void execValueQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/opt/zubb/ZubbAppBeta" << "\"/opt/zubb/ZubbAppBeta\"";
        QTest::newRow("space") << "/opt/my apps/ZubbAppBeta" << "\"/opt/my apps/ZubbAppBeta\"";
        // A backslash takes one for the argument, and each of those one more for the string.
        QTest::newRow("shell characters") << "/o\"p`t$x\\y" << "\"/o\\\\\"p\\\\`t\\\\$x\\\\\\\\y\"";
        QTest::newRow("field code") << "/opt/100%/Zubb %u" << "\"/opt/100%%/Zubb %%u\"";
        QTest::newRow("line break") << "/opt/a\nb\tc" << "\"/opt/a\\nb\\tc\"";
        QTest::newRow("unicode") << QString::fromUtf8("/opt/züb/ZubbAppBeta") << QString::fromUtf8("\"/opt/züb/ZubbAppBeta\"");
    }

    void execValueQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(XdgAutostartEntry::execValue(path), expected);
    }

    void unwritableFolderChangesNothing()
    {
        // A file where the autostart folder belongs: the entry cannot be written.
        const QString folder = QFileInfo(autostartFile()).path();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        Util::setAutostart(true);
        QVERIFY(QFileInfo(folder).isFile());
        QVERIFY(QFile::remove(folder));
    }

    void cleanUpRemovesProgramState()
    {
        const QString history = Util::appPath(Util::History);
        const QStringList removed = {Util::appPath(Util::Cache), Util::appPath(Util::Logs),
                                     Util::appPath(Util::WinDumps), Util::appPath(Util::Update)};
        QFile(history + "/someone.db").open(QIODevice::WriteOnly);
        const QString settingsFolder = Util::appPath(Util::Settings);
        QFile(settingsFolder + "/settings.db").open(QIODevice::WriteOnly);
        {
            QSettings graphics(QStringLiteral("ZubbApp"), QStringLiteral("ZubbAppBeta"));
            graphics.setValue("AutodetectGraphics", 1);
            graphics.setValue("GraphicsEngine", "software");
            graphics.setValue("Unrelated", "kept");
        }
        Util::setAutostart(true);
        QVERIFY(QFileInfo::exists(autostartFile()));

        Util::cleanUp();

        for (const QString& folder : removed)
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        QVERIFY(QFileInfo::exists(settingsFolder + "/settings.db"));
        QVERIFY(!QFileInfo::exists(autostartFile()));
        QSettings graphics(QStringLiteral("ZubbApp"), QStringLiteral("ZubbAppBeta"));
        QCOMPARE(graphics.allKeys(), QStringList({"Unrelated"}));
        QCOMPARE(graphics.fileName(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/ZubbApp/ZubbAppBeta.conf");

        // Folders come back on the next look-up.
        QCOMPARE(Util::appPath(Util::History), history);
    }
};

NUVV_TEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
