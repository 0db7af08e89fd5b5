/*
 * Supplies the measures and shared data that the attachment list is drawn and filtered with. The
 * sizes are plain values, and the margins are worked out from the button's size. The suffix set,
 * the placeholder and the name filter are local statics built on first use and returned by
 * reference. The filter is built from the suffix set, so a suffix added there reaches the drop
 * check and the file dialog together.
 */
#include "attachmentlook.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QStringList>

namespace AttachmentLook {

QSize thumbnailSize()
{
    return QSize(120, 90);
}

QSize removeButtonSize()
{
    return QSize(20, 20);
}

QMargins itemMargins()
{
    const QSize button = removeButtonSize();
    // A 20 by 20 button gives margins of 10, 10, 10 and 0.
    return QMargins(button.width() / 2, button.height() / 2, button.width() / 2, 0);
}

const QSet<QString>& suffixes()
{
    static const QSet<QString> set = [] {
        const char* const list[] = {
            "webm", "mkv",  "flv",  "vob",  "ogv", "ogg", "drc",  "avi",  "gif",  "mov", "wmv", "asf",
            "mpg",  "mp2",  "mpeg", "mpe",  "mpv", "m2v", "3gp",  "3g2",  "asf",  "f4v", "f4p", "f4a",
            "mp4",  "m4p",  "m4v",  "aa",   "aac", "aax", "aiff", "amr",  "ape",  "flac", "opus", "wav",
            "wma",  "mogg", "raw",  "ai",   "bmp", "psd", "tga",  "tif",  "tiff", "gif", "jpeg", "jpg",
            "jif",  "jfif", "jp2",  "jpx",  "j2k", "j2c", "fpx",  "pcd",  "png",  "pdf", "svg", "eps"};
        // A suffix listed twice, such as "gif", ends up in the set once.
        QSet<QString> result;
        for (const char* suffix : list)
            result.insert(QString::fromLatin1(suffix));
        return result;
    }();
    return set;
}

const QPixmap& placeholder()
{
    static const QPixmap pixmap = [] {
        // Needs the application object, so the first call must come after it is created.
        const qreal ratio = qApp->devicePixelRatio();
        const QSize logical = thumbnailSize();
        // At a ratio of 1.5 the 120 by 90 picture becomes a canvas of 180 by 135 pixels.
        QPixmap canvas(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        const QPixmap cloud = QIcon(QStringLiteral(":/nuvv_breakpad/bugrpt/resources/cloud.svg")).pixmap(60, 40);
        // The painter works in logical pixels, so the cloud's size is brought to the same unit
        // before centring.
        const QSizeF cloudSize = QSizeF(cloud.size()) / cloud.devicePixelRatioF();
        QPainter painter(&canvas);
        painter.drawPixmap(QPointF((logical.width() - cloudSize.width()) / 2, (logical.height() - cloudSize.height()) / 2),
                           cloud);
        return canvas;
    }();
    return pixmap;
}

const QString& nameFilter()
{
    static const QString filter = [] {
        // A QSet has no fixed order, so neither have the patterns.
        QString text;
        for (const QString& suffix : suffixes())
            text += QStringLiteral(" *.") + suffix;
        return text.trimmed();
    }();
    return filter;
}

} // namespace AttachmentLook
