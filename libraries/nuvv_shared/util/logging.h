#pragma once

#include <QLoggingCategory>
#include <QString>

// The program's logging categories. Each is created on first use.
const QLoggingCategory& lcBackend();
const QLoggingCategory& lcBreakpad();
const QLoggingCategory& lcControllers();
const QLoggingCategory& lcCore();
const QLoggingCategory& lcGui();
const QLoggingCategory& lcNetwork();
const QLoggingCategory& lcShared();
const QLoggingCategory& lcUpdater();
const QLoggingCategory& lcWidgets();
const QLoggingCategory& lcMonitor();

namespace Util {

// Filter rules used when no qtlogging.ini is found.
QString defaultLoggingRules();

// Installs the message pattern and, unless a qtlogging.ini exists, the default rules.
void setupLogging();

// The pattern every log line is formatted with.
QString loggingMessagePattern();

// Keeps the console to warnings and worse: debug and info lines are dropped before the
// handler that was current (Qt's own, which writes to standard error). Log files installed
// on top still receive every line. QT_LOGGING_RULES in the environment leaves the console
// to those rules. Call once, first thing in main.
void installConsoleFilter();

} // namespace Util
