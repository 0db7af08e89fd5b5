/*
 * Shows notifications in a small frameless window that goes through a cycle: slide in, stand in
 * the corner, fade, wait parked below the work area. addNotification puts the row in the view and
 * calls showNotifications, which slides the window in or, if it already stands in the corner,
 * renews its stay. The slide's end starts the auto-hide timer, the timer starts the fade, and the
 * fade's end parks the window and empties the view. Closing stops the timer and both animations
 * and leaves the window parked and empty as well.
 */
#include "activity_v2/notificationswidget.h"

#include "activity_v2/notificationsview.h"
#include "util/fonts.h"
#include "util/timing.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/roundedrecteffect.h"
#include "widgets/widgetutils.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The work area of the primary screen, without the panels.
QRect notificationWorkArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QWidget* newNotificationTitleBar(NotificationsWidget* window)
{
    auto* bar = new QWidget;
    bar->setGraphicsEffect(new RoundedRectEffect(WidgetUtils::TopLeft | WidgetUtils::TopRight, bar));
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->setFixedHeight(24);
    bar->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 0, 4, 0);
    auto* icon = new QLabel(bar);
    WidgetUtils::setLabelPixmap(icon, QIcon(QStringLiteral(":/nuvv_gui/login/resources/appicon.svg")).pixmap(16, 16));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* name = new QLabel(QCoreApplication::applicationName(), bar);
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    name->setFont(Fonts::bold9());
    WidgetUtils::setForegroundColor(name, Qt::white);
    layout->addWidget(name, 1, Qt::AlignVCenter);
    auto* close = new Button(bar);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(20, 20);
    close->setIcon(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/close_normal.svg")));
    close->setIconSize(QSize(16, 16));
    close->setFlat(true);
    QObject::connect(close, &QAbstractButton::clicked, window, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignVCenter);
    return bar;
}

} // namespace

NotificationsWidget::NotificationsWidget(QWidget* parent)
    : RoundedRectWidget(WidgetUtils::AllCorners, parent,
                        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                            | Qt::WindowDoesNotAcceptFocus)
    , m_slide(new QPropertyAnimation(this, "pos", this))
    , m_fade(new QPropertyAnimation(this, "windowOpacity", this))
    , m_autoHideTimer(new QTimer(this))
    , m_view(new NotificationsView(this))
{
    setFocusPolicy(Qt::NoFocus);
    // With the window flags, this keeps keyboard focus in the window the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NativeWindow);

    m_slide->setObjectName(QStringLiteral("slideAnimation"));
    m_slide->setDuration(200);
    connect(m_slide, &QAbstractAnimation::finished, this, &NotificationsWidget::onSlideFinished);
    m_fade->setObjectName(QStringLiteral("fadeAnimation"));
    m_fade->setDuration(Timing::scaled(2000));
    // showNotifications reads this value too, to make a faded window opaque again.
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    connect(m_fade, &QAbstractAnimation::finished, this, &NotificationsWidget::onFadeFinished);
    m_autoHideTimer->setObjectName(QStringLiteral("autoHideTimer"));
    m_autoHideTimer->setSingleShot(true);
    m_autoHideTimer->setInterval(Timing::scaled(10000));
    connect(m_autoHideTimer, &QTimer::timeout, m_fade, [this] { m_fade->start(); });

    m_view->setFocusPolicy(Qt::NoFocus);
    connect(m_view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // The JID and type are read from the index before close(), whose closeEvent removes the
        // rows and makes the index invalid.
        emit notificationClicked(index.data(NotificationsView::ConversationJidRole).toString(),
                                 index.data(NotificationsView::NotificationTypeRole).toInt());
        close();
    });

    QWidget* bar = newNotificationTitleBar(this);
    const QColor windowColor = ApplicationStyle::colorSchemeColor(ApplicationStyle::Onyx, QPalette::Window);

    m_viewAllButton = new Button(tr("View all messages"), Button::Grey, this);
    m_viewAllButton->setObjectName(QStringLiteral("viewAllButton"));
    m_viewAllButton->setFixedHeight(20);
    // The button's own font does not fit its 20 pixels.
    m_viewAllButton->setFont(Fonts::normal8());
    m_viewAllButton->setBorderWidth(0);
    m_viewAllButton->setRadius(0);
    m_viewAllButton->setTextColor(m_viewAllButton->palette().color(QPalette::Window));
    m_viewAllButton->setBackgroundColor(windowColor);
    m_viewAllButton->setBackgroundColor(Button::Pressed, windowColor.lighter(150));
    connect(m_viewAllButton, &QAbstractButton::clicked, this, [this] {
        emit notificationClicked(QString(), 15);
        close();
    });

    auto* layout = new QVBoxLayout(this);
    // The window is held at its layout's size hint, so it grows and shrinks with the rows; code
    // that needs the new height at once calls layout()->activate() first.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view);
    layout->addWidget(m_viewAllButton);

    WidgetUtils::setBackgroundColor(this, windowColor);
    setBorderWidth(1.0);
    setBorderColor(windowColor);
    updateViewAllButton();
}

void NotificationsWidget::addNotification(const Notification& notification)
{
    if (notification.id.isEmpty())
        return;
    // A slide that is still running starts the timer again when it ends, so stopping it here does
    // not leave the window up for good when showNotifications returns early.
    m_autoHideTimer->stop();
    m_view->addNotification(notification);
    // Also while the window slides in, when showing it again is left out.
    updateViewAllButton();
    showNotifications();
}

void NotificationsWidget::updateNotification(const Notification& notification)
{
    m_view->updateNotification(notification);
}

void NotificationsWidget::setIconSize(int size)
{
    m_view->setIconSize(QSize(size, size));
}

void NotificationsWidget::updateViewAllButton()
{
    m_viewAllButton->setVisible(m_view->rowCount() == NotificationsView::maximumRows);
}

void NotificationsWidget::showNotifications()
{
    if (m_slide->state() == QAbstractAnimation::Running)
        return;
    // Taken before the layout grows the window. With the work area's bottom() at 1039, a window
    // 100 high stands at y 939; a new row of 60 stretches it down to 1098, past the area, and it
    // would be taken for a parked one.
    const QRect previous = geometry();
    setWindowOpacity(m_fade->startValue().toReal());
    updateViewAllButton();
    const bool wasVisible = isVisible();
    if (!wasVisible)
        show();
    else
        layout()->activate();
    // Stopped midway, an animation does not emit finished, so onFadeFinished does not clear the
    // row just added.
    if (m_fade->state() == QAbstractAnimation::Running)
        m_fade->stop();
    const QRect area = notificationWorkArea();
    if (wasVisible && area.contains(previous)) {
        m_autoHideTimer->start();
        moveToCorner();
        return;
    }
    // right() is the last pixel column inside the area: with 1919 and a width of 242, x is 1677
    // and the window ends at 1918, one pixel short of the edge.
    const int x = area.right() - width();
    move(x, area.bottom());
    m_slide->setStartValue(QPoint(x, area.bottom()));
    m_slide->setEndValue(QPoint(x, area.bottom() - height()));
    m_slide->start();
}

void NotificationsWidget::moveToCorner()
{
    const QRect area = notificationWorkArea();
    move(area.right() - width(), area.bottom() - height());
}

void NotificationsWidget::parkBelowWorkArea()
{
    move(x(), notificationWorkArea().bottom());
}

void NotificationsWidget::onSlideFinished()
{
    // The slide's end value was set when it began; rows added or removed since may have changed
    // the height, so the place is worked out again.
    move(x(), notificationWorkArea().bottom() - height());
    m_autoHideTimer->start();
}

// The window is not hidden, only transparent and parked, so the next showNotifications finds it
// visible but outside the area and slides it in. The view is emptied directly, as the widget's own
// removeNotifications would close the window.
void NotificationsWidget::onFadeFinished()
{
    parkBelowWorkArea();
    m_view->removeNotifications();
}

void NotificationsWidget::removeNotifications(QString conversationJid)
{
    m_view->removeNotifications(conversationJid);
    if (m_view->rowCount() == 0) {
        close();
        return;
    }
    // Rows stay: the window keeps its place in the corner at its new height.
    updateViewAllButton();
    layout()->activate();
    // A running slide sets the position itself, and onSlideFinished then corrects it for the new
    // height.
    const bool shown = isVisible() && m_slide->state() != QAbstractAnimation::Running;
    if (shown && notificationWorkArea().contains(geometry()))
        moveToCorner();
}

void NotificationsWidget::closeEvent(QCloseEvent* event)
{
    RoundedRectWidget::closeEvent(event);
    m_autoHideTimer->stop();
    m_fade->stop();
    // A slide stopped midway emits no finished either, so onSlideFinished does not restart the
    // timer stopped above.
    m_slide->stop();
    parkBelowWorkArea();
    m_view->removeNotifications();
}
