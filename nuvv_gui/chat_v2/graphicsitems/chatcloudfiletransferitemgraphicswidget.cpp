/*
 * Turns a cloud file event, or the transfer running for it, into an action page, a status text and
 * a picture. Filling a row stores the event and lets FileTransferLink choose between attaching to
 * a transfer, starting a download and showing a plain state; updateFileTransferState() then picks
 * the page. Signals from the link copy the transfer's event into m_event first, because the state
 * code reads direction and local path from there. Thumbnails take their own path: from the pixmap
 * cache, from disk through the loader, or from a download that records the file's path in the
 * event.
 */
#include "chat_v2/graphicsitems/chatcloudfiletransferitemgraphicswidget.h"

#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "chat_v2/graphicsitems/filetransferlink.h"
#include "factory.h"
#include "filetransfer/cloudmediadownloader.h"
#include "filetransfer/filetransfercloud.h"
#include "graphics/graphicsbubble.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicscircularprogress.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicssimpletext.h"
#include "graphics/graphicsstack.h"
#include "util/pictureloader.h"
#include "settings/settings.h"
#include "talk/mediaengine.h"
#include "talk/recordtype.h"
#include "talk/talk.h"
#include "util/logging.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QGraphicsGridLayout>
#include <QPixmapCache>

using State = FileTransfer::TransferState;

namespace {

// Equal to the size the base constructor gives the bubble, the picture and grid column 2, so a row
// without a thumbnail keeps its layout.
const QSizeF defaultPictureSize(90, 90);
// A thumbnail shows at its own size up to this; a larger one from a peer is scaled down
// rather than cover the timeline.
const QSize maxThumbnailSize(480, 480);

// A thumbnail read once shows at once when its row is filled again.
QString thumbnailCacheKey(const QString& path)
{
    // The modification time is part of the key, so a file rewritten under the same path is read
    // again instead of showing the old pixmap.
    return QStringLiteral("cloudthumbnail:%1:%2").arg(path).arg(QFileInfo(path).lastModified().toMSecsSinceEpoch());
}

} // namespace

ChatCloudFileTransferItemGraphicsWidget::ChatCloudFileTransferItemGraphicsWidget(QGraphicsItem* parent)
    : ChatFileTransferItemGraphicsWidget(parent)
    , m_downloadButton(newActionButton("DownloadButton", "download.svg", this))
    , m_openButton(newActionButton("OpenButton", "open.svg", this))
    , m_openLocationButton(newActionButton("OpenLocationButton", "open_location.svg", this))
    , m_thumbnailLoader(new PictureLoader(this))
{
    connect(m_thumbnailLoader, &PictureLoader::loaded, this, &ChatCloudFileTransferItemGraphicsWidget::showThumbnail);
    connect(m_downloadButton, &GraphicsButton::clicked, this, &ChatCloudFileTransferItemGraphicsWidget::downloadFile);
    connect(m_openButton, &GraphicsButton::clicked, this, qOverload<>(&ChatFileTransferItemGraphicsWidget::openFile));
    connect(m_openLocationButton, &GraphicsButton::clicked, this, &ChatFileTransferItemGraphicsWidget::openLocation);

    // The order of these three calls must match the Page enum: download is 0, progress 1, open 2.
    // A click on the picture is also decided by this index.
    actionStack()->addWidget(newPage({m_downloadButton}, 0));
    actionStack()->addWidget(newPage({progressRing()}, 0));
    actionStack()->addWidget(newPage({m_openButton, m_openLocationButton}, 5));

    connect(link(), &FileTransferLink::started, this, &ChatCloudFileTransferItemGraphicsWidget::setFileTransfer);
    connect(link(), &FileTransferLink::finished, this, &ChatCloudFileTransferItemGraphicsWidget::showFinished);
    // The event is refreshed before the state is shown, since updateFileTransferState() takes the
    // direction and the local file from m_event. With no transfer attached, the last known event
    // is used.
    connect(link(), &FileTransferLink::stateChanged, this, [this](FileTransfer::TransferState state) {
        if (FileTransfer* transfer = fileTransfer())
            m_event = EventStorage::CloudFileEvent(*transfer->event());
        updateFileTransferState(state);
    });
    updateThumbnail();
}

ChatCloudFileTransferItemGraphicsWidget::~ChatCloudFileTransferItemGraphicsWidget()
{
    if (m_thumbnailDownloader) {
        // Disconnected before cancel(), so that nothing cancel() may emit reaches the slots of a
        // row being destroyed.
        m_thumbnailDownloader->disconnect(this);
        m_thumbnailDownloader->cancel();
        m_thumbnailDownloader->deleteLater();
        m_thumbnailDownloader = nullptr;
    }
}

bool ChatCloudFileTransferItemGraphicsWidget::isDownloadingThumbnail() const
{
    // The pointer clears itself when the downloader is deleted. Both result slots use
    // deleteLater(), so this stays true for a moment after the result, until the event loop
    // deletes the object.
    return !m_thumbnailDownloader.isNull();
}

bool ChatCloudFileTransferItemGraphicsWidget::isReadingThumbnail() const
{
    return m_thumbnailLoader->isLoading();
}

int ChatCloudFileTransferItemGraphicsWidget::type() const
{
    return ChatItemTypes::CloudFile;
}

void ChatCloudFileTransferItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    updateGrouping(index, event);
    if (event.type() != talk::CloudFileEventRecord)
        return;
    setFileTransferEvent(EventStorage::CloudFileEvent(event));
}

void ChatCloudFileTransferItemGraphicsWidget::setFileTransferEvent(const EventStorage::CloudFileEvent& event)
{
    // An event with status 0 leaves the row exactly as it was, including the event it holds.
    if (event.status() == 0)
        return;
    // The failure text belongs to one event. Filling the row again with the same id keeps it, so
    // the cause stays readable; this test needs the old m_event and must come before the
    // assignment.
    if (event.id() != m_event.id())
        m_failureText.clear();
    // The event and the conversation id have to be in place before the link's answer is acted on,
    // because downloadFile() reads both.
    m_event = event;
    setConversationId(event.conversationId());
    const QString id = event.id();
    Factory* factory = Factory::instance();
    const bool autoDownload = factory && factory->settings() && factory->settings()->fileAutoDownload();
    const FileTransferLink::CloudFill fill = FileTransferLink::cloudFill(event, link()->follow(id), autoDownload);
    // A transfer to attach wins over an automatic download, and a plain state is shown only when
    // there is neither.
    if (fill.attach)
        setFileTransfer(fill.attach);
    else if (fill.download)
        downloadFile();
    else
        updateFileTransferState(fill.state);
    // Read from m_event and not from the parameter: attaching a transfer above may have replaced
    // it with the transfer's newer copy.
    sizeText()->setText(talk::MediaEngine::fileSizeText(m_event.size()));
    const QString local = m_event.localFile();
    // What is saved is escaped already; an offer names its file as sent.
    nameText()->setText(FileTransfer::shownFileName(local.isEmpty() ? m_event.name() : QFileInfo(local).fileName()));
    updateThumbnail();
}

void ChatCloudFileTransferItemGraphicsWidget::setFileTransfer(FileTransfer* transfer)
{
    // When the link does not take the transfer, the row keeps its event and state.
    if (!link()->attach(transfer))
        return;
    m_event = EventStorage::CloudFileEvent(*transfer->event());
    updateFileTransferState(FileTransferCloud::transferState(transfer->status(), transfer->isIncoming()));
}

void ChatCloudFileTransferItemGraphicsWidget::showFinished(FileTransfer* transfer)
{
    // The event comes from the transfer passed in, so this does not depend on the link still
    // holding it.
    m_event = EventStorage::CloudFileEvent(*transfer->event());
    updateFileTransferState(FileTransferCloud::transferState(m_event.status(), m_event.isIncoming()));
}

void ChatCloudFileTransferItemGraphicsWidget::downloadFile()
{
    // Without a transfer nothing changes, and an earlier failure text remains.
    FileTransfer* transfer = link()->registerCloudDownload(conversationId(), m_event);
    if (!transfer)
        return;
    m_failureText.clear();
    // Attached before saveFile() so that state changes made while saving starts already reach this
    // row.
    setFileTransfer(transfer);
    // Without a folder to save into, the downloader finds none either and the row says so.
    transfer->saveFile(FileTransferLink::savePath(conversationId(), transfer->fileName()));
}

// Chooses the picture from what is at hand. A thumbnail file on disk comes from the cache or is
// read by the loader, while a valid address without a file starts a download and shows the file
// icon meanwhile. An event with no valid thumbnail address gets the icon alone.
void ChatCloudFileTransferItemGraphicsWidget::updateThumbnail()
{
    if (m_event.thumbnailUrl().isValid()) {
        const QString path = m_event.thumbnailLocalFile();
        if (!path.isEmpty() && QFile::exists(path)) {
            // Set before the cache is tried, so that a read still running for another file is
            // discarded when it arrives.
            m_thumbnailPath = path;
            QPixmap known;
            if (QPixmapCache::find(thumbnailCacheKey(path), &known)) {
                showPicture(known, true);
                return;
            }
            // Shown when read; what is shown stays meanwhile.
            m_thumbnailLoader->load(path, maxThumbnailSize);
            return;
        }
        downloadThumbnail();
    }
    // Clearing the path makes showThumbnail() drop a late result that would otherwise replace the
    // icon.
    m_thumbnailPath.clear();
    showPicture(filePicture("file.svg"), false);
}

void ChatCloudFileTransferItemGraphicsWidget::showThumbnail(const QString& path, const QImage& image)
{
    // Reading ends later than it was asked for, and the row may show another file by then; only
    // the path last asked for is accepted.
    if (path != m_thumbnailPath)
        return;
    if (image.isNull()) {
        // Refused or unreadable: shown as a file without a thumbnail.
        qCDebug(lcGui) << "No thumbnail from" << path;
        showPicture(filePicture("file.svg"), false);
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    // Only a readable image gets here, so a failed read is not cached and the next
    // updateThumbnail() tries the file again.
    QPixmapCache::insert(thumbnailCacheKey(path), pixmap);
    showPicture(pixmap, true);
    // Emitted after showPicture() has set the new size, so a receiver that measures the row gets
    // the final one.
    emit contentSizeChanged();
}

// Keeps the picture, the bubble and grid column 2 at one width; changing just one of them would
// break the alignment. A thumbnail stands without the bubble's background, while the file icon
// keeps it.
void ChatCloudFileTransferItemGraphicsWidget::showPicture(const QPixmap& pixmap, bool thumbnail)
{
    picture()->setPixmap(pixmap);
    const QSizeF size = thumbnail ? PixmapGraphicsWidget::pictureSize(pixmap) : defaultPictureSize;
    picture()->setFixedSize(size);
    bubble()->setBackgroundVisible(!thumbnail);
    bubble()->setFixedSize(size);
    gridLayout()->setColumnFixedWidth(2, size.width());
}

void ChatCloudFileTransferItemGraphicsWidget::downloadThumbnail()
{
    // One download at a time: repeated calls of updateThumbnail() while one is running end here.
    if (!m_event.thumbnailUrl().isValid() || m_thumbnailDownloader)
        return;
    Factory* factory = Factory::instance();
    if (!factory || !factory->talk())
        return;
    m_thumbnailDownloader = new CloudMediaDownloader(factory->sessionManager(), this);
    connect(m_thumbnailDownloader, &CloudMediaDownloader::thumbnailReceived, this,
            &ChatCloudFileTransferItemGraphicsWidget::downloadThumbnailSuccessful);
    connect(m_thumbnailDownloader, &CloudMediaDownloader::downloadFailed, this,
            &ChatCloudFileTransferItemGraphicsWidget::downloadThumbnailFailed);
    m_thumbnailDownloader->downloadMedia(CloudMediaDownloader::Thumbnail, m_event.thumbnailUrl(), m_event.name(),
                                         m_event.thumbnailLocalFile(), QString(),
                                         factory->talk()->privateSession(m_event.conversationId()));
}

void ChatCloudFileTransferItemGraphicsWidget::downloadThumbnailSuccessful()
{
    // The downloader is known only through sender(), so a direct call of this slot does nothing.
    auto* downloader = qobject_cast<CloudMediaDownloader*>(sender());
    if (!downloader)
        return;
    qCDebug(lcGui) << "CloudMediaDownloader received.";
    const QString path = downloader->thumbnailPath();
    downloader->deleteLater();
    // The path goes into the event before it is stored, so a later fill from the stored event can
    // find the file on disk and needs no second download.
    m_event.setThumbnailLocalFile(path);
    Factory* factory = Factory::instance();
    if (factory && factory->talk())
        factory->talk()->storeEvent(m_event);
}

void ChatCloudFileTransferItemGraphicsWidget::downloadThumbnailFailed()
{
    auto* downloader = qobject_cast<CloudMediaDownloader*>(sender());
    if (!downloader)
        return;
    qCDebug(lcGui) << "CloudMediaDownloader failed.";
    // The file icon stays. Once the downloader is deleted, isDownloadingThumbnail() turns false
    // and the next updateThumbnail() may try again.
    downloader->deleteLater();
}

// Maps a transfer state to page, status text and picture, using the direction and local file of
// m_event, which callers must have updated first. States not listed leave the row unchanged.
void ChatCloudFileTransferItemGraphicsWidget::updateFileTransferState(FileTransfer::TransferState state)
{
    const bool incoming = m_event.isIncoming();
    const bool exists = QFile::exists(m_event.localFile());
    const auto waitingIncoming = [this] {
        actionStack()->show();
        actionStack()->setCurrentIndex(DownloadPage);
        statusText()->setText(QString());
    };
    // An outgoing file that failed or was cancelled offers no further action. pictureClicked()
    // goes by the page index and not by whether the stack is visible, so the picture is made
    // unclickable too.
    const auto failed = [this](const QString& text) {
        actionStack()->hide();
        showStatus(text, failedColor());
        picture()->setPixmap(filePicture("failedToSend.svg"));
        picture()->setClickable(false);
    };
    switch (state) {
    case State::WaitingIncoming:
        waitingIncoming();
        break;
    case State::WaitingOutgoing:
        actionStack()->show();
        actionStack()->setCurrentIndex(ProgressPage);
        statusText()->setColor(QColor(QStringLiteral("#808080")));
        // No amount is known yet; updateProgress() sets the real range with the first report above
        // zero.
        progressRing()->setRange(0, 0);
        break;
    case State::Canceled:
        // A cancelled download can be started again, so it looks like one not yet begun; a
        // cancelled upload ends as a failure.
        if (incoming)
            waitingIncoming();
        else
            failed(tr("Transfer canceled"));
        break;
    case State::Failed:
        if (!incoming) {
            failed(tr("Transfer failed"));
            break;
        }
        // The download arrow stays for another try, with the cause of this one.
        waitingIncoming();
        // The kept text is replaced only by a non-empty one. A row filled again without its
        // transfer thus still shows the earlier cause. The status is set after waitingIncoming(),
        // which empties it.
        if (FileTransfer* transfer = fileTransfer(); transfer && !transfer->failureText().isEmpty())
            m_failureText = transfer->failureText();
        showStatus(m_failureText, failedColor());
        break;
    case State::Transferring:
        actionStack()->show();
        actionStack()->setCurrentIndex(ProgressPage);
        statusText()->setText(QString());
        break;
    case State::Received:
        if (!exists)
            break;
        actionStack()->setCurrentIndex(OpenPage);
        showStatus(tr("File received"), sentColor());
        // The callback puts the row back on the download page, so the file can be fetched again.
        link()->watchFile(m_event.localFile(), [this] { updateFileTransferState(State::WaitingIncoming); });
        updateThumbnail();
        break;
    case State::Sent:
        actionStack()->setCurrentIndex(exists ? OpenPage : DownloadPage);
        showStatus(tr("File sent"), sentColor());
        // The callback runs this same case again and checks the disk anew: if the file is gone,
        // the page changes from open to download while the status still says sent.
        if (exists)
            link()->watchFile(m_event.localFile(), [this] { updateFileTransferState(State::Sent); });
        updateThumbnail();
        break;
    default:
        break;
    }
}
