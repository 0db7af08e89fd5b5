/*
 * Builds the feed card and wires its partners together: the delegate turns mouse activity on a row
 * into signals, the controller reports requests and unread counts, and the view shows the feed.
 * The wiring is done once, in the constructor, either signal to slot or through small lambdas that
 * filter what passes. Two paths lead out of the client: web links go to the desktop after a scheme
 * check, and contact requests go to the session, which is looked up at each click.
 */
#include "mainwindow/myzubbwidget.h"

#include "factory.h"
#include "home/myzubbdelegate.h"
#include "home/myzubbview.h"
#include "models/myzubbmodel.h"
#include "myzubbcontroller.h"
#include "talk/jid.h"
#include "talk/rosteritem.h"
#include "talk/subscription.h"
#include "talk/talk.h"
#include "util/desktoplinks.h"

#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Feed bodies come from the service and other users: only web links leave the client.
void openFeedLink(const QString& link)
{
    const QUrl url(link, QUrl::TolerantMode);
    // A link written without a scheme parses with an empty one, so it is dropped below just like a
    // file: or mailto: link.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    DesktopLinks::open(url);
}

} // namespace

MyZubbWidget::MyZubbWidget(MyZubbModel* model, MyZubbController* controller, QWidget* parent)
    : HomeScreenItemWidget(parent)
{
    setObjectName(QStringLiteral("MyZubbWidget"));
    setTitle(tr("My Zubb"));
    setIcon(QIcon(QIcon(QStringLiteral(":/nuvv_gui/login/resources/appicon.svg"))
                      .pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off)));

    // The view starts without a parent and gets one when it joins the layout below. A view does
    // not take ownership of its delegate, so the delegate is parented to the card.
    auto* view = new MyZubbView;
    auto* delegate = new MyZubbDelegate(this);
    view->setItemDelegate(delegate);
    view->setModel(model);
    view->viewport()->setAttribute(Qt::WA_Hover);

    // The count is unsigned: a value above LLONG_MAX would turn negative in the cast, so it is
    // capped there.
    connect(controller, &MyZubbController::unreadCountChanged, this,
            [this](qulonglong count) { setUnreadCount(qint64(qMin<qulonglong>(count, LLONG_MAX))); });
    // The click only sends the request; this code changes the badge when the controller reports a
    // new count.
    connect(this, &HomeScreenItemWidget::unreadBadgeClicked, controller, &MyZubbController::requestMarkAsViewed);
    connect(delegate, &MyZubbDelegate::removeNotification, model, &MyZubbModel::removeNotification);
    connect(delegate, &MyZubbDelegate::linkClicked, this, [](const QString&, const QString& link) { openFeedLink(link); });
    connect(controller, &MyZubbController::myZubbRequestSent, view, &MyZubbView::showFetching);
    // Success and failure share one slot, so the fetching display that showFetching starts is
    // followed up in both cases.
    connect(controller, &MyZubbController::myZubbRequestReceived, view, &MyZubbView::showFetchResult);
    connect(controller, &MyZubbController::myZubbRequestFailed, view, &MyZubbView::showFetchResult);
    // The same JID test guards the click and both cursor handlers, so the hand cursor shows just
    // where a click opens something.
    connect(delegate, &MyZubbDelegate::avatarClicked, this, [this](const QString& jid) {
        if (talk::isUserJid(jid))
            emit showContactDetails(jid);
    });
    connect(delegate, &MyZubbDelegate::avatarEntered, this, [this](const QString& jid) {
        if (talk::isUserJid(jid))
            setCursor(Qt::PointingHandCursor);
    });
    connect(delegate, &MyZubbDelegate::avatarExited, this, [this](const QString& jid) {
        if (talk::isUserJid(jid))
            unsetCursor();
    });
    connect(delegate, &MyZubbDelegate::linkHovered, this, [this, view](const QModelIndex& index, const QString& link) {
        if (link.isEmpty())
            unsetCursor();
        else
            setCursor(Qt::PointingHandCursor);
        // The cursor belongs to the card, but the link is drawn in the row, so that row is
        // repainted too.
        view->update(index);
    });
    connect(delegate, &MyZubbDelegate::closeButtonHovered, view,
            [view](const QModelIndex& index) { view->update(index); });
    connect(delegate, &MyZubbDelegate::addContactClicked, this, &MyZubbWidget::onAddContactClicked);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The bottom clears the card's rounded corners.
    layout->setContentsMargins(1, 8, 1, int(std::ceil(radius())));
    layout->setSpacing(0);
    layout->addWidget(view);
    setContentWidget(content);
}

void MyZubbWidget::onAddContactClicked(const QString& jid)
{
    talk::Talk* session = Factory::instance() ? Factory::instance()->talk() : nullptr;
    if (jid.isEmpty() || !session)
        return;
    // A roster entry that only waits for our answer (state 2) is answered; any other
    // entry is a contact already or asked already.
    const int state = session->isInRoster(jid) ? session->rosterItem(jid).subscriptionState() : 0;
    // Type 2 answers a request and type 1 makes one. State 0 is ambiguous, as it also stands for a
    // JID outside the roster, hence the second roster check: an entry that is in the roster with
    // state 0 sends nothing.
    if (state == 2)
        session->sendSubscription(talk::Subscription(jid, 2));
    else if (state == 0 && !session->isInRoster(jid))
        session->sendSubscription(talk::Subscription(jid, 1, talk::SubscriptionPrivate::defaultMessage()));
}
