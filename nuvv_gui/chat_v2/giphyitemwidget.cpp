/*
 * Runs one GIF cell through three states: loading, ready and broken. setModelIndex() takes the
 * preview's URL and hash and either reads the local file or asks the manager to download it; both
 * ways meet in previewReady(), which has the loader read a still image, and previewRead() then
 * shows it. One QMovie serves both the spinner and the preview, so it is stopped before its file
 * changes. Results are matched against the current URL or path, because a cell may have moved on
 * to another GIF meanwhile.
 */
#include "chat_v2/giphyitemwidget.h"

#include "giphystickersmanager.h"
#include "models/giphystickersmodel.h"
#include "util/boundedimage.h"
#include "util/logicalsize.h"
#include "util/pictureloader.h"
#include "widgets/widgetutils.h"

#include <QEvent>
#include <QFile>
#include <QImage>
#include <QMovie>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include <cmath>

namespace {

const QString spinnerPath = QStringLiteral(":/nuvv_gui/chat_v2/resources/loading.gif");

// The failure picture at 131 x 85 logical pixels, drawn for the screen's ratio.
QPixmap brokenPicture(qreal ratio)
{
    // At a ratio of 2 the image is 262 x 170 device pixels, and the ratio set on the pixmap brings
    // it back to 131 x 85 logical ones.
    QImage image(qRound(131 * ratio), qRound(85 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(QStringLiteral(":/nuvv_gui/chat_v2/resources/broken_gif.svg")).render(&painter);
    // Painting has to end before the image is converted.
    painter.end();
    QPixmap picture = QPixmap::fromImage(image);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace

GiphyItemWidget::GiphyItemWidget(GiphyStickersManager* manager, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
{
    // Made here, not above: adding a child sends this widget an event, and event() reads
    // the flags, which are set only once the initializers have run.
    m_movie = new QMovie(this);
    m_loader = new PictureLoader(this);
    connect(m_loader, &PictureLoader::loaded, this, &GiphyItemWidget::previewRead);
    setObjectName(QStringLiteral("GiphyItemWidget"));
    setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(this, QColor(0xF0, 0xF0, 0xF0));
    connect(m_movie, &QMovie::resized, this, &GiphyItemWidget::showFrame);
    connect(m_movie, &QMovie::updated, this, &GiphyItemWidget::showFrame);
    if (m_manager) {
        connect(m_manager, &GiphyStickersManager::stickerPreviewDownloadFinished, this,
                &GiphyItemWidget::previewReady);
        connect(m_manager, &GiphyStickersManager::stickerPreviewDownloadFailed, this,
                &GiphyItemWidget::previewFailed);
    }
    showSpinner();
}

void GiphyItemWidget::setModelIndex(QModelIndex index)
{
    const QUrl url = index.data(GiphyStickersModel::PreviewUrlRole).toUrl();
    const QString hash = index.data(GiphyStickersModel::StickerHashRole).toString();
    // The same GIF set again keeps its state and is not reloaded. An empty URL never counts as the
    // same, so it goes on to the checks below.
    if (url == m_previewUrl && hash == m_hash && !m_previewUrl.isEmpty())
        return;
    m_previewUrl = url;
    m_hash = hash;
    m_localPath = GiphyStickersManager::stickerPreviewPath(hash);
    if (QFile::exists(m_localPath))
        previewReady(url);
    else
        download();
}

void GiphyItemWidget::download()
{
    // An object without a preview or a hash has nothing to fetch and nowhere to keep it.
    if (!m_manager || !m_previewUrl.isValid() || m_hash.isEmpty()) {
        // Passing the cell's own URL gets past the comparison in previewFailed(), so the broken
        // picture appears at once.
        previewFailed(m_previewUrl);
        return;
    }
    m_manager->downloadStickerPreview(m_previewUrl, m_hash);
}

void GiphyItemWidget::showSpinner()
{
    m_broken = false;
    m_loading = true;
    m_movie->stop();
    m_movie->setFileName(spinnerPath);
    m_movie->start();
}

void GiphyItemWidget::showFrame()
{
    showPixmap(m_movie->currentPixmap());
}

void GiphyItemWidget::showPixmap(QPixmap frame)
{
    const qreal ratio = devicePixelRatioF();
    // Frames count as logical pixels: at a ratio of 2 a 200 x 100 frame is scaled to 400 x 200 and
    // tagged with the ratio, so it still covers 200 x 100. A null frame is passed on as it is.
    if (!qFuzzyCompare(ratio, 1.0) && !frame.isNull()) {
        frame = frame.scaled(QSize(qRound(frame.width() * ratio), qRound(frame.height() * ratio)),
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
        frame.setDevicePixelRatio(ratio);
    }
    m_frame = frame;
    update();
}

void GiphyItemWidget::previewReady(QUrl url)
{
    // The manager's signals reach every cell connected to it, so each cell picks out its own by
    // URL.
    if (url != m_previewUrl)
        return;
    // Told it is ready but the file is gone (pruned meanwhile): a failure, not a loop of downloads.
    if (!QFile::exists(m_localPath)) {
        previewFailed(url);
        return;
    }
    // A preview comes from outside: its first frame is checked and read on the pool while the
    // spinner turns, and the preview plays only once it passed.
    showSpinner();
    m_loader->load(m_localPath, QSize(BoundedImage::maxSide, BoundedImage::maxSide));
}

void GiphyItemWidget::previewRead(const QString& path, const QImage& image)
{
    // A read begun for an earlier GIF can still finish after the cell has changed; its path no
    // longer matches.
    if (path != m_localPath)
        return;
    if (image.isNull()) {
        previewFailed(m_previewUrl);
        return;
    }
    m_movie->stop();
    // Only sets the file: the movie starts when the pointer enters, and until then the still
    // stands in.
    m_movie->setFileName(m_localPath);
    m_still = QPixmap::fromImage(image);
    m_broken = false;
    m_loading = false;
    showPixmap(m_still);
}

void GiphyItemWidget::previewFailed(QUrl url)
{
    if (url != m_previewUrl)
        return;
    m_movie->stop();
    // Drops a read still under way, so that its result does not replace the broken picture.
    m_loader->cancel();
    m_broken = true;
    m_loading = false;
    m_frame = brokenPicture(devicePixelRatioF());
    update();
}

bool GiphyItemWidget::event(QEvent* event)
{
    // Pointer events change nothing while loading: leaving must not stop the spinner, and entering
    // again must not ask for a second download.
    if (!m_loading) {
        switch (event->type()) {
        case QEvent::Enter:
            if (m_broken) {
                // The spinner comes first because download() may fail at once, and previewFailed()
                // must have the last word on the state.
                showSpinner();
                download();
            } else {
                setCursor(Qt::PointingHandCursor);
                m_movie->start();
            }
            break;
        case QEvent::Leave:
        case QEvent::FocusOut:
            unsetCursor();
            if (!m_broken) {
                m_movie->stop();
                // The stopped movie could leave any frame on show, so the still is put back.
                showPixmap(m_still);
            }
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void GiphyItemWidget::paintEvent(QPaintEvent* /*event*/)
{
    if (m_frame.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    const QSize logical = Util::logicalSize(m_frame);
    QRect target(QPoint(0, 0), logical);
    // Spinner and broken picture are centred, a preview sits at the top left. In a 200 x 120 cell
    // the 131 x 85 picture lands at (34, 17).
    if (m_loading || m_broken)
        target.moveCenter(rect().center());
    painter.drawPixmap(target, m_frame);
}
