#pragma once

#include <QWidget>

class QTabWidget;

// The gallery: a colour-scheme picker on top and one tab per page.
class GalleryWindow : public QWidget
{
    Q_OBJECT

public:
    explicit GalleryWindow(QWidget* parent = nullptr);

    QTabWidget* pages() const;

protected:
    bool event(QEvent* event) override;

private:
    QTabWidget* m_pages;
};
