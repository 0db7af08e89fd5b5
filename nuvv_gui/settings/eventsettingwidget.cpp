/*
 * Turns two radio buttons and a box of intervals into one number of minutes, with 0 for
 * "Realtime". setTimeoutInMinutes puts such a number into the widgets and timeoutInMinutes reads
 * it back, so the widgets are the one place where the value is kept. Both work with the minutes
 * stored as item data, not with the shown text.
 */
#include "settings/eventsettingwidget.h"

#include "commandline.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QRadioButton>

namespace {

const int minutesPerHour = 60;

} // namespace

EventSettingWidget::EventSettingWidget(QWidget* parent)
    : QWidget(parent)
    , m_realtimeButton(new QRadioButton(tr("Realtime"), this))
    , m_onceEveryButton(new QRadioButton(tr("Once every"), this))
    , m_intervalBox(new QComboBox(this))
    , m_buttons(new QButtonGroup(this))
{
    m_realtimeButton->setObjectName(QStringLiteral("RealtimeButton"));
    m_onceEveryButton->setObjectName(QStringLiteral("OnceEveryButton"));
    m_intervalBox->setObjectName(QStringLiteral("IntervalBox"));
    m_buttons->setExclusive(true);
    m_buttons->addButton(m_realtimeButton);
    m_buttons->addButton(m_onceEveryButton);
    m_intervalBox->setProperty("nuvv_plain", true);
    m_intervalBox->setMinimumWidth(60);
    // Below an hour the text is in minutes, from there on in whole hours: 30 gives "30m" and 180
    // gives "3h". A value such as 90 would read "1h".
    for (int minutes : intervals()) {
        const QString text = minutes < minutesPerHour ? QStringLiteral("%1%2").arg(minutes).arg(tr("m"))
                                                      : QStringLiteral("%1%2").arg(minutes / minutesPerHour).arg(tr("h"));
        m_intervalBox->addItem(text, minutes);
    }

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(m_realtimeButton);
    row->addSpacing(45);
    row->addWidget(m_onceEveryButton);
    row->addWidget(m_intervalBox);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);

    // The previous button's unchecking comes first, so the box ends up following "Once every".
    connect(m_buttons, qOverload<QAbstractButton*, bool>(&QButtonGroup::buttonToggled), this,
            [this](QAbstractButton* button) { m_intervalBox->setEnabled(button == m_onceEveryButton); });
}

const QList<int>& EventSettingWidget::intervals()
{
    static const QList<int> list = [] {
        CommandLine commandLine;
        // mid(1) drops the program's own name. The application object has to exist before the
        // first call.
        commandLine.parse(QCoreApplication::arguments().mid(1));
        QList<int> minutes{15, 30, 60, 180, 360};
        if (commandLine.hiddenGems)
            minutes = QList<int>{1, 3} + minutes;
        return minutes;
    }();
    return list;
}

int EventSettingWidget::timeoutInMinutes() const
{
    if (m_realtimeButton->isChecked())
        return 0;
    // A box without a current item has no data, which toInt turns into 0.
    return m_intervalBox->currentData().toInt();
}

void EventSettingWidget::setTimeoutInMinutes(int value)
{
    if (value < 1)
        m_realtimeButton->setChecked(true);
    else
        m_onceEveryButton->setChecked(true);
    // This runs for "Realtime" too: findData(0) is -1, so the box goes blank instead of keeping
    // the old interval.
    m_intervalBox->setCurrentIndex(m_intervalBox->findData(value));
}
