#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLocalServer;
class QLockFile;

// One running instance of a program per user. Whoever holds the lock file
// "<runtime>/<id>.lock" is the running instance; it listens on "<runtime>/<id>.sock"
// (user-only) for messages from later starts. A message is one UTF-8 line, answered by
// one acknowledgement line, so a frozen instance shows as a send that times out; a sender
// that had the acknowledgement in time confirms with a line of its own, and only a
// confirmed message is handed on. A message whose send timed out is withdrawn: an instance
// that reads it later drops it. GUI thread only.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString& id, QObject* parent = nullptr);
    ~SingleInstance() override;

    QString id() const { return m_id; }
    QString lockFilePath() const;
    QString serverName() const;

    // False when this process holds the lock (taking it on the first call, also over a
    // dead holder's lock) and listens; true when another live process holds it.
    bool isRunning();
    // The live process other than this one that holds the lock, without taking it; 0 when
    // there is none.
    qint64 otherHolderPid() const;
    // Whether this process holds the lock; false also when the lock file could not be made.
    bool holdsLock() const { return m_holdsLock; }
    // Why the lock holder cannot take messages from later starts (empty while it listens):
    // those starts then find it running but cannot reach it.
    QString listenError() const { return m_listenError; }
    // Sends `message` to the running instance; true once it acknowledged receipt within
    // `timeoutMs` and the message was confirmed. False means the instance never acts on it.
    bool sendMessage(const QString& message, int timeoutMs);

    // The window brought forward on every message (when `activateOnMessage`).
    QWidget* activationWindow() const { return m_activationWindow; }
    void setActivationWindow(QWidget* window, bool activateOnMessage = true);
    // Shows, restores, raises and activates the activation window, when there is one.
    void activateWindow();

    // A line break inside a message travels escaped, so that one message stays one.
    static QByteArray encodeMessage(const QString& message);
    static QString decodeMessage(const QByteArray& line);

signals:
    void messageReceived(const QString& message);

private:
    // The lock file names no holder, is older than a start's writing of it, and no program
    // answers on the instance socket.
    bool lockIsAbandoned() const;
    void listen();
    void acceptConnections();

    QString m_id;
    std::unique_ptr<QLockFile> m_lock;
    bool m_holdsLock = false;
    QLocalServer* m_server = nullptr;
    QString m_listenError;
    QPointer<QWidget> m_activationWindow;
    bool m_activateOnMessage = false;
};
