#pragma once

#include <QDir>
#include <QMap>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class EncryptedFile;

// Owns the client's log files: installs the process's message handler, which writes
// every log line encrypted into the trace or the backend log, names the log files of
// the whole system (the engine writes the talk and xmpp logs) and rotates them. `main`
// owns the one instance; others reach it through instance().
class LogRotator : public QObject
{
    Q_OBJECT

public:
    enum LogType { Trace = 0, Backend = 1, Talk = 2, Xmpp = 3, Monitor = 4 };
    Q_ENUM(LogType)

    LogRotator();
    ~LogRotator() override;

    // The latest instance constructed; null before the first and after it is gone.
    static LogRotator* instance();

    // "<application name in lower case>_<type word>_log.log"; an unknown type has an
    // empty word.
    static QString logFileName(int type);
    // The absolute path of the type's file in the logs folder.
    QString logFilePath(int type) const;
    // The size at which the engine asks to rotate its own logs.
    static qint64 maxLogSize();

    // Run each time the log files have been (re)opened, and first when they are closed.
    void setAfterOpenCallback(std::function<void()> callback);
    void setBeforeCloseCallback(std::function<void()> callback);

    // Opens fresh (truncated) trace and backend logs and routes every message through
    // them; nothing while installed or when a file cannot be opened.
    void installNuvvMessageHandler();
    // Runs the before-close callback, gives the messages back to Qt's own handler and
    // closes both files (writing their final blocks).
    void uninstallNuvvMessageHandler();
    // installNuvvMessageHandler, then the after-open callback, also when already
    // installed.
    void reinstall();
    bool isInstalled() const;

public slots:
    // Moves the current logs aside (each "<name>.rot", replacing the one of the
    // previous rotation) and opens fresh ones. Nothing when there are no logs.
    void rotate();

private:
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

    std::function<void()> m_afterOpenCallback;
    std::function<void()> m_beforeCloseCallback;
    QtMessageHandler m_previousHandler = nullptr;
    std::unique_ptr<EncryptedFile> m_traceLog;
    std::unique_ptr<EncryptedFile> m_backendLog;
    QDir m_logsDir;
    // The files a rotation moves: trace, backend, talk and xmpp.
    QMap<int, QString> m_fileNames;
};
