#pragma once

#include <QListView>

class NavigationListWidgetDelegate;
class QStandardItemModel;

// The list at the top of the main window's left column that chooses the page: Home,
// Chat, Call and Follow up, each with its icon, an unread marker with a counter, and the
// credit on the Call row. Follows the application's colour scheme.
class NavigationListWidget : public QListView
{
    Q_OBJECT

public:
    enum Roles { UnreadCountRole = Qt::UserRole + 100, CreditRole = Qt::UserRole + 101 };
    static constexpr int rowHeight = 36;

    explicit NavigationListWidget(QWidget* parent = nullptr);

    // Nothing for a row that does not exist. A count of 0 shows no marker.
    void setUnreadCount(int row, qint64 count);
    // -1 shows no credit.
    void setCredit(int row, double amount);

signals:
    void currentRowChanged(int currentRow);

public slots:
    void setCurrentRow(int row);

protected slots:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

protected:
    bool event(QEvent* event) override;

private:
    void setRowData(int row, const QVariant& value, int role);

    QStandardItemModel* m_model = nullptr;
    NavigationListWidgetDelegate* m_delegate = nullptr;
};
