/*
 * Checks where the program's folders lie, when a look-up creates them, and what happens when they
 * are blocked, deleted or asked for by several threads at once. The slots run in the order they
 * are declared, in one process, and work on real folders below XDG_DATA_HOME, so what one leaves
 * behind is there for the next. Tests that need a clean start delete the folders themselves. The
 * later tests turn to the command line and the program's own location, partly by starting a small
 * probe program and reading its JSON report.
 */
#include "testmain.h"
#include "util/apppath.h"
#include "util/commandline.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace {

// Tests delete whole trees below this folder, so the variable has to name a throwaway place before
// they run.
QString dataHome()
{
    return qEnvironmentVariable("XDG_DATA_HOME");
}

// Spelled out by hand instead of asking Util, so that the expected paths do not depend on the code
// under test.
QString dataRoot()
{
    return dataHome() + QStringLiteral("/ZubbApp/ZubbAppBeta");
}

// Every file and folder below `folder`, relative to it.
QStringList tree(const QString& folder)
{
    // Hidden entries are included so that a stray dot file shows up too. The iterator promises no
    // order, hence the sort before lists are compared.
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// The parent folder must exist already, since opening a file does not create it. A failed open
// marks the test as failed but returns just from this helper, and the calling test runs on.
void writeFile(const QString& path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

QJsonObject runProbe(const QString& program, const QStringList& arguments)
{
    QProcess probe;
    probe.start(program, arguments);
    // An empty object stands for each kind of failure: no start, no end within ten seconds, or a
    // non-zero exit code. Output that is not a JSON object gives the same.
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// The kinds whose folders lie below the data root. AppDownloads, Downloads, Translations, Sounds
// and ApplicationDir are left out because they lie elsewhere and would not be stopped by a blocked
// root.
const QList<Util::AppPath> kDataRootKinds = {
    Util::DataRoot, Util::Cache, Util::Avatars, Util::Thumbnails, Util::Logs, Util::History,
    Util::Settings, Util::ApiLogs, Util::PrintScreens, Util::WinDumps, Util::Giphy,
    Util::GiphyThumbnails, Util::Update, Util::VoiceMessages, Util::WebEngine, Util::Temp,
};

} // namespace

// Lets the enum be used as a test data column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Util::AppPath)

class TestAppPath : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing of the data root may be cached yet.
    void unwritableDataRootGivesEmptyPaths()
    {
        // A file where the organisation folder belongs stops every folder below it, even for root.
        const QString blocker = dataHome() + QStringLiteral("/ZubbApp");
        writeFile(blocker);

        for (Util::AppPath kind : kDataRootKinds)
            QVERIFY2(Util::appPath(kind).isEmpty(), qPrintable(QString::number(kind)));
        // The helpers that build on these folders must pass the failure on as an empty string, not
        // return a path that starts in the wrong place.
        QVERIFY(Util::temporaryPath(QStringLiteral("abc"), Util::Thumbnails).isEmpty());
        QVERIFY(Util::avatarsPath(QStringLiteral("abc")).isEmpty());
        QVERIFY(Util::settingsDatabasePath().isEmpty());
        // The start-up message names the folder that could not be made.
        QCOMPARE(Util::plannedPath(Util::Settings), dataRoot() + QStringLiteral("/settings"));
        // plannedPath names the folder without needing it to exist, so it still answers while the
        // blocker is there.
        QCOMPARE(Util::plannedPath(Util::GiphyThumbnails), dataRoot() + QStringLiteral("/cache/giphy/thumbnails"));
        // Folders outside the data root are unaffected.
        QVERIFY(!Util::appPath(Util::AppDownloads).isEmpty());

        // Nothing empty was cached: once writable, the folders appear.
        QVERIFY(QFile::remove(blocker));
        QCOMPARE(Util::appPath(Util::Logs), dataRoot() + QStringLiteral("/logs"));
    }

    void everyKindHasItsFolder_data()
    {
        const QString home = QDir::homePath();
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const QString appDir = QCoreApplication::applicationDirPath();
        const QString root = dataRoot();

        QTest::addColumn<Util::AppPath>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("DataRoot") << Util::DataRoot << root;
        QTest::newRow("Cache") << Util::Cache << root + "/cache";
        QTest::newRow("Avatars") << Util::Avatars << root + "/cache/avatars";
        QTest::newRow("Thumbnails") << Util::Thumbnails << root + "/cache/thumbnails";
        // Two different places: AppDownloads lies below the download location that Qt reports,
        // Downloads is a fixed name in the home folder.
        QTest::newRow("AppDownloads") << Util::AppDownloads << downloads + "/zubbappdownloads";
        QTest::newRow("Downloads") << Util::Downloads << home + "/downloads";
        QTest::newRow("Logs") << Util::Logs << root + "/logs";
        QTest::newRow("History") << Util::History << root + "/cache/history";
        QTest::newRow("Settings") << Util::Settings << root + "/settings";
        // Program data such as translations and sounds is looked for beside the executable, not
        // below the data root.
        QTest::newRow("Translations") << Util::Translations << appDir + "/translations";
        QTest::newRow("ApiLogs") << Util::ApiLogs << root + "/cache/api";
        QTest::newRow("Sounds") << Util::Sounds << appDir + "/sounds";
        QTest::newRow("PrintScreens") << Util::PrintScreens << root + "/cache/print_screens";
        QTest::newRow("WinDumps") << Util::WinDumps << root + "/win_dumps";
        QTest::newRow("ApplicationDir") << Util::ApplicationDir << appDir;
        QTest::newRow("Giphy") << Util::Giphy << root + "/cache/giphy";
        QTest::newRow("GiphyThumbnails") << Util::GiphyThumbnails << root + "/cache/giphy/thumbnails";
        QTest::newRow("Update") << Util::Update << root + "/update";
        QTest::newRow("VoiceMessages") << Util::VoiceMessages << root + "/cache/voice_messages";
        QTest::newRow("WebEngine") << Util::WebEngine << root + "/cache/QtWebEngine";
        QTest::newRow("Temp") << Util::Temp << root + "/cache/temp";
    }

    void everyKindHasItsFolder()
    {
        QFETCH(Util::AppPath, kind);
        QFETCH(QString, expected);
        QCOMPARE(Util::appPath(kind), expected);
        QVERIFY(QFileInfo(expected).isDir());
        // A second look-up gives the same answer.
        QCOMPARE(Util::appPath(kind), expected);
    }

    void firstLookupCreatesEveryParent()
    {
        // Earlier tests have already looked these folders up, so a remembered path must not keep
        // the parents from being made again.
        QVERIFY(QDir(dataRoot()).removeRecursively());
        QCOMPARE(Util::appPath(Util::GiphyThumbnails), dataRoot() + "/cache/giphy/thumbnails");
        // The exact list also shows that the look-up creates no siblings such as "logs" or
        // "cache/avatars".
        QCOMPARE(tree(dataRoot()), QStringList({"cache", "cache/giphy", "cache/giphy/thumbnails"}));
    }

    void deletedFolderComesBack()
    {
        const QString logs = Util::appPath(Util::Logs);
        // The folder is deleted directly, not through removePath, so Util gets no notice and has
        // to find out at the next look-up.
        QVERIFY(QDir(logs).removeRecursively());
        QCOMPARE(Util::appPath(Util::Logs), logs);
        QVERIFY(QFileInfo(logs).isDir());
    }

    void unknownKindsGiveNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("21") << 21;
        QTest::newRow("-1") << -1;
    }

    void unknownKindsGiveNothing()
    {
        QFETCH(int, kind);
        // The whole data home is emptied and made again, so a single folder created for an unknown
        // kind would show in the tree.
        QVERIFY(QDir(dataHome()).removeRecursively());
        QVERIFY(QDir().mkpath(dataHome()));
        QCOMPARE(Util::appPath(static_cast<Util::AppPath>(kind)), QString());
        QCOMPARE(tree(dataHome()), QStringList());
    }

    void removePathWipesTheTree()
    {
        writeFile(Util::appPath(Util::History) + "/someone.db");
        writeFile(Util::appPath(Util::Avatars) + "/picture.png");
        // Looked up beforehand so that the folder exists and can be seen to survive the removal of
        // its neighbour.
        const QString logs = Util::appPath(Util::Logs);

        Util::removePath(Util::Cache);
        QVERIFY(!QFileInfo::exists(dataRoot() + "/cache"));
        QVERIFY(QFileInfo(logs).isDir());

        // Children keep their names and come back empty.
        QCOMPARE(Util::appPath(Util::History), dataRoot() + "/cache/history");
        // Looking up History brings back that one folder. The avatars folder stays away until it
        // is asked for, and someone.db is gone.
        QCOMPARE(tree(dataRoot() + "/cache"), QStringList({"history"}));
    }

    void temporaryPath_data()
    {
        const QString temp = dataRoot() + "/cache/temp";
        QTest::addColumn<QString>("subFolder");
        QTest::addColumn<Util::AppPath>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("thumbnails") << "abc" << Util::Thumbnails << temp + "/abc/thumbnails";
        QTest::newRow("plain") << "abc" << Util::Temp << temp + "/abc";
        // Thumbnails adds a folder of its own below the sub-folder, while Logs is treated like
        // Temp and adds nothing.
        QTest::newRow("other kind") << "abc" << Util::Logs << temp + "/abc";
        QTest::newRow("resource part") << "user@host/desk" << Util::Temp << temp + "/user@host/desk";
        QTest::newRow("escapes") << "../escaped" << Util::Temp << QString();
        // The climb is hidden behind a harmless first part: from cache/temp it goes into abc, back
        // to temp, up to cache and ends in cache/escaped.
        QTest::newRow("escapes inside") << "abc/../../escaped" << Util::Thumbnails << QString();
        QTest::newRow("absolute escape") << "/../../escaped" << Util::Temp << QString();
        // An empty name and "." both mean the temp folder itself, which is no sub-folder, so they
        // are refused.
        QTest::newRow("empty") << "" << Util::Temp << QString();
        QTest::newRow("dot") << "." << Util::Thumbnails << QString();
    }

    void temporaryPath()
    {
        QFETCH(QString, subFolder);
        QFETCH(Util::AppPath, kind);
        QFETCH(QString, expected);
        QCOMPARE(Util::temporaryPath(subFolder, kind), expected);
        if (!expected.isEmpty())
            QVERIFY(QFileInfo(expected).isDir());
        // A refused name must leave nothing on disk. "../escaped" would have made the first of
        // these folders, "." with Thumbnails the second.
        QVERIFY(!QFileInfo::exists(dataRoot() + "/cache/escaped"));
        QVERIFY(!QFileInfo::exists(dataRoot() + "/cache/temp/thumbnails"));
    }

    void avatarsPathLiesUnderTheDataRoot()
    {
        // This is not the Avatars kind, which lies in cache/avatars. Pictures here are outside the
        // cache folder and so outlive its removal.
        const QString path = Util::avatarsPath(QStringLiteral("wizard"));
        QCOMPARE(path, dataRoot() + "/avatars/wizard");
        QVERIFY(QFileInfo(path).isDir());
        // "../logs" would still lie inside the data root, but it leaves the avatars folder and is
        // refused for that.
        QCOMPARE(Util::avatarsPath(QStringLiteral("../logs")), QString());
    }

    void settingsAndProgramFiles()
    {
        QCOMPARE(Util::settingsDatabasePath(), dataRoot() + "/settings/settings.db");
        // Asking for the database path also creates its folder, so that the file can be opened
        // straight away.
        QVERIFY(QFileInfo(dataRoot() + "/settings").isDir());

        QCOMPARE(Util::stableSettingsDatabasePath(), dataHome() + "/ZubbApp/ZubbApp/settings/settings.db");
        QCOMPARE(Util::betaSettingsDatabasePath(), dataHome() + "/ZubbApp/ZubbAppBeta/settings/settings.db");
        // Asking for another edition's database gives its name only and must not create that
        // edition's folder.
        QVERIFY(!QFileInfo::exists(dataHome() + "/ZubbApp/ZubbApp"));

        QCOMPARE(Util::editionName(), QStringLiteral("Beta"));
        QCOMPARE(Util::monitorExecutablePath(), QCoreApplication::applicationDirPath() + "/ZubbAppBetaMonitor");
    }

    void lookupsFromManyThreadsAgree()
    {
        // With no folders left, the threads have to compete in creating them.
        QVERIFY(QDir(dataRoot()).removeRecursively());
        // Sized before the threads start and never resized, and each thread appends to its own
        // element, so the answers need no lock.
        std::vector<QStringList> answers(8);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < answers.size(); ++t) {
            threads.emplace_back([t, &answers] {
                for (int i = 0; i < 40; ++i) {
                    // Each thread starts at another kind and now and then deletes a folder the
                    // others may be looking up. Thread 0 does so at i = 0, 7, 14 and so on, thread
                    // 3 at i = 4, 11, 18. GiphyThumbnails goes with it, as it lies inside.
                    if ((i + t) % 7 == 0)
                        Util::removePath(Util::Giphy);
                    answers[t] << Util::appPath(kDataRootKinds.at((i + t) % kDataRootKinds.size()));
                }
            });
        }
        // The answers may be read only after all threads have ended.
        for (std::thread& thread : threads)
            thread.join();
        for (const QStringList& paths : answers) {
            // An empty answer fails here as well, since it does not start with the data root.
            for (const QString& path : paths)
                QVERIFY2(path.startsWith(dataRoot()), qPrintable(path));
        }
        // A last removal may have left a folder missing, so each kind is looked up once more
        // before the disk is checked.
        for (Util::AppPath kind : kDataRootKinds)
            QVERIFY(QFileInfo(Util::appPath(kind)).isDir());
    }

    void commandLineOfThisProcess()
    {
        QCOMPARE(Util::commandLineArguments(), QCoreApplication::arguments());
        QCOMPARE(Util::executableFilePath(), QCoreApplication::applicationFilePath());
    }

    void commandLineKeepsEveryArgument()
    {
        // An empty argument, spaces, non-ASCII letters and quotes would be lost or changed if the
        // command line were split or decoded wrongly.
        const QStringList arguments = {"", "two words", QString::fromUtf8("ünïcødé"), "-restart", "12", "\"quoted\""};
        const QJsonObject report = runProbe(APPPATH_PROBE, arguments);
        QVERIFY(!report.isEmpty());
        QStringList seen;
        for (const QJsonValue& value : report.value("arguments").toArray())
            seen << value.toString();
        // The first argument is the program as it was started, followed by the ones passed on.
        QCOMPARE(seen, QStringList(APPPATH_PROBE) + arguments);
    }

    void applicationDirOfACopiedProgram()
    {
        // The system's own answer names the real file, not a link to it.
        QTemporaryDir temp;
        const QString folder = temp.path() + "/install dir";
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + "/ZubbAppBeta";
        // A copy has a folder of its own, with a space in its name, apart from the folder of the
        // built probe.
        QVERIFY(QFile::copy(APPPATH_PROBE, program));
        const QString link = temp.path() + "/zubb";
        QVERIFY(QFile::link(program, link));

        // Started through the link, the program gets the link as its first argument, yet it has to
        // report the file behind it.
        const QJsonObject report = runProbe(link, {});
        QCOMPARE(report.value("executable").toString(), program);
        QCOMPARE(report.value("applicationDir").toString(), folder);
        QCOMPARE(report.value("monitor").toString(), folder + "/ZubbAppBetaMonitor");
    }

    void locateExecutable_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        const QString cwd = QDir::currentPath();
        // A path reported by the system beats the argument and is tidied: "zubb/.." cancels out
        // and the double slash becomes one. Neither path has to exist.
        QTest::newRow("reported wins") << "/opt/zubb/../zubb2//ZubbAppBeta" << "/other/prog" << "/opt/zubb2/ZubbAppBeta";
        QTest::newRow("absolute argument") << "" << "/opt//zubb/./ZubbAppBeta" << "/opt/zubb/ZubbAppBeta";
        // An argument with a slash is taken from the current folder and not looked for on the
        // search path.
        QTest::newRow("relative argument") << "" << "bin/../ZubbAppBeta" << cwd + "/ZubbAppBeta";
        QTest::newRow("dot argument") << "" << "./ZubbAppBeta" << cwd + "/ZubbAppBeta";
        // The search folder is created anew for each row, so the test puts its real path in place
        // of "<search>".
        QTest::newRow("bare name on the search path") << "" << "zubbprogram" << "<search>/zubbprogram";
        QTest::newRow("bare name not found") << "" << "nosuchzubbprogram" << "";
        QTest::newRow("nothing known") << "" << "" << "";
    }

    void locateExecutable()
    {
        QFETCH(QString, reported);
        QFETCH(QString, argument);
        QFETCH(QString, expected);

        QTemporaryDir searchDir;
        const QString program = searchDir.path() + "/zubbprogram";
        writeFile(program);
        // A look-up on the search path accepts executable files only, and a freshly written file
        // is not one.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(searchDir.path()) + ":/usr/bin:/bin");

        expected.replace("<search>", searchDir.path());
        const QString located = Util::locateExecutable(reported, argument);
        // Restored before the comparison, because a failed QCOMPARE returns at once and would
        // leave the changed search path to later tests.
        qputenv("PATH", oldPath);
        QCOMPARE(located, expected);
    }
};

NUVV_TEST_GUILESS_MAIN(TestAppPath)
#include "tst_apppath.moc"
