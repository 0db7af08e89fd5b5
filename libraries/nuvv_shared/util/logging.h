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

} // namespace Util
