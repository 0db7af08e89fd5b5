#pragma once

#include "graphics/graphicswidget.h"

#include <QList>

class QGraphicsLinearLayout;

// Shows one of several graphics widgets at a time in one place, as large as the page shown.
// The pages belong to the item tree; the stack never deletes them.
class StackedGraphicsWidget : public GraphicsWidget
{
    Q_OBJECT

public:
    explicit StackedGraphicsWidget(QGraphicsItem* parent = nullptr);

    // The new page's index; -1 for null or a page already in the stack.
    int addWidget(QGraphicsWidget* widget);
    int indexOf(QGraphicsWidget* widget) const;
    int count() const;
    int currentIndex() const;
    QGraphicsWidget* currentWidget() const;

public slots:
    void setCurrentIndex(int index);
    void setCurrentWidget(QGraphicsWidget* widget);

signals:
    void currentChanged(int index);

protected:
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF& constraint = QSizeF()) const override;

private:
    QList<QGraphicsWidget*> m_pages;
    QGraphicsLinearLayout* m_layout;
    QGraphicsWidget* m_current = nullptr;
    int m_currentIndex = -1;
};
