// Sending text, edits, deletion and chat states of the conversation page.
#include "mainwindow/pages/conversationpageconentwidget.h"

#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/chatmessagesview.h"
#include "mainwindow/pages/chatstatenotifier.h"

#include "storage/messageevent.h"
#include "talk/recordtype.h"
#include "talk/talk.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A 100×100 picture that pasting or dropping a file put into the input.
const QRegularExpression& pastedPicturePattern()
{
    // Compiled once, on first use. Capture 1 is the src value, which sendPastedPictures() turns
    // into a file path.
    static const QRegularExpression pattern(QStringLiteral(
        "<img[^s]+src=\\s*\"([^\"]+)\\\"[^s]width=\\\"100\\\"[^s]height=\\\"100\\\"[^/<]+(/>|</img>)"));
    return pattern;
}

} // namespace

// The input bar follows the state even when no view is shown. The view itself changes last,
// because its old state decides whether the input is cleared.
void ConversationPageConentWidget::setViewState(ChatMessagesView* view, int state)
{
    m_inputBar->setSelectionMode(state == ChatMessagesView::Selection);
    if (!view)
        return;
    // In Edit the input holds the text of the edited message, which must not stay behind as if
    // newly typed. A caller that wants text in the input sets it after this call.
    if (view->viewState() == ChatMessagesView::Edit)
        m_inputBar->clear();
    view->setViewState(state);
}

// Returns true if at least one picture was handed to sendFiles(). The input is only read here;
// clearing it is left to the caller.
bool ConversationPageConentWidget::sendPastedPictures()
{
    QStringList files;
    QRegularExpressionMatchIterator matches = pastedPicturePattern().globalMatch(m_inputBar->toHtml());
    while (matches.hasNext()) {
        const QUrl url = QUrl::fromUserInput(matches.next().captured(1));
        // Web addresses and files that no longer exist are passed over and do not count as sent.
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
            files << url.toLocalFile();
    }
    for (const QString& file : qAsConst(files))
        sendFiles({file}, 0, false);
    return !files.isEmpty();
}

void ConversationPageConentWidget::sendMessageClicked()
{
    // Only text the user could see is sent: a chat whose input does not show (a number's
    // call page) has none.
    if (currentConversationJid.isEmpty() || !m_inputBar->isVisibleTo(this))
        return;
    // Pictures go out as files first; whatever was typed beside them follows as a message.
    const QString text = m_inputBar->text();
    // Has to run before the input is cleared, since it reads the pictures from the input's HTML.
    const bool picturesSent = sendPastedPictures();
    ChatMessagesView* view = shownView();
    const int state = view ? view->viewState() : ChatMessagesView::Normal;
    m_inputBar->clear();
    if (picturesSent && text.isEmpty())
        return;
    sendTextMessage(text, state, view);
}

// Sends a new message or, in Edit state, the edited event with a new body. Empty text gets through
// only as an edit: changing "abc" to "" is sent as modified, while "" in Normal state returns
// early.
void ConversationPageConentWidget::sendTextMessage(const QString& text, int viewState, ChatMessagesView* view)
{
    EventStorage::MessageEvent message;
    if (viewState == ChatMessagesView::Edit && view) {
        const EventStorage::Event edited = view->editedEvent();
        if (edited.conversationId() == currentConversationJid && edited.type() == talk::MessageEventRecord) {
            message = EventStorage::MessageEvent(edited);
            // The event was fetched before the view leaves Edit. Unchanged text ends the edit too,
            // but sends nothing.
            setViewState(view, ChatMessagesView::Normal);
            if (message.body() == text)
                return;
            message.setWasModified(true);
        } else if (text.isEmpty()) {
            return;
        }
    } else if (text.isEmpty()) {
        // Nothing typed sends nothing, in normal and selection state alike.
        return;
    }
    message.setConversationId(currentConversationJid);
    message.setBody(text);
    message.setDeliveryStatus(message.wasModified() ? 1 : 0);
    if (!m_talk)
        return;
    m_talk->sendEvent(message);
    // ConversationsPage answers this by resetting its search widget.
    emit messageSent(currentConversationJid);
}

void ConversationPageConentWidget::editMessageRequested()
{
    setViewState(shownView(), ChatMessagesView::Edit);
}

void ConversationPageConentWidget::editMessage(EventStorage::Event event)
{
    // Must come before setText(): if the view is already in Edit, the state change clears the
    // input.
    setViewState(shownView(), ChatMessagesView::Edit);
    if (event.conversationId() == currentConversationJid && !event.isRemoved())
        m_inputBar->setText(event.displayText());
    m_inputBar->setFocus(Qt::OtherFocusReason);
}

// The event goes out as it is and messageSent is not emitted, so a search in progress stays.
void ConversationPageConentWidget::resendMessage(EventStorage::Event event)
{
    if (m_talk && !currentConversationJid.isEmpty() && event.conversationId() == currentConversationJid)
        m_talk->sendEvent(event);
}

void ConversationPageConentWidget::deleteMessagesRequested()
{
    setViewState(shownView(), ChatMessagesView::Selection);
}

void ConversationPageConentWidget::deleteMessagesClicked()
{
    ChatMessagesView* view = shownView();
    const int count = view ? view->selectedEvents().size() : 0;
    // With nothing selected there is nothing to confirm, so the request just ends the selection.
    if (count == 0) {
        setViewState(view, ChatMessagesView::Normal);
        return;
    }
    MessageBox* box = MessageBox::warning(window(),
                                          tr("Your messages are going to be deleted from your history. Other "
                                             "participants are still going to see those messages."),
                                          QString(), QMessageBox::NoButton);
    // The selection is read again on acceptance; the count on the button is the one from the
    // moment of asking.
    connect(box, &QDialog::accepted, this, &ConversationPageConentWidget::deleteSelectedMessagesClicked);
    auto* remove = new Button(count == 1 ? tr("Delete message") : tr("Delete %0 messages").replace(QLatin1String("%0"), QString::number(count)),
                              Button::Green, box);
    remove->setObjectName(QStringLiteral("deleteButton"));
    box->addButton(remove, QMessageBox::AcceptRole);
    auto* cancel = new Button(tr("Cancel"), Button::Grey, box);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->addButton(cancel, QMessageBox::RejectRole);
}

void ConversationPageConentWidget::deleteSelectedMessagesClicked()
{
    ChatMessagesView* view = shownView();
    // Taken before the view leaves Selection, so the list does not depend on what the view keeps
    // afterwards.
    const QList<EventStorage::Event> events = view ? view->selectedEvents() : QList<EventStorage::Event>();
    setViewState(view, ChatMessagesView::Normal);
    if (!events.isEmpty() && m_talk)
        m_talk->deleteEvents(currentConversationJid, events);
}

void ConversationPageConentWidget::messageTextChanged()
{
    // Text put back from a draft is not typing and must not be reported as a chat state.
    if (m_restoringDraft)
        return;
    m_chatStates->textChanged(currentConversationJid, m_inputBar->isEmpty());
}

void ConversationPageConentWidget::sendChatStateNotificationMessage(QString jid, int state)
{
    m_chatStates->notify(jid, state);
}
