#pragma once

#include <QString>
#include <QVector>

#include <functional>

class QLabel;
class QWidget;

// One tab of the gallery: its title and how to build its content.
struct GalleryPage
{
    QString title;
    std::function<QWidget*(QWidget* parent)> create;
};

// Every page, in tab order. The client's widgets need an initialized Factory.
QVector<GalleryPage> galleryPages();

// A section caption of a page, in the gallery's bold.
QLabel* galleryCaption(const QString& text, QWidget* parent);
