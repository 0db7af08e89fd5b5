#pragma once

#include <QObject>
#include <QPointer>

class SessionManager;

// The notification feed of the signed-in user: its unread count and its pages.
class MyZubbController : public QObject
{
    Q_OBJECT

public:
    explicit MyZubbController(SessionManager* sessionManager, QObject* parent = nullptr);
    ~MyZubbController() override;

public slots:
    void requestUnreadCountMyZubb();

private:
    QPointer<SessionManager> m_sessionManager;
};
