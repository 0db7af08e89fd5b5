#pragma once

#include <QListView>

class QLabel;
class RotatingPixmapAnimation;

// A list of the service's rows with an overlay that shows a spinner while the first page
// loads and a note when nothing came back.
class FetchingListView : public QListView
{
    Q_OBJECT

public:
    // `emptyText` is the note shown when an answer brought no rows.
    explicit FetchingListView(const QString& emptyText, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // A model that already has rows hides the overlay at once.
    void setModel(QAbstractItemModel* model) override;

public slots:
    void showFetching();
    void showFetchResult();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    bool hasRows() const;

    QString m_emptyText;
    QWidget* m_overlay;
    QLabel* m_spinnerLabel;
    QLabel* m_statusLabel;
    RotatingPixmapAnimation* m_spinner;
};
