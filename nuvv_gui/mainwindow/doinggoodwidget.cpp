/*
 * Shows the current streak and the high score as two rings on a home-screen card. Each change in
 * the controller is read by onDoGoodChanged() and passed to setValues(), which sets both rings and
 * then chooses between the cup and no icon. The streak ring runs against the high score as its
 * maximum.
 */
#include "mainwindow/doinggoodwidget.h"

#include "backend/dogood.h"
#include "dogoodcontroller.h"
#include "earnings/dogoodhistorywidget.h"
#include "earnings/streakwidget.h"
#include "util/fonts.h"

#include <QGridLayout>

namespace {

const QIcon& cupIcon()
{
    static const QIcon cup(QStringLiteral(":/nuvv_gui/mainwindow/resources/highscore_cup_32x37.svg"));
    return cup;
}

} // namespace

DoingGoodWidget::DoingGoodWidget(DoGoodController* controller, QWidget* parent)
    : HomeScreenItemWidget(parent)
    , m_controller(controller)
    , m_streak(new StreakWidget)
    , m_highScore(new StreakWidget)
{
    setObjectName(QStringLiteral("DoingGoodWidget"));
    setTitle(tr("Your Doing Good Streak"));
    setIcon(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/do_good_16x16.svg")));

    QFont ringFont = Fonts::normal30();
    ringFont.setWeight(QFont::DemiBold);

    m_streak->setObjectName(QStringLiteral("streakRing"));
    m_streak->setFixedSize(128, 128);
    m_streak->setRingWidth(2);
    m_streak->setProgressWidth(6);
    m_streak->setFont(ringFont);
    m_streak->setCaption(tr("Days Streak"));

    m_highScore->setObjectName(QStringLiteral("highScoreRing"));
    m_highScore->setFixedSize(128, 128);
    m_highScore->setRingColor(QColor("#ffc44c"));
    // The high-score ring is always set to its own maximum, so a progress arc would say nothing;
    // the plain ring stays visible.
    m_highScore->setProgressColor(Qt::transparent);
    m_highScore->setRingWidth(6);
    m_highScore->setProgressWidth(2);
    m_highScore->setFont(ringFont);
    m_highScore->setIconSize(QSize(32, 37));
    m_highScore->setCaption(tr("Highscore"));

    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 12, 0, 12);
    grid->setSpacing(0);
    // The rings were created without a parent and become children of the content widget here.
    grid->addWidget(m_streak, 0, 0, Qt::AlignCenter);
    grid->addWidget(m_highScore, 0, 1, Qt::AlignCenter);
    grid->addWidget(new DoGoodHistoryWidget(controller, this), 1, 0, 1, 2);
    setContentWidget(content);

    connect(controller, &DoGoodController::doGoodChanged, this, &DoingGoodWidget::onDoGoodChanged);
    // Fills the rings at once, as the signal tells just of later changes.
    onDoGoodChanged();
}

void DoingGoodWidget::setValues(int counter, int highScore)
{
    // Keeps the maximum at 1 or more. A counter of 3 with a high score of 10 shows 3 of 10; 0 and
    // 0 show 1 of 1.
    const int best = highScore <= 0 ? 1 : highScore;
    m_highScore->setMaxValue(best);
    m_highScore->setValue(best);
    m_streak->setMaxValue(best);
    m_streak->setValue(counter <= 0 ? 1 : counter);
    updateHighScoreIcon();
}

void DoingGoodWidget::clear()
{
    for (StreakWidget* ring : {m_streak, m_highScore}) {
        ring->setMaxValue(1);
        ring->setValue(1);
    }
    updateHighScoreIcon();
}

void DoingGoodWidget::onDoGoodChanged()
{
    // The controller is held weakly; once it is gone the rings keep their last values.
    if (!m_controller)
        return;
    const Backend::DoGood state = m_controller->doGood();
    setValues(state.counter(), state.highscore());
}

void DoingGoodWidget::updateHighScoreIcon()
{
    // Compares the values in the rings, so it has to run after both are set. 3 against 10 shows no
    // icon, 10 against 10 shows the cup, and so does the 1 against 1 that clear() leaves.
    m_highScore->setIcon(m_streak->value() < m_highScore->value() ? QIcon() : cupIcon());
}
