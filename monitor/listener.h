#pragma once

#include "interprocesshelper.h"

#include <QLocalSocket>
#include <QObject>
#include <QPointer>

class QLocalServer;

// The monitor's end of the link to the client: one local server, at most one client
// connection (the newest), each command line turned into a signal. It answers pings and
// writes the monitor's two commands to the client.
class Listener : public QObject
{
    Q_OBJECT

public:
    // The longest partial line kept; a connection that sends more without a line feed is closed.
    static constexpr qint64 maxLineBytes = 1024 * 1024;

    explicit Listener(QObject* parent = nullptr);
    ~Listener() override;

signals:
    void clientConnected(qlonglong pid);
    void freeze(FreezeCommand data);
    void unfreeze();
    void crash(CrashCommand data);
    void quit();
    void languageChanged(QString language);
    void proxyChanged(ProxyChangedCommand proxyCommand);

public slots:
    // Listens on the link's socket, first removing a stale one left by an earlier monitor:
    // call only while holding the monitor's single-instance lock.
    bool run();
    void stop();
    // The monitor's exit notice to the client.
    void exit();
    // Orders a frozen client to crash itself.
    void crashOnFreeze();

private slots:
    void newConnection();
    void disconnected();
    void readyRead();
    void socketError(QLocalSocket::LocalSocketError error);

private:
    void dropConnection();
    void write(const IPCCommand& command);
    void dispatch(const IPCCommand& command);

    QLocalServer* m_server;
    QPointer<QLocalSocket> m_socket;
};
