#pragma once

#include <QListView>

// The emoticon picker's grid, scrolling vertically without frame or selection. Every row shows
// its emoticon as a persistent editor widget, opened as soon as the row exists.
class EmoticonView : public QListView
{
    Q_OBJECT

public:
    explicit EmoticonView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void openEditors(int start, int end);
};
