/*
 * Lays out the home cards in a scrolling column and keeps the column as wide as the viewport
 * allows, up to two cards. The constructor fixes the card sizes and hands the cards to a flow
 * layout; fitColumn then sets the width of the cash-out strip and the size of the content. It runs
 * when the page is resized or shown and when the viewport alone changes, which reaches the page
 * through an event filter. A context-menu request on the page opens a form whose values go to the
 * doing-good card.
 */
#include "mainwindow/pages/homepage.h"

#include "mainwindow/cashoutwidget.h"
#include "mainwindow/doinggoodwidget.h"
#include "mainwindow/earningshistorywidget.h"
#include "mainwindow/inequalitywidget.h"
#include "mainwindow/myzubbwidget.h"

#include "earnings/testingdoinggoodwidget.h"
#include "util/formatting.h"
#include "widgets/flowlayout.h"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int cardWidth = 336;
constexpr int cardSpacing = 12;
constexpr int columnMargin = 12;
// Two cards and the space between them.
constexpr int widestRow = 2 * cardWidth + cardSpacing;

// One developer form for the streak, whichever page opened it first.
QPointer<TestingDoingGoodWidget>& streakTestForm()
{
    // The pointer turns null when the form is deleted, so the next request creates a new one.
    static QPointer<TestingDoingGoodWidget> form;
    return form;
}

} // namespace

HomePage::HomePage(MyZubbModel* myZubbModel, DoGoodController* doGoodController, WalletController* wallet,
                   MyZubbController* myZubbController, QWidget* parent)
    : QWidget(parent)
    , m_cashout(new CashoutWidget(this))
    , m_doingGood(new DoingGoodWidget(doGoodController, this))
    , m_earningsHistory(new EarningsHistoryWidget(wallet, this))
    , m_myZubb(new MyZubbWidget(myZubbModel, myZubbController, this))
    , m_inequality(new InequalityWidget(this))
    , m_content(new QWidget(this))
    , m_scrollArea(new QScrollArea(this))
{
    setObjectName(QStringLiteral("HomePage"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAutoFillBackground(true);

    // Only the height is fixed here; fitColumn sets the width so that the strip fills a row by
    // itself.
    m_cashout->setFixedHeight(50);
    m_doingGood->setFixedSize(cardWidth, 260);
    m_earningsHistory->setFixedSize(cardWidth, 260);
    m_myZubb->setFixedSize(cardWidth, 260);
    m_inequality->setFixedSize(cardWidth, 180);
    connect(m_myZubb, &MyZubbWidget::showContactDetails, this, &HomePage::viewProfile);

    auto* flow = new FlowLayout;
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(cardSpacing);
    // The order decides the rows: at full width the strip comes first, then earnings history
    // beside doing good, then the m_myZubb card beside inequality.
    for (QWidget* card : {static_cast<QWidget*>(m_cashout), static_cast<QWidget*>(m_earningsHistory),
                          static_cast<QWidget*>(m_doingGood), static_cast<QWidget*>(m_myZubb),
                          static_cast<QWidget*>(m_inequality)})
        flow->addWidget(card);

    m_content->setObjectName(QStringLiteral("homeContent"));
    m_content->setMaximumWidth(widestRow + 2 * columnMargin);
    m_content->setContentsMargins(columnMargin, columnMargin, columnMargin, columnMargin);
    m_content->setLayout(flow);

    m_scrollArea->setAlignment(Qt::AlignHCenter);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setFrameShadow(QFrame::Plain);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidget(m_content);
    // The scroll area must not size the content, since fitColumn does so.
    m_scrollArea->setWidgetResizable(false);
    // One card a row is the narrowest column that shows its cards whole: the window is never
    // made narrower, whatever size a record from another display scale asks for.
    m_scrollArea->setMinimumWidth(cardWidth + 2 * columnMargin
                                  + m_scrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollArea));
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, m_content,
            [this] { m_content->update(); });
    // The viewport narrows when the vertical scroll bar appears; the column follows, or its
    // right edge would hide under the bar.
    m_scrollArea->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scrollArea);

    // Turns a context-menu event on the page into the signal connected below.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &HomePage::showStreakTestForm);
}

// Clamps before formatting, so -3.5 is shown like 0, and uses only the first part of the split
// amount.
void HomePage::setCashoutAmount(double amount)
{
    m_cashout->setCashoutValue(Util::splitAmount(std::max(amount, 0.0), 4, 2, QChar()).first);
}

void HomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitColumn();
}

void HomePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitColumn();
}

bool HomePage::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only watches: the event is passed on, so the viewport still handles its own
    // resize.
    if (watched == m_scrollArea->viewport() && event->type() == QEvent::Resize)
        fitColumn();
    return QWidget::eventFilter(watched, event);
}

// A viewport of 1000 gives min(976, 684) = 684 and a content width of 708, room for two cards; one
// of 600 gives 576 and 600, room for one. The strip's width must be set before the height is asked
// for, because the flow's height depends on it.
void HomePage::fitColumn()
{
    const int width = std::min(m_scrollArea->viewport()->width() - 2 * columnMargin, widestRow);
    m_cashout->setFixedWidth(width);
    const int contentWidth = width + 2 * columnMargin;
    m_content->setFixedSize(contentWidth, m_content->heightForWidth(contentWidth));
}

void HomePage::showStreakTestForm()
{
    QPointer<TestingDoingGoodWidget>& form = streakTestForm();
    if (!form) {
        form = new TestingDoingGoodWidget;
        // Connected only on creation; connecting at each opening would deliver every new value
        // several times.
        connect(form, &TestingDoingGoodWidget::newValues, m_doingGood, &DoingGoodWidget::setValues);
    }
    form->raise();
    form->activateWindow();
    form->show();
}
