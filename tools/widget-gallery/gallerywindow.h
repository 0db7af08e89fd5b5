#pragma once

#include <QWidget>

// The gallery: a colour-scheme picker on top and the toolkit in both schemes side by side.
class GalleryWindow : public QWidget
{
    Q_OBJECT

public:
    explicit GalleryWindow(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
