/*
 * Defines the program's logging categories and sets up how Qt prints their messages.
 * setupLogging() sets the message pattern and, unless a qtlogging.ini is found, the built-in
 * category rules. installConsoleFilter() puts a handler in front of the present one; it drops
 * debug and info lines and hands on the rest. The category rules act first, so the filter sees
 * only what they let through.
 */
#include "util/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>

// The category is built on the accessor's first call, so static objects elsewhere can log during
// start-up whatever the order of initialisation.
#define NUVV_LOGGING_CATEGORY(accessor, name)                                                      \
    const QLoggingCategory& accessor()                                                             \
    {                                                                                              \
        static const QLoggingCategory category(name);                                              \
        return category;                                                                           \
    }

NUVV_LOGGING_CATEGORY(lcBackend, "backend")
NUVV_LOGGING_CATEGORY(lcBreakpad, "breakpad")
NUVV_LOGGING_CATEGORY(lcControllers, "controllers")
NUVV_LOGGING_CATEGORY(lcCore, "core")
NUVV_LOGGING_CATEGORY(lcGui, "gui")
NUVV_LOGGING_CATEGORY(lcNetwork, "network")
NUVV_LOGGING_CATEGORY(lcShared, "shared")
NUVV_LOGGING_CATEGORY(lcUpdater, "updater")
NUVV_LOGGING_CATEGORY(lcWidgets, "widgets")
NUVV_LOGGING_CATEGORY(lcMonitor, "monitor")

namespace Util {

namespace {

const QString kRulesFileName = QStringLiteral("qtlogging.ini");

QtMessageHandler consoleHandler = nullptr;

void filterForConsole(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // QtInfoMsg has a higher number than QtFatalMsg, so a comparison by order would not sort by
    // severity.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    consoleHandler(type, context, message);
}

bool rulesFileExists()
{
    const QString dataPath = QLibraryInfo::location(QLibraryInfo::DataPath);
    if (QFileInfo::exists(dataPath + QDir::separator() + kRulesFileName))
        return true;

    const QStringList configDirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString& dir : configDirs) {
        const QString candidate = dir.isEmpty() ? kRulesFileName : dir + QDir::separator() + kRulesFileName;
        if (QFileInfo::exists(candidate))
            return true;
    }
    return false;
}

} // namespace

QString defaultLoggingRules()
{
    static const QString rules = QStringLiteral(
        "breakpad.info=false\n"
        "gui.info=false\n"
        "monitor.info=false\n"
        "lcQpaGl.debug=true");
    return rules;
}

QString loggingMessagePattern()
{
    // Warnings carry the label ERROR. Each label is padded to ten characters to keep the columns
    // aligned.
    static const QString pattern = QStringLiteral(
        "%{if-debug}DEBUG     %{endif}%{if-info}INFO      %{endif}%{if-warning}ERROR     %{endif}"
        "%{if-critical}CRITICAL  %{endif}%{if-fatal}FATAL     %{endif}"
        " [%{time hh:mm:ss.zzz yyyy.MM.dd}] [%{function}@%{file}:%{line}] %{message}");
    return pattern;
}

void setupLogging()
{
    qSetMessagePattern(loggingMessagePattern());
    // Rules set in code override those of a qtlogging.ini, so they are applied only where no such
    // file exists.
    if (!rulesFileExists())
        QLoggingCategory::setFilterRules(defaultLoggingRules());
}

void installConsoleFilter()
{
    // Rules given for this run are a developer's request to see those lines.
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        return;
    const QtMessageHandler previous = qInstallMessageHandler(filterForConsole);
    // A second call gets the filter itself back; storing that would make the filter call itself
    // without end.
    if (previous != filterForConsole)
        consoleHandler = previous;
}

} // namespace Util
