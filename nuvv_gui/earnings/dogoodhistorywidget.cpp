/*
 * Keeps one day current and centred between two arrow buttons. Arrows and wheel go through
 * stepBy(); new data, resizing and scroll changes go through updateCurrentDay(). Both work out a
 * row and pass it to showRow(), which sets the arrows, the spacers, the current index and the
 * scroll position together. The view's current index is the only record of the chosen day, and
 * higher rows are newer days.
 */
#include "earnings/dogoodhistorywidget.h"

#include "dogoodcontroller.h"
#include "earnings/dogoodhistoryview.h"
#include "models/dogoodhistorymodel.h"
#include "widgets/button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSpacerItem>

#include <cmath>

namespace {

Button* arrowButton(const QString& name, const QString& iconPath, QWidget* parent)
{
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->setFixedWidth(20);
    button->setIconSize(QSize(9, 14));
    button->setIcon(QIcon(iconPath));
    button->setBackgroundColor(Button::Normal, Qt::transparent);
    button->setBorderColor(Button::Normal, Qt::transparent);
    return button;
}

} // namespace

DoGoodHistoryWidget::DoGoodHistoryWidget(DoGoodController* controller, QWidget* parent)
    : QWidget(parent)
    , m_rightToLeft(QApplication::layoutDirection() == Qt::RightToLeft)
    , m_model(new DoGoodHistoryModel(controller, this))
    , m_view(new DoGoodHistoryView(this))
    , m_leftSpacer(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum))
    , m_rightSpacer(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum))
    , m_layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("DoGoodHistoryWidget"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAutoFillBackground(true);

    connect(controller, &DoGoodController::doGoodChanged, this, &DoGoodHistoryWidget::updateCurrentDay);
    connect(m_model, &DoGoodHistoryModel::fetchedItemsReceived, this, &DoGoodHistoryWidget::updateCurrentDay);

    m_view->setModel(m_model);
    m_view->setFixedHeight(m_view->sizeHint().height());
    connect(m_view, &DoGoodHistoryView::scrollDown, this, [this] { stepBy(-1); });
    connect(m_view, &DoGoodHistoryView::scrollUp, this, [this] { stepBy(1); });
    // Scrolling in showRow() can raise this signal again; the nested calls end once the scroll
    // bar's value stops changing.
    connect(m_view, &DoGoodHistoryView::scrollValueChanged, this, &DoGoodHistoryWidget::updateCurrentDay);

    const QString left = QStringLiteral(":/nuvv_gui/mainwindow/resources/arrow_left_9x14.svg");
    const QString right = QStringLiteral(":/nuvv_gui/mainwindow/resources/arrow_right_9x14.svg");
    // The horizontal layout mirrors itself in right-to-left, which puts this button on the right,
    // so the two icons swap as well.
    m_previousButton = arrowButton(QStringLiteral("scrollPreviousButton"), m_rightToLeft ? right : left, this);
    m_nextButton = arrowButton(QStringLiteral("scrollNextButton"), m_rightToLeft ? left : right, this);
    connect(m_previousButton, &Button::clicked, this, [this] { stepBy(-1); });
    connect(m_nextButton, &Button::clicked, this, [this] { stepBy(1); });

    m_layout->setContentsMargins(5, 0, 5, 0);
    m_layout->setSpacing(5);
    m_layout->addWidget(m_previousButton);
    m_layout->addItem(m_leftSpacer);
    m_layout->addWidget(m_view);
    m_layout->addItem(m_rightSpacer);
    m_layout->addWidget(m_nextButton);

    // Has to come last, since showRow() uses both buttons and the filled layout.
    updateCurrentDay();
}

void DoGoodHistoryWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!event->size().isEmpty())
        updateCurrentDay();
}

void DoGoodHistoryWidget::updateCurrentDay()
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    const QModelIndex current = m_view->currentIndex();
    // Keeps the chosen day; without one it starts at the last row, so 30 rows open at row 29.
    showRow(m_model->index(current.isValid() ? current.row() : rows - 1, 0));
}

void DoGoodHistoryWidget::stepBy(int rows)
{
    const QModelIndex current = m_view->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    // A step past either end relies on the model returning an invalid index, which showRow()
    // ignores. With no current day, a step forward lands on row 0.
    showRow(m_model->index(row + rows, 0));
}

void DoGoodHistoryWidget::showRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const int rows = m_model->rowCount();
    const int row = index.row();
    m_nextButton->setVisible(row != rows - 1);
    m_previousButton->setVisible(row > 0);

    // Asks for older days as soon as one of the two oldest rows is shown, but not while a request
    // is running. Their arrival leads back here through updateCurrentDay().
    if (row <= 1 && !m_model->isFetching() && m_model->hasMore())
        m_model->fetchMore(QModelIndex());

    // At the ends, where the list cannot scroll further, the spacers keep the day centred.
    const qreal free = (contentsRect().width() - m_view->sizeHint().width()) * 0.5;
    const int height = m_view->sizeHint().height();
    // With 300 of width and a card of 171, half the rest is 64.5: 64 on the left at the first row,
    // 65 on the right at the last. A single row gets both, and 64 + 171 + 65 fills the 300
    // exactly.
    const int left = row == 0 ? qMax(0, int(std::floor(free))) : 0;
    const int right = row == rows - 1 ? qMax(0, int(std::ceil(free))) : 0;
    // Shrinkable: a fixed spacer would hold the strip at the width it had when first shown.
    m_leftSpacer->changeSize(left, height, QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_rightSpacer->changeSize(right, height, QSizePolicy::Preferred, QSizePolicy::Preferred);

    m_view->setCurrentIndex(index);
    // A spacer's new size counts only after the layout is invalidated. Activating it at once gives
    // the view its final width, which scrollTo() needs to find the centre.
    m_layout->invalidate();
    m_layout->activate();
    m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
}
