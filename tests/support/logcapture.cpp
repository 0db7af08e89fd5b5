/*
 * Diverts Qt's log messages into one process-wide list, which a mutex guards because several
 * threads may log at once.
 */
#include "logcapture.h"

#include <QMutex>

namespace NuvvTest {

namespace {

QMutex mutex;
QStringList captured;

void capture(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Indexed by QtMsgType, where QtInfoMsg is 4, after fatal.
    static const char* const levels[] = {"debug", "warning", "critical", "fatal", "info"};
    QMutexLocker locker(&mutex);
    captured << QStringLiteral("%1: %2").arg(QLatin1String(levels[type]), message);
}

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker locker(&mutex);
    captured.clear();
    m_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    // The collected messages stay until the next capture clears them.
    qInstallMessageHandler(m_previous);
}

QStringList LogCapture::messages() const
{
    QMutexLocker locker(&mutex);
    return captured;
}

} // namespace NuvvTest
