#pragma once

#include <QListView>

// The phone-book matches under the number entry; every row is a live item widget.
class SearchResultView : public QListView
{
    Q_OBJECT

public:
    explicit SearchResultView(QWidget* parent = nullptr);

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
};
