/*
 * Copies each Qt message into the monitor's log file and hands it on to the handler installed
 * before. open() creates the file and its stream and then installs writeMessage(), which runs on
 * whichever thread logs; close() takes the handler out and deletes both. The two pointers are
 * shared under streamMutex and are null outside that span.
 */
#include "monitorlog.h"

#include "logrotator.h"

#include "util/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

#include <memory>

namespace {

constexpr int monitorLogType = 4;

// Messages arrive from every thread that logs, the report pipeline's pool included.
QMutex streamMutex;
QFile* logFile = nullptr;
QTextStream* logStream = nullptr;
QtMessageHandler previousHandler = nullptr;

void writeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker locker(&streamMutex);
        // Null for a message that entered the handler just as close() ran; it then skips the file.
        if (logStream) {
            *logStream << message << '\n';
            logStream->flush();
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

namespace MonitorLog {

qint64 fileSizeLimit()
{
    static const qint64 limit = lcMonitor().isInfoEnabled() ? verboseSizeLimit : sizeLimit;
    return limit;
}

QString filePath(const QString& logsFolder)
{
    return logsFolder + QDir::separator() + LogRotator::logFileName(monitorLogType);
}

bool open(const QString& logsFolder)
{
    const QString path = filePath(logsFolder);
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto file = std::make_unique<QFile>(path);
    // A missing file has size 0 and is created by the append. With the limit at 524288, a file of
    // 524287 bytes is continued and one of 524288 emptied.
    const QIODevice::OpenMode mode = file->size() >= fileSizeLimit() ? QIODevice::WriteOnly | QIODevice::Truncate
                                                                     : QIODevice::WriteOnly | QIODevice::Append;
    if (!file->open(mode))
        return false;
    QMutexLocker locker(&streamMutex);
    logFile = file.release();
    logStream = new QTextStream(logFile);
    logStream->setCodec("UTF-8");
    previousHandler = qInstallMessageHandler(writeMessage);
    return true;
}

void close()
{
    qInstallMessageHandler(previousHandler);
    QMutexLocker locker(&streamMutex);
    if (logStream)
        logStream->flush();
    // The stream goes first, since it still refers to the file.
    delete logStream;
    logStream = nullptr;
    delete logFile;
    logFile = nullptr;
    previousHandler = nullptr;
}

} // namespace MonitorLog
