#pragma once

#include <QLayout>
#include <QList>

// Places its items left to right at their preferred sizes and starts a new row when the next item
// does not fit; rows are centred. Hidden widgets take no place.
class FlowLayout : public QLayout
{
    Q_OBJECT

public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    // Sets the space between items and between rows, and lays the items out again.
    void setSpacing(int spacing);
    int horizontalSpacing() const;
    int verticalSpacing() const;
    void setRowsCentred(bool centred);
    bool rowsCentred() const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    // Places the items in the rectangle (moving them only when apply is set) and returns the
    // area they take, margins included.
    QRect layOut(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_horizontalSpacing = 0;
    int m_verticalSpacing = 0;
    bool m_rowsCentred = true;
};
