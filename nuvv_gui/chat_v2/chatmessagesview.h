#pragma once

#include "chat_v2/chatcontextmenu.h"
#include "storage/event.h"

#include <QBasicTimer>
#include <QDate>
#include <QElapsedTimer>
#include <QFont>
#include <QGraphicsView>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QTextCharFormat>
#include <QVector>

class AbstractChatItemGraphicsWidget;
class ChatItemContainerGraphicsWidget;
class ChatMessagesModel;
class QGraphicsItem;
class EmoticonAnimationDriver;
class EmoticonController;
class GraphicsScene;
class PrivateSessionOverlay;
class QAction;
class QLabel;
class QItemSelection;
class SeenByPopup;
class SendFriendRequestPopup;
class SessionManager;
class TextGraphicsWidget;

namespace talk {
class Talk;
}

// The timeline of one open conversation: one container per model row, stacked top to
// bottom. It lays out only what is in sight, keeps its place when older history arrives,
// follows the bottom, marks the conversation read and handles selection, copying, the
// row menu and the seen-by list.
class ChatMessagesView : public QGraphicsView
{
    Q_OBJECT

public:
    enum ViewState {
        Normal = 0,
        Selection = 1,
        Edit = 2,
    };

    ChatMessagesView(talk::Talk* talk, const QString& conversationId, SessionManager* sessionManager,
                     EmoticonController* emoticonController, QWidget* parent = nullptr);
    ~ChatMessagesView() override;

    ChatMessagesModel* model() const { return m_model; }
    void setConversation(const QString& conversationId);
    void fetchMore();
    void markConversationSeen();
    // Follows the newest row from now on; at it, the conversation is read.
    void scrollToBottom();

    // Lays out the containers meeting `rect` (viewport coordinates); returns the change of
    // their heights.
    double layout(const QRect& rect, const char* caller = nullptr);
    void relayout();

    int viewState() const { return m_viewState; }
    void setViewState(int state);
    QList<EventStorage::Event> selectedEvents() const;
    EventStorage::Event editedEvent() const;
    void setEditedIndex(const QModelIndex& index);
    void copySelection(bool quoted);
    void copyIndex(const QModelIndex& index, bool quoted);
    void selectWordAt(const QModelIndex& index, const QPoint& globalPos);
    void setSearchText(const QString& text);
    void findNext();
    void findPrevious();
    void highlightMatch(const QPersistentModelIndex& index, int innerPosition, int length);
    void showContextMenu(const QPersistentModelIndex& index, const QPoint& globalPos);

    // The row's container, filled from the model if it was still waiting for that.
    ChatItemContainerGraphicsWidget* containerAt(int row);
    // Built on first use: most chats open and close without showing them.
    SeenByPopup* seenByPopup();
    SendFriendRequestPopup* friendRequestPopup();
    PrivateSessionOverlay* privateSessionOverlay() const { return m_overlay; }
    bool isAtBottom() const { return m_atBottom; }
    // The step interval of the auto-scroll `distance` pixels outside the viewport.
    static int autoScrollInterval(int distance);
    // Message rows kept filled above and below those in sight, a few screens each way; those
    // farther away are let go once the view rests and filled again as they come near.
    static constexpr int keptRowsAround = 40;

public slots:
    void setDefaultTextFont(QFont font);
    void updatePrivateSessionOverlay();

signals:
    void sendFilesRequested(QStringList files, qlonglong duration = 0, bool isVoiceMessage = false);
    void deleteMessagesRequested();
    void editMessageRequested(EventStorage::Event event);
    void resendMessageRequested(EventStorage::Event event);
    void sendFriendRequestRequested(QString jid, QString message);
    void viewProfileRequested(QString jid);
    void searchRequested();

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onModelReset();
    // Says that history is on its way while the chat shows none yet, or while the page asked
    // waits for the connection.
    void updateLoadingNote();
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void onSeenChanged();
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void onScrollValueChanged(int value);
    void onSessionStateChanged(int state);
    void onContextMenuRequested(const QPoint& pos);
    void onContextMenuAction(ChatContextMenu::Action action, const QPersistentModelIndex& index);
    void onSeenHoverEnter(const QRect& sceneRect);
    void onSeenHoverLeave(const QRect& sceneRect);
    void onAddContactRequested(const QString& jid, const QRect& sceneRect);
    void onSendFriendRequest(const QString& message);
    void onCheckBoxClicked(bool checked);
    void onTextSelectionChanged();
    // Selects in the row's text the part the selection model holds for it.
    void showSelectedText(const QModelIndex& index);
    void onPrivateSessionAdded(const QString& conversationId);
    void onPrivateSessionUpdated(const QString& conversationId);
    void onPrivateSessionRemoved(const QString& conversationId);
    void animate();

    void wireItem(AbstractChatItemGraphicsWidget* item);
    void resetView();
    void closePopups();
    // Groups the row again and gives it the view's look.
    void regroup(ChatItemContainerGraphicsWidget* container);
    // The view's font and check box state.
    void applyLook(ChatItemContainerGraphicsWidget* container);
    // Hides the rows shown before that are out of `first`-`last` now, and shows those in it:
    // painting and Qt's bookkeeping of moved items then pass over hidden rows at once rather
    // than visit every part of a long history on each frame.
    void showOnly(int first, int last);
    void markRowStale(int row);
    // Gives the containers from `first` on their rows again.
    void renumberRowsFrom(int first);
    // The container of the row as it stands, filled or not.
    ChatItemContainerGraphicsWidget* rowContainer(int row) const;
    // Gives a row that came in empty its content from the model.
    void fillRow(ChatItemContainerGraphicsWidget* container);
    // Fills the empty rows nearest to the viewport until a turn's share of time is spent.
    void fillSomeRows();
    // Holds the return of freed memory back while an older page is on its way, then lets it go.
    void holdFreedMemoryWhile(bool waitingForPage);
    // Sets the next fill turn while rows wait for it: at once, or when the view rests from scrolling.
    void scheduleFill();
    // Whether a fill turn has anything to do: rows to fill, or more rows filled than are kept.
    bool hasFillWork() const;
    // Lets the message rows outside `from`-`to` go, until they come near the sight again, as
    // long as the turn `spent` times has `budgetMs` left; true when none is left to let go.
    bool releaseRowsOutside(int from, int to, const QElapsedTimer& spent, qint64 budgetMs);
    // While the user scrolls on: lets a few of the filled rows far from the sight go.
    void releaseFarRowsWhileScrolling();
    // Whether the view scrolled too lately to rest yet.
    bool isScrolling() const;
    void markAllRowsStale();
    // Gives the row the viewport's width, then the height it needs there, at `y`; returns
    // that height.
    qreal placeRow(ChatItemContainerGraphicsWidget* container, qreal y);
    // What a row not yet laid out is taken to need: the mean of the rows laid out so far.
    int estimatedRowHeight() const;
    // Lays out a row that still stands at its estimated height (or at another width), out of
    // sight or not, and moves the rows below.
    void layOutRow(ChatItemContainerGraphicsWidget* container);
    // Moves the rows after `row` (every row for -1), and the bottom edge, down by `dy`.
    void shiftRowsAfter(int row, qreal dy);
    // Where the row after `row` starts: its own bottom edge as stacked.
    qreal rowBottom(int row) const;
    // The row's top in the scene.
    qreal rowTop(const ChatItemContainerGraphicsWidget* container) const;
    // The top of a block of rows in the scene, which its rows' places are relative to.
    qreal blockTop(const QGraphicsItem* block) const;
    void moveAllRows(qreal dy);
    // The item holding every row, so that all of them move in one step.
    QGraphicsItem* newColumn();
    // The block of the column that takes the next new row.
    QGraphicsItem* blockForNewRow();
    // The first and last rows meeting `rect` (viewport coordinates); first is -1 when none.
    QPair<int, int> rowsMeeting(const QRect& rect) const;
    void updateSceneRect();
    // Lays the row out where needed and brings its middle to the viewport's.
    void centerOnRow(ChatItemContainerGraphicsWidget* container);
    void autoScroll();
    void dropSearchFor(const QPersistentModelIndex& index);
    bool isServiceReachable() const;
    QModelIndex indexOfSender(QObject* sender) const;
    QModelIndex indexOfContainer(ChatItemContainerGraphicsWidget* container) const;
    ChatItemContainerGraphicsWidget* containerAtPos(const QPoint& viewportPos) const;
    ChatItemContainerGraphicsWidget* containerOf(const QModelIndex& index) const;
    TextGraphicsWidget* textWidgetOf(const QModelIndex& index) const;

    QPointer<talk::Talk> m_talk;
    QPointer<SessionManager> m_sessionManager;
    GraphicsScene* m_scene;
    ChatMessagesModel* m_model;
    // Holds the blocks of rows; owned by the scene. The rows stand in blocks of a few dozen,
    // and only blocks with a row in sight are shown: what the scene walks for a frame is then
    // the blocks and the rows of the shown ones, not the whole history.
    QGraphicsItem* m_column = nullptr;
    QGraphicsItem* m_openBlock = nullptr;
    int m_openBlockRows = 0;
    QList<QGraphicsItem*> m_shownBlocks;
    ChatItemContainerGraphicsWidget* m_fetchAnchor = nullptr;
    bool m_holdsFreedMemory = false;
    QList<QPointer<ChatItemContainerGraphicsWidget>> m_shownRows;
    // The bottom edge of the last row, kept as rows come and go rather than measured.
    qreal m_bottom = 0;
    qreal m_laidOutHeight = 0;
    int m_laidOutRows = 0;
    // The containers in model order. A page inserted at the top renumbers them in one pass
    // of plain integers, where a persistent index per row made the model move each of them.
    QVector<ChatItemContainerGraphicsWidget*> m_rows;
    QHash<QString, EventStorage::Event> m_selectedEvents;
    SeenByPopup* m_seenByPopup;
    SendFriendRequestPopup* m_friendRequestPopup;
    QString m_friendRequestJid;
    EmoticonAnimationDriver* m_animationDriver;
    PrivateSessionOverlay* m_overlay;
    QLabel* m_loadingNote = nullptr;
    QAction* m_copyAction;
    QAction* m_copyQuotedAction;
    QBasicTimer m_autoScrollTimer;
    // Rows of an arriving page are filled a few at a time between frames once the view rests
    // from scrolling, rows in sight at once: a page filled in one step held up a frame for
    // tens of milliseconds, and fill turns between scroll steps lengthened every frame.
    QSet<ChatItemContainerGraphicsWidget*> m_unfilledRows;
    // Message rows filled: those far from the sight are let go when the view rests, so that
    // a long history costs its rows' places, not their contents.
    QSet<ChatItemContainerGraphicsWidget*> m_filledMessageRows;
    QBasicTimer m_fillTimer;
    // Since the last scroll step; invalid before the first.
    QElapsedTimer m_lastScroll;
    // Rows the fill turns have filled, without a gap: the next turn goes on outwards from
    // there rather than pass again over rows an earlier one filled. Empty when to < from.
    int m_filledFrom = 0;
    int m_filledTo = -1;
    QBasicTimer m_relayoutTimer;
    QTextCharFormat m_matchFormat;
    QPersistentModelIndex m_currentMatch;
    QFont m_defaultTextFont;
    // The day the rows were last grouped on; the day labels change with it.
    QDate m_groupedDay;
    int m_viewState = Normal;
    QPersistentModelIndex m_editedIndex;
    QPersistentModelIndex m_anchorIndex;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    bool m_inLayout = false;
    bool m_atBottom = true;
};
