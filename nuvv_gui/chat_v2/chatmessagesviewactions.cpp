// ChatMessagesView: what the user does with messages rather than with the timeline:
// the view states, text selection and copying, search matches, the row menu and the
// seen-by list.
#include "chat_v2/chatmessagesview.h"

#include "chat_v2/graphicsitems/chatitemcontainergraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "chat_v2/graphicsitems/chatmessageitemgraphicswidget.h"
#include "chat_v2/seenbypopup.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicstext.h"
#include "models/chatmessagesmodel.h"
#include "models/chatmessagesselectionmodel.h"
#include "sessionmanager.h"
#include "storage/hidemessageevent.h"
#include "storage/messageevent.h"
#include "storage/seenevent.h"
#include "talk/conversation.h"
#include "talk/jid.h"
#include "talk/rosteritem.h"
#include "talk/talk.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace {

// This number is compared both with the model's TypeRole and with an event's own type(), so the
// two must keep using the same value for messages.
constexpr int messageType = 1;
// Milliseconds until the first auto-scroll tick; after that autoScroll sets each interval from the
// pointer's distance.
constexpr int autoScrollStart = 100;
// Caps the interval at 4900 / 49 = 100 ms and keeps a distance of 0 from dividing by zero.
constexpr int minimumAutoScrollDistance = 7;
constexpr int maxCenteringPasses = 4;

} // namespace

// Switches the state and undoes what the old one held: leaving Edit removes the highlight of the
// edited row, leaving Selection forgets the ticked events. Setting the current state again does
// nothing, so ticks survive that.
void ChatMessagesView::setViewState(int state)
{
    if (state == m_viewState)
        return;
    const int old = m_viewState;
    if (old == Edit)
        setEditedIndex(QModelIndex());
    else if (old == Selection)
        m_selectedEvents.clear();
    m_viewState = state;
    // A row already chosen through setEditedIndex, as the row menu does, is kept. Otherwise the
    // newest editable row that has not been removed is taken. If there is none, the state is still
    // Edit, with no edited row and no signal.
    if (state == Edit && !m_editedIndex.isValid()) {
        // Row 0 is a candidate too: a chat may hold just one editable message.
        for (int row = m_model->rowCount() - 1; row >= 0; --row) {
            const QModelIndex index = m_model->index(row);
            if (index.data(ChatMessagesModel::EditableRole).toBool()
                && !index.data(ChatMessagesModel::RemovedRole).toBool()) {
                setEditedIndex(index);
                emit editMessageRequested(m_model->eventAt(index));
                break;
            }
        }
    }
    // Check boxes depend on whether the view is in Selection, so rows need their look renewed when
    // it begins or ends. Going between Normal and Edit leaves them as they are.
    if (old == Selection || state == Selection) {
        markAllRowsStale();
        relayout();
    }
}

QList<EventStorage::Event> ChatMessagesView::selectedEvents() const
{
    // The hash gives its values in no particular order, so callers that need the messages in time
    // order must sort them.
    return m_selectedEvents.values();
}

EventStorage::Event ChatMessagesView::editedEvent() const
{
    return m_model->eventAt(m_editedIndex);
}

void ChatMessagesView::setEditedIndex(const QModelIndex& index)
{
    // Gives null for a row with no container, no item or an item of another type. The type check
    // is what makes the static_cast valid.
    auto messageItem = [this](const QModelIndex& row) -> ChatMessageItemGraphicsWidget* {
        ChatItemContainerGraphicsWidget* container = containerOf(row);
        if (!container || !container->item() || container->item()->type() != ChatItemTypes::Message)
            return nullptr;
        return static_cast<ChatMessageItemGraphicsWidget*>(container->item());
    };
    // The old highlight has to go before m_editedIndex is overwritten, since that index is the way
    // back to the old row. Setting the same row again turns its highlight off and on.
    if (ChatMessageItemGraphicsWidget* old = messageItem(m_editedIndex))
        old->setHighlighted(false);
    m_editedIndex = index;
    if (ChatMessageItemGraphicsWidget* item = messageItem(m_editedIndex))
        item->setHighlighted(true);
}

// Works only as a slot, because sender() tells which row's box was clicked.
void ChatMessagesView::onCheckBoxClicked(bool checked)
{
    const QModelIndex index = indexOfSender(sender());
    if (!index.isValid())
        return;
    // Built for unticking too: the hash is keyed by the marker's id, so removal has to derive the
    // key just as insertion did.
    const EventStorage::HideMessageEvent marker(m_model->eventAt(index));
    if (checked)
        m_selectedEvents.insert(marker.id(), marker);
    else
        m_selectedEvents.remove(marker.id());
}

// The base class passes the press to the items first. Other buttons stop there, so a right click
// leaves the selection in place for the row menu.
void ChatMessagesView::mousePressEvent(QMouseEvent* event)
{
    QGraphicsView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    ChatMessagesSelectionModel* selection = m_model->selectionModel();
    if (ChatItemContainerGraphicsWidget* container = containerAtPos(event->pos())) {
        const QModelIndex index = indexOfContainer(container);
        if (TextGraphicsWidget* text = textWidgetOf(index)) {
            const int hit = text->cursorForPosition(mapToScene(event->pos()), Qt::FuzzyHit).position();
            m_anchorIndex = index;
            // Start and end coincide until the pointer moves: a plain click sets an anchor but
            // selects nothing.
            m_selectionStart = hit;
            m_selectionEnd = hit;
        }
    }
    // A press in the text of the one selected row keeps the selection. Any other press clears it,
    // including one that hits no text, for which no anchor is set.
    const bool onlyThisSelected = m_anchorIndex.isValid() && selection->isRowSelected(m_anchorIndex.row())
        && selection->selectedIndexes().size() == 1;
    if (!onlyThisSelected)
        selection->clearSelection();
}

void ChatMessagesView::mouseMoveEvent(QMouseEvent* event)
{
    QGraphicsView::mouseMoveEvent(event);
    // Mouse events synthesized from touch neither extend the selection nor start auto-scrolling.
    if (event->source() != Qt::MouseEventNotSynthesized)
        return;
    if (viewport()->rect().contains(event->pos()))
        m_autoScrollTimer.stop();
    else if (!m_autoScrollTimer.isActive())
        m_autoScrollTimer.start(autoScrollStart, this);
    if (!(event->buttons() & Qt::LeftButton) || !m_anchorIndex.isValid())
        return;
    ChatItemContainerGraphicsWidget* container = containerAtPos(event->pos());
    const QModelIndex index = container ? indexOfContainer(container) : QModelIndex();
    TextGraphicsWidget* text = textWidgetOf(index);
    // Over a gap or a row without text the selection stays as the last move left it.
    if (!text)
        return;
    m_selectionEnd = text->cursorForPosition(mapToScene(event->pos()), Qt::FuzzyHit).position();
    // The start offset belongs to the anchor row and the end offset to the row under the pointer.
    // Pressing at character 5 of row 3 and dragging to character 2 of row 7 gives selectRow(3, 7,
    // 5, 2); an upward drag passes the larger row first.
    m_model->selectionModel()->selectRow(m_anchorIndex.row(), index.row(), m_selectionStart, m_selectionEnd);
}

void ChatMessagesView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    if (event->source() == Qt::MouseEventNotSynthesized && m_autoScrollTimer.isActive())
        m_autoScrollTimer.stop();
    // Ends the drag only; what was selected stays in the selection model.
    m_anchorIndex = QPersistentModelIndex();
    m_selectionStart = 0;
    m_selectionEnd = 0;
    markConversationSeen();
}

// Carries the selection model's changes into the text items. Rows without a text item are skipped.
void ChatMessagesView::onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    for (const QModelIndex& index : deselected.indexes()) {
        if (TextGraphicsWidget* text = textWidgetOf(index)) {
            // With the text's signals blocked, this change cannot come back through
            // onTextSelectionChanged and alter the model that caused it.
            const QSignalBlocker blocker(text);
            text->clearSelection();
        }
    }
    for (const QModelIndex& index : selected.indexes())
        showSelectedText(index);
}

void ChatMessagesView::showSelectedText(const QModelIndex& index)
{
    const ChatMessagesSelectionModel* selection = m_model->selectionModel();
    if (TextGraphicsWidget* text = textWidgetOf(index)) {
        const QSignalBlocker blocker(text);
        text->select(selection->selectionStart(index.row()), selection->selectionEnd(index.row()));
    }
}

// The opposite direction to onSelectionChanged: a selection made inside one text item is recorded
// in the selection model.
void ChatMessagesView::onTextSelectionChanged()
{
    auto* text = qobject_cast<TextGraphicsWidget*>(sender());
    const QModelIndex index = indexOfSender(sender());
    if (!text || !index.isValid())
        return;
    ChatMessagesSelectionModel* selection = m_model->selectionModel();
    const QTextCursor cursor = text->textCursor();
    // With several rows selected the drag in mouseMoveEvent decides the range, and one text's
    // report would shrink it to a single row. An emptied text selection is not passed on either.
    if (selection->selectedIndexes().size() <= 1 && cursor.hasSelection())
        selection->selectRow(index.row(), index.row(), cursor.selectionStart(), cursor.selectionEnd());
}

// The farther out the pointer, the faster the steps, by the square of the distance: 7 pixels or
// less give 100 ms, 14 give 25 ms, 70 give 1 ms. From 71 on the division yields 0, and the timer
// fires as often as the event loop allows.
int ChatMessagesView::autoScrollInterval(int distance)
{
    const int d = std::max(distance, minimumAutoScrollDistance);
    return 4900 / (d * d);
}

void ChatMessagesView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_relayoutTimer.timerId()) {
        relayout();
        return;
    }
    if (event->timerId() == m_autoScrollTimer.timerId()) {
        autoScroll();
        return;
    }
    if (event->timerId() == m_fillTimer.timerId()) {
        fillSomeRows();
        return;
    }
    QGraphicsView::timerEvent(event);
}

// Asks for the cursor position itself, because a pointer resting outside the viewport sends no
// move events.
void ChatMessagesView::autoScroll()
{
    const QRect r = viewport()->rect();
    const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
    if (r.contains(p)) {
        m_autoScrollTimer.stop();
        return;
    }
    // How far the pointer is outside on this axis, negative when within it. With top 0, bottom 399
    // and height 400, y = 450 gives 450 - 400 = 50, y = -30 gives 429 - 400 = 29 and y = 200 gives
    // -200.
    const int dy = std::max(p.y() - r.top(), r.bottom() - p.y()) - r.height();
    const int dx = std::max(p.x() - r.left(), r.right() - p.x()) - r.width();
    const int d = std::max(dx, dy);
    if (d < 0)
        return;
    // Starting the running timer again replaces its interval, so the speed follows the pointer
    // from tick to tick.
    m_autoScrollTimer.start(autoScrollInterval(d), this);
    // Each axis scrolls by itself. The first pixel outside counts as 0, which keeps the timer
    // going without a step.
    if (dy > 0)
        verticalScrollBar()->triggerAction(p.y() < r.center().y() ? QAbstractSlider::SliderSingleStepSub
                                                                   : QAbstractSlider::SliderSingleStepAdd);
    if (dx > 0)
        horizontalScrollBar()->triggerAction(p.x() < r.center().x() ? QAbstractSlider::SliderSingleStepSub
                                                                     : QAbstractSlider::SliderSingleStepAdd);
}

void ChatMessagesView::copySelection(bool quoted)
{
    QModelIndexList indexes = m_model->selectionModel()->selectedIndexes();
    // The selection lists rows in the order its ranges were made; sorting puts the copied text in
    // timeline order.
    std::sort(indexes.begin(), indexes.end());
    QStringList texts;
    const int role = quoted ? ChatMessagesModel::QuotedCopyRole : ChatMessagesModel::SelectedTextRole;
    for (const QModelIndex& index : qAsConst(indexes))
        texts.append(index.data(role).toString());
    // With no row selected the clipboard keeps what it had.
    if (!texts.isEmpty())
        QApplication::clipboard()->setText(texts.join(QLatin1Char('\r')), QClipboard::Clipboard);
}

void ChatMessagesView::copyIndex(const QModelIndex& index, bool quoted)
{
    const QString text =
        index.data(quoted ? ChatMessagesModel::QuotedCopyRole : ChatMessagesModel::SelectedTextRole).toString();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// Prepares the text for the row menu: a click within the existing selection, its ends included,
// keeps it, and a click elsewhere replaces it with the word there.
void ChatMessagesView::selectWordAt(const QModelIndex& index, const QPoint& globalPos)
{
    TextGraphicsWidget* text = textWidgetOf(index);
    if (!text)
        return;
    const QTextCursor current = text->textCursor();
    QTextCursor hit = text->cursorForPosition(mapToScene(viewport()->mapFromGlobal(globalPos)), Qt::ExactHit);
    if (current.hasSelection() && hit.position() >= current.selectionStart()
        && hit.position() <= current.selectionEnd())
        return;
    m_model->selectionModel()->clearSelection();
    // The old selection is already gone here, so a hit at the very start or end of the text leaves
    // nothing selected.
    if (hit.atStart() || hit.atEnd())
        return;
    // In "hello world" a hit at 8 moves to 6 and then to 11, so "world" is selected. The text's
    // signals are not blocked here, unlike in showSelectedText, so onTextSelectionChanged can
    // record the word in the selection model.
    hit.movePosition(QTextCursor::StartOfWord);
    const int from = hit.position();
    hit.movePosition(QTextCursor::EndOfWord);
    text->select(from, hit.position());
}

void ChatMessagesView::setSearchText(const QString& text)
{
    // Position -1 with length 0 takes the highlight off without centring. It comes before the
    // search, since a new match replaces m_currentMatch and the old row could no longer be found.
    // With no current match this call scrolls to the bottom.
    highlightMatch(m_currentMatch, -1, 0);
    if (text.isEmpty())
        scrollToBottom();
    m_model->search(text);
}

void ChatMessagesView::findNext()
{
    highlightMatch(m_currentMatch, -1, 0);
    m_model->nextMatch();
}

void ChatMessagesView::findPrevious()
{
    highlightMatch(m_currentMatch, -1, 0);
    m_model->previousMatch();
}

// Makes the row the current match. An invalid index means there is no match and returns the view
// to the bottom; a negative position changes the highlight but leaves the view where it is.
void ChatMessagesView::highlightMatch(const QPersistentModelIndex& index, int innerPosition, int length)
{
    m_currentMatch = index;
    if (!index.isValid()) {
        scrollToBottom();
        return;
    }
    ChatItemContainerGraphicsWidget* container = containerOf(index);
    if (!container)
        return;
    if (innerPosition >= 0)
        centerOnRow(container);
    if (TextGraphicsWidget* text = textWidgetOf(index))
        text->setHighlightRange(innerPosition, length, m_matchFormat);
}

void ChatMessagesView::centerOnRow(ChatItemContainerGraphicsWidget* container)
{
    // The rows laid out on the way there may move it again, each one only once.
    for (int pass = 0; pass < maxCenteringPasses; ++pass) {
        layOutRow(container);
        centerOn(container);
        const QPointF center = mapFromScene(container->sceneBoundingRect().center());
        // One pixel of tolerance absorbs rounding to whole pixels. A row near either end of the
        // timeline may be impossible to centre, and then the pass limit ends the loop.
        if (std::abs(center.y() - viewport()->rect().center().y()) <= 1)
            return;
    }
}

// The same three states disable an open menu in showContextMenu; the two lists have to stay in
// step. Without a session manager the service counts as unreachable.
bool ChatMessagesView::isServiceReachable() const
{
    if (!m_sessionManager)
        return false;
    const SessionManager::SessionState state = m_sessionManager->sessionState();
    return state != SessionManager::NotReachable && state != SessionManager::CheckingReachability
        && state != SessionManager::ReconnectingToJabber;
}

void ChatMessagesView::onContextMenuRequested(const QPoint& pos)
{
    ChatItemContainerGraphicsWidget* container = containerAtPos(pos);
    const AbstractChatItemGraphicsWidget* item = container ? container->item() : nullptr;
    if (!item || item->type() == ChatItemTypes::State || item->type() == ChatItemTypes::Seen)
        return;
    showContextMenu(indexOfContainer(container), viewport()->mapToGlobal(pos));
}

// Opens the menu without waiting for it: the choice arrives later in onContextMenuAction. The
// persistent index follows the row if history is inserted meanwhile.
void ChatMessagesView::showContextMenu(const QPersistentModelIndex& index, const QPoint& globalPos)
{
    if (!index.isValid() || index.data(ChatMessagesModel::RemovedRole).toBool())
        return;
    auto* menu = new ChatContextMenu(index, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setDarkPaletteEnabled(true);
    connect(menu, &ChatContextMenu::actionTriggered, this, &ChatMessagesView::onContextMenuAction);
    if (m_sessionManager) {
        // The menu is the connection's context object, so the connection ends when the menu
        // deletes itself on closing. Until then, losing or regaining the service disables or
        // enables it while open.
        connect(m_sessionManager, &SessionManager::sessionStateChanged, menu, [menu](SessionManager::SessionState state) {
            menu->setEnabled(state != SessionManager::NotReachable && state != SessionManager::CheckingReachability
                             && state != SessionManager::ReconnectingToJabber);
        });
    }
    menu->setEnabled(isServiceReachable());

    // Without the engine wrapper nothing can be changed: copying and search only.
    const QString id = m_model->conversationId();
    bool restricted = true;
    bool takesPart = false;
    if (m_talk) {
        // In a conference, changes depend on whether the user is still a participant. In a
        // one-to-one chat the user always takes part, but a blocked contact or one who is not a
        // friend restricts it.
        if (talk::isConferenceJid(id)) {
            restricted = false;
            takesPart = m_talk->conversation(id).hasParticipant(m_talk->ownJid());
        } else {
            restricted = m_talk->isBlocked(id) || m_talk->rosterItem(id).isNotFriend();
            takesPart = true;
        }
    }
    const bool isMessage = index.data(ChatMessagesModel::TypeRole).toInt() == messageType;
    // A message still on its way cannot be deleted. In Selection the check boxes choose what to
    // delete, so the menu does not offer it. A settled incoming message gets DeleteForMe alone, a
    // settled outgoing one gets both.
    const bool deletable = !restricted && takesPart && m_viewState != Selection
        && index.data(ChatMessagesModel::DeliveryStatusRole).toInt() == EventStorage::Event::Settled;
    menu->action(ChatContextMenu::Copy)->setVisible(isMessage);
    menu->action(ChatContextMenu::CopyQuoted)->setVisible(isMessage);
    menu->action(ChatContextMenu::EditMessage)
        ->setVisible(!restricted && takesPart && index.data(ChatMessagesModel::EditableRole).toBool());
    menu->action(ChatContextMenu::DeleteForMe)->setVisible(deletable);
    menu->action(ChatContextMenu::DeleteForAll)
        ->setVisible(deletable && isMessage && !index.data(ChatMessagesModel::IncomingRole).toBool());
    if (isMessage)
        selectWordAt(index, globalPos);
    menu->popup(globalPos);
}

void ChatMessagesView::dropSearchFor(const QPersistentModelIndex& index)
{
    // A valid index keeps the view in place, where setSearchText with an empty text would jump to
    // the bottom, away from the row being deleted.
    highlightMatch(index, -1, 0);
    m_model->search(QString());
}

void ChatMessagesView::onContextMenuAction(ChatContextMenu::Action action, const QPersistentModelIndex& index)
{
    // The row may have been removed while the menu was open.
    if (!index.isValid())
        return;
    switch (action) {
    case ChatContextMenu::Copy:
    case ChatContextMenu::CopyQuoted: {
        const bool quoted = action == ChatContextMenu::CopyQuoted;
        // A row that is part of the selection copies the whole selection, other rows included;
        // otherwise just this row is copied.
        if (m_model->selectionModel()->rowIntersectsSelection(index.row(), QModelIndex()))
            copySelection(quoted);
        else
            copyIndex(index, quoted);
        break;
    }
    case ChatContextMenu::Search:
        emit searchRequested();
        break;
    case ChatContextMenu::EditMessage:
        // Checked again because the message may have stopped being editable while the menu was
        // open. The index is set before the signal, so a switch to Edit in response keeps this row
        // rather than searching for the newest.
        if (index.data(ChatMessagesModel::EditableRole).toBool()) {
            setEditedIndex(index);
            emit editMessageRequested(editedEvent());
        }
        break;
    case ChatContextMenu::DeleteForMe: {
        dropSearchFor(index);
        ChatItemContainerGraphicsWidget* container = containerOf(index);
        GraphicsButton* box = container && container->item() ? container->item()->selectionCheckBox() : nullptr;
        if (!box)
            break;
        const EventStorage::HideMessageEvent marker(m_model->eventAt(index));
        // The signal carries no events, so the marker has to be among the selected ones before it
        // is emitted. If ticking the box were to insert it too, the same id would merely replace
        // the entry.
        m_selectedEvents.insert(marker.id(), marker);
        box->setChecked(true);
        emit deleteMessagesRequested();
        break;
    }
    case ChatContextMenu::DeleteForAll: {
        dropSearchFor(index);
        const EventStorage::Event event = m_model->eventAt(index);
        if (event.type() != messageType || !m_talk)
            break;
        // Deleting for everyone is sent as a change to the message itself: a copy marked as
        // modified, with no body, goes out as being sent. Other event types are turned away above,
        // as they have no body to empty.
        EventStorage::MessageEvent removal(event);
        removal.setWasModified(true);
        removal.setBody(QString());
        removal.setDeliveryStatus(EventStorage::Event::BeingSent);
        m_talk->sendEvent(removal);
        break;
    }
    }
}

void ChatMessagesView::onSeenChanged()
{
    // A popup not built yet takes the seen row when it first shows.
    if (!m_seenByPopup)
        return;
    const int rows = m_model->rowCount();
    // Searches from the bottom, so the newest seen row wins. When there is none, the popup gets a
    // default event in place of its previous list.
    for (int row = rows - 1; row >= 0; --row) {
        const QModelIndex index = m_model->index(row);
        if (index.data(ChatMessagesModel::TypeRole).toInt() == EventStorage::SeenEvent().type()) {
            m_seenByPopup->setSeenEvent(EventStorage::SeenEvent(m_model->eventAt(index)));
            return;
        }
    }
    m_seenByPopup->setSeenEvent(EventStorage::SeenEvent());
}

void ChatMessagesView::onSeenHoverEnter(const QRect& sceneRect)
{
    const QPoint topLeft = viewport()->mapToGlobal(mapFromScene(sceneRect.topLeft()));
    // The popup has to be built before onSeenChanged, which returns at once while there is none.
    SeenByPopup* popup = seenByPopup();
    onSeenChanged();
    // An inactive window does not raise the popup over other windows. Only the corner is mapped to
    // the screen; the size is passed in scene units, which fits as long as the view is not scaled.
    if (window()->isActiveWindow())
        popup->showAt(QRect(topLeft, sceneRect.size()), -1);
}

void ChatMessagesView::onSeenHoverLeave(const QRect& /*sceneRect*/)
{
    // Moving from the row onto the popup also counts as leaving the row, so the popup stays open
    // while the cursor is within its frame.
    if (m_seenByPopup && !m_seenByPopup->frameGeometry().contains(QCursor::pos()))
        m_seenByPopup->close();
}
