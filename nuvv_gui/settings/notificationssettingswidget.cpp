/*
 * Shows the kinds of notification as a checkable list and moves their state to and from a bit
 * mask. setNotificationFilter ticks the rows from a mask, and notificationFilter writes the rows
 * back over a stored one; keeping the mask is up to the caller. The intervals take another path:
 * loadEventSetting and applyEventSetting exchange them with Settings directly. The reset button
 * changes what the page shows and stores nothing by itself.
 */
#include "settings/notificationssettingswidget.h"

#include "factory.h"
#include "settings/eventsettingwidget.h"
#include "settings/settings.h"
#include "settings/settingssectionwidget.h"
#include "widgets/button.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// The end of the loop that forces the fixed kinds on; a fixed kind above this number would be
// passed over.
const int lastKind = 14;
const int kindItemHeight = 28;
// All kinds but 2.
const qulonglong defaultNotificationMask = qulonglong(-3);

// Kinds the user cannot switch off.
bool isFixedKind(int kind)
{
    return kind == 6 || kind == 7;
}

// Null when there is no Factory or it has no settings. Callers ask anew each time and skip their
// work on null.
Settings* globalSettings()
{
    Factory* factory = Factory::instance();
    return factory ? factory->settings() : nullptr;
}

} // namespace

NotificationsSettingsWidget::NotificationsSettingsWidget(QWidget* parent)
    : QWidget(parent)
    , m_kindList(new QListWidget(this))
    , m_earningsInterval(new EventSettingWidget(this))
    , m_networkInterval(new EventSettingWidget(this))
{
    setObjectName(QStringLiteral("NotificationsSettingsWidget"));
    m_kindList->setObjectName(QStringLiteral("NotificationKindList"));
    m_kindList->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    m_kindList->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_kindList->setSpacing(0);
    m_kindList->setUniformItemSizes(true);
    // The numbers have gaps, so a row is not its kind: row 1 holds kind 3. The kind is stored with
    // the item and read from there.
    const QList<QPair<int, QString>> kinds{
        {1, tr("Message Received")},         {3, tr("File Received")},         {4, tr("Credit Added")},
        {5, tr("Friend Request Received")},  {8, tr("New Device Detected")},   {9, tr("Share Contact Received")},
        {12, tr("Sticker Received")},        {13, tr("Gif Received")},         {14, tr("Voice Message Received")},
    };
    for (const auto& kind : kinds) {
        // The list as parent appends the item and owns it. The item has no check state yet, so it
        // shows no box and counts as unchecked. setNotificationFilter or resetNotifications has to
        // run before notificationFilter, or the offered kinds would all be read as switched off.
        auto* item = new QListWidgetItem(kind.second, m_kindList);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setData(Qt::UserRole, kind.first);
        item->setSizeHint(QSize(0, kindItemHeight));
    }
    m_earningsInterval->setObjectName(QStringLiteral("EarningsInterval"));
    m_networkInterval->setObjectName(QStringLiteral("NetworkInterval"));
    m_networkInterval->hide();

    auto* listLayout = new QVBoxLayout;
    listLayout->setContentsMargins(10, 10, 10, 10);
    listLayout->addWidget(m_kindList);
    auto* intervalLayout = new QVBoxLayout;
    intervalLayout->setContentsMargins(10, 10, 10, 10);
    intervalLayout->addWidget(m_earningsInterval);
    intervalLayout->addWidget(m_networkInterval);
    auto* resetButton = new Button(tr("Reset to default"), this);
    resetButton->setObjectName(QStringLiteral("ResetButton"));
    auto* resetRow = new QHBoxLayout;
    resetRow->setContentsMargins(10, 0, 10, 10);
    resetRow->addStretch();
    resetRow->addWidget(resetButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(new SettingsSectionWidget(tr("Display a notification when"), this));
    layout->addLayout(listLayout);
    layout->addWidget(new SettingsSectionWidget(tr("Earnings and Network notification"), this));
    layout->addLayout(intervalLayout);
    layout->addLayout(resetRow);

    // The links are made once, here, so Settings has to exist by now for its later interval
    // changes to reach the page.
    if (Settings* settings = globalSettings()) {
        connect(settings, &Settings::earningsNotificationIntervalChanged, m_earningsInterval,
                [this](qlonglong minutes) { m_earningsInterval->setTimeoutInMinutes(int(minutes)); });
        connect(settings, &Settings::networkNotificationIntervalChanged, m_networkInterval,
                [this](qlonglong minutes) { m_networkInterval->setTimeoutInMinutes(int(minutes)); });
    }
    connect(resetButton, &Button::clicked, this, [this] {
        resetNotifications();
        resetEventSetting();
    });
}

qulonglong NotificationsSettingsWidget::notificationFilter(qulonglong storedMask) const
{
    qulonglong mask = storedMask;
    for (int row = 0; row < m_kindList->count(); ++row) {
        const QListWidgetItem* item = m_kindList->item(row);
        mask = Settings::setNotificationFlag(mask, item->data(Qt::UserRole).toInt(),
                                             item->checkState() == Qt::Checked);
    }
    // Runs after the rows, so the fixed kinds stay on whatever a row says.
    for (int kind = 1; kind <= lastKind; ++kind) {
        if (isFixedKind(kind))
            mask = Settings::setNotificationFlag(mask, kind, true);
    }
    return mask;
}

void NotificationsSettingsWidget::applyEventSetting()
{
    if (Settings* settings = globalSettings()) {
        settings->setEarningsNotificationInterval(m_earningsInterval->timeoutInMinutes());
        settings->setNetworkNotificationInterval(m_networkInterval->timeoutInMinutes());
    }
}

void NotificationsSettingsWidget::loadEventSetting()
{
    if (Settings* settings = globalSettings()) {
        m_earningsInterval->setTimeoutInMinutes(int(settings->earningsNotificationInterval()));
        m_networkInterval->setTimeoutInMinutes(int(settings->networkNotificationInterval()));
    }
}

void NotificationsSettingsWidget::setNotificationFilter(qulonglong filter)
{
    for (int row = 0; row < m_kindList->count(); ++row) {
        QListWidgetItem* item = m_kindList->item(row);
        const int kind = item->data(Qt::UserRole).toInt();
        // Kind 1 is bit 0. A filter of 5 has bits 0 and 2 set, so kinds 1 and 3 are ticked and the
        // other rows cleared.
        item->setCheckState(filter & (qulonglong(1) << (kind - 1)) ? Qt::Checked : Qt::Unchecked);
        item->setHidden(isFixedKind(kind));
    }
}

void NotificationsSettingsWidget::resetEventSetting()
{
    // 0 selects "Realtime" and blanks the interval box. The hidden interval is reset as well, and
    // neither reaches Settings before applyEventSetting.
    m_earningsInterval->setTimeoutInMinutes(0);
    m_networkInterval->setTimeoutInMinutes(0);
}

void NotificationsSettingsWidget::resetNotifications()
{
    for (int row = 0; row < m_kindList->count(); ++row) {
        QListWidgetItem* item = m_kindList->item(row);
        const int kind = item->data(Qt::UserRole).toInt();
        // -3 has every bit set except bit 1, which is kind 2. Kind 3 tests 1 << 2 = 4 and is
        // ticked; as kind 2 is not offered, every row ends up ticked.
        item->setCheckState(defaultNotificationMask & (qulonglong(1) << (kind - 1)) ? Qt::Checked : Qt::Unchecked);
    }
}
