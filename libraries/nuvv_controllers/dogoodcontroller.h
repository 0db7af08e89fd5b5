#pragma once

#include "backend/dogood.h"
#include "backend/dogooditem.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class AbstractHttpRequest;
class DoGoodHistoryRequest;
class DoGoodStatusRequest;
class QTimer;
class SessionManager;

// The signed-in user's charity state: fetched from the service, kept in memory and
// fetched again when it expires. Also pages the charity history on request.
class DoGoodController : public QObject
{
    Q_OBJECT

public:
    explicit DoGoodController(SessionManager* sessionManager, QObject* parent = nullptr);
    ~DoGoodController() override;

    Backend::DoGood doGood() const { return m_doGood; }
    void requestDoGood();
    // The history page of the items older than the item `olderThanId`.
    void requestHistoryOlderThan(const QString& olderThanId);
    // Forgets the state; a running refresh timer keeps running.
    void reset();

    // Fetches the state again when it fires.
    const QTimer* refreshTimer() const { return m_refreshTimer; }

signals:
    void doGoodChanged();
    void fetchedItemsReceived(const QList<Backend::DoGoodItem>& items);
    void requestFailed();

private:
    // Sends the request; `ready` handles its reply, a failure is logged and signalled.
    void send(AbstractHttpRequest* request, const std::function<void()>& ready, const char* failureText);
    void statusReceived(DoGoodStatusRequest* request);
    void historyReceived(DoGoodHistoryRequest* request);
    void scheduleRefresh(const Backend::DoGood& state);

    QPointer<SessionManager> m_sessionManager;
    Backend::DoGood m_doGood;
    QTimer* m_refreshTimer;
    // The newest state request, until it is gone.
    QPointer<DoGoodStatusRequest> m_statusRequest;
};
