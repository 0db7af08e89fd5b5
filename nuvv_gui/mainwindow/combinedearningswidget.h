#pragma once

#include <QPointer>
#include <QWidget>

class CombinedEarningsListDelegate;
class CombinedEarningsModel;
class ElidedLabel;
class QListView;
class QModelIndex;

// The column's list of earnings by source under the date of the figures. A click on a
// source opens its page on the service's web site; the calling source asks for the
// Call page instead.
class CombinedEarningsWidget : public QWidget
{
    Q_OBJECT

public:
    // Uses `model` without owning it.
    explicit CombinedEarningsWidget(CombinedEarningsModel* model, QWidget* parent = nullptr);

    QListView* listView() const { return m_listView; }
    ElidedLabel* dateLabel() const { return m_dateLabel; }

public slots:
    // The UTC date of that moment, in the locale's long form.
    void setCurrentDate(qint64 dateMsecs);
    void itemClicked(const QModelIndex& index);

signals:
    void showCallPage();

protected:
    bool event(QEvent* event) override;

private:
    QListView* m_listView;
    ElidedLabel* m_dateLabel;
    CombinedEarningsListDelegate* m_delegate;
    QPointer<CombinedEarningsModel> m_model;
};
