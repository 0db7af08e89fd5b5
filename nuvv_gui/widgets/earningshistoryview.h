#pragma once

#include <QListView>

class QLabel;
class RotatingPixmapAnimation;

// The list of earnings, with an overlay that shows a spinner while the first page loads
// and a note when nothing came back.
class EarningsHistoryView : public QListView
{
    Q_OBJECT

public:
    explicit EarningsHistoryView(QWidget* parent = nullptr);

    QSize sizeHint() const override;

public slots:
    void showFetching();
    void showFetchResult();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    bool hasRows() const;

    QWidget* m_overlay;
    QLabel* m_spinnerLabel;
    QLabel* m_statusLabel;
    RotatingPixmapAnimation* m_spinner;
};
