#pragma once

#include <QListView>

// The horizontal list of do-good days. The wheel steps a day instead of scrolling.
class DoGoodHistoryView : public QListView
{
    Q_OBJECT

public:
    explicit DoGoodHistoryView(QWidget* parent = nullptr);

    QSize sizeHint() const override;

signals:
    // A newer day.
    void scrollUp();
    // An older day.
    void scrollDown();
    void scrollValueChanged();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void horizontalScrollbarValueChanged(int value) override;
};
