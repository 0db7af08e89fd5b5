/*
 * Shows a direct file transfer by turning either a live transfer or the stored event into one
 * state, which updateFileTransferState paints. Filling the row asks the link for a live transfer
 * first and falls back on the event's status and the file on disk. After that the link's signals
 * drive the row as the transfer starts, changes and ends. Each path refreshes m_event where it can
 * before painting, because the painting reads the file's path and direction from it.
 */
#include "chat_v2/graphicsitems/chatp2pfiletransferitemgraphicswidget.h"

#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "chat_v2/graphicsitems/filetransferlink.h"
#include "factory.h"
#include "filetransfer/filetransferp2p.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicscircularprogress.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicssimpletext.h"
#include "graphics/graphicsstack.h"
#include "talk/mediaengine.h"
#include "talk/recordtype.h"
#include "util/logging.h"

#include <QFile>
#include <QFileInfo>

using State = FileTransfer::TransferState;

ChatP2PFileTransferItemGraphicsWidget::ChatP2PFileTransferItemGraphicsWidget(QGraphicsItem* parent)
    : ChatFileTransferItemGraphicsWidget(parent)
    , m_acceptButton(newActionButton("AcceptButton", "download.svg", this))
    , m_declineButton(newActionButton("DeclineButton", "decline.svg", this))
    , m_openButton(newActionButton("OpenButton", "open.svg", this))
    , m_openLocationButton(newActionButton("OpenLocationButton", "open_location.svg", this))
{
    connect(m_acceptButton, &GraphicsButton::clicked, this, &ChatP2PFileTransferItemGraphicsWidget::acceptFile);
    connect(m_declineButton, &GraphicsButton::clicked, this, &ChatP2PFileTransferItemGraphicsWidget::declineFile);
    // openFile has two overloads; qOverload<> picks the one without arguments, which suits a
    // click.
    connect(m_openButton, &GraphicsButton::clicked, this, qOverload<>(&ChatFileTransferItemGraphicsWidget::openFile));
    connect(m_openLocationButton, &GraphicsButton::clicked, this, &ChatFileTransferItemGraphicsWidget::openLocation);

    // The order of these three calls fixes the page numbers: accept and decline get 0, the ring 1,
    // the open buttons 2. They must match the Page enum here and SharedPage in the base class.
    actionStack()->addWidget(newPage({m_acceptButton, m_declineButton}, 5));
    actionStack()->addWidget(newPage({progressRing()}, 0));
    actionStack()->addWidget(newPage({m_openButton, m_openLocationButton}, 5));

    connect(link(), &FileTransferLink::started, this, &ChatP2PFileTransferItemGraphicsWidget::setFileTransfer);
    connect(link(), &FileTransferLink::finished, this, &ChatP2PFileTransferItemGraphicsWidget::showFinished);
    connect(link(), &FileTransferLink::stateChanged, this, [this](FileTransfer::TransferState state) {
        // The transfer's event knows where an accepted file went.
        if (FileTransfer* transfer = fileTransfer())
            m_event = EventStorage::FileTransferEvent(*transfer->event());
        updateFileTransferState(state);
    });
}

int ChatP2PFileTransferItemGraphicsWidget::type() const
{
    return ChatItemTypes::PeerToPeerFile;
}

void ChatP2PFileTransferItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    // Grouping is updated before the type check, so an event of another type still gets its place
    // among its neighbours while the file part stays as it was.
    updateGrouping(index, event);
    if (event.type() != talk::FileTransferEventRecord)
        return;
    setFileTransferEvent(EventStorage::FileTransferEvent(event));
}

void ChatP2PFileTransferItemGraphicsWidget::setFileTransferEvent(const EventStorage::FileTransferEvent& event)
{
    // Stored before anything is painted, since updateFileTransferState reads the path and
    // direction from m_event, and acceptFile later uses the conversation id to choose where to
    // save.
    m_event = event;
    setConversationId(event.conversationId());
    const QString id = event.id();
    qCDebug(lcGui) << "File transfer row" << id << "status" << event.status() << "file" << event.localFile();
    if (FileTransfer* transfer = link()->follow(id)) {
        setFileTransfer(transfer);
    } else {
        // With no live transfer the disk decides for incoming files. A completed one whose file
        // was deleted becomes MissingFile, and with the file in place Received. An incoming one
        // with state None and no file is MissingFile too, while states such as Declined pass
        // unchanged. Outgoing files keep the state their status gives, whether or not the local
        // file exists.
        const bool incoming = event.isIncoming();
        const bool exists = QFile::exists(event.localFile());
        State state = FileTransferP2P::transferState(event.status(), incoming);
        if (incoming && event.status() == FileTransfer::Completed)
            state = exists ? State::Received : State::MissingFile;
        else if (incoming && !exists && state == State::None)
            state = State::MissingFile;
        updateFileTransferState(state);
    }
    sizeText()->setText(talk::MediaEngine::fileSizeText(m_event.size()));
    const QString local = m_event.localFile();
    // What is saved is escaped already; an offer names its file as sent.
    nameText()->setText(FileTransfer::shownFileName(local.isEmpty() ? m_event.name() : QFileInfo(local).fileName()));
}

void ChatP2PFileTransferItemGraphicsWidget::setFileTransfer(FileTransfer* transfer)
{
    // When the link does not take the transfer, the row keeps its present event and state.
    if (!link()->attach(transfer))
        return;
    m_event = EventStorage::FileTransferEvent(*transfer->event());
    updateFileTransferState(FileTransferP2P::transferState(transfer->status(), transfer->isIncoming()));
}

void ChatP2PFileTransferItemGraphicsWidget::showFinished(FileTransfer* transfer)
{
    // The event is copied first and the state is then worked out from that copy, so the path
    // checked for a received file belongs to the finished transfer.
    m_event = EventStorage::FileTransferEvent(*transfer->event());
    updateFileTransferState(FileTransferP2P::transferState(m_event.status(), m_event.isIncoming()));
}

void ChatP2PFileTransferItemGraphicsWidget::acceptFile()
{
    // Accepting needs a live transfer; an offer known only from its stored event does nothing
    // here.
    FileTransfer* transfer = fileTransfer();
    if (!transfer)
        return;
    const QString path = FileTransferLink::savePath(conversationId(), transfer->fileName());
    // An empty path leaves the offer unanswered, so it can still be accepted or declined.
    if (!path.isEmpty())
        transfer->saveFile(path);
}

void ChatP2PFileTransferItemGraphicsWidget::declineFile()
{
    link()->decline();
}

void ChatP2PFileTransferItemGraphicsWidget::updateFileTransferState(FileTransfer::TransferState state)
{
    const QPixmap file = filePicture("file.svg");
    // Shared look of the states that end without a usable file: no actions, the failure picture,
    // and no reaction to clicks on it.
    const auto failed = [this](const QString& text) {
        actionStack()->hide();
        showStatus(text, failedColor());
        picture()->setPixmap(filePicture("failedToSend.svg"));
        picture()->setClickable(false);
    };
    switch (state) {
    case State::Transferring:
        // An earlier state may have hidden the stack, so it is shown again before the ring's page
        // is chosen.
        actionStack()->show();
        actionStack()->setCurrentIndex(ProgressPage);
        statusText()->setText(QString());
        picture()->setPixmap(file);
        break;
    case State::Received:
        // If the file is already gone, the row is left as it stands.
        if (!QFile::exists(m_event.localFile()))
            break;
        actionStack()->setCurrentIndex(OpenPage);
        showStatus(tr("File received"), sentColor());
        picture()->setPixmap(file);
        // Keeps the row true after the transfer: when the link reports the file gone, the open
        // buttons give way to the missing file notice.
        link()->watchFile(m_event.localFile(), [this] { updateFileTransferState(State::MissingFile); });
        break;
    case State::Sent:
        actionStack()->setCurrentIndex(OpenPage);
        showStatus(tr("File sent"), sentColor());
        picture()->setPixmap(file);
        break;
    case State::Canceled:
        failed(tr("Transfer canceled"));
        break;
    case State::Declined:
        failed(tr("Transfer declined"));
        break;
    case State::MissingFile:
        failed(tr("Missing file"));
        break;
    case State::Failed:
        failed(tr("Transfer failed"));
        break;
    case State::AcceptedElsewhere:
        actionStack()->hide();
        showStatus(tr("Accepted from another device"), QColor(QStringLiteral("#66A2ED")));
        picture()->setPixmap(file);
        break;
    default:
        // States not listed above depend on the live transfer. With one, an incoming offer shows
        // accept and decline, and an outgoing one waits on the ring's page, where it can be
        // cancelled. Without one, an incoming file counts as missing and an outgoing one as sent.
        if (fileTransfer()) {
            actionStack()->show();
            actionStack()->setCurrentIndex(m_event.isIncoming() ? AcceptPage : ProgressPage);
            progressRing()->setRange(0, 0);
            statusText()->setText(QString());
            picture()->setPixmap(file);
        } else if (m_event.isIncoming()) {
            failed(tr("Missing file"));
        } else {
            actionStack()->hide();
            showStatus(tr("File sent"), sentColor());
            picture()->setPixmap(file);
        }
        break;
    }
}
