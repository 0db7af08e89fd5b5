#include "monitor.h"

#include "util/apppath.h"
#include "util/logging.h"
#include "util/ordinaryscheduling.h"
#include "util/processwaiter.h"
#include "util/programnames.h"
#include "util/timing.h"

#include <QDir>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <limits>

#include <signal.h>

Monitor::Monitor(const QStringList& arguments, QObject* parent)
    : QObject(parent)
    , m_arguments(arguments)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(Timing::scaled(checkPeriodMs));
    connect(m_timer, &QTimer::timeout, this, &Monitor::checkPid);
    bool isNumber = false;
    const qint64 client = arguments.value(2).toLongLong(&isNumber);
    if (isNumber && client > 0)
        setClientPid(client);
}

Monitor::~Monitor()
{
    qCDebug(lcMonitor) << "Monitor destroyed";
}

bool Monitor::isProcessAlive(qint64 pid)
{
    // kill() would signal a whole process group, or every process, for these.
    if (pid <= 0)
        return true;
    // Cut to pid_t it would name another process.
    if (pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

void Monitor::setClientPid(qlonglong pid)
{
    m_clientPid = pid;
    startMonitoring();
}

void Monitor::startClient(const QString& args)
{
    if (m_clientPid > 0)
        Util::waitForPid(quint64(m_clientPid), Timing::scaled(oldClientWaitMs));

    const QString folder = Util::appPath(Util::ApplicationDir);
    const QString program = QDir(folder).filePath(Util::applicationName);
    QStringList arguments = m_arguments.mid(0, 2);
    if (m_clientPid > 0)
        arguments << QStringLiteral("-restart") << QString::number(m_clientPid);
    arguments << args;
    qint64 pid = 0;
    // The client schedules as the monitor did before it yielded, not as a batch program.
    const Util::OrdinaryScheduling scheduling;
    // Without the folder the bare name would be looked up in PATH.
    if (folder.isEmpty() || !QProcess::startDetached(program, arguments, folder, &pid)) {
        qCCritical(lcMonitor).noquote() << "Can't start application: " + program << arguments << folder;
        emit quit();
        return;
    }
    m_clientPid = pid;
    qCDebug(lcMonitor) << "Application started successful:" << pid;
    startMonitoring();
}

void Monitor::startMonitoring()
{
    m_timer->start();
}

void Monitor::stopMonitoring()
{
    m_timer->stop();
}

void Monitor::checkPid()
{
    if (!isProcessAlive(m_clientPid)) {
        qCInfo(lcMonitor) << "The client" << m_clientPid << "is gone";
        emit quit();
    }
}
