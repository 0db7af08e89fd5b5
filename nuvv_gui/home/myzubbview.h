#pragma once

#include "home/fetchinglistview.h"

#include <QPersistentModelIndex>

// The notification feed; the card gives it its delegate. A dismissed row leaves the rows
// around it where the user saw them, so that the next click meets what it was aimed at.
class MyZubbView : public FetchingListView
{
    Q_OBJECT

public:
    explicit MyZubbView(QWidget* parent = nullptr);

protected:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void updateGeometries() override;
    void leaveEvent(QEvent* event) override;

private:
    // The row that stays in place through a removal, and where it is to stay.
    QPersistentModelIndex m_anchor;
    int m_anchorTop = 0;
    // Room kept below the last row after a removal near the end, until the pointer leaves.
    int m_slack = 0;
};
