/*
 * Builds a throwaway folder tree and points the process environment at it, so that a suite neither
 * reads nor changes the user's own settings. One static pointer owns the tree and also records
 * that prepare() has run; root() reads it. Fixtures are separate: they come from the source folder
 * named by an environment variable.
 */
#include "testenvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace NuvvTest {

namespace {

// Made on first use and destroyed at normal exit, when QTemporaryDir deletes the folder with its
// contents.
std::unique_ptr<QTemporaryDir>& tempRoot()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

// An empty value counts as unset: TZ="" becomes UTC, while a time zone the caller chose is kept.
void setIfUnset(const char* name, const QByteArray& value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

// mkpath() also makes missing parents, which nested names such as "home/.local/share" rely on.
QString makeFolder(const QString& root, const QString& name)
{
    const QString path = root + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

} // namespace

void TestEnvironment::prepare()
{
    // A second call must not go on: replacing the pointer would delete the folder the environment
    // already points at.
    if (tempRoot())
        return;
    tempRoot() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/nuvvtest-XXXXXX"));
    const QString root = tempRoot()->path();

    qputenv("HOME", makeFolder(root, QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", makeFolder(root, QStringLiteral("home/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", makeFolder(root, QStringLiteral("home/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", makeFolder(root, QStringLiteral("home/.cache")).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", makeFolder(root, QStringLiteral("etc-xdg")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", QByteArrayLiteral("/usr/local/share:/usr/share"));

    const QString runtime = makeFolder(root, QStringLiteral("runtime"));
    // The XDG rules ask for a runtime folder that its owner alone can access (0700), and Qt checks
    // this.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());

    qputenv("LANG", QByteArrayLiteral("en_US.UTF-8"));
    // LC_ALL would override LANG, and LANGUAGE would come first in the choice of translations.
    qunsetenv("LC_ALL");
    qunsetenv("LANGUAGE");
    setIfUnset("TZ", QByteArrayLiteral("UTC"));
    setIfUnset("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // Only our own rules and those a test writes count.
    qunsetenv("QT_LOGGING_RULES");
    qunsetenv("QT_LOGGING_CONF");
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's software driver is unloaded before the leak check runs, so the blocks its
    // globals hold would read as leaks of whatever library is mapped there by then.
    // Kept loaded, they are seen as held.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
        QLibrary driver(QStringLiteral("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"));
        driver.setLoadHints(QLibrary::PreventUnloadHint);
        driver.load();
    }
#endif
}

QString TestEnvironment::root()
{
    // Empty until prepare() has run.
    return tempRoot() ? tempRoot()->path() : QString();
}

QString TestEnvironment::sourceDir()
{
    return qEnvironmentVariable("NUVV_TEST_SOURCE_DIR");
}

QByteArray TestEnvironment::fixture(const QString& name)
{
    QFile file(sourceDir() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

} // namespace NuvvTest
