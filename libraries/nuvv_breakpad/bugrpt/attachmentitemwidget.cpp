/*
 * Draws one attachment as a tile: a thumbnail above a row with path and size, and a remove button
 * over the thumbnail's corner. setIndex copies the model's values into the labels and keeps the
 * path, which a click on the button then reports. The button lies outside the layout, so
 * resizeEvent places it.
 */
#include "attachmentitemwidget.h"

#include "attachmentlook.h"
#include "attachmentmodel.h"

#include "util/formatting.h"
#include "widgets/button.h"
#include "widgets/elidedlabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

AttachmentItemWidget::AttachmentItemWidget(QWidget* parent)
    : QWidget(parent)
    , m_thumbnailLabel(new QLabel(this))
    , m_nameLabel(new ElidedLabel(this))
    , m_sizeLabel(new QLabel(this))
    , m_removeButton(new Button(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/close_normal.svg")), Button::Grey,
                                this))
{
    // The label shows the full path; cutting it at the left keeps the file name readable.
    m_nameLabel->setElideMode(Qt::ElideLeft);
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_nameLabel, 1);
    row->addWidget(m_sizeLabel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(AttachmentLook::itemMargins());
    layout->addWidget(m_thumbnailLabel);
    layout->addLayout(row);

    m_removeButton->setFixedSize(AttachmentLook::removeButtonSize());
    m_removeButton->setBorderWidth(0);
    m_removeButton->setRadius(10);
    m_removeButton->setIconSize(QSize(9, 9));
    m_removeButton->setBackgroundColor(Qt::black);
    // The path is read at the click, so it is the one setIndex stored last.
    connect(m_removeButton, &Button::clicked, this, [this] { emit removeClicked(m_filePath); });
}

QString AttachmentItemWidget::filePath() const
{
    return m_filePath;
}

void AttachmentItemWidget::setIndex(const QModelIndex& index)
{
    // An invalid index leaves the tile's earlier content in place.
    if (!index.isValid())
        return;
    m_sizeLabel->setText(Util::formatFileSize(index.data(AttachmentModel::SizeRole).toLongLong()));
    m_filePath = index.data(AttachmentModel::FilePathRole).toString();
    m_nameLabel->setText(m_filePath);

    const QSize size = index.data(AttachmentModel::ThumbnailSizeRole).toSize();
    // Without a valid size the texts are already updated, but the earlier picture stays.
    if (!size.isValid())
        return;
    const qreal ratio = devicePixelRatioF();
    // The canvas is allocated in device pixels and painted in logical ones: a size of 100x80 at
    // ratio 1.5 gives 150x120 pixels.
    QPixmap canvas(qRound(size.width() * ratio), qRound(size.height() * ratio));
    canvas.setDevicePixelRatio(ratio);
    if (canvas.isNull())
        return;
    canvas.fill(Qt::gray);
    const QPixmap thumbnail = index.data(AttachmentModel::ThumbnailRole).value<QPixmap>();
    {
        // The block ends the painter before the label takes the canvas.
        QPainter painter(&canvas);
        if (thumbnail.isNull()) {
            painter.setPen(QPen(Qt::darkGray, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(Qt::white);
            // No thumbnail: a white sheet inset by 2 on each side, leaving the gray fill as a
            // frame.
            painter.drawRect(QRect(QPoint(0, 0), size).adjusted(2, 2, -2, -2));
        } else {
            // The thumbnail has its own pixel ratio and is centred, not scaled to fit: 120x160
            // pixels at ratio 2 are 60x80 logical, so on 100x80 it starts at x 20, y 0.
            const QSizeF logical = QSizeF(thumbnail.size()) / thumbnail.devicePixelRatioF();
            QRectF target(QPointF(0, 0), logical);
            target.moveCenter(QRectF(QPointF(0, 0), QSizeF(size)).center());
            painter.drawPixmap(target, thumbnail, QRectF(thumbnail.rect()));
        }
    }
    m_thumbnailLabel->setPixmap(canvas);
}

void AttachmentItemWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QRect geometry = m_removeButton->geometry();
    // Centred on the corner, the button lies partly outside the thumbnail.
    geometry.moveCenter(m_thumbnailLabel->geometry().topRight());
    m_removeButton->move(geometry.topLeft());
}
