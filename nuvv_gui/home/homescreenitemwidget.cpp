/*
 * Builds a card from a title bar and a content area below it. The setters fill the bar, and its
 * icon, badge and button show only while there is an icon or a count other than 0. Clicks leave as
 * signals: the button's through a connection, the bar's through an event filter. The card changes
 * none of its own state on a click; its owner does that through the setters.
 */
#include "home/homescreenitemwidget.h"

#include "avatar/badgepainter.h"
#include "util/fonts.h"
#include "widgets/button.h"
#include "widgets/elidedlabel.h"
#include "widgets/roundedrecteffect.h"
#include "widgets/widgetutils.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int titleBarHeight = 35;
// Badge height as a share of the title bar's: 35 * 0.65 = 22.75, which setUnreadCount() cuts to
// 22.
constexpr qreal badgeShare = 0.65;
} // namespace

HomeScreenItemWidget::HomeScreenItemWidget(QWidget* parent)
    : RoundedRectWidget(WidgetUtils::AllCorners, parent)
    , m_titleBar(new QWidget(this))
    , m_iconLabel(new QLabel(m_titleBar))
    , m_titleLabel(new ElidedLabel(m_titleBar))
    , m_badgeLabel(new QLabel(m_titleBar))
    , m_dismissButton(new Button(tr("Dismiss"), Button::Grey, m_titleBar))
    , m_contentLayout(new QVBoxLayout)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    WidgetUtils::setBackgroundColor(this, QColor("#ededed"));

    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    // The bar fills its own background, so its upper corners need rounding of their own; the lower
    // ones stay square against the content.
    m_titleBar->setGraphicsEffect(new RoundedRectEffect(WidgetUtils::TopLeft | WidgetUtils::TopRight));
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_titleBar->setFixedHeight(titleBarHeight);
    m_titleBar->setAutoFillBackground(true);
    // A plain QWidget has no clicked signal, so eventFilter() watches the bar for presses.
    m_titleBar->installEventFilter(this);
    WidgetUtils::setBackgroundColor(m_titleBar, QColor("#e0e0e0"));

    auto* barLayout = new QHBoxLayout(m_titleBar);
    barLayout->setContentsMargins(16, 0, 16, 0);
    barLayout->setSpacing(12);

    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    barLayout->addWidget(m_iconLabel, 0, Qt::AlignVCenter);

    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setFont(Fonts::bold10());
    m_titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    WidgetUtils::setForegroundColor(m_titleLabel, QColor("#22252d"));
    barLayout->addWidget(m_titleLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);

    m_badgeLabel->setObjectName(QStringLiteral("badgeLabel"));
    m_badgeLabel->setFont(Fonts::normal7());
    m_badgeLabel->setAlignment(Qt::AlignCenter);
    m_badgeLabel->hide();
    barLayout->addWidget(m_badgeLabel, 0, Qt::AlignVCenter);

    m_dismissButton->setObjectName(QStringLiteral("dismissButton"));
    m_dismissButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_dismissButton->hide();
    // The badge and the button stay visible after the click until setUnreadCount(0) is called.
    connect(m_dismissButton, &Button::clicked, this, &HomeScreenItemWidget::unreadBadgeClicked);
    barLayout->addWidget(m_dismissButton, 0, Qt::AlignVCenter);

    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(m_titleBar, 0);
    mainLayout->addLayout(m_contentLayout, 10);

    // With no icon set yet, this hides the icon label.
    refreshIcon();
}

HomeScreenItemWidget::~HomeScreenItemWidget() = default;

void HomeScreenItemWidget::setContentWidget(QWidget* widget)
{
    // takeAt() passes the layout item to the caller and gives null for an empty layout. Deleting
    // the item leaves its widget alive, so the widget is dealt with separately.
    if (QLayoutItem* previous = m_contentLayout->takeAt(0)) {
        QWidget* old = previous->widget();
        delete previous;
        // Setting the current widget again must not delete it; it is simply added back below.
        if (old && old != widget) {
            old->hide();
            old->deleteLater();
        }
    }
    // Null leaves the content area empty.
    if (widget)
        m_contentLayout->addWidget(widget);
}

void HomeScreenItemWidget::setIcon(const QIcon& icon)
{
    // Copies of one icon share a cache key. An icon built anew from the same file has another key
    // and is set again.
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = icon;
    refreshIcon();
}

void HomeScreenItemWidget::setTitle(const QString& title)
{
    if (m_titleLabel->text() == title)
        return;
    m_titleLabel->setText(title);
}

void HomeScreenItemWidget::setUnreadCount(qint64 count)
{
    m_badgeLabel->setVisible(count != 0);
    m_dismissButton->setVisible(count != 0);
    if (count == 0)
        return;
    const int height = int(m_titleBar->height() * badgeShare);
    if (count < 0) {
        // The service has sent negative counts; the shared badge counts only upwards, so the
        // frame shows the sign in a pill of its own rather than a huge unsigned number.
        m_badgeLabel->setPixmap(QPixmap());
        m_badgeLabel->setText(QString::number(count));
        // Half the height as radius gives round ends: 11 for a height of 22.
        m_badgeLabel->setStyleSheet(QStringLiteral("QLabel { background: #fc0021; color: white; border-radius: %1px;"
                                                   " padding: 0 6px; }")
                                        .arg(height / 2));
        m_badgeLabel->setMinimumSize(0, 0);
        m_badgeLabel->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // At least as wide as high, so that a short number does not make the pill narrower than
        // its round ends.
        m_badgeLabel->setFixedSize(qMax(height, m_badgeLabel->sizeHint().width()), height);
        return;
    }
    BadgePainter badge(height, Fonts::normal7());
    // Only counts above 0 get here, so the cast to unsigned keeps their value.
    badge.setCount(quint64(count));
    // Removes the pill a negative count may have left, which would otherwise show behind the
    // pixmap.
    m_badgeLabel->setStyleSheet(QString());
    m_badgeLabel->setText(QString());
    m_badgeLabel->setFixedSize(badge.size());
    m_badgeLabel->setPixmap(badge.pixmap(badge.size()));
}

bool HomeScreenItemWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The press is only observed: the base class decides the return value, so the bar's normal
    // handling goes on.
    if (watched == m_titleBar && event->type() == QEvent::MouseButtonPress)
        emit titleBarClicked();
    return RoundedRectWidget::eventFilter(watched, event);
}

void HomeScreenItemWidget::refreshIcon()
{
    m_iconLabel->setPixmap(m_icon.pixmap(m_iconSize, QIcon::Normal, QIcon::Off));
    m_iconLabel->setFixedSize(m_iconSize);
    m_iconLabel->setVisible(!m_icon.isNull());
}
