/*
 * Lays out sample home-screen cards in a grid above a row of streak rings. The helpers card() and
 * ring() each return a widget of fixed size with its sample values set, and the constructor varies
 * the inputs to show edge cases. The last ring is restyled after ring() has returned, so its later
 * settings replace the helper's defaults.
 */
#include "homecardspage.h"

#include "earnings/streakwidget.h"
#include "home/homescreenitemwidget.h"
#include "util/fonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Needs HomeCardsPage::tr() by name, as a free function has no translation context of its own.
HomeScreenItemWidget* card(const QString& title, qint64 unread, QWidget* parent)
{
    auto* frame = new HomeScreenItemWidget(parent);
    frame->setTitle(title);
    frame->setIcon(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/graph_16x16.svg")));
    auto* content = new QLabel(HomeCardsPage::tr("The card's content"));
    content->setAlignment(Qt::AlignCenter);
    frame->setContentWidget(content);
    frame->setUnreadCount(unread);
    frame->setFixedSize(336, 160);
    return frame;
}

// The maximum is set before the value, so the value is not applied against the widget's earlier
// maximum.
StreakWidget* ring(int value, int maximum, const QString& caption, QWidget* parent)
{
    auto* streak = new StreakWidget(parent);
    streak->setFixedSize(128, 128);
    QFont font = Fonts::normal30();
    font.setWeight(QFont::DemiBold);
    streak->setFont(font);
    streak->setRingWidth(2);
    streak->setProgressWidth(6);
    streak->setMaxValue(maximum);
    streak->setValue(value);
    streak->setCaption(caption);
    return streak;
}

} // namespace

HomeCardsPage::HomeCardsPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->setSpacing(16);

    auto* cards = new QGridLayout;
    cards->setSpacing(16);
    // The unread counts cover none, a single digit and three digits, the last with a title that
    // competes with the badge for space.
    cards->addWidget(card(tr("Earnings History"), 0, this), 0, 0);
    cards->addWidget(card(tr("My Zubb"), 3, this), 0, 1);
    cards->addWidget(card(tr("A title long enough to be cut before the badge"), 128, this), 1, 0);
    layout->addLayout(cards);

    auto* rings = new QHBoxLayout;
    rings->setSpacing(24);
    // The values run from an empty ring through 4 and 9 of 10 to a full one; the third has no
    // caption.
    rings->addWidget(ring(0, 10, tr("Days Streak"), this));
    rings->addWidget(ring(4, 10, tr("Days Streak"), this));
    rings->addWidget(ring(9, 10, QString(), this));
    auto* best = ring(10, 10, tr("Highscore"), this);
    best->setRingColor(QColor("#ffc44c"));
    // The value is at its maximum, so the progress arc is made transparent and leaves the thicker
    // gold ring to be seen.
    best->setProgressColor(Qt::transparent);
    best->setRingWidth(6);
    best->setProgressWidth(2);
    best->setIconSize(QSize(32, 37));
    best->setIcon(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/highscore_cup_32x37.svg")));
    rings->addWidget(best);
    rings->addStretch(1);
    layout->addLayout(rings);
    layout->addStretch(1);
}
