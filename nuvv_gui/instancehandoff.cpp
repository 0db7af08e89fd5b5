/*
 * Carries requests between processes of the program: a second start passes its command line to the
 * instance already running, and a closing instance starts its successor. handleApplicationRunning
 * turns argv into one string through instanceMessage and sends it, writing to standard error when
 * that fails. restartApplication takes its arguments from restartArguments and launches nothing
 * when that list is empty. tellResetRefused stands apart from both paths and holds its caller in a
 * local event loop.
 */
#include "instancehandoff.h"

#include "appprotocol.h"

#include "util/detachedprocess.h"
#include "util/logging.h"
#include "util/singleinstance.h"

#include "widgets/messagebox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTextStream>

QString instanceMessage(const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!argument.startsWith(QLatin1Char('/')) && !AppProtocol::isAppUrl(argument))
            continue;
        // The next argument is taken unchecked and everything after it is dropped: "-v /open a b"
        // gives "/open a", and a lone "/open" stays as it is.
        return i + 1 < arguments.size() ? argument + QLatin1Char(' ') + arguments.at(i + 1) : argument;
    }
    return QStringLiteral("Buzz!");
}

bool handleApplicationRunning(Application& app, int argc, char* argv[])
{
    QStringList arguments;
    // argv[0] is the program itself, so a start without arguments leaves the list empty and sends
    // "Buzz!".
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromUtf8(argv[i]);
        qCDebug(lcGui) << "Argument" << arguments.last();
    }
    const QString message = instanceMessage(arguments);
    qCDebug(lcGui) << "Sending message " << message;
    if (app.sendMessage(message, 2000))
        return true;
    if (message == QLatin1String("Buzz!"))
        qCDebug(lcGui) << "Maybe our running instance is frozen ?";
    // Whoever started us would otherwise take the lost request for a delivered one.
    QTextStream(stderr) << QCoreApplication::translate("InstanceHandOff",
                                                       "%1 runs already but did not take \"%2\": it does not answer "
                                                       "on %3. The request is withdrawn: %1 does not carry it out "
                                                       "when it answers later.\n")
                               .arg(QCoreApplication::applicationName(), message, app.singleInstance()->serverName());
    return false;
}

QStringList restartArguments(Application::CloseReason reason, qint64 pid)
{
    if (reason != Application::Restart && reason != Application::CleanUp)
        return {};
    // The id must directly follow "-restart": for process 4711, CleanUp gives "-restart 4711
    // -cleanup" and Restart only the first two.
    QStringList arguments{QStringLiteral("-restart"), QString::number(pid)};
    if (reason == Application::CleanUp)
        arguments << QStringLiteral("-cleanup");
    return arguments;
}

bool restartApplication(Application::CloseReason reason, const QString& program)
{
    // The id is that of the closing process, even when the caller names another program.
    const QStringList arguments = restartArguments(reason, QCoreApplication::applicationPid());
    if (arguments.isEmpty())
        return false;
    const QString path = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    const bool started = Util::startDetached(path, arguments);
    qCDebug(lcGui) << "Restart for reason:" << reason << path << arguments << started;
    return started;
}

void tellResetRefused(quint64 pid)
{
    const QString name = QCoreApplication::applicationName();
    QPointer<MessageBox> box = MessageBox::warning(
        nullptr,
        QCoreApplication::translate("InstanceHandOff", "%1 was not reset.").arg(name),
        QCoreApplication::translate("InstanceHandOff",
                                    "The %1 it replaces (process %2) is still running: it did not end within 30 "
                                    "seconds.\nNothing was removed. Quit %1, or end that process, and choose "
                                    "Reset %1 again.")
            .arg(name)
            .arg(pid));
    QEventLoop closed;
    QObject::connect(box, &QDialog::finished, &closed, &QEventLoop::quit);
    // Only the box's finished signal quits this loop, so without a box the wait is skipped rather
    // than left without an end.
    if (box)
        closed.exec();
}
