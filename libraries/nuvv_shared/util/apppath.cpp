/*
 * Works out where each of the program's folders belongs, creates it when missing and remembers the
 * answer. appPath() reuses a cached folder that still exists; otherwise plannedPath() builds the
 * path from its parents and createdOrEmpty() makes it. An empty string stands for failure and
 * passes through the helpers unchanged, so a caller need only test the final result.
 */
#include "util/apppath.h"

#include "util/commandline.h"
#include "util/programnames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QStandardPaths>

#include <sys/stat.h>

namespace Util {

namespace {

const QLatin1String kSettingsFileName("settings.db");

struct PathCache
{
    // Recursive: a child folder looks up its parent on the same thread.
    QRecursiveMutex mutex;
    // Keyed by AppPath; holds only paths that were created or found, so a failure is tried again
    // on the next call.
    QHash<int, QString> paths;
};

PathCache& pathCache()
{
    // Built on first use, and C++ guarantees that only one thread does so.
    static PathCache cache;
    return cache;
}

// The parent may be another row of the table. Each chain has to end at a kind that buildPath()
// handles in its switch, or the recursion would not stop.
struct ChildFolder
{
    AppPath kind;
    AppPath parent;
    const char* name;
};

// Folders that live inside another folder of the table.
constexpr ChildFolder kChildFolders[] = {
    {Cache, DataRoot, "cache"},
    {Avatars, Cache, "avatars"},
    {Thumbnails, Cache, "thumbnails"},
    {Logs, DataRoot, "logs"},
    {History, Cache, "history"},
    {Settings, DataRoot, "settings"},
    {Translations, ApplicationDir, "translations"},
    {ApiLogs, Cache, "api"},
    {Sounds, ApplicationDir, "sounds"},
    {PrintScreens, Cache, "print_screens"},
    {WinDumps, DataRoot, "win_dumps"},
    {Giphy, Cache, "giphy"},
    {GiphyThumbnails, Giphy, "thumbnails"},
    {Update, DataRoot, "update"},
    {VoiceMessages, Cache, "voice_messages"},
    {WebEngine, Cache, "QtWebEngine"},
    {Temp, Cache, "temp"},
};

// An empty base stays empty; joined with "logs" it would otherwise become "/logs", at the root of
// the file system.
QString child(const QString& base, const QString& name)
{
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + name;
}

// The user's data home, under which every edition keeps its folder.
QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString organizationFolder()
{
    return child(dataHome(), organizationName);
}

QString applicationDir()
{
    const QString executable = executableFilePath();
    return executable.isEmpty() ? QString() : QFileInfo(executable).path();
}

// Climbs the table by recursion: GiphyThumbnails asks for Giphy, then Cache, then DataRoot, and
// ends as "cache/giphy/thumbnails" below the data root.
QString buildPath(AppPath kind)
{
    switch (kind) {
    case DataRoot:
        return child(organizationFolder(), applicationName);
    case AppDownloads:
        return child(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                     QStringLiteral("zubbappdownloads"));
    case Downloads:
        return child(QStandardPaths::writableLocation(QStandardPaths::HomeLocation),
                     QStringLiteral("downloads"));
    case ApplicationDir:
        return applicationDir();
    default:
        break;
    }
    // Planned from the parent's planned path: a folder that cannot be made still has a name.
    for (const ChildFolder& folder : kChildFolders) {
        if (folder.kind == kind)
            return child(buildPath(folder.parent), QLatin1String(folder.name));
    }
    return {};
}

// `base` joined with `subFolder`, or empty when the result would not lie inside `base`.
QString folderInside(const QString& base, const QString& subFolder)
{
    if (base.isEmpty())
        return {};
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + subFolder);
    // The slash matters: for base "/d/temp", "../temp2" becomes "/d/temp2", which begins with the
    // base but lies outside it. An empty `subFolder` gives the base itself and is refused too.
    if (!path.startsWith(base + QLatin1Char('/')))
        return {};
    return path;
}

constexpr QFileDevice::Permissions privateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The folder, made when missing: every folder made for it is the user's alone.
QString createdOrEmpty(const QString& path)
{
    if (path.isEmpty())
        return {};
    // Notes what is missing before mkpath() makes it, so that folders already there keep their
    // permissions. For "/h/a/b" with only "/h" present, the list is "/h/a", "/h/a/b". A dangling
    // link does not count as existing, hence the separate link test.
    QStringList missing;
    for (QString folder = path; !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink();) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        // The root is its own parent; without this the loop would never end.
        if (parent == folder)
            break;
        folder = parent;
    }
    if (!QDir().mkpath(path))
        return {};
    for (const QString& folder : qAsConst(missing))
        QFile::setPermissions(folder, privateFolder);
    return path;
}

} // namespace

QString appPath(AppPath kind)
{
    if (kind < DataRoot || kind > Temp)
        return {};

    PathCache& cache = pathCache();
    QMutexLocker lock(&cache.mutex);
    const auto cached = cache.paths.constFind(kind);
    // The folder may have been deleted since it was cached, so the disk is asked each time.
    if (cached != cache.paths.constEnd() && QFileInfo(*cached).isDir())
        return *cached;

    const QString path = createdOrEmpty(plannedPath(kind));
    if (!path.isEmpty())
        cache.paths.insert(kind, path);
    return path;
}

QString plannedPath(AppPath kind)
{
    if (kind < DataRoot || kind > Temp)
        return {};
    return QDir::cleanPath(buildPath(kind));
}

void protectDataFolders()
{
    ::umask(S_IRWXG | S_IRWXO);
    const QString root = appPath(DataRoot);
    if (root.isEmpty())
        return;
    // The iterator below visits only what lies inside the root, so the root itself is done here.
    QFile::setPermissions(root, privateFolder);
    // Hidden entries are included. Without FollowSymlinks the iterator does not descend into
    // linked folders.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // A link's target may lie anywhere; it is not the program's to change.
        if (entry.isSymLink())
            continue;
        QFile::setPermissions(entry.filePath(), entry.isDir() ? privateFolder : privateFile);
    }
}

void removePath(AppPath kind)
{
    PathCache& cache = pathCache();
    QMutexLocker lock(&cache.mutex);
    // Takes the same mutex a second time, which only a recursive one allows.
    const QString path = appPath(kind);
    // Cached folders inside this one may stay listed; appPath() checks that they exist before it
    // returns them.
    cache.paths.remove(kind);
    if (!path.isEmpty())
        QDir(path).removeRecursively();
}

QString temporaryPath(const QString& subFolder, AppPath kind)
{
    QString path = folderInside(appPath(Temp), subFolder);
    // If `subFolder` was refused, child() keeps the path empty and nothing is created.
    if (kind == Thumbnails)
        path = child(path, QStringLiteral("thumbnails"));
    return createdOrEmpty(path);
}

QString avatarsPath(const QString& subFolder)
{
    return createdOrEmpty(folderInside(child(appPath(DataRoot), QStringLiteral("avatars")), subFolder));
}

QString settingsDatabasePath()
{
    return child(appPath(Settings), kSettingsFileName);
}

QString stableSettingsDatabasePath()
{
    // Built from the names alone, not through appPath(), so asking for another edition's file
    // creates no folder.
    const QString settingsFolder = child(child(organizationFolder(), stableApplicationName), QStringLiteral("settings"));
    return child(settingsFolder, kSettingsFileName);
}

QString betaSettingsDatabasePath()
{
    // A beta edition installed beside the stable one: its application folder is the
    // stable name followed by the edition word.
    const QString betaFolder = child(organizationFolder(), stableApplicationName + editionName());
    return child(child(betaFolder, QStringLiteral("settings")), kSettingsFileName);
}

QString editionName()
{
    return QStringLiteral("Beta");
}

QString monitorExecutablePath()
{
    return child(appPath(ApplicationDir), monitorProgramName);
}

} // namespace Util
