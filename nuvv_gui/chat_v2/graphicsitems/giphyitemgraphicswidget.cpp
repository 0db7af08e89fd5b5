/*
 * Plays a sticker's GIF from a local file and shows a loading or a broken picture when it cannot.
 * setModelIndex connects to the stickers manager once and calls setMovieForUrl, which also runs
 * when a download finishes; a failed download or an unreadable file goes to setBrokenMovie.
 * m_broken makes the next start a retry, and m_loaded tells whether the movie holds the sticker
 * itself. Manager reports are matched to the row by the sticker's hiUrl.
 */
#include "chat_v2/graphicsitems/giphyitemgraphicswidget.h"

#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "factory.h"
#include "giphystickersmanager.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicsmovie.h"
#include "util/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMovie>

namespace {

// Each frame is decoded on the window's thread as the GIF plays: a frame of 4096 × 4096
// pixels held it for a tenth of a second, every frame. A GIF of a chat is far smaller.
constexpr qint64 maxGifPixels = qint64(1920) * 1080;

GiphyStickersManager* giphyManager()
{
    Factory* factory = Factory::instance();
    return factory ? factory->giphyStickersManager() : nullptr;
}

} // namespace

GiphyItemGraphicsWidget::GiphyItemGraphicsWidget(QGraphicsItem* parent)
    : BaseStickerItemGraphicsWidget(parent)
{
}

int GiphyItemGraphicsWidget::type() const
{
    return ChatItemTypes::Gif;
}

QSize GiphyItemGraphicsWidget::brokenSize()
{
    return QSize(131, 85);
}

void GiphyItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    BaseStickerItemGraphicsWidget::setModelIndex(index, event);
    GiphyStickersManager* manager = giphyManager();
    if (!stickerEvent().isValid() || !movie() || !manager)
        return;
    // The play button doubles as the mark of the first fill: a refilled row skips this block, so
    // the signals are not connected twice.
    if (!playButton()) {
        createPlayButton();
        connect(manager, &GiphyStickersManager::stickerFileDownloadFinished, this,
                &GiphyItemGraphicsWidget::setMovieForUrl);
        connect(manager, &GiphyStickersManager::stickerDownloadFinished, this, &GiphyItemGraphicsWidget::setMovieForUrl);
        connect(manager, &GiphyStickersManager::stickerFileDownloadFailed, this,
                &GiphyItemGraphicsWidget::setBrokenMovie);
        connect(manager, &GiphyStickersManager::stickerDownloadFailed, this, &GiphyItemGraphicsWidget::setBrokenMovie);
        connect(movie(), &QMovie::error, this, [this](QImageReader::ImageReaderError error) {
            const QUrl url = stickerEvent().hiUrl();
            qCWarning(lcGui) << "Movie play Error" << error << url;
            setBrokenMovie(url);
        });
    }
    movieWidget()->setFixedSize(manager->stickerSize(stickerEvent()));
    setMovieForUrl(stickerEvent().hiUrl());
}

void GiphyItemGraphicsWidget::setMovieForUrl(const QUrl& originalUrl)
{
    const EventStorage::StickerEvent event = stickerEvent();
    GiphyStickersManager* manager = giphyManager();
    // The manager is shared, so its report can be about another sticker or the one shown before a
    // refill; those are dropped.
    if (originalUrl != event.hiUrl() || !originalUrl.isValid() || !movie() || !manager)
        return;
    movie()->stop();
    m_broken = false;
    const QUrl local = manager->stickerFileUrl(event);
    if (local.isLocalFile() && manager->stickerFileSize(event) >= 0) {
        const QString path = QFileInfo(local.toLocalFile()).absoluteFilePath();
        const QSize declared = QImageReader(path).size();
        // The size is read before the movie decodes a frame. 1920 × 1080 gives 2073600 and passes,
        // 4096 × 4096 gives 16777216 and does not; the empty file name then makes the movie
        // invalid and leads to the broken branch.
        if (qint64(declared.width()) * declared.height() > maxGifPixels) {
            qCWarning(lcGui) << "Refusing a GIF of" << declared << "pixels" << originalUrl;
            movie()->setFileName(QString());
        } else {
            movie()->setFileName(QDir::toNativeSeparators(path));
        }
        if (!movie()->isValid()) {
            // setBrokenMovie moves the movie to another file before this one is deleted, and the
            // manager is told to forget the sticker because its file is gone.
            setBrokenMovie(originalUrl);
            QFile::remove(path);
            manager->forgetSticker(originalUrl);
            return;
        }
        movieWidget()->setFixedSize(manager->stickerSize(event));
        m_loaded = true;
    } else {
        movie()->setFileName(QStringLiteral(":/nuvv_gui/chat_v2/resources/loading.gif"));
        // An empty size ends the scaling that the broken picture set.
        movie()->setScaledSize(QSize());
        m_loaded = false;
    }
    if (GraphicsButton* button = playButton()) {
        button->setCheckable(true);
        button->setChecked(playsByItself());
    }
    playOrShowFirstFrame();
}

void GiphyItemGraphicsWidget::setBrokenMovie(const QUrl& originalUrl)
{
    if (originalUrl != stickerEvent().hiUrl() || !movie())
        return;
    m_broken = true;
    if (GraphicsButton* button = playButton()) {
        // Unchecking a button that is no longer checkable keeps its flag: a click on a GIF
        // that was playing when it broke retries it.
        button->setCheckable(false);
        button->setChecked(false);
        button->setIcon(GraphicsButton::Normal, QIcon());
        button->setIcon(GraphicsButton::Hovered, QIcon());
    }
    movie()->stop();
    movie()->setFileName(QStringLiteral(":/nuvv_gui/chat_v2/resources/broken_gif.svg"));
    const qreal ratio = qApp->devicePixelRatio();
    // Scaled in device pixels: at a ratio of 1.5, 131 × 85 becomes 197 × 128.
    movie()->setScaledSize(QSize(qRound(brokenSize().width() * ratio), qRound(brokenSize().height() * ratio)));
    movie()->jumpToFrame(0);
    m_loaded = false;
}

void GiphyItemGraphicsWidget::startMovie()
{
    // A broken picture has nothing to play, so a start becomes a new attempt with the same URL,
    // which clears m_broken.
    if (m_broken)
        setMovieForUrl(stickerEvent().hiUrl());
    else
        BaseStickerItemGraphicsWidget::startMovie();
}

void GiphyItemGraphicsWidget::frameChanged(int frameNumber)
{
    // The loading animation changes frames too; those are not the sticker's and stop here.
    if (m_loaded)
        BaseStickerItemGraphicsWidget::frameChanged(frameNumber);
}
