#include "dogoodcontroller.h"

#include "requests/dogoodhistoryrequest.h"
#include "requests/dogoodstatusrequest.h"
#include "util/clock.h"
#include "util/logging.h"
#include "util/timing.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

// A state that has already expired is asked for again after this long: a client clock
// ahead of the service's would otherwise ask without pause.
constexpr int expiredDoGoodRetryMs = 60000;

} // namespace

DoGoodController::DoGoodController(SessionManager* sessionManager, QObject* parent)
    : QObject(parent)
    , m_sessionManager(sessionManager)
    , m_refreshTimer(new QTimer(this))
{
    m_refreshTimer->setInterval(0);
    // The timer repeats: a refresh still on its way is not asked for again.
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        if (!m_statusRequest)
            requestDoGood();
    });
}

DoGoodController::~DoGoodController() = default;

void DoGoodController::requestDoGood()
{
    auto* request = new DoGoodStatusRequest(m_sessionManager);
    m_statusRequest = request;
    send(request, [this, request] { statusReceived(request); }, "DoGoodStatusRequest retrieval failed");
}

void DoGoodController::requestHistoryOlderThan(const QString& olderThanId)
{
    auto* request = new DoGoodHistoryRequest(m_sessionManager);
    request->setOlderThanId(olderThanId);
    send(request, [this, request] { historyReceived(request); }, "DoGoodHistoryRequest retrieval failed");
}

void DoGoodController::send(AbstractHttpRequest* request, const std::function<void()>& ready, const char* failureText)
{
    request->sendOnce(this, ready, [this, failureText] {
        qCDebug(lcNetwork) << failureText;
        emit requestFailed();
    });
}

void DoGoodController::reset()
{
    m_doGood = Backend::DoGood();
}

void DoGoodController::statusReceived(DoGoodStatusRequest* request)
{
    qCDebug(lcNetwork) << "DoGoodStatusRequest received";
    const Backend::DoGood state = request->doGood();
    m_doGood = state;
    scheduleRefresh(state);
    emit doGoodChanged();
}

// A state with items is fetched again when it expires; one without items waits for the
// next sign-in or user-log notification.
void DoGoodController::scheduleRefresh(const Backend::DoGood& state)
{
    m_refreshTimer->stop();
    if (!state.hasItems())
        return;
    const qint64 remaining = state.expireTime() - Clock::nowUtc().toMSecsSinceEpoch();
    const int waitMs = remaining > 0 ? int(std::min<qint64>(remaining, INT_MAX)) : Timing::scaled(expiredDoGoodRetryMs);
    m_refreshTimer->start(waitMs);
}

void DoGoodController::historyReceived(DoGoodHistoryRequest* request)
{
    qCDebug(lcNetwork) << "DoGoodHistoryRequest received";
    const QList<Backend::DoGoodItem> items = request->items();
    emit fetchedItemsReceived(items);
}
