#pragma once

#include <QListView>

// The wrapping grid of attachment tiles; it asks for the room its tiles need.
class AttachmentView : public QListView
{
    Q_OBJECT

public:
    using QListView::QListView;

    QSize sizeHint() const override;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
};
