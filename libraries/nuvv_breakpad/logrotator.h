#pragma once

#include <QAtomicInt>
#include <QDir>
#include <QFutureWatcher>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

class EncryptedFile;

// Owns the client's log files: installs the process's message handler, which writes
// every log line encrypted into the trace or the backend log, names the log files of
// the whole system (the engine writes the talk and xmpp logs) and rotates them into
// encrypted 7-Zip archives. `main` owns the one instance; others reach it through
// instance().
class LogRotator : public QObject
{
    Q_OBJECT

public:
    enum LogType { Trace = 0, Backend = 1, Talk = 2, Xmpp = 3, Monitor = 4 };
    Q_ENUM(LogType)

    LogRotator();
    // Gives a packing on its way a moment to end (see leavePackingSoon); what it could not
    // pack stays in the moved logs for the next start.
    ~LogRotator() override;

    // The latest instance constructed; null before the first and after it is gone.
    static LogRotator* instance();

    // "<application name in lower case>_<type word>_log.log"; an unknown type has an
    // empty word.
    static QString logFileName(int type);
    // The absolute path of the type's file in the logs folder; empty when there is no
    // logs folder.
    QString logFilePath(int type) const;
    bool hasLogsFolder() const;
    // The size at which the engine asks to rotate its own logs.
    static qint64 maxLogSize();
    // "<base>_<number>.7z".
    static QString archiveName(const QString& base, int number);
    // The files bug and crash reports pick up: the archives only, or every log, pending
    // rotation file and archive of the client.
    static QStringList rotatableLogsFilter(bool archivesOnly);
    // The monitor's log and the installer's two logs, never rotated.
    static QStringList nonRotatableLogsFilter();

    // Run each time the log files have been (re)opened, and first when they are closed.
    void setAfterOpenCallback(std::function<void()> callback);
    void setBeforeCloseCallback(std::function<void()> callback);

    // What every trace log begins with (the system description): written at each opening
    // of the logs, and at once into the open ones, so that a log that has lines has it
    // however early the session ends. Any thread.
    void setHeader(const QByteArray& header);

    // Opens fresh (truncated) trace and backend logs and routes every message through
    // them, the header first; nothing while installed or when a file cannot be opened. A
    // log that the last rotation could not move aside is continued instead of truncated.
    void installNuvvMessageHandler();
    // Runs the before-close callback, gives the messages back to Qt's own handler and
    // closes both files (writing their final blocks).
    void uninstallNuvvMessageHandler();
    // The same for the crash path, the two files first: waits at most `lockWaitMs` for the
    // threads that log, then runs the before-close callback, which may wait on the crashed
    // thread. False, with the files left as they are, when a thread keeps the logs (it may
    // be the thread that crashed).
    bool uninstallBeforeCrash(int lockWaitMs);
    // installNuvvMessageHandler, then the after-open callback, also when already
    // installed.
    void reinstall();
    bool isInstalled() const;

    // The packing task of a rotation: packs the `.rot` files `files` of `folder` piece by
    // piece into a new encrypted archive, then shifts the archives (the oldest of `count`
    // goes), makes the new one archive 1 and removes the packed files. Once the steady
    // clock has passed `giveUpAt` (milliseconds; 0: never) it gives up, leaving the moved
    // files for the next rotation. Any thread.
    static void doRotation(int count, const QString& folder, const QStringList& files,
                           const QAtomicInteger<qint64>* giveUpAt = nullptr);

    // Milliseconds a packing gets to end once the program is on its way out.
    static constexpr qint64 packingGraceMs = 2000;

public slots:
    // Moves the current logs aside as "<name>.rot", opens fresh ones and packs the moved
    // ones on the thread pool. Refused (rotationFailed) while a packing runs, and then run
    // once it has ended, or when there are no logs. Any thread; holds the handler's lock
    // throughout.
    void rotate();
    // From now on a packing gives up `packingGraceMs` from now; called when the event loop
    // ends, so that quitting is never held by a large log.
    void leavePackingSoon();

signals:
    // The packing has ended, whatever it met on its way.
    void rotationDone();
    void rotationFailed();

private:
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // True when the message must end the process.
    bool handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // Gives the messages back to Qt's handler and closes both files.
    void closeLogs();
    // Opens both files, the ones left in place by the last rotation continued; neither
    // stays open on failure.
    bool openFiles();
    void cleanLogsFolder();
    // Renames (or else copies) one log to its `.rot` name; the `.rot` name, or empty
    // when the log stays where it is.
    QString moveAside(const QString& name);
    void startPacking();
    // Under the handler's lock, with the logs open.
    void writeHeader();

    std::function<void()> m_afterOpenCallback;
    std::function<void()> m_beforeCloseCallback;
    QByteArray m_header;
    QtMessageHandler m_previousHandler = nullptr;
    std::unique_ptr<EncryptedFile> m_traceLog;
    std::unique_ptr<EncryptedFile> m_backendLog;
    QDir m_logsDir;
    // False when the logs folder could not be made: nothing is then written or cleaned.
    bool m_hasLogsFolder = false;
    // The files a rotation moves: trace, backend, talk and xmpp.
    QMap<int, QString> m_fileNames;
    QFutureWatcher<void> m_rotationWatcher;
    // UTF-16 code units written to the trace log since it was opened or last triggered
    // a rotation.
    quint64 m_traceCount = 0;
    const quint8 m_archiveCount = 3;
    // Set from the moment a rotation has moved files until their packing has ended; a
    // rotation on another thread cannot ask the watcher.
    QAtomicInt m_packing;
    // A rotation was refused while packing: it runs once the packing has ended.
    QAtomicInt m_rotationDeferred;
    // When a packing gives up (steady clock, milliseconds); 0 while the program runs on.
    QAtomicInteger<qint64> m_packingGiveUpAt;
    // The `.rot` files of a rotation whose packing has yet to start on the GUI thread.
    QStringList m_pendingFiles;
    // Logs of ours that the last rotation left in place: continued, not truncated.
    QSet<int> m_unmovedLogs;
};
