/*
 * Shows a fixed set of page rows and reports which one is current. The rows live in a model built
 * in the constructor; counts and credit are written into its items under custom roles, where the
 * delegate reads them when it paints. A selection made by mouse, keyboard or setCurrentRow ends in
 * currentChanged, which emits the row number. Colours are fetched on polish and on a scheme change
 * and handed on to the delegate.
 */
#include "mainwindow/navigationlistwidget.h"

#include "mainwindow/navigationlistwidgetdelegate.h"

#include "util/fonts.h"
#include "widgets/applicationstyle.h"
#include "widgets/colorschemeevent.h"
#include "widgets/widgetutils.h"

#include <QIcon>
#include <QStandardItemModel>

NavigationListWidget::NavigationListWidget(QWidget* parent)
    : QListView(parent)
{
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setFont(Fonts::normal10());
    viewport()->setAutoFillBackground(false);
    WidgetUtils::setBackgroundColor(viewport(), Qt::transparent);

    m_model = new QStandardItemModel(0, 1, this);
    const QList<QPair<QString, QString>> rows = {
        {tr("Home"), QStringLiteral(":/nuvv_gui/mainwindow/resources/home_16x16.svg")},
        {tr("Chat"), QStringLiteral(":/nuvv_gui/mainwindow/resources/chat_16x16.svg")},
        {tr("Call"), QStringLiteral(":/nuvv_gui/mainwindow/resources/make_calls_16x16.svg")},
        {tr("Follow up"), QStringLiteral(":/nuvv_gui/mainwindow/resources/followup_16x16.svg")},
    };
    for (const auto& row : rows) {
        auto* item = new QStandardItem(QIcon(row.second), row.first);
        item->setEditable(false);
        // A missing value would read as 0.0 in the delegate and be painted as a credit, so each
        // row starts with the -1 that hides it.
        item->setData(-1.0, CreditRole);
        m_model->appendRow(item);
    }
    // The model has to be set before the current index, because setModel creates the selection
    // model. The first selection happens inside the constructor, before a caller can connect, so
    // nobody hears currentRowChanged for Home.
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_delegate = new NavigationListWidgetDelegate(this);
    setItemDelegate(m_delegate);
    setCurrentIndex(m_model->index(0, 0));
    // Four rows of 36 make 144 pixels, so all rows fit and the hidden scroll bars are not missed.
    setFixedHeight(m_model->rowCount() * rowHeight);
}

void NavigationListWidget::setRowData(int row, const QVariant& value, int role)
{
    if (QStandardItem* item = m_model->item(row))
        item->setData(value, role);
}

void NavigationListWidget::setUnreadCount(int row, qint64 count)
{
    setRowData(row, count, UnreadCountRole);
}

void NavigationListWidget::setCredit(int row, double amount)
{
    setRowData(row, amount, CreditRole);
}

void NavigationListWidget::setCurrentRow(int row)
{
    // A row outside the model gives an invalid index, which clears the selection and reports row
    // -1.
    selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

void NavigationListWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    if (current != previous)
        emit currentRowChanged(current.row());
}

bool NavigationListWidget::event(QEvent* event)
{
    // Polish supplies the first colours before the list is shown, and the scheme event supplies
    // later ones.
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType) {
        if (auto* style = qobject_cast<ApplicationStyle*>(this->style())) {
            const auto scheme = style->colorScheme();
            WidgetUtils::setHighlightColor(this, ApplicationStyle::colorSchemeColor(scheme, QPalette::Highlight));
            const QColor text = ApplicationStyle::colorSchemeColor(scheme, foregroundRole());
            WidgetUtils::setForegroundColor(this, text);
            // The delegate keeps its own copy of the text colour, and setting it repaints nothing,
            // hence the explicit viewport update.
            m_delegate->setTextColor(text);
            viewport()->update();
        }
    }
    return QListView::event(event);
}
