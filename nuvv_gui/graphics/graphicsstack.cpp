/*
 * Keeps its pages in one horizontal layout without margins or spacing and hides all but the
 * current one. The order of adding gives the index. m_current and m_currentIndex describe the same
 * page and change together, and the size hint comes from that page.
 */
#include "graphics/graphicsstack.h"

#include <QGraphicsLinearLayout>

StackedGraphicsWidget::StackedGraphicsWidget(QGraphicsItem* parent)
    : GraphicsWidget(parent)
    , m_layout(new QGraphicsLinearLayout(Qt::Horizontal))
{
    qRegisterMetaType<QGraphicsWidget*>();
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The widget takes ownership of the layout, so m_layout is not deleted here.
    setLayout(m_layout);
}

int StackedGraphicsWidget::addWidget(QGraphicsWidget* widget)
{
    if (!widget || m_pages.contains(widget))
        return -1;
    if (m_pages.isEmpty())
        m_current = widget;
    else
        widget->hide();
    m_layout->addItem(widget);
    m_pages.append(widget);
    const int current = m_pages.indexOf(m_current);
    // True for the first page, when the index goes from -1 to 0; pages added later go to the end
    // and leave it alone.
    if (current != m_currentIndex) {
        m_currentIndex = current;
        emit currentChanged(current);
    }
    return m_pages.size() - 1;
}

int StackedGraphicsWidget::indexOf(QGraphicsWidget* widget) const
{
    return m_pages.indexOf(widget);
}

int StackedGraphicsWidget::count() const
{
    return m_pages.size();
}

int StackedGraphicsWidget::currentIndex() const
{
    return m_currentIndex;
}

QGraphicsWidget* StackedGraphicsWidget::currentWidget() const
{
    return m_current;
}

void StackedGraphicsWidget::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_pages.size() || index == m_currentIndex)
        return;
    // The old page goes before the new one shows, so the two never stand side by side in the row.
    if (m_current)
        m_current->hide();
    m_currentIndex = index;
    m_current = m_pages.at(index);
    m_current->show();
    // The size hint now comes from another page, so the surrounding layout has to ask again.
    updateGeometry();
    emit currentChanged(index);
}

void StackedGraphicsWidget::setCurrentWidget(QGraphicsWidget* widget)
{
    // An unknown widget gives -1, which setCurrentIndex ignores.
    setCurrentIndex(indexOf(widget));
}

QSizeF StackedGraphicsWidget::sizeHint(Qt::SizeHint which, const QSizeF& constraint) const
{
    // Hidden pages would still count in the layout's height: the stack is its current page.
    if (m_current && which != Qt::MinimumDescent)
        return m_current->effectiveSizeHint(which, constraint);
    return GraphicsWidget::sizeHint(which, constraint);
}
