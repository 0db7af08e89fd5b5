#pragma once

#include "widgets/widgetutils.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace LoginPictures {

// The picture resource drawn to fit `size` (keeping its proportions) at the screen's pixel
// ratio. The login page and the wizard's header show the same logos: each is drawn once.
inline QPixmap pixmap(const QString& resource, const QSize& size)
{
    const qreal ratio = qApp->devicePixelRatio();
    const QString key =
        QStringLiteral("loginpicture:%1:%2x%3@%4").arg(resource).arg(size.width()).arg(size.height()).arg(ratio);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return QPixmap();
    QImage image(renderer.defaultSize().scaled(size * ratio, Qt::KeepAspectRatio), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    picture = QPixmap::fromImage(image);
    picture.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, picture);
    return picture;
}

// A label showing the picture resource at `size`, as the login window's logos are.
inline QLabel* label(const QString& resource, const QSize& size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    WidgetUtils::setLabelPixmap(label, pixmap(resource, size));
    return label;
}

} // namespace LoginPictures
