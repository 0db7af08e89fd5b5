/*
 * Lays out the common part of a file row, with the picture in the bubble and the action stack,
 * name, size and status beside it, and carries out opening, showing in the folder and cancelling.
 * Derived classes fill the stack with pages built by newPage() and supply name, path and download
 * through shownFileName(), shownFilePath() and fetchFile(). FileTransferLink holds the running
 * transfer: its progress signal feeds the ring and the size text, and cancelling goes back through
 * it. Which action a click on the picture takes depends on the stack's current page.
 */
#include "chat_v2/graphicsitems/chatfiletransferitemgraphicswidget.h"

#include "chat_v2/graphicsitems/filetransferlink.h"
#include "graphics/graphicsbubble.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicscircularprogress.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicssimpletext.h"
#include "graphics/graphicsstack.h"
#include "talk/mediaengine.h"
#include "util/fonts.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"

#include <QCoreApplication>
#include <QFile>
#include <QGraphicsGridLayout>
#include <QGraphicsLinearLayout>

namespace {

const QSizeF filePictureSize(90, 90);

} // namespace

// The ring is created with the action stack as its parent, so m_actionStack must be declared
// before m_progressRing: members are initialised in the order of their declaration.
ChatFileTransferItemGraphicsWidget::ChatFileTransferItemGraphicsWidget(QGraphicsItem* parent)
    : BaseChatItemGraphicsWidget(parent)
    , m_link(new FileTransferLink(this))
    , m_actionStack(new StackedGraphicsWidget(this))
    , m_progressRing(newProgressRing(m_actionStack))
    , m_nameText(new SimpleTextGraphicsWidget(this))
    , m_sizeText(new SimpleTextGraphicsWidget(this))
    , m_statusText(new SimpleTextGraphicsWidget(this))
    , m_picture(new PixmapGraphicsWidget(bubble()))
{
    m_actionStack->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // The same 32 as the height of the ring and the action buttons; larger ones would need this
    // limit raised as well.
    m_actionStack->setMaximumHeight(32);

    connect(m_progressRing, &GraphicsCircularProgressBar::clicked, this, &ChatFileTransferItemGraphicsWidget::cancelFile);

    m_nameText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Cutting in the middle keeps the end of a long name, and with it the file extension, in
    // sight.
    m_nameText->setElideMode(Qt::ElideMiddle);
    m_nameText->setTextFont(Fonts::bold9());
    for (SimpleTextGraphicsWidget* text : {m_sizeText, m_statusText}) {
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        text->setTextFont(Fonts::normal8());
    }
    m_statusText->setElideMode(Qt::ElideRight);
    m_picture->setClickable(true);

    bubbleLayout()->setContentsMargins(0, 0, 0, 0);
    bubbleLayout()->setSpacing(0);
    bubbleLayout()->addItem(m_picture);

    auto* row = new QGraphicsLinearLayout(Qt::Horizontal);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addItem(m_sizeText);
    row->addItem(m_statusText);
    // The status takes the spare width, as the size text has no stretch factor of its own.
    row->setStretchFactor(m_statusText, 10);

    auto* column = new QGraphicsLinearLayout(Qt::Vertical);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addItem(m_actionStack);
    column->addItem(m_nameText);
    column->addItem(row);
    // The stretch at the end takes the spare height, so the actions and texts stay together at the
    // top beside a tall picture.
    column->addStretch(1);
    extrasLayout()->addItem(column);

    // Bubble, picture and grid column 2 get the same width; a derived class that shows a picture
    // of another size has to change all three together.
    bubble()->setFixedSize(filePictureSize);
    m_picture->setFixedSize(filePictureSize);
    gridLayout()->setColumnFixedWidth(2, filePictureSize.width());
    gridLayout()->setContentsMargins(10, 10, 10, 10);

    connect(m_link, &FileTransferLink::progressChanged, this, &ChatFileTransferItemGraphicsWidget::updateProgress);
    connect(m_picture, &PixmapGraphicsWidget::clicked, this, &ChatFileTransferItemGraphicsWidget::pictureClicked);
}

FileTransfer* ChatFileTransferItemGraphicsWidget::fileTransfer() const
{
    return m_link->transfer();
}

// Runs in the constructor's initialiser list, so it must not touch members that are set up later.
GraphicsCircularProgressBar* ChatFileTransferItemGraphicsWidget::newProgressRing(QGraphicsItem* parent)
{
    auto* ring = new GraphicsCircularProgressBar(parent);
    ring->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ring->setContentsMargins(1, 1, 1, 1);
    ring->setLineWidth(3);
    ring->setBackgroundColor(Qt::black);
    ring->setProgressColor(Qt::white);
    ring->setFixedSize(QSizeF(32, 32));
    ring->setIcon(chatIcon("X_normal.svg"));
    ring->setIconSize(QSize(18, 18));
    return ring;
}

GraphicsButton* ChatFileTransferItemGraphicsWidget::newActionButton(const char* objectName, const char* iconFile,
                                                                    QGraphicsItem* parent)
{
    auto* button = new GraphicsButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setBackgroundColor(Qt::black);
    button->setIcon(chatIcon(iconFile));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(QSizeF(32, 32));
    // Half of the 32 pixel side, which makes the button a circle.
    button->setCornerRadius(16);
    button->setBorderWidth(0);
    button->setSpacing(0);
    return button;
}

// Installing the layout makes the widgets children of the page, whatever parent they were created
// with, so they show and hide together with it. The page itself has no parent yet; callers hand it
// to the stack.
GraphicsWidget* ChatFileTransferItemGraphicsWidget::newPage(const QList<QGraphicsWidget*>& widgets, qreal spacing)
{
    auto* page = new GraphicsWidget;
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QGraphicsLinearLayout(Qt::Horizontal);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QGraphicsWidget* widget : widgets)
        layout->addItem(widget);
    page->setLayout(layout);
    return page;
}

QPixmap ChatFileTransferItemGraphicsWidget::filePicture(const char* iconFile)
{
    // Smaller than the 90 by 90 picture area: centred there, an icon of 64 by 72 leaves 13 pixels
    // at each side and 9 above and below.
    return chatIcon(iconFile).pixmap(QSize(64, 72));
}

void ChatFileTransferItemGraphicsWidget::cancelOrDecline()
{
    m_link->cancelOrDecline();
}

void ChatFileTransferItemGraphicsWidget::cancelFile()
{
    m_link->cancel();
}

// Opens a file at once if the media engine clears its path, and otherwise asks first. The question
// does not block: the method returns while the box is open, and the file opens only if the user
// accepts.
void ChatFileTransferItemGraphicsWidget::openFile(const QString& fileName, const QString& filePath)
{
    if (!QFile::exists(filePath)) {
        MessageBox::warning(nullptr, QCoreApplication::applicationName(), tr("File not found!"), QMessageBox::Ok,
                            QMessageBox::NoButton);
        // A virtual call, so each kind of row decides how a missing file looks.
        updateFileTransferState(FileTransfer::TransferState::MissingFile);
        return;
    }
    if (talk::MediaEngine::isSafeToOpen(filePath)) {
        talk::MediaEngine::openFile(filePath);
        return;
    }
    // The name is put in by a single replacement, so a "%0" within the file name itself is not
    // replaced again.
    const QString warning =
        tr("Warning! This file may be unsafe for your computer/device.\nDo you want to open the file \"%0\"?")
            .replace(QLatin1String("%0"), fileName);
    auto* box = new MessageBox(nullptr, QMessageBox::Question, QCoreApplication::applicationName(), tr("Open file?"),
                               warning, QMessageBox::NoButton, QMessageBox::NoButton);
    box->addButton(new Button(tr("Open"), Button::Green), QMessageBox::AcceptRole);
    box->addButton(new Button(tr("Cancel"), Button::Grey), QMessageBox::RejectRole);
    // The path is captured by value because this call has long returned when the user answers. The
    // box is also the context of the connection, so the answer still works if the row is gone by
    // then.
    connect(box, &QMessageBox::accepted, box, [filePath] { talk::MediaEngine::openFile(filePath); });
    // Shown once its buttons are there: the box takes Cancel for Escape and its close button.
    box->QDialog::open();
}

void ChatFileTransferItemGraphicsWidget::openFile()
{
    // Name and path come from the derived class at the moment of the click, so they match the
    // event then shown.
    openFile(shownFileName(), shownFilePath());
}

void ChatFileTransferItemGraphicsWidget::openLocation()
{
    talk::MediaEngine::showInFolder(shownFilePath());
}

// Acts like the button of the current page. On any other page, such as the one with the progress
// ring, a click on the picture does nothing.
void ChatFileTransferItemGraphicsWidget::pictureClicked()
{
    if (m_actionStack->currentIndex() == FetchPage)
        fetchFile();
    else if (m_actionStack->currentIndex() == OpenPage)
        openFile();
}

void ChatFileTransferItemGraphicsWidget::updateProgress(qint64 progress, qint64 total)
{
    // Reports that arrive with no transfer attached, or before anything has moved, leave the ring
    // and the size text alone.
    if (!fileTransfer() || progress <= 0)
        return;
    // A report past the end shows the whole file, not more.
    const qint64 moved = total > 0 ? qMin(progress, total) : progress;
    // With 1200 reported of 1000, the ring and the text show 1000. With a total of 0 the amount is
    // taken as reported and the range becomes 0 to 0.
    m_progressRing->setValue(moved);
    m_progressRing->setRange(0, total);
    // During a transfer the label shows the amount moved so far, in place of the size it held
    // before.
    m_sizeText->setText(talk::MediaEngine::fileSizeText(moved));
}

// Text and colour are set together, so that a status does not appear in the colour of the one
// before it.
void ChatFileTransferItemGraphicsWidget::showStatus(const QString& text, const QColor& color)
{
    m_statusText->setText(text);
    m_statusText->setColor(color);
}

QColor ChatFileTransferItemGraphicsWidget::sentColor()
{
    return QColor(QStringLiteral("#4BBC13"));
}

QColor ChatFileTransferItemGraphicsWidget::failedColor()
{
    return QColor(QStringLiteral("#FF0E23"));
}
