#pragma once

#include <QObject>

#include <memory>

// The desktop's tray host (the freedesktop.org system tray) as the X
// server tells it: the owner of the selection _NET_SYSTEM_TRAY_S<screen>. Its coming (the
// MANAGER message a new host sends to the root window) and its going (the end of its window)
// are followed as they happen, on an X connection of this object's own. Without an X display
// there is none.
class TrayHost : public QObject
{
    Q_OBJECT

public:
    explicit TrayHost(QObject* parent = nullptr);
    ~TrayHost() override;

    bool isPresent() const { return m_present; }

signals:
    void presenceChanged(bool present);

private:
    struct Connection;

    void readEvents();
    // Asks the server for the host and follows its window's end; whether there is one.
    bool findHost();

    std::unique_ptr<Connection> m_connection;
    bool m_present = false;
};
