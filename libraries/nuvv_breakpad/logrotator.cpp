#include "logrotator.h"

#include "util/apppath.h"
#include "util/encryptedfile.h"
#include "util/logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QRecursiveMutex>

#include <cstdio>
#include <cstring>

namespace {

LogRotator* logRotatorInstance = nullptr;

// Serialises the threads that log; the handler re-enters it when it logs itself.
QRecursiveMutex& logMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

QString logTypeWord(int type)
{
    switch (type) {
    case LogRotator::Trace:
        return QStringLiteral("trace");
    case LogRotator::Backend:
        return QStringLiteral("backend");
    case LogRotator::Talk:
        return QStringLiteral("talk");
    case LogRotator::Xmpp:
        return QStringLiteral("xmpp");
    case LogRotator::Monitor:
        return QStringLiteral("monitor");
    default:
        return QString();
    }
}

bool openLog(EncryptedFile& file, const QString& path)
{
    file.setFileName(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    qCWarning(lcBreakpad) << "Unable to open log file, error:" << int(file.error()) << file.errorString();
    return false;
}

} // namespace

LogRotator::LogRotator()
    : m_traceLog(std::make_unique<EncryptedFile>(QString()))
    , m_backendLog(std::make_unique<EncryptedFile>(QString()))
    , m_logsDir(Util::appPath(Util::Logs))
{
    for (int type = Trace; type <= Xmpp; ++type)
        m_fileNames.insert(type, logFileName(type));
    logRotatorInstance = this;
    if (!m_logsDir.mkpath(QStringLiteral(".")))
        qCWarning(lcBreakpad) << "Could not create directory for logging:" << m_logsDir.absolutePath();
}

LogRotator::~LogRotator()
{
    uninstallNuvvMessageHandler();
    // The handler may still be reached from a thread that logs late: it must not find
    // a destroyed rotator.
    if (logRotatorInstance == this)
        logRotatorInstance = nullptr;
}

LogRotator* LogRotator::instance()
{
    return logRotatorInstance;
}

QString LogRotator::logFileName(int type)
{
    const QString base = QStringLiteral("%0_%1_log").arg(QCoreApplication::applicationName().toLower(), logTypeWord(type));
    return QStringLiteral("%0.log").arg(base);
}

QString LogRotator::logFilePath(int type) const
{
    return m_logsDir.absoluteFilePath(logFileName(type));
}

qint64 LogRotator::maxLogSize()
{
    return 1048576;
}

void LogRotator::setAfterOpenCallback(std::function<void()> callback)
{
    m_afterOpenCallback = std::move(callback);
}

void LogRotator::setBeforeCloseCallback(std::function<void()> callback)
{
    m_beforeCloseCallback = std::move(callback);
}

bool LogRotator::isInstalled() const
{
    return m_previousHandler != nullptr;
}

void LogRotator::installNuvvMessageHandler()
{
    QMutexLocker locker(&logMutex());
    if (m_previousHandler)
        return;
    qCDebug(lcBreakpad) << "Opening the log file at:" << logFilePath(Trace);
    if (!openLog(*m_traceLog, logFilePath(Trace)) || !openLog(*m_backendLog, logFilePath(Backend))) {
        m_traceLog->close();
        return;
    }
    m_previousHandler = qInstallMessageHandler(&LogRotator::messageHandler);
    qCDebug(lcBreakpad) << "Started the log file at:" << m_traceLog->fileName();
    qCDebug(lcBreakpad) << "Application version:" << QCoreApplication::applicationVersion();
}

void LogRotator::uninstallNuvvMessageHandler()
{
    if (m_beforeCloseCallback)
        m_beforeCloseCallback();
    QMutexLocker locker(&logMutex());
    if (!m_previousHandler)
        return;
    qCDebug(lcBreakpad) << "Closing up the log file";
    qInstallMessageHandler(nullptr);
    m_previousHandler = nullptr;
    m_traceLog->close();
    m_backendLog->close();
}

void LogRotator::reinstall()
{
    installNuvvMessageHandler();
    if (m_afterOpenCallback)
        m_afterOpenCallback();
}

void LogRotator::rotate()
{
    QStringList found;
    for (const QString& name : qAsConst(m_fileNames)) {
        if (m_logsDir.exists(name))
            found << name;
    }
    if (found.isEmpty()) {
        qCWarning(lcBreakpad) << "No log files found";
        return;
    }
    uninstallNuvvMessageHandler();
    for (const QString& name : qAsConst(found)) {
        const QString moved = name.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".rot");
        m_logsDir.remove(moved);
        m_logsDir.rename(name, moved);
    }
    reinstall();
}

void LogRotator::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QMutexLocker locker(&logMutex());
    if (logRotatorInstance)
        logRotatorInstance->handleMessage(type, context, message);
}

void LogRotator::handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString record = qFormatLogMessage(type, context, message + QLatin1Char('\r'));
    const bool backend = context.category && std::strcmp(context.category, lcBackend().categoryName()) == 0;
    EncryptedFile& file = backend ? *m_backendLog : *m_traceLog;
    file.writeEncrypted(record.toUtf8());
    file.flush();
    if (m_previousHandler) {
        m_previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", message.toLatin1().constData());
        std::fflush(stderr);
    }
}
