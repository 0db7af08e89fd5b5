#include "chat_v2/chatmessagesview.h"

#include "activity_v2/sendfriendrequestpopup.h"
#include "chat_v2/graphicsitems/chatitemcontainergraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "chat_v2/graphicsitems/chatmessageitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatseenitemgraphicswidget.h"
#include "chat_v2/graphicsitems/sharedcontactitemgraphicswidget.h"
#include "chat_v2/graphicsscene.h"
#include "chat_v2/privatesessionoverlay.h"
#include "chat_v2/seenbypopup.h"
#include "factory.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicstext.h"
#include "models/chatmessagesmodel.h"
#include "models/chatmessagesselectionmodel.h"
#include "sessionmanager.h"
#include "storage/privatesessionevent.h"
#include "talk/talk.h"
#include "textmarkup/emoticonanimationdriver.h"
#include "util/clock.h"
#include "util/freedmemory.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGraphicsLayout>
#include <QGraphicsWidget>
#include <QLabel>
#include <QMap>
#include <QMimeData>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr int fetchDistance = 50;
constexpr int bottomSlack = 2;
constexpr int emptySceneHeight = 10;
constexpr int maxLayoutPasses = 8;
// The height a row out of sight is taken to have before any row was laid out.
constexpr int firstRowEstimate = 40;
// Rows in one block of the column.
constexpr int rowsPerBlock = 64;
// What one turn of filling rows out of sight may take.
constexpr qint64 fillBudgetMs = 4;
// How long the view rests from scrolling before rows out of sight are filled: while it
// scrolls, a frame's time goes to the rows coming into sight and their painting only.
constexpr int scrollRestMs = 150;
// What a scroll step may spend letting far rows go, and how many rows may stay filled
// before it does: a long scroll without rest otherwise kept every row it passed filled.
constexpr qint64 scrollReleaseBudgetMs = 1;
constexpr int filledRowsWhileScrolling = 3 * ChatMessagesView::keptRowsAround;

bool isMessageItem(const QGraphicsItem* item)
{
    return item && item->type() == ChatItemTypes::Message;
}

// The column and its blocks of rows. Not widgets on purpose: a widget parent threads its
// children into one keyboard focus chain, and Qt walks that whole chain for each row added,
// which makes a long history quadratic to load. Rows under a plain item join the scene's
// chain in one step.
class RowColumn : public QGraphicsItem
{
public:
    RowColumn() { setFlag(QGraphicsItem::ItemHasNoContents); }
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

} // namespace

ChatMessagesView::ChatMessagesView(talk::Talk* talk, const QString& conversationId, SessionManager* sessionManager,
                                   EmoticonController* emoticonController, QWidget* parent)
    : QGraphicsView(parent)
    , m_talk(talk)
    , m_sessionManager(sessionManager)
    , m_scene(new GraphicsScene(this))
    , m_model(nullptr)
    , m_seenByPopup(nullptr)
    , m_friendRequestPopup(nullptr)
    , m_animationDriver(nullptr)
    , m_overlay(nullptr)
    , m_copyAction(nullptr)
    , m_copyQuotedAction(nullptr)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);
    setOptimizationFlag(QGraphicsView::DontSavePainterState);
    setFrameStyle(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    QGraphicsLayout::setInstantInvalidatePropagation(true);

    m_groupedDay = Clock::today();
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_scene->setBackgroundBrush(Qt::white);
    setScene(m_scene);
    m_column = newColumn();

    if (sessionManager)
        connect(sessionManager, &SessionManager::sessionStateChanged, this,
                [this](SessionManager::SessionState state) { onSessionStateChanged(state); });

    m_animationDriver = new EmoticonAnimationDriver(emoticonController, this);
    connect(m_animationDriver, &EmoticonAnimationDriver::advance, this, &ChatMessagesView::animate);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatMessagesView::onScrollValueChanged);

    Factory* factory = Factory::instance();
    m_model = new ChatMessagesModel(talk, factory ? factory->accountsController() : nullptr, this);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ChatMessagesView::onRowsInserted);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ChatMessagesView::onRowsAboutToBeRemoved);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ChatMessagesView::relayout);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ChatMessagesView::onModelReset);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ChatMessagesView::onDataChanged);
    connect(m_model, &ChatMessagesModel::fetchingChanged, this, [this] {
        if (!m_model->isFetching())
            m_fetchAnchor = nullptr;
        holdFreedMemoryWhile(m_model->isFetching());
        updateLoadingNote();
    });
    for (const auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, change, this, &ChatMessagesView::updateLoadingNote);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ChatMessagesView::updateLoadingNote);
    connect(m_model, &ChatMessagesModel::avatarsChanged, this, [this] {
        markAllRowsStale();
        m_relayoutTimer.start(0, this);
    });
    connect(m_model, &ChatMessagesModel::seenChanged, this, &ChatMessagesView::onSeenChanged);
    connect(m_model->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ChatMessagesView::onSelectionChanged);
    connect(m_model, &ChatMessagesModel::currentMatchChanged, this, &ChatMessagesView::highlightMatch);

    m_matchFormat.setProperty(QTextFormat::BackgroundBrush, QBrush(QColor(QStringLiteral("#ffea00"))));

    m_copyAction = new QAction(tr("Copy"), this);
    m_copyAction->setShortcuts(QKeySequence::Copy);
    connect(m_copyAction, &QAction::triggered, this, [this] { copySelection(false); });
    m_copyQuotedAction = new QAction(tr("Copy quoted"), this);
    m_copyQuotedAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
    connect(m_copyQuotedAction, &QAction::triggered, this, [this] { copySelection(true); });
    // The keys copy from the timeline only while it has the focus, not from the input bar.
    for (QAction* action : {m_copyAction, m_copyQuotedAction}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ChatMessagesView::onContextMenuRequested);

    if (talk) {
        connect(talk, &talk::Talk::privateSessionAdded, this, &ChatMessagesView::onPrivateSessionAdded);
        connect(talk, &talk::Talk::privateSessionUpdated, this, &ChatMessagesView::onPrivateSessionUpdated);
        connect(talk, &talk::Talk::privateSessionRemoved, this, &ChatMessagesView::onPrivateSessionRemoved);
        // The count may come after the messages it counts, which the view then already showed.
        connect(talk, &talk::Talk::conversationUpdated, this, [this](const talk::Conversation& conversation) {
            if (conversation.unreadCount() != 0 && conversation.jid() == m_model->conversationId())
                markConversationSeen();
        });
    }
    m_overlay = new PrivateSessionOverlay(this);
    m_overlay->hide();
    m_loadingNote = new QLabel(tr("Loading history..."), this);
    m_loadingNote->setObjectName(QStringLiteral("loadingHistoryNote"));
    m_loadingNote->setAlignment(Qt::AlignCenter);
    m_loadingNote->hide();

    // Connected first, so that rows the model already has on setting the id are shown.
    m_model->setConversationId(conversationId);
    updateSceneRect();
    updateLoadingNote();
}

void ChatMessagesView::updateLoadingNote()
{
    const bool shown = m_model->isLoadingHistory() && (m_model->rowCount() == 0 || !m_model->isFetching());
    m_loadingNote->setGeometry(0, 8, width(), m_loadingNote->sizeHint().height());
    m_loadingNote->setVisible(shown);
    m_loadingNote->raise();
}

ChatMessagesView::~ChatMessagesView()
{
    // The model outlives this body; nothing it announces from now on may reach the view.
    m_model->disconnect(this);
    m_model->selectionModel()->disconnect(this);
    resetView();
    delete m_seenByPopup;
    holdFreedMemoryWhile(false);
    Util::returnFreedMemorySoon();
}

void ChatMessagesView::holdFreedMemoryWhile(bool waitingForPage)
{
    // Giving freed pages back while the user waits at the top for older history would hold
    // the page up by as long as it takes, seconds on a busy machine.
    if (waitingForPage == m_holdsFreedMemory)
        return;
    m_holdsFreedMemory = waitingForPage;
    if (waitingForPage)
        Util::holdReturningFreedMemory();
    else
        Util::releaseReturningFreedMemory();
}

void ChatMessagesView::setConversation(const QString& conversationId)
{
    m_model->setConversationId(conversationId);
    markConversationSeen();
    updatePrivateSessionOverlay();
}

void ChatMessagesView::fetchMore()
{
    m_model->fetchMore(QModelIndex());
}

void ChatMessagesView::markConversationSeen()
{
    if (!m_talk)
        return;
    const QScrollBar* bar = verticalScrollBar();
    if (bar->value() + bottomSlack >= bar->maximum() && window()->isActiveWindow() && isVisible())
        m_talk->markConversationRead(m_model->conversationId());
}

void ChatMessagesView::setDefaultTextFont(QFont font)
{
    if (font == m_defaultTextFont)
        return;
    m_defaultTextFont = font;
    markAllRowsStale();
    relayout();
}

ChatItemContainerGraphicsWidget* ChatMessagesView::containerAt(int row)
{
    ChatItemContainerGraphicsWidget* container = rowContainer(row);
    if (container)
        fillRow(container);
    return container;
}

ChatItemContainerGraphicsWidget* ChatMessagesView::rowContainer(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

ChatItemContainerGraphicsWidget* ChatMessagesView::containerOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != m_model || index.parent().isValid())
        return nullptr;
    return rowContainer(index.row());
}

QModelIndex ChatMessagesView::indexOfContainer(ChatItemContainerGraphicsWidget* container) const
{
    if (!container || rowContainer(container->row()) != container)
        return QModelIndex();
    return m_model->index(container->row());
}

void ChatMessagesView::renumberRowsFrom(int first)
{
    for (int row = std::max(first, 0); row < m_rows.size(); ++row)
        m_rows.at(row)->setRow(row);
}

TextGraphicsWidget* ChatMessagesView::textWidgetOf(const QModelIndex& index) const
{
    ChatItemContainerGraphicsWidget* container = containerOf(index);
    if (!container || !isMessageItem(container->item()))
        return nullptr;
    return static_cast<ChatMessageItemGraphicsWidget*>(container->item())->textWidget();
}

QModelIndex ChatMessagesView::indexOfSender(QObject* sender) const
{
    auto* object = qobject_cast<QGraphicsObject*>(sender);
    QGraphicsItem* row = object;
    while (row && (!row->parentItem() || row->parentItem()->parentItem() != m_column))
        row = row->parentItem();
    if (!row || row->type() != ChatItemTypes::Container)
        return QModelIndex();
    return indexOfContainer(static_cast<ChatItemContainerGraphicsWidget*>(row));
}

ChatItemContainerGraphicsWidget* ChatMessagesView::containerAtPos(const QPoint& viewportPos) const
{
    const QList<QGraphicsItem*> under = items(viewportPos);
    if (under.isEmpty() || under.constLast()->type() != ChatItemTypes::Container)
        return nullptr;
    return static_cast<ChatItemContainerGraphicsWidget*>(under.constLast());
}

void ChatMessagesView::updateSceneRect()
{
    m_scene->setSceneRect(0, 0, viewport()->width(), int(m_bottom) + emptySceneHeight);
}

SeenByPopup* ChatMessagesView::seenByPopup()
{
    if (!m_seenByPopup) {
        m_seenByPopup = new SeenByPopup(nullptr);
        m_seenByPopup->setArrowPosition(PopupWindow::ArrowBottom);
        onSeenChanged();
    }
    return m_seenByPopup;
}

SendFriendRequestPopup* ChatMessagesView::friendRequestPopup()
{
    if (!m_friendRequestPopup) {
        m_friendRequestPopup = new SendFriendRequestPopup(this);
        m_friendRequestPopup->setArrowPosition(PopupWindow::ArrowBottom);
        connect(m_friendRequestPopup, &SendFriendRequestPopup::sendRequest, this,
                &ChatMessagesView::onSendFriendRequest);
    }
    return m_friendRequestPopup;
}

void ChatMessagesView::closePopups()
{
    if (m_seenByPopup)
        m_seenByPopup->close();
    if (m_friendRequestPopup)
        m_friendRequestPopup->close();
}

void ChatMessagesView::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    closePopups();
    m_overlay->hide();
    if (parent.isValid())
        return;
    m_inLayout = true;
    // The new rows take the place of the row now after them, which moves down by their height.
    ChatItemContainerGraphicsWidget* following = rowContainer(first);
    const qreal top = following ? rowTop(following) : m_bottom;
    qreal y = top;
    m_rows.insert(first, last - first + 1, nullptr);
    for (int row = first; row <= last; ++row) {
        auto* container = new ChatItemContainerGraphicsWidget(m_animationDriver);
        // Shown once it comes into sight.
        container->hide();
        m_rows[row] = container;
        container->setParentItem(blockForNewRow());
        // An item rebuilt later for a new event type is wired like the first one.
        connect(container, &ChatItemContainerGraphicsWidget::itemCreated, this, &ChatMessagesView::wireItem);
        // Filled when it comes into sight or when a frame has time to spare: making every
        // row of a page at once held the window longer than a frame.
        m_unfilledRows.insert(container);
        // Laid out when it comes into sight; until then it stands at an estimated height.
        container->setPos(0, y - blockTop(container->parentItem()));
        y += estimatedRowHeight();
    }
    renumberRowsFrom(first);
    const int count = last - first + 1;
    if (first <= m_filledFrom) {
        m_filledFrom += count;
        m_filledTo += count;
    } else if (first <= m_filledTo) {
        m_filledTo = first - 1;
    }
    // The row after the new ones has a new neighbour above it.
    markRowStale(last + 1);
    if (first == 0 && following) {
        // Older history: the new rows step up above the former first row, then the column
        // moves everything down at once, so the rows below are not moved one by one.
        for (int row = first; row <= last; ++row)
            rowContainer(row)->moveBy(0, top - y);
        shiftRowsAfter(-1, y - top);
    } else {
        shiftRowsAfter(last, y - top);
    }
    if (isVisible())
        updateSceneRect();

    // Only older rows, which come in at the top, answer the request; a new message below
    // leaves the anchor for the page still on its way. A page may come in over several
    // insertions, so the anchor stays until the fetch ends.
    if (m_fetchAnchor && first == 0) {
        verticalScrollBar()->setValue(int(std::floor(rowTop(m_fetchAnchor))));
    } else if (m_atBottom) {
        scrollToBottom();
    } else {
        const QModelIndex newest = m_model->index(last);
        if (!newest.data(ChatMessagesModel::IncomingRole).toBool()
            && !newest.data(ChatMessagesModel::SystemEventRole).toBool())
            scrollToBottom();
    }
    m_inLayout = false;
    // The row after the new ones may be in sight with no scroll step to group it again.
    relayout();
    scheduleFill();
}

void ChatMessagesView::wireItem(AbstractChatItemGraphicsWidget* item)
{
    if (!item)
        return;
    if (GraphicsButton* box = item->selectionCheckBox()) {
        connect(box, &GraphicsButton::clicked, this, &ChatMessagesView::onCheckBoxClicked);
        box->setVisible(m_viewState == Selection);
    }
    if (isMessageItem(item)) {
        connect(static_cast<ChatMessageItemGraphicsWidget*>(item)->textWidget(), &TextGraphicsWidget::selectionChanged,
                this, &ChatMessagesView::onTextSelectionChanged);
    } else if (item->type() == ChatItemTypes::Seen) {
        auto* seen = static_cast<ChatSeenItemGraphicsWidget*>(item);
        connect(seen, &ChatSeenItemGraphicsWidget::seenHoverEnter, this, &ChatMessagesView::onSeenHoverEnter);
        connect(seen, &ChatSeenItemGraphicsWidget::seenHoverLeave, this, &ChatMessagesView::onSeenHoverLeave);
    } else if (item->type() == ChatItemTypes::SharedContact) {
        auto* card = static_cast<SharedContactItemGraphicsWidget*>(item);
        connect(card, &SharedContactItemGraphicsWidget::addContactRequested, this,
                &ChatMessagesView::onAddContactRequested);
        connect(card, &SharedContactItemGraphicsWidget::sharedContactAvatarClicked, this,
                &ChatMessagesView::viewProfileRequested);
    }
    connect(item, &AbstractChatItemGraphicsWidget::contentSizeChanged, this, [this] { m_relayoutTimer.start(0, this); });
    connect(item, &AbstractChatItemGraphicsWidget::resendButtonClicked, this, [this] {
        const QModelIndex index = indexOfSender(sender());
        if (index.isValid())
            emit resendMessageRequested(m_model->eventAt(index));
    });
    connect(item, &AbstractChatItemGraphicsWidget::avatarClicked, this, [this] {
        const QModelIndex index = indexOfSender(sender());
        if (index.isValid())
            emit viewProfileRequested(index.data(ChatMessagesModel::AuthorIdRole).toString());
    });
}

void ChatMessagesView::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    closePopups();
    if (parent.isValid())
        return;
    m_inLayout = true;
    markRowStale(last + 1);
    if (ChatItemContainerGraphicsWidget* top = rowContainer(first); top && rowContainer(last))
        shiftRowsAfter(first == 0 ? -1 : last, rowTop(top) - rowBottom(last));
    const QVector<ChatItemContainerGraphicsWidget*> removed = m_rows.mid(first, last - first + 1);
    m_rows.remove(first, removed.size());
    renumberRowsFrom(first);
    if (last < m_filledFrom) {
        m_filledFrom -= removed.size();
        m_filledTo -= removed.size();
    } else if (first <= m_filledTo) {
        m_filledTo = m_filledFrom - 1;
    }
    for (ChatItemContainerGraphicsWidget* container : removed) {
        if (!container)
            continue;
        m_unfilledRows.remove(container);
        m_filledMessageRows.remove(container);
        // The anchor goes with its row: the next page then keeps the scroll as it is.
        if (container == m_fetchAnchor)
            m_fetchAnchor = nullptr;
        // A removed file row takes its offer or running transfer with it.
        if (QObject* item = container->item(); item && item->metaObject()->indexOfSlot("cancelOrDecline()") >= 0)
            QMetaObject::invokeMethod(item, "cancelOrDecline");
        QGraphicsItem* block = container->parentItem();
        m_scene->removeItem(container);
        container->hide();
        container->deleteLater();
        if (block && block->childItems().isEmpty()) {
            m_shownBlocks.removeOne(block);
            if (block == m_openBlock)
                m_openBlock = nullptr;
            delete block;
        }
    }
    m_inLayout = false;
}

void ChatMessagesView::resetView()
{
    closePopups();
    m_inLayout = true;
    m_scene->clear();
    m_column = newColumn();
    m_openBlock = nullptr;
    m_openBlockRows = 0;
    m_shownBlocks.clear();
    m_animationDriver->stop();
    m_fetchAnchor = nullptr;
    m_shownRows.clear();
    m_bottom = 0;
    m_laidOutHeight = 0;
    m_laidOutRows = 0;
    m_rows.clear();
    m_unfilledRows.clear();
    m_filledMessageRows.clear();
    m_filledFrom = 0;
    m_filledTo = -1;
    m_fillTimer.stop();
    m_selectedEvents.clear();
    m_friendRequestJid.clear();
    m_autoScrollTimer.stop();
    m_relayoutTimer.stop();
    m_currentMatch = QPersistentModelIndex();
    m_editedIndex = QPersistentModelIndex();
    m_anchorIndex = QPersistentModelIndex();
    m_viewState = Normal;
    m_selectionStart = 0;
    m_selectionEnd = 0;
    m_inLayout = false;
    m_atBottom = true;
}

void ChatMessagesView::onModelReset()
{
    resetView();
    // A reset ends a fetch without a word.
    holdFreedMemoryWhile(m_model->isFetching());
    updateSceneRect();
    if (isVisible())
        m_animationDriver->start();
}

void ChatMessagesView::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (topLeft.isValid() && topLeft == bottomRight) {
        if (ChatItemContainerGraphicsWidget* container = containerOf(topLeft)) {
            // A refill may change the row's height, in sight or not; the rows below follow.
            const qreal bottom = rowBottom(topLeft.row());
            m_unfilledRows.remove(container);
            container->setModelIndex(topLeft);
            if (ChatItemContainerGraphicsWidget::holdsMessage(m_model->eventAt(topLeft)))
                m_filledMessageRows.insert(container);
            else
                m_filledMessageRows.remove(container);
            applyLook(container);
            const qreal top = rowTop(container);
            shiftRowsAfter(topLeft.row(), top + placeRow(container, top) - bottom);
        }
    }
    // The changed rows (a single one was refilled above) and the one after them group
    // again as they come into sight.
    if (topLeft.isValid() && bottomRight.isValid() && topLeft.model() == m_model && bottomRight.model() == m_model
        && !topLeft.parent().isValid()) {
        const int end = std::min(bottomRight.row() + 1, m_model->rowCount() - 1);
        for (int row = topLeft == bottomRight ? end : std::max(topLeft.row(), 0); row <= end; ++row)
            markRowStale(row);
    }
    relayout();
}

QPair<int, int> ChatMessagesView::rowsMeeting(const QRect& rect) const
{
    const int rows = m_model->rowCount();
    if (rows == 0 || m_rows.size() != rows)
        return {-1, -1};
    const QRectF shown = mapToScene(rect).boundingRect();
    // Rows stand in model order, so the last row starting at or above a height is found by halving.
    const auto rowAt = [this, rows](qreal y) {
        int low = 0;
        int high = rows - 1;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            const ChatItemContainerGraphicsWidget* container = rowContainer(middle);
            if (container && rowTop(container) <= y)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    };
    if (shown.bottom() < 0 || shown.top() > m_bottom)
        return {-1, -1};
    return {rowAt(shown.top()), rowAt(shown.bottom())};
}

double ChatMessagesView::layout(const QRect& rect, const char* caller)
{
    Q_UNUSED(caller)
    const auto [first, last] = rowsMeeting(rect);
    if (first < 0)
        return 0;
    // "Today" and "Yesterday" move on at midnight.
    if (const QDate today = Clock::today(); today != m_groupedDay) {
        m_groupedDay = today;
        markAllRowsStale();
    }

    // Rows that nothing changed keep their grouping, width, height and place: a scroll step
    // then asks the model nothing and lays out no text.
    const qreal width = viewport()->width();
    const qreal bottom = rowBottom(last);
    qreal y = rowTop(rowContainer(first));
    for (int row = first; row <= last; ++row) {
        ChatItemContainerGraphicsWidget* container = rowContainer(row);
        if (container->isGroupingStale()) {
            regroup(container);
        } else if (container->size().width() == width && rowTop(container) == y) {
            const qreal height = container->rowHeight();
            if (height == container->size().height()) {
                y += height;
                continue;
            }
        }
        y += placeRow(container, y);
    }
    shiftRowsAfter(last, y - bottom);
    // Heights may have changed: the rows in sight now, not those before placing.
    const auto [shownFirst, shownLast] = rowsMeeting(rect);
    showOnly(shownFirst, shownLast);
    return y - bottom;
}

void ChatMessagesView::showOnly(int first, int last)
{
    QList<QPointer<ChatItemContainerGraphicsWidget>> shown;
    QList<QGraphicsItem*> shownBlocks;
    for (int row = std::max(first, 0); row <= last; ++row) {
        if (ChatItemContainerGraphicsWidget* container = rowContainer(row)) {
            container->show();
            shown.append(container);
            if (QGraphicsItem* block = container->parentItem(); block && !shownBlocks.contains(block)) {
                block->show();
                shownBlocks.append(block);
            }
        }
    }
    for (const QPointer<ChatItemContainerGraphicsWidget>& container : qAsConst(m_shownRows)) {
        if (container && !shown.contains(container))
            container->hide();
    }
    for (QGraphicsItem* block : qAsConst(m_shownBlocks)) {
        if (!shownBlocks.contains(block))
            block->hide();
    }
    m_shownRows = shown;
    m_shownBlocks = shownBlocks;
}

void ChatMessagesView::regroup(ChatItemContainerGraphicsWidget* container)
{
    // Filling groups the row too.
    if (m_unfilledRows.contains(container)) {
        fillRow(container);
        return;
    }
    container->updateGrouping(indexOfContainer(container));
    applyLook(container);
}

void ChatMessagesView::applyLook(ChatItemContainerGraphicsWidget* container)
{
    AbstractChatItemGraphicsWidget* item = container->item();
    if (isMessageItem(item) && m_defaultTextFont != QFont())
        static_cast<ChatMessageItemGraphicsWidget*>(item)->textWidget()->setTextFont(m_defaultTextFont);
    if (GraphicsButton* box = item ? item->selectionCheckBox() : nullptr) {
        box->setVisible(m_viewState == Selection);
        if (m_viewState != Selection)
            box->setChecked(false);
    }
}

void ChatMessagesView::fillRow(ChatItemContainerGraphicsWidget* container)
{
    if (!m_unfilledRows.remove(container))
        return;
    const QModelIndex index = indexOfContainer(container);
    container->setModelIndex(index);
    // Only messages are let go out of sight: the other rows are few and keep their state.
    if (ChatItemContainerGraphicsWidget::holdsMessage(m_model->eventAt(index)))
        m_filledMessageRows.insert(container);
    applyLook(container);
    // A selection made while the row stood empty shows once it is filled.
    if (m_model->selectionModel()->isRowSelected(index.row(), QModelIndex()))
        showSelectedText(index);
}

bool ChatMessagesView::isScrolling() const
{
    return m_lastScroll.isValid() && !m_lastScroll.hasExpired(scrollRestMs);
}

bool ChatMessagesView::hasFillWork() const
{
    return !m_unfilledRows.isEmpty() || m_filledMessageRows.size() > 2 * keptRowsAround;
}

void ChatMessagesView::scheduleFill()
{
    if (!hasFillWork() || !isVisible()) {
        m_fillTimer.stop();
        return;
    }
    m_fillTimer.start(isScrolling() ? scrollRestMs - int(m_lastScroll.elapsed()) : 0, this);
}

bool ChatMessagesView::releaseRowsOutside(int from, int to, const QElapsedTimer& spent, qint64 budgetMs)
{
    const int filled = m_filledMessageRows.size();
    bool done = true;
    for (auto it = m_filledMessageRows.begin(); it != m_filledMessageRows.end();) {
        ChatItemContainerGraphicsWidget* container = *it;
        if (container->row() >= from && container->row() <= to) {
            ++it;
            continue;
        }
        // A long scroll leaves hundreds of rows filled behind it: letting them all go in one
        // turn held a busy machine's frame for seconds. At the bottom they go at once: there
        // messages coming in push rows out, and their memory serves the next ones only once
        // they are gone.
        if (!m_atBottom && spent.elapsed() >= budgetMs) {
            done = false;
            break;
        }
        container->release();
        m_unfilledRows.insert(container);
        it = m_filledMessageRows.erase(it);
    }
    if (m_filledMessageRows.size() < filled)
        Util::returnFreedMemorySoon();
    return done;
}

void ChatMessagesView::fillSomeRows()
{
    // One turn per start: a turn that finds nothing left to do must not come again on every
    // pass of the event loop, which kept an open chat busy at a whole processor.
    m_fillTimer.stop();
    if (!hasFillWork() || !isVisible() || isScrolling()) {
        scheduleFill();
        return;
    }
    // Outwards from the rows in sight, which the user reaches first, as far as rows are kept.
    const int rows = m_model->rowCount();
    auto [first, last] = rowsMeeting(viewport()->rect());
    if (first < 0)
        first = last = rows - 1;
    const int keptFrom = std::max(0, first - keptRowsAround);
    const int keptTo = std::min(rows - 1, last + keptRowsAround);
    QElapsedTimer spent;
    spent.start();
    if (!releaseRowsOutside(keptFrom, keptTo, spent, fillBudgetMs)) {
        // The turn's time is spent: the next one goes on.
        scheduleFill();
        return;
    }
    // Rows in sight away from those filled so far start the walk afresh.
    if (m_filledTo < m_filledFrom || last < m_filledFrom - 1 || first > m_filledTo + 1) {
        m_filledFrom = first;
        m_filledTo = first - 1;
    }
    bool downwards = true;
    while (spent.elapsed() < fillBudgetMs) {
        if (m_unfilledRows.isEmpty())
            return;
        const bool canGoUp = m_filledFrom > keptFrom;
        const bool canGoDown = m_filledTo < keptTo;
        if (!canGoUp && !canGoDown) {
            // The rows kept are filled; those still empty wait until the sight comes near
            // them, when the next turn walks afresh.
            m_filledTo = m_filledFrom - 1;
            return;
        }
        // The rows in sight first, then one row on each side in turn.
        const bool down = canGoDown && (m_filledTo < last || !canGoUp || downwards);
        const int row = down ? ++m_filledTo : --m_filledFrom;
        if (m_filledTo >= last)
            downwards = !down;
        if (ChatItemContainerGraphicsWidget* container = rowContainer(row))
            fillRow(container);
    }
    // The turn's time is spent: the next one goes on.
    scheduleFill();
}

void ChatMessagesView::markRowStale(int row)
{
    if (ChatItemContainerGraphicsWidget* container = rowContainer(row))
        container->markGroupingStale();
}

void ChatMessagesView::markAllRowsStale()
{
    for (ChatItemContainerGraphicsWidget* container : qAsConst(m_rows))
        container->markGroupingStale();
}

qreal ChatMessagesView::placeRow(ChatItemContainerGraphicsWidget* container, qreal y)
{
    fillRow(container);
    // The width goes first: the height the row is given is the one its text needs there.
    const qreal width = viewport()->width();
    container->setRowWidth(width);
    const qreal height = container->rowHeight();
    container->setGeometry(QRectF(0, y - blockTop(container->parentItem()), width, height));
    m_laidOutHeight += height;
    ++m_laidOutRows;
    return height;
}

int ChatMessagesView::estimatedRowHeight() const
{
    // Whole pixels, so that a row brought to the top by a page stands exactly there.
    return m_laidOutRows == 0 ? firstRowEstimate : std::max(1, qRound(m_laidOutHeight / m_laidOutRows));
}

void ChatMessagesView::layOutRow(ChatItemContainerGraphicsWidget* container)
{
    if (container->size().width() == viewport()->width())
        return;
    const int row = indexOfContainer(container).row();
    const qreal top = rowTop(container);
    const qreal bottom = rowBottom(row);
    regroup(container);
    shiftRowsAfter(row, top + placeRow(container, top) - bottom);
    updateSceneRect();
}

void ChatMessagesView::shiftRowsAfter(int row, qreal dy)
{
    if (dy == 0)
        return;
    const int rows = m_model->rowCount();
    if (row < 0) {
        moveAllRows(dy);
    } else if (row + 1 < rows - row - 1) {
        // Fewer rows above: they step back up by as much and the blocks carry every row
        // down, so a change near the top of a long history stays cheap.
        for (int above = 0; above <= row; ++above) {
            if (ChatItemContainerGraphicsWidget* container = rowContainer(above))
                container->moveBy(0, -dy);
        }
        moveAllRows(dy);
    } else {
        for (int below = row + 1; below < rows; ++below) {
            if (ChatItemContainerGraphicsWidget* container = rowContainer(below))
                container->moveBy(0, dy);
        }
    }
    m_bottom += dy;
}

qreal ChatMessagesView::rowBottom(int row) const
{
    const ChatItemContainerGraphicsWidget* next = rowContainer(row + 1);
    return next ? rowTop(next) : m_bottom;
}

qreal ChatMessagesView::rowTop(const ChatItemContainerGraphicsWidget* container) const
{
    return blockTop(container->parentItem()) + container->y();
}

qreal ChatMessagesView::blockTop(const QGraphicsItem* block) const
{
    return m_column->y() + block->y();
}

void ChatMessagesView::moveAllRows(qreal dy)
{
    // Block by block rather than the column: a moved column marks every row of the history
    // for the scene's next pass, shown or not.
    const QList<QGraphicsItem*> blocks = m_column->childItems();
    for (QGraphicsItem* block : blocks)
        block->moveBy(0, dy);
}

QGraphicsItem* ChatMessagesView::newColumn()
{
    auto* column = new RowColumn;
    m_scene->addItem(column);
    return column;
}

QGraphicsItem* ChatMessagesView::blockForNewRow()
{
    if (!m_openBlock || m_openBlockRows >= rowsPerBlock) {
        m_openBlock = new RowColumn;
        m_openBlock->setParentItem(m_column);
        // Shown with its first row in sight.
        m_openBlock->hide();
        m_openBlockRows = 0;
    }
    ++m_openBlockRows;
    return m_openBlock;
}

void ChatMessagesView::relayout()
{
    m_relayoutTimer.stop();
    if (m_inLayout || !isVisible())
        return;
    m_inLayout = true;
    // Following the bottom brings other rows into sight, still at the width they were
    // last laid out at; the passes end once nothing in sight moves.
    for (int pass = 0; pass < maxLayoutPasses; ++pass) {
        const int before = verticalScrollBar()->value();
        const double change = layout(viewport()->rect());
        updateSceneRect();
        if (m_atBottom)
            scrollToBottom();
        if (change == 0 && verticalScrollBar()->value() == before)
            break;
    }
    m_inLayout = false;
}

void ChatMessagesView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // Memory the rows let go left free goes back once the view rests, from the user's
    // scrolling or from following a burst of new messages.
    Util::putOffReturningFreedMemory();
    // A fill turn due now waits until the user's scrolling rests; then it fills and lets go
    // the rows around the new sight. The steps the view takes itself to follow the bottom as
    // messages come in leave the turns be: a chat taking in messages without pause kept
    // every row that passed through the sight filled until the messages stopped.
    if (!m_inLayout || !m_atBottom)
        m_lastScroll.start();
    if (m_inLayout || !isVisible())
        return;
    scheduleFill();
    m_inLayout = true;
    // Rows laid out for the first time take their own height in place of the estimate, which
    // may bring further rows into sight.
    for (int pass = 0; pass < maxLayoutPasses; ++pass) {
        const double change = layout(viewport()->rect());
        updateSceneRect();
        if (change == 0)
            break;
        if (dy >= 0) {
            const int value = verticalScrollBar()->value() + int(std::ceil(change));
            if (value > 0)
                verticalScrollBar()->setValue(value);
        }
    }
    m_inLayout = false;
    releaseFarRowsWhileScrolling();
}

void ChatMessagesView::releaseFarRowsWhileScrolling()
{
    if (m_filledMessageRows.size() <= filledRowsWhileScrolling)
        return;
    const auto [first, last] = rowsMeeting(viewport()->rect());
    if (first < 0)
        return;
    QElapsedTimer spent;
    spent.start();
    releaseRowsOutside(std::max(0, first - keptRowsAround), std::min(m_model->rowCount() - 1, last + keptRowsAround),
                       spent, scrollReleaseBudgetMs);
}

void ChatMessagesView::onScrollValueChanged(int value)
{
    const QScrollBar* bar = verticalScrollBar();
    m_atBottom = bar->value() + bottomSlack >= bar->maximum();
    if (value <= fetchDistance && m_model->canFetchMore(QModelIndex())) {
        m_fetchAnchor = rowContainer(0);
        m_model->fetchMore(QModelIndex());
        return;
    }
    if (m_atBottom)
        markConversationSeen();
}

void ChatMessagesView::scrollToBottom()
{
    m_atBottom = true;
    QScrollBar* bar = verticalScrollBar();
    // Already there, the bar reports no change: the view shown again at its bottom reads here.
    if (bar->value() == bar->maximum())
        markConversationSeen();
    else
        bar->setValue(bar->maximum());
}

void ChatMessagesView::onSessionStateChanged(int state)
{
    if (m_friendRequestPopup)
        m_friendRequestPopup->setSendButtonEnabled(state == SessionManager::Connected);
    if (state == SessionManager::WrappingUp)
        closePopups();
}

void ChatMessagesView::onAddContactRequested(const QString& jid, const QRect& sceneRect)
{
    if (!m_sessionManager)
        return;
    m_friendRequestJid = jid;
    const QPoint topLeft = viewport()->mapToGlobal(mapFromScene(sceneRect.topLeft()));
    SendFriendRequestPopup* popup = friendRequestPopup();
    popup->setSendButtonEnabled(m_sessionManager->sessionState() == SessionManager::Connected);
    popup->showAt(QRect(topLeft, sceneRect.size()), -1);
}

void ChatMessagesView::onSendFriendRequest(const QString& message)
{
    if (!m_friendRequestJid.isEmpty())
        emit sendFriendRequestRequested(m_friendRequestJid, message);
}

void ChatMessagesView::animate()
{
    const auto [first, last] = rowsMeeting(viewport()->rect());
    if (first < 0)
        return;
    QList<QGraphicsItem*> pending;
    for (int row = first; row <= last; ++row)
        pending.append(rowContainer(row));
    while (!pending.isEmpty()) {
        QGraphicsItem* item = pending.takeLast();
        item->advance(2);
        pending.append(item->childItems());
    }
}

bool ChatMessagesView::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        m_animationDriver->start();
        // What came while the window was in the background is read once the user is back.
        markConversationSeen();
    } else if (event->type() == QEvent::WindowDeactivate) {
        m_animationDriver->stop();
    }
    return QGraphicsView::event(event);
}

void ChatMessagesView::showEvent(QShowEvent* event)
{
    const bool atBottom = m_atBottom;
    QGraphicsView::showEvent(event);
    m_atBottom = atBottom;
    relayout();
    m_animationDriver->start();
    scheduleFill();
}

void ChatMessagesView::hideEvent(QHideEvent* event)
{
    QGraphicsView::hideEvent(event);
    m_animationDriver->stop();
}

void ChatMessagesView::resizeEvent(QResizeEvent* event)
{
    const bool atBottom = m_atBottom;
    QGraphicsView::resizeEvent(event);
    m_atBottom = atBottom;
    relayout();
    m_overlay->resize(size());
    updateLoadingNote();
}

void ChatMessagesView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QGraphicsView::dragMoveEvent(event);
}

void ChatMessagesView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        QGraphicsView::dropEvent(event);
        return;
    }
    QStringList files;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls)
        files.append(url.toLocalFile());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    emit sendFilesRequested(files, 0, false);
}

void ChatMessagesView::updatePrivateSessionOverlay()
{
    // Without the engine wrapper there is no private session to tell of.
    const EventStorage::PrivateSessionEvent session =
        m_talk ? m_talk->privateSession(m_model->conversationId()) : EventStorage::PrivateSessionEvent();
    const QString privacy =
        tr("All messages, images, videos and files shared in the Private Session are secure and disappear once this "
           "mode is turned off or after 30 minutes of inactivity.\n\nEnjoy full privacy:\nno trace of this chat is "
           "stored on any devices as well as our server.");
    if (session.isStarting())
        m_overlay->setTexts(tr("Please wait while we start the Private Session."), privacy);
    else if (session.isActive() && session.isOnThisDevice())
        m_overlay->setTexts(tr("Private Session ON."), privacy);
    else
        m_overlay->setTexts(tr("Private Session is in progress on another device."),
                            tr("You are currently in a Private Session on another device\n\nEnd the Private Session "
                               "and continue as a regular ZubbApp chat or start a new one in a Private Session on "
                               "this device"));
    m_overlay->resize(size());
    m_overlay->setVisible(session.hasSession());
}

// The model has emptied itself for the session.
void ChatMessagesView::onPrivateSessionAdded(const QString& conversationId)
{
    if (conversationId != m_model->conversationId())
        return;
    updateSceneRect();
    updatePrivateSessionOverlay();
}

void ChatMessagesView::onPrivateSessionUpdated(const QString& conversationId)
{
    if (conversationId == m_model->conversationId() && m_model->rowCount() == 0)
        updatePrivateSessionOverlay();
}

void ChatMessagesView::onPrivateSessionRemoved(const QString& conversationId)
{
    if (conversationId != m_model->conversationId())
        return;
    // The model has dropped the session's chat and asked for the history again.
    m_overlay->hide();
}
