#include "avatar/avatarresources.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>

// Resources of a static library must be registered by name, at global scope.
static void initAvatarResources()
{
    Q_INIT_RESOURCE(nuvv_core_avatar);
}

namespace AvatarResources {

qreal applicationRatio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QPixmap transparentPixmap(const QSizeF& size)
{
    const qreal ratio = applicationRatio();
    const QSize pixels(qRound(size.width() * ratio), qRound(size.height() * ratio));
    if (pixels.isEmpty())
        return QPixmap();
    QPixmap pixmap(pixels);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap render(const QIcon& icon, const QSize& size)
{
    if (icon.isNull())
        return QPixmap();
    QPixmap pixmap = transparentPixmap(size);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The icon engine renders at the painter's device ratio, so the drawing stays sharp.
    icon.paint(&painter, QRect(QPoint(0, 0), size));
    return pixmap;
}

QIcon icon(const QString& folder, const QString& fileName)
{
    // Each drawing is loaded once and kept until the program ends.
    static QHash<QString, QIcon> loaded;
    static const bool registered = (initAvatarResources(), true);
    Q_UNUSED(registered)
    const QString path = QStringLiteral(":/nuvv_core/avatar/resources/%1/%2").arg(folder, fileName);
    auto found = loaded.constFind(path);
    if (found == loaded.constEnd())
        found = loaded.insert(path, QFile::exists(path) ? QIcon(path) : QIcon());
    return found.value();
}

} // namespace AvatarResources
