#pragma once

#include "opensslcommand.h"

#include "util/apppath.h"
#include "util/encryptedfile.h"
#include "util/logging.h"
#include "util/programcipherkey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

// Log files and archives read back with the openssl and 7z commands, independent of
// the code that wrote them.
namespace LogFiles {

// The fixed IV of the program's AES-128-CBC streams.
inline const QByteArray ivHex = QByteArrayLiteral("6c046f232ab8113dc10a43164f45f459");

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An empty file holds no stream and decrypts to nothing.
inline QByteArray decrypt(const QString& path)
{
    const QByteArray ciphertext = readAll(path);
    if (ciphertext.isEmpty())
        return QByteArray();
    return NuvvTest::OpenSslCommand::enc(QStringLiteral("aes-128-cbc"), programCipherKey().toHex(), ivHex,
                                         ciphertext, true);
}

// Writes `plaintext` as one cipher stream under `keyHex` (the program key by default).
inline bool writeEncrypted(const QString& path, const QByteArray& plaintext, const QByteArray& keyHex = QByteArray())
{
    const QByteArray ciphertext = NuvvTest::OpenSslCommand::enc(
        QStringLiteral("aes-128-cbc"), keyHex.isEmpty() ? programCipherKey().toHex() : keyHex, ivHex, plaintext);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ciphertext) == ciphertext.size();
}

inline QByteArray longLogLine(int line)
{
    return QStringLiteral("DEBUG      [10:00:00.000 2026.12.01] [f@long.cpp:%1] line %1 of a long session\r")
        .arg(line)
        .toUtf8();
}

// A long session's trace log of at least `size` plaintext bytes, written as the client
// writes it, piece by piece so that it never is in memory whole; its plaintext size.
inline qint64 writeLongLog(const QString& path, qint64 size)
{
    EncryptedFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    qint64 written = 0;
    for (int line = 0; written < size;) {
        QByteArray piece;
        while (piece.size() < 1024 * 1024)
            piece += longLogLine(line++);
        if (file.writeEncrypted(piece) < 0)
            return -1;
        written += piece.size();
    }
    file.close();
    return written;
}

inline QByteArray run7z(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("7z"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("7z %1 failed: %2")
                                    .arg(arguments.join(QLatin1Char(' ')),
                                         QString::fromLocal8Bit(process.readAllStandardError()))),
                     __FILE__, __LINE__);
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

// An encrypted archive as 7z reads it: its technical listing and its entries, by name,
// with their content.
struct Archive
{
    QByteArray listing;
    QMap<QString, QByteArray> entries;
};

inline Archive readArchive(const QString& encryptedArchive)
{
    QTemporaryDir folder;
    const QString plain = folder.filePath(QStringLiteral("plain.7z"));
    QFile out(plain);
    if (!out.open(QIODevice::WriteOnly) || out.write(decrypt(encryptedArchive)) < 0)
        return {};
    out.close();
    Archive archive;
    archive.listing = run7z({QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), plain});
    for (const QByteArray& line : archive.listing.split('\n')) {
        if (!line.startsWith("Path = "))
            continue;
        const QString name = QString::fromUtf8(line.mid(7).trimmed());
        archive.entries.insert(name, run7z({QStringLiteral("x"), QStringLiteral("-so"), plain, name}));
    }
    return archive;
}

inline QMap<QString, QByteArray> archiveEntries(const QString& encryptedArchive)
{
    return readArchive(encryptedArchive).entries;
}

// The records of a log's plaintext: each ends in one carriage return.
inline QList<QByteArray> records(const QByteArray& plaintext)
{
    QList<QByteArray> parts = plaintext.split('\r');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

// Log names as the client's, its message pattern, and debug records of every category
// but the rotator's own, which would add to the files and the count.
inline void setUpLogging()
{
    QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
    Util::setupLogging();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nbreakpad.debug=false"));
}

inline QString logsFolder()
{
    return Util::appPath(Util::Logs);
}

// Empties the logs folder and what lies beside it.
inline void resetFolder()
{
    const QString logs = logsFolder();
    QDir parent(logs + QStringLiteral("/.."));
    QDir(logs).removeRecursively();
    QDir(parent.filePath(QStringLiteral("devLogs"))).removeRecursively();
    QFile::remove(parent.filePath(QStringLiteral("devLogs")));
    QDir().mkpath(logs);
}

// The base of the log suites: log names and pattern once, an empty logs folder before
// each test.
class LogSuite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpLogging();
    }

    void init()
    {
        resetFolder();
    }
};

// An earlier message handler that blocks a logging thread inside the rotator's handler,
// which then holds the logs' lock, until release(). Install the rotator's handler after
// constructing this, and let go before it is destroyed.
class BlockedLogger
{
public:
    BlockedLogger()
        : m_previous(qInstallMessageHandler(&BlockedLogger::handler))
    {
        current() = this;
    }

    ~BlockedLogger()
    {
        release();
        if (m_thread)
            m_thread->wait();
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }

    // Logs the blocking record on a thread of its own; true once that thread is held.
    bool block()
    {
        m_thread.reset(QThread::create([] { qWarning("block here"); }));
        m_thread->start();
        return m_entered.tryAcquire(1, 10000);
    }

    void release()
    {
        if (m_thread && !m_released) {
            m_released = true;
            m_release.release();
        }
    }

    QThread* thread() const
    {
        return m_thread.get();
    }

private:
    static BlockedLogger*& current()
    {
        static BlockedLogger* instance = nullptr;
        return instance;
    }

    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        BlockedLogger* self = current();
        if (self && message == QLatin1String("block here")) {
            self->m_entered.release();
            self->m_release.acquire();
        }
    }

    QtMessageHandler m_previous;
    std::unique_ptr<QThread> m_thread;
    QSemaphore m_entered;
    QSemaphore m_release;
    bool m_released = false;
};

} // namespace LogFiles
