#pragma once

#include <QObject>
#include <QPointer>

class SessionManager;

// The signed-in user's charity state, fetched from the service.
class DoGoodController : public QObject
{
    Q_OBJECT

public:
    explicit DoGoodController(SessionManager* sessionManager, QObject* parent = nullptr);
    ~DoGoodController() override;

public slots:
    void requestDoGood();

private:
    QPointer<SessionManager> m_sessionManager;
};
