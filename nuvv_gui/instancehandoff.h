#pragma once

#include "shell/application.h"

#include <QStringList>

// What a second start sends to the running instance: the first argument that begins
// with "/" or is an application URL, joined by one blank with the argument after it;
// "Buzz!" when none qualifies.
QString instanceMessage(const QStringList& arguments);

// A second start hands its request to the running instance and ends. False, with a line on
// standard error, when the running instance did not take it.
bool handleApplicationRunning(Application& app, int argc, char* argv[]);

// The arguments of the program started after a close for `reason`: "-restart" with this
// process's id, and "-cleanup" after a reset. Empty for reasons that start nothing.
QStringList restartArguments(Application::CloseReason reason, qint64 pid);

// Starts a detached `program` (this program by default) with the restart arguments; false
// when it did not start or the reason starts nothing.
bool restartApplication(Application::CloseReason reason, const QString& program = QString());

// A reset whose predecessor `pid` has not ended removes nothing: says so and why in a
// message box, and returns once the user closed it. Needs the application object.
void tellResetRefused(quint64 pid);
