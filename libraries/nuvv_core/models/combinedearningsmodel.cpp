/*
 * Turns each reply to an earnings request into a new set of rows and times the next request from
 * the same reply. requestCombinedEarnings() sends, replyReceived() replaces the rows and stores
 * the reply's times, and scheduleRefresh() starts the one timer, whose timeout leads back to the
 * request. A fixed table keyed by source id gives the rows their label, colour, icon and enabled
 * state. The icon is not stored in the row: data() looks it up through SourceKeyRole. The
 * constructor sends nothing, so the first request must come from a caller.
 */
#include "models/combinedearningsmodel.h"

#include "backend/combinedearnings.h"
#include "util/logging.h"
#include "requests/combinedearningsrequest.h"
#include "sessionmanager.h"
#include "util/timing.h"

#include <QBrush>
#include <QCoreApplication>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QTimer>

#include <algorithm>
#include <climits>

// Resources of a library must be registered by name, at global scope.
static void initEarningsIconResources()
{
    Q_INIT_RESOURCE(nuvv_core_models);
}

namespace {

// Milliseconds; goes through Timing::scaled(), while a wait computed from a reply does not.
constexpr int expiredEarningsRetryMs = 60000;

struct EarningSource
{
    // Only marked for translation in the table; earningRow() translates it when the row is made.
    const char* label;
    const char* colour;
    const char* icon;
    bool enabled;
};

const QHash<QString, EarningSource>& earningSources()
{
    static const QHash<QString, EarningSource> sources{
        {"offerwall", {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Instant Earn"), "#ffc44c", "instant_earns", true}},
        {"shop", {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Go Shop"), "#df0074", "go_shop", true}},
        {"games", {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Play Games"), "#ff8201", "play_games", true}},
        {"talk", {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Make Calls"), "#74c31a", "make_calls", true}},
        {"lockscreen", {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Smart Slide"), "#f24c3c", "lock_screen", true}},
        {"zubbcast", {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Chat & News"), "#00acc1", "chat_and_news", true}},
        {"autodonation", {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Do Good"), "#df0074", "do_good", true}},
        {"web", {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Smart Web"), "#3e91e3", "smart_web", true}},
        {"total", {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Total"), "#ffc44c", "total_earnings", false}},
        {"missed", {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Missed Earnings"), "#ffc44c", "missed_earnings", false}},
        {"networkhealth",
         {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Network Health"), "#fc598e", "network_health", false}},
        {"computer", {QT_TRANSLATE_NOOP("CombinedEarningsModel", "Computer & Web"), "#fc598e", "computer_and_web", true}},
    };
    return sources;
}

QIcon earningIcon(const char* name)
{
    // A local static, so the resources are registered once, before the first icon is built from
    // its path.
    static const bool ready = (initEarningsIconResources(), true);
    Q_UNUSED(ready)
    return QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/%1_16x16.svg").arg(QLatin1String(name)));
}

QColor earningForeground(const QString& key)
{
    if (key == QLatin1String("total"))
        return QColor(QStringLiteral("#74C31A"));
    if (key == QLatin1String("missed"))
        return QColor(QStringLiteral("#F82942"));
    return QColor();
}

// An id that is not in the table still gets a row, with the reply's own label, a fallback colour
// and, through data(), the "bag" icon, but disabled. The caller owns the item until appendRow()
// takes it.
QStandardItem* earningRow(const Backend::CombinedEarningItem& item)
{
    const auto source = earningSources().constFind(item.id());
    const bool known = source != earningSources().constEnd();
    auto* row = new QStandardItem(known ? QCoreApplication::translate("CombinedEarningsModel", source->label)
                                        : item.defaultLabel());
    row->setEditable(false);
    // The test of known comes first: for an unknown id source is the end iterator and must not be
    // read.
    row->setEnabled(known && source->enabled);
    row->setBackground(QBrush(QColor(QLatin1String(known ? source->colour : "#9a327d"))));
    row->setForeground(QBrush(earningForeground(item.id())));
    row->setData(item.value(), CombinedEarningsModel::ValueRole);
    row->setData(int(item.valueType()), CombinedEarningsModel::ValueTypeRole);
    row->setData(item.id(), CombinedEarningsModel::SourceKeyRole);
    return row;
}

} // namespace

CombinedEarningsModel::CombinedEarningsModel(SessionManager* session, QObject* parent)
    : QStandardItemModel(parent)
    , m_session(session)
    , m_refreshTimer(new QTimer(this))
{
    connect(m_refreshTimer, &QTimer::timeout, this, &CombinedEarningsModel::requestCombinedEarnings);
}

CombinedEarningsModel::~CombinedEarningsModel() = default;

QVariant CombinedEarningsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DecorationRole || !index.isValid())
        return QStandardItemModel::data(index, role);
    // Calls data() again with another role, which takes the branch above, so it does not recurse
    // further.
    const auto source = earningSources().constFind(index.data(SourceKeyRole).toString());
    return earningIcon(source != earningSources().constEnd() ? source->icon : "bag");
}

void CombinedEarningsModel::requestCombinedEarnings()
{
    auto* request = new CombinedEarningsRequest(m_session.data());
    // A failure is only logged and leaves the timer alone. The timer is not single-shot, so once
    // started it asks again after the same wait.
    request->sendOnce(
        this, [this, request] { replyReceived(request); },
        [] { qCDebug(lcBackend) << "CombinedEarningsRequest retrieval failed"; });
}

void CombinedEarningsModel::replyReceived(CombinedEarningsRequest* request)
{
    qCDebug(lcBackend) << "CombinedEarningsRequest received";
    const Backend::CombinedEarnings earnings = request->combinedEarnings();
    clear();
    m_date = earnings.date();
    m_expireTime = earnings.expireTime();
    m_refreshInterval = earnings.refreshInterval();
    const QList<Backend::CombinedEarningItem> items = earnings.items();
    for (const Backend::CombinedEarningItem& item : items)
        appendRow(earningRow(item));
    scheduleRefresh(!items.isEmpty());
    // Sent last, so its listeners find the rows, the date and the timer of the same reply.
    emit combinedEarningsChanged();
}

// The reply is asked again when it expires, sooner if its interval says so. An interval
// of 0 or less would ask in a loop, so it is ignored; so is an answer already expired,
// which is asked again a minute later.
void CombinedEarningsModel::scheduleRefresh(bool hasItems)
{
    // A reply without items leaves the timer stopped, and the next request must then come from a
    // caller.
    m_refreshTimer->stop();
    if (!hasItems)
        return;
    // Both times come from the reply, so the local clock plays no part. With date 1000000, expiry
    // 1600000 and interval 300000 the wait is 300000 ms; with interval 0 it is 600000 ms.
    qint64 wait = m_expireTime - m_date;
    if (wait <= 0) {
        m_refreshTimer->start(Timing::scaled(expiredEarningsRetryMs));
        return;
    }
    if (m_refreshInterval > 0)
        wait = std::min(wait, m_refreshInterval);
    // QTimer takes an int, which ends at about 24.8 days in milliseconds; a longer wait is cut to
    // that.
    m_refreshTimer->start(int(std::min<qint64>(wait, INT_MAX)));
}
