#pragma once

#include <QListView>

class QStandardItemModel;

// The settings dialog's page list: one row per page with its icon and name; the row
// number is the page number.
class PreferencesListWidget : public QListView
{
    Q_OBJECT

public:
    explicit PreferencesListWidget(QWidget* parent = nullptr);

    // The width the rows need, at least 136 pixels.
    static int fittingWidth(const QFontMetrics& metrics, const QStringList& texts);

signals:
    void currentRowChanged(int row);

public slots:
    void setCurrentRow(int row);

protected slots:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    QStandardItemModel* m_model;
};
