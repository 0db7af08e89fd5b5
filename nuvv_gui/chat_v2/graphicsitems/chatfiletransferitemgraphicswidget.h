#pragma once

#include "chat_v2/graphicsitems/basechatitemgraphicswidget.h"
#include "filetransfer/filetransfer.h"

#include <QColor>
#include <QList>
#include <QPixmap>

class FileTransferLink;
class GraphicsButton;
class GraphicsCircularProgressBar;
class PixmapGraphicsWidget;
class SimpleTextGraphicsWidget;
class StackedGraphicsWidget;

// The common look of a file row: the file picture in the bubble and, beside it, the action
// pages, the file name, its size and the transfer's status; the link to the live transfer,
// and opening a file with a question first for types that would run.
class ChatFileTransferItemGraphicsWidget : public BaseChatItemGraphicsWidget
{
    Q_OBJECT

public:
    explicit ChatFileTransferItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    FileTransfer* fileTransfer() const;
    StackedGraphicsWidget* actionStack() const { return m_actionStack; }
    GraphicsCircularProgressBar* progressRing() const { return m_progressRing; }
    SimpleTextGraphicsWidget* nameText() const { return m_nameText; }
    SimpleTextGraphicsWidget* sizeText() const { return m_sizeText; }
    SimpleTextGraphicsWidget* statusText() const { return m_statusText; }
    PixmapGraphicsWidget* picture() const { return m_picture; }

    // The ring that shows a transfer's progress and cancels it when clicked.
    static GraphicsCircularProgressBar* newProgressRing(QGraphicsItem* parent);
    // A round black action button of the pages.
    static GraphicsButton* newActionButton(const char* objectName, const char* iconFile, QGraphicsItem* parent);
    // A page of the action stack holding `widgets` side by side.
    static GraphicsWidget* newPage(const QList<QGraphicsWidget*>& widgets, qreal spacing);
    // The file or failure picture of the rows.
    static QPixmap filePicture(const char* iconFile);

public slots:
    void cancelOrDecline();
    void cancelFile();
    // Opens a shown file; programs and scripts only after the user confirms.
    void openFile(const QString& fileName, const QString& filePath);
    void openFile();
    void openLocation();
    virtual void updateFileTransferState(FileTransfer::TransferState state) = 0;
    void updateProgress(qint64 progress, qint64 total);

protected:
    // The action stack's pages shared by both file rows.
    enum SharedPage { FetchPage = 0, OpenPage = 2 };
    // The shown file's name and where it lies.
    virtual QString shownFileName() const = 0;
    virtual QString shownFilePath() const = 0;
    // The first page's action: accepting the offer or downloading the file.
    virtual void fetchFile() = 0;
    FileTransferLink* link() const { return m_link; }
    QString conversationId() const { return m_conversationId; }
    void setConversationId(const QString& id) { m_conversationId = id; }
    // The status line's text and colour.
    void showStatus(const QString& text, const QColor& color);
    static QColor sentColor();
    static QColor failedColor();

private:
    // The picture acts as the page on show: fetch, open, or nothing while moving.
    void pictureClicked();

    FileTransferLink* m_link;
    QString m_conversationId;
    StackedGraphicsWidget* m_actionStack;
    GraphicsCircularProgressBar* m_progressRing;
    SimpleTextGraphicsWidget* m_nameText;
    SimpleTextGraphicsWidget* m_sizeText;
    SimpleTextGraphicsWidget* m_statusText;
    PixmapGraphicsWidget* m_picture;
};
