/*
 * Shows a sticker's still picture and swaps in movie frames while the pointer is over an animated
 * one. setModelIndex loads the path, the flag and the still; event then starts the movie on Enter
 * and puts the still back on Leave or FocusOut. The movie is not the cell's own, so a cell stays
 * connected to it only between those events.
 */
#include "chat_v2/stickersitemwidget.h"

#include "widgets/widgetutils.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor hoverColor(0xF0, 0xF0, 0xF0);

} // namespace

StickersItemWidget::StickersItemWidget(QMovie* movie, QWidget* parent)
    : RoundedRectWidget(WidgetUtils::AllCorners, parent)
    , m_movie(movie)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("StickersItemWidget"));
    WidgetUtils::setBackgroundColor(this, Qt::white);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFixedSize(pictureSide, pictureSide);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
}

QPixmap StickersItemWidget::fitted(const QPixmap& picture)
{
    if (picture.isNull())
        return picture;
    const qreal ratio = qApp->devicePixelRatio();
    const int side = int(std::floor(pictureSide * ratio));
    // The longer side is scaled to the box and the aspect is kept: at ratio 1.5 a 300 by 200
    // picture becomes 180 by 120 device pixels, shown as 120 by 80.
    QPixmap scaled = picture.width() > picture.height() ? picture.scaledToWidth(side, Qt::SmoothTransformation)
                                                        : picture.scaledToHeight(side, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

void StickersItemWidget::setModelIndex(QModelIndex index)
{
    m_imagePath = index.data(ImagePathRole).toString();
    m_animated = index.data(AnimatedRole).toBool();
    m_pixmap = fitted(QPixmap(m_imagePath));
    m_label->setPixmap(m_pixmap);
    m_label->setToolTip(index.data(Qt::ToolTipRole).toString());
}

void StickersItemWidget::showFrame()
{
    if (m_movie)
        m_label->setPixmap(fitted(m_movie->currentPixmap()));
}

bool StickersItemWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (m_movie && m_animated) {
            // Stopped first, since the shared movie may still be running on another cell's file.
            m_movie->stop();
            connect(m_movie, &QMovie::resized, this, &StickersItemWidget::showFrame);
            connect(m_movie, &QMovie::updated, this, &StickersItemWidget::showFrame);
            m_movie->setFileName(m_imagePath);
            m_movie->start();
        }
        setCursor(Qt::PointingHandCursor);
        WidgetUtils::setBackgroundColor(this, hoverColor);
        break;
    case QEvent::Leave:
    case QEvent::FocusOut:
        if (m_movie && m_animated) {
            m_movie->stop();
            // Without this, frames of a movie started later by another cell would be drawn here
            // too.
            m_movie->disconnect(this);
            m_label->setPixmap(m_pixmap);
        }
        unsetCursor();
        WidgetUtils::setBackgroundColor(this, Qt::white);
        break;
    default:
        break;
    }
    return RoundedRectWidget::event(event);
}
