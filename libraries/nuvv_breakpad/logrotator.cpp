#include "logrotator.h"

#include "breakpadutils.h"
#include "sevenzipwriter.h"

#include "util/apppath.h"
#include "util/encryptedfile.h"
#include "util/logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPair>
#include <QRecursiveMutex>
#include <QTextCodec>
#include <QThread>
#include <QVector>
#include <QtConcurrent>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

LogRotator* logRotatorInstance = nullptr;
// Set when the crash path found the logs' lock held for good: from then on no message
// waits for it.
QAtomicInt logsAbandoned;

// Serialises the threads that log and every rotation; the handler re-enters it when it
// logs itself.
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

void printToStandardError(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLatin1().constData());
    std::fflush(stderr);
}

// The console gets warnings and worse; the log files keep everything. Logging rules in the
// environment ask for more on the console too.
bool showsOnConsole(QtMsgType type)
{
    static const bool everything = qEnvironmentVariableIsSet("QT_LOGGING_RULES");
    return everything || type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
}

QString lowerApplicationName()
{
    return QCoreApplication::applicationName().toLower();
}

bool openLog(EncryptedFile& file, const QString& path, bool truncate)
{
    file.setFileName(path);
    if (file.open(QIODevice::WriteOnly | (truncate ? QIODevice::Truncate : QIODevice::Append)))
        return true;
    qCWarning(lcBreakpad) << "Unable to open log file, error:" << int(file.error()) << file.errorString();
    return false;
}

// Only Qt's own warnings about connections end the client; the same words in text that
// came from elsewhere (a server's reason phrase, a peer's message) do not.
bool isConnectionWarning(QtMsgType type, const QString& message)
{
    return type == QtWarningMsg
        && (message.startsWith(QLatin1String("QObject::connect:"))
            || message.startsWith(QLatin1String("QMetaObject::indexOfSignal:")));
}

QString rotName(const QString& logName)
{
    return logName.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".rot");
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Text under a wrong key is noise, which is no UTF-8.
bool decryptedWell(const QByteArray& start, bool emptyFile)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(start.constData(), start.size(), &state);
    return (!start.isEmpty() || emptyFile) && state.invalidChars == 0;
}

enum class LogPacking { Packed, Skipped, Failed };

// Streams a `.rot` file into its archive entry: the plaintext of the client's own logs, or
// the engine's logs as they are stored (the engine seals each line itself). Skipped when
// it cannot be opened. A log of the client's written under another key goes as stored:
// kept for a later rotation, it would never be readable and would hold its log in place.
// A log whose last block is missing (the writer died) gives what precedes it.
LogPacking packLog(SevenZipWriter& writer, const SevenZipWriter::Entry& entry, const QString& path, bool engineLog)
{
    std::unique_ptr<EncryptedFile> decrypting;
    QByteArray start;
    if (!engineLog) {
        decrypting = std::make_unique<EncryptedFile>(path);
        decrypting->setEncryption(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
        if (!decrypting->open(QIODevice::ReadOnly)) {
            qCWarning(lcBreakpad) << "Couldn't open encrypted log for reading " << path;
            return LogPacking::Skipped;
        }
        start = decrypting->readDecrypted(SevenZipWriter::pieceSize);
        if (!decryptedWell(start, decrypting->size() == 0)) {
            qCWarning(lcBreakpad) << "Couldn't decrypt log, packed as stored: " << path;
            decrypting.reset();
            start.clear();
        }
    }
    QFile stored(path);
    if (!decrypting && !stored.open(QIODevice::ReadOnly)) {
        qCWarning(lcBreakpad) << "Couldn't open encrypted log for reading " << path;
        return LogPacking::Skipped;
    }
    QFile& file = decrypting ? *decrypting : stored;
    writer.addEntry(entry);
    if (!writer.write(start))
        return LogPacking::Failed;
    while (!file.atEnd()) {
        const qint64 before = file.pos();
        const QByteArray piece =
            decrypting ? decrypting->readDecrypted(SevenZipWriter::pieceSize) : file.read(SevenZipWriter::pieceSize);
        if (!writer.write(piece))
            return LogPacking::Failed;
        // A cipher that failed reads no further.
        if (file.pos() == before)
            break;
    }
    return LogPacking::Packed;
}

} // namespace

LogRotator::LogRotator()
    : m_traceLog(std::make_unique<EncryptedFile>(QString()))
    , m_backendLog(std::make_unique<EncryptedFile>(QString()))
{
    for (int type = Trace; type <= Xmpp; ++type)
        m_fileNames.insert(type, logFileName(type));
    logRotatorInstance = this;
    // Without its folder the rotator has none at all: an empty path would be the
    // working folder, which a rotation would clean.
    const QString folder = Util::appPath(Util::Logs);
    if (folder.isEmpty() || !QDir(folder).mkpath(QStringLiteral("."))) {
        // Named as the folder table names it under the data root: appPath gives no path it cannot make.
        qCWarning(lcBreakpad) << "Could not create directory for logging:"
                              << QDir(Util::appPath(Util::DataRoot)).filePath(QStringLiteral("logs"));
    } else {
        m_logsDir.setPath(folder);
        m_hasLogsFolder = true;
    }
    connect(&m_rotationWatcher, &QFutureWatcher<void>::finished, this, [this] {
        m_packing.storeRelease(0);
        emit rotationDone();
        // On the way out the logs stay as they are: the next start rotates them.
        if (m_rotationDeferred.fetchAndStoreAcquire(0) && !m_packingGiveUpAt.loadAcquire())
            rotate();
    });
}

LogRotator::~LogRotator()
{
    {
        QMutexLocker locker(&logMutex());
        uninstallNuvvMessageHandler();
        // The handler may still be reached from a thread that logs late: it must not
        // find a destroyed rotator.
        if (logRotatorInstance == this)
            logRotatorInstance = nullptr;
    }
    // A rotation from another thread whose packing never got its turn here leaves its
    // moved logs to the next start, as does a packing that cannot end in time.
    leavePackingSoon();
    m_rotationWatcher.waitForFinished();
}

LogRotator* LogRotator::instance()
{
    return logRotatorInstance;
}

QString LogRotator::logFileName(int type)
{
    const QString base = QStringLiteral("%0_%1_log").arg(lowerApplicationName(), logTypeWord(type));
    return QStringLiteral("%0.log").arg(base);
}

QString LogRotator::logFilePath(int type) const
{
    return hasLogsFolder() ? m_logsDir.absoluteFilePath(logFileName(type)) : QString();
}

bool LogRotator::hasLogsFolder() const
{
    return m_hasLogsFolder;
}

qint64 LogRotator::maxLogSize()
{
    return 1048576;
}

QString LogRotator::archiveName(const QString& base, int number)
{
    return QStringLiteral("%0_%1.7z").arg(base).arg(number);
}

QStringList LogRotator::rotatableLogsFilter(bool archivesOnly)
{
    return {QStringLiteral("%0_%1").arg(lowerApplicationName(),
                                        archivesOnly ? QStringLiteral("logs_?.7z") : QStringLiteral("*"))};
}

QStringList LogRotator::nonRotatableLogsFilter()
{
    return {logFileName(Monitor), QStringLiteral("Install.log"), QStringLiteral("Uninstall.log")};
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
    if (!hasLogsFolder()) {
        qCWarning(lcBreakpad) << "Unable to open log file, error:" << int(QFileDevice::OpenError) << "no logs folder";
        return;
    }
    qCDebug(lcBreakpad) << "Opening the log file at:" << logFilePath(Trace);
    if (!openFiles())
        return;
    m_previousHandler = qInstallMessageHandler(&LogRotator::messageHandler);
    writeHeader();
    qCDebug(lcBreakpad) << "Started the log file at:" << m_traceLog->fileName();
    qCDebug(lcBreakpad) << "Application version:" << QCoreApplication::applicationVersion();
    m_traceCount = 0;
}

void LogRotator::setHeader(const QByteArray& header)
{
    QMutexLocker locker(&logMutex());
    m_header = header;
    if (isInstalled())
        writeHeader();
}

void LogRotator::writeHeader()
{
    if (!m_header.isEmpty())
        qCDebug(lcGui).noquote() << m_header;
}

void LogRotator::uninstallNuvvMessageHandler()
{
    if (m_beforeCloseCallback)
        m_beforeCloseCallback();
    QMutexLocker locker(&logMutex());
    closeLogs();
}

bool LogRotator::uninstallBeforeCrash(int lockWaitMs)
{
    // The client's own logs first: the before-close callback asks the engine, whose locks
    // (its files, the cipher library's, the heap's) the crashed thread may hold.
    const bool closed = logMutex().tryLock(lockWaitMs);
    if (closed) {
        logsAbandoned.storeRelease(0);
        closeLogs();
        logMutex().unlock();
    } else {
        logsAbandoned.storeRelease(1);
    }
    if (m_beforeCloseCallback)
        m_beforeCloseCallback();
    return closed;
}

void LogRotator::closeLogs()
{
    if (!m_previousHandler)
        return;
    qCDebug(lcBreakpad) << "Closing up the log file";
    // The handler below (the console's filter) stays: lines after the close keep its rules.
    qInstallMessageHandler(m_previousHandler);
    m_previousHandler = nullptr;
    m_traceLog->close();
    m_backendLog->close();
}

bool LogRotator::openFiles()
{
    const bool opened = openLog(*m_traceLog, logFilePath(Trace), !m_unmovedLogs.contains(Trace))
        && openLog(*m_backendLog, logFilePath(Backend), !m_unmovedLogs.contains(Backend));
    if (!opened) {
        m_traceLog->close();
        return false;
    }
    m_unmovedLogs.clear();
    return true;
}

void LogRotator::reinstall()
{
    installNuvvMessageHandler();
    if (m_afterOpenCallback)
        m_afterOpenCallback();
}

void LogRotator::rotate()
{
    QMutexLocker locker(&logMutex());
    if (m_packing.loadAcquire()) {
        qCWarning(lcBreakpad) << "Log file zip scheduled. Cannot rotate log files.";
        m_rotationDeferred.storeRelease(1);
        emit rotationFailed();
        return;
    }
    if (hasLogsFolder())
        cleanLogsFolder();
    QStringList found;
    // Moved logs a failed packing left: packed by this rotation.
    QStringList kept;
    for (const QString& name : qAsConst(m_fileNames)) {
        if (!hasLogsFolder())
            continue;
        if (QFileInfo(m_logsDir.filePath(name)).isFile())
            found << name;
        if (QFileInfo(m_logsDir.filePath(rotName(name))).isFile())
            kept << rotName(name);
    }
    if (found.isEmpty() && kept.isEmpty()) {
        // A first start has none: nothing is wrong.
        qCDebug(lcBreakpad) << "No log files found";
        emit rotationFailed();
        return;
    }
    // The handler stays in place: a thread that logs meanwhile waits for the lock
    // instead of reaching Qt's own handler, and its record lands in the fresh files.
    const bool installed = isInstalled();
    if (m_beforeCloseCallback)
        m_beforeCloseCallback();
    if (installed) {
        qCDebug(lcBreakpad) << "Closing up the log file";
        m_traceLog->close();
        m_backendLog->close();
    }
    QStringList moved = kept;
    for (const QString& name : qAsConst(found)) {
        // A log whose moved-aside name is still taken stays and goes on until the next rotation.
        const QString rot = kept.contains(rotName(name)) ? QString() : moveAside(name);
        if (!rot.isEmpty())
            moved << rot;
        else if (const int type = m_fileNames.key(name); type == Trace || type == Backend)
            m_unmovedLogs.insert(type);
    }
    if (!installed) {
        installNuvvMessageHandler();
    } else if (!openFiles()) {
        closeLogs();
    } else {
        writeHeader();
        m_traceCount = 0;
    }
    if (m_afterOpenCallback)
        m_afterOpenCallback();
    if (moved.isEmpty()) {
        emit rotationFailed();
        return;
    }
    m_packing.storeRelease(1);
    m_pendingFiles = moved;
    if (QThread::currentThread() == thread())
        startPacking();
    else
        QMetaObject::invokeMethod(this, &LogRotator::startPacking, Qt::QueuedConnection);
}

QString LogRotator::moveAside(const QString& name)
{
    const QString rot = rotName(name);
    if (m_logsDir.rename(name, rot))
        return rot;
    // The log is truncated when it is opened again: without a copy it stays as it is.
    if (QFile::copy(m_logsDir.filePath(name), m_logsDir.filePath(rot))) {
        qCWarning(lcBreakpad) << "Could not rename log file, copied it:" << name;
        return rot;
    }
    qCWarning(lcBreakpad) << "Could not move log file aside, it stays:" << name;
    return QString();
}

void LogRotator::startPacking()
{
    QStringList files;
    {
        QMutexLocker locker(&logMutex());
        files.swap(m_pendingFiles);
    }
    if (files.isEmpty())
        return;
    // The application's end waits for the thread pool: the packing must give up by then.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &LogRotator::leavePackingSoon, Qt::UniqueConnection);
    m_rotationWatcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &LogRotator::doRotation,
                                                  int(m_archiveCount), m_logsDir.absolutePath(), files,
                                                  &m_packingGiveUpAt));
}

void LogRotator::leavePackingSoon()
{
    m_packingGiveUpAt.testAndSetOrdered(0, steadyMs() + packingGraceMs);
}

void LogRotator::cleanLogsFolder()
{
    // Links go, never what they point to: a log opened through one would truncate its target.
    const QString devLogs = m_logsDir.absoluteFilePath(QStringLiteral("../devLogs"));
    const QFileInfo devLogsInfo(devLogs);
    if (devLogsInfo.isSymLink())
        QFile::remove(devLogs);
    else if (devLogsInfo.isDir())
        QDir(devLogs).removeRecursively();

    const QString app = lowerApplicationName();
    const QStringList keepPatterns{QStringLiteral("%0_*_log.log").arg(app), QStringLiteral("%0_logs_?.7z").arg(app),
                                   QStringLiteral("Install.log"), QStringLiteral("Uninstall.log")};
    QDir keep(m_logsDir);
    keep.setNameFilters(keepPatterns);
    keep.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    QStringList kept = keep.entryList();
    // Moved logs a failed packing left wait for the next one.
    for (const QString& name : qAsConst(m_fileNames))
        kept << rotName(name);
    const QFileInfoList entries =
        m_logsDir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const bool keptFile = !entry.isSymLink() && kept.contains(entry.fileName());
        if (keptFile || (entry.isDir() && !entry.isSymLink()))
            continue;
        if (!QFile::remove(entry.absoluteFilePath()))
            qCWarning(lcBreakpad) << "Could not remove from the logs folder:" << entry.fileName();
    }
}

void LogRotator::doRotation(int count, const QString& folder, const QStringList& files,
                            const QAtomicInteger<qint64>* giveUpAt)
{
    const QDir dir(folder);
    const QString base = QStringLiteral("%0_logs").arg(lowerApplicationName());
    // Written aside, so that the archives are shifted only for a complete one.
    const QString newArchive = dir.filePath(base + QStringLiteral(".part"));
    const auto givingUp = [giveUpAt] {
        const qint64 at = giveUpAt ? giveUpAt->loadAcquire() : 0;
        return at != 0 && steadyMs() >= at;
    };
    SevenZipWriter writer(newArchive, givingUp);
    if (!writer.open()) {
        qCWarning(lcBreakpad) << writer.errorString();
        return;
    }
    QStringList packed;
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        const bool engineLog = name == rotName(logFileName(Talk)) || name == rotName(logFileName(Xmpp));
        const QFileInfo info(path);
        const SevenZipWriter::Entry entry{QString(name).replace(QLatin1String(".rot"), QLatin1String(".log")),
                                          quint32(BreakpadUtils::unixMode(info.permissions())), info.lastRead(),
                                          info.lastModified()};
        const LogPacking packing = packLog(writer, entry, path, engineLog);
        if (packing == LogPacking::Failed) {
            qCWarning(lcBreakpad) << "Couldn't pack log " << name << writer.errorString();
            break;
        }
        if (packing == LogPacking::Packed)
            packed << path;
    }
    // The moved logs go only once their archive is complete.
    if (packed.isEmpty())
        return;
    if (!writer.finish()) {
        if (givingUp())
            qCWarning(lcBreakpad) << "No time left to pack the logs, they stay for the next start:" << packed;
        else
            qCWarning(lcBreakpad) << "Couldn't write encrypted zip file " << newArchive << writer.errorString();
        return;
    }

    // The shift is undone when the new archive cannot take its place: the oldest archive
    // waits aside until then, and nothing is lost for an archive that is not there.
    const QString oldest = dir.filePath(base + QStringLiteral(".old"));
    QFile::remove(oldest);
    QVector<QPair<QString, QString>> moves;
    const auto move = [&moves](const QString& source, const QString& target) {
        if (!QFileInfo(source).isFile())
            return true;
        if (!QFile::rename(source, target))
            return false;
        moves.append({source, target});
        return true;
    };
    const QString last = dir.filePath(archiveName(base, count));
    if (!move(last, oldest))
        qCWarning(lcBreakpad) << "Could not remove " << last;
    for (int n = count - 1; n >= 1; --n) {
        const QString target = dir.filePath(archiveName(base, n + 1));
        const QString source = dir.filePath(archiveName(base, n));
        if (QFileInfo::exists(target)) {
            qCWarning(lcBreakpad) << "Could not remove " << target;
            continue;
        }
        if (!move(source, target))
            qCWarning(lcBreakpad) << "Could not rotate " << source << target;
    }
    // The new archive 1 replaces whatever archive 1 the shift could not move.
    const QString first = dir.filePath(archiveName(base, 1));
    if (std::rename(QFile::encodeName(newArchive).constData(), QFile::encodeName(first).constData()) != 0) {
        qCWarning(lcBreakpad) << "Couldn't open encrypted zip file for writing " << first << std::strerror(errno)
                              << "- the archives and logs stay as they were";
        for (auto it = moves.crbegin(); it != moves.crend(); ++it)
            QFile::rename(it->second, it->first);
        QFile::remove(newArchive);
        return;
    }
    QFile::remove(oldest);
    for (const QString& path : qAsConst(packed)) {
        if (!QFile::remove(path))
            qCWarning(lcBreakpad) << "Couldn't remove log file " << path;
    }
}

void LogRotator::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    bool crash = false;
    if (logsAbandoned.loadAcquire()) {
        if (!logMutex().tryLock()) {
            printToStandardError(message);
            return;
        }
    } else {
        logMutex().lock();
    }
    if (logRotatorInstance) {
        crash = logRotatorInstance->handleMessage(type, context, message);
    } else {
        printToStandardError(message);
    }
    logMutex().unlock();
    // The lock is free again, so that the crash path can close the logs.
    if (crash)
        BreakpadUtils::crash();
}

bool LogRotator::handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QMutexLocker locker(&logMutex());
    const QtMsgType effective = isConnectionWarning(type, message) ? QtFatalMsg : type;
    const QString record = qFormatLogMessage(effective, context, message + QLatin1Char('\r'));
    const bool backend = context.category && std::strcmp(context.category, lcBackend().categoryName()) == 0;
    EncryptedFile& file = backend ? *m_backendLog : *m_traceLog;
    file.writeEncrypted(record.toUtf8());
    file.flush();
    if (!backend)
        m_traceCount += quint64(record.size());
    if (showsOnConsole(effective)) {
        if (m_previousHandler)
            m_previousHandler(effective, context, message);
        else
            printToStandardError(message);
    }
    if (m_traceCount > quint64(maxLogSize())) {
        m_traceCount = 0;
        rotate();
    }
    return effective == QtFatalMsg || (effective == QtWarningMsg && !qgetenv("QT_FATAL_WARNINGS").isNull());
}
