// Calls, the call area and private sessions of the conversation page.
#include "mainwindow/pages/conversationpageconentwidget.h"

#include "mainwindow/pages/conversationpagesplitter.h"

#include "chat_v2/callmenu.h"
#include "chat_v2/callwidget.h"
#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/chatmessagesview.h"
#include "chat_v2/contactinfoheaderwidget.h"
#include "chat_v2/privatesessionwidget.h"

#include "factory.h"
#include "shell/application.h"
#include "statuscontroller.h"
#include "storage/callevent.h"
#include "storage/privatesessionevent.h"
#include "talk/callinstance.h"
#include "talk/device.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/participant.h"
#include "talk/phoneinfo.h"
#include "talk/recordtype.h"
#include "talk/statusset.h"
#include "talk/talk.h"
#include "util/singleinstance.h"
#include "util/textsanitizing.h"
#include "widgets/messagebox.h"

#include <QLayout>
#include <QScopedValueRollback>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

namespace {

// The window that answers the program's own boxes: the activation window, else the page's.
QWidget* callBoxParent(QWidget* page)
{
    // Any link of this chain may be missing, and the page's own window then serves as parent.
    Application* application = Application::instance();
    SingleInstance* instance = application ? application->singleInstance() : nullptr;
    QWidget* activation = instance ? instance->activationWindow() : nullptr;
    return activation ? activation : page->window();
}

// Everyone else left the group: a call would ring nobody. A group whose members are not
// known yet is not alone.
bool isOnlyMemberLeft(const talk::Conversation& group, const QString& own)
{
    // The emptiness check is needed because all_of() is true for an empty list, which would make a
    // group with unknown members look deserted.
    const QList<talk::Participant> members = group.participants();
    return !members.isEmpty()
        && std::all_of(members.cbegin(), members.cend(), [&own](const talk::Participant& p) { return p.id() == own; });
}

} // namespace

// Only a call that passes every check reaches placeCall(). A missing chat or engine ends it
// silently, while the other refusals explain themselves in a box. The microphone is required for
// video calls too.
void ConversationPageConentWidget::makeCall(bool withVideo)
{
    const QString jid = currentConversationJid;
    talk::MediaEngine* engine = mediaEngine();
    if (jid.isEmpty() || !engine)
        return;
    const talk::Device microphone = engine->microphoneDevice();
    if (!microphone.isValid() || microphone.isNone()) {
        MessageBox::critical(callBoxParent(this), tr("No device found"),
                             tr("No microphone detected. Please ensure your microphone is working properly in order "
                                "to place a call."));
        return;
    }
    // Both group checks need m_talk; without it they are skipped and the call is placed.
    if (talk::isConferenceJid(jid) && m_talk && isOnlyMemberLeft(m_talk->conversation(jid), m_talk->ownJid())) {
        MessageBox::information(callBoxParent(this), tr("Call"), tr("Nobody else is in this group to call."));
        return;
    }
    // The limit itself is allowed: a group of exactly maxCallParticipants can still be called, one
    // more cannot.
    if (talk::isConferenceJid(jid) && m_talk &&
        m_talk->conversation(jid).participantCount() > maxCallParticipants) {
        MessageBox::warning(callBoxParent(this), tr("Warning"),
                            tr("The maximum number of participants (%1) for a call has been reached.")
                                .arg(maxCallParticipants));
        return;
    }
    engine->placeCall(jid, withVideo);
}

void ConversationPageConentWidget::audioCallClicked(const QRect& globalRect)
{
    const QString jid = currentConversationJid;
    talk::MediaEngine* engine = mediaEngine();
    if (jid.isEmpty() || !engine)
        return;
    // A call that already exists for this chat is accepted without video instead of placing a
    // second one.
    if (talk::CallInstance* call = engine->callInstance(jid)) {
        call->accept(false);
        return;
    }
    const talk::StatusSet presence = m_statuses ? m_statuses->status(jid) : talk::StatusSet();
    // Groups are called at once, and so is a contact with a valid last-on-mobile value or a
    // presence above 1. For others the menu opens and the call waits for its callRequest signal.
    if (talk::isConferenceJid(jid) || presence.lastOnMobile().isValid() || presence.status().presence() > 1)
        makeCall(false);
    else
        showCallMenu(globalRect);
}

void ConversationPageConentWidget::videoCallClicked()
{
    talk::MediaEngine* engine = mediaEngine();
    if (currentConversationJid.isEmpty() || !engine)
        return;
    // Video has no menu step: an existing call is accepted with video, otherwise makeCall() runs
    // its checks directly.
    if (talk::CallInstance* call = engine->callInstance(currentConversationJid))
        call->accept(true);
    else
        makeCall(true);
}

void ConversationPageConentWidget::showCallMenu(QRect globalRect)
{
    if (currentConversationJid.isEmpty())
        return;
    auto* menu = new CallMenu(m_statuses, currentConversationJid);
    m_callMenu = menu;
    // No parent is passed to the menu, so closing it is what frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &CallMenu::callRequest, this, &ConversationPageConentWidget::callRequest);
    menu->popup(globalRect.bottomLeft());
}

void ConversationPageConentWidget::callInitiated(QString callJid)
{
    // Paid calls are switched off whichever chat the new call belongs to; callDestroyed() decides
    // again when a call ends.
    m_callWidget->setPaidCallEnabled(false);
    if (!currentConversationJid.isEmpty() && callJid == currentConversationJid) {
        m_callWidget->clear();
        // This has to precede expandCallArea() below, which compares the widget's conversation
        // with the shown one to choose its path.
        m_callWidget->setCall(callJid);
        m_callWidget->show();
        setFullScreen(window()->windowState().testFlag(Qt::WindowFullScreen));
        // The area takes its share of the splitter as soon as the call begins.
        expandCallArea(m_callWidget->isCallAreaExpanded());
    }
    talk::MediaEngine* engine = mediaEngine();
    // UniqueConnection keeps the header from being updated twice per change if this runs again for
    // the same call. It works because the slot is a member function; a lambda could not be
    // recognised as a duplicate.
    if (talk::CallInstance* call = engine ? engine->callInstance(callJid) : nullptr)
        connect(call, &talk::CallInstance::stateChanged, this,
                &ConversationPageConentWidget::updateContactInfoHeaderButtons, Qt::UniqueConnection);
    updateContactInfoHeaderButtons();
}

// While this runs, m_endingCallJid makes shownHasCall() answer no for the ending call, so
// showCallArea() lays the page out as if it were gone already. The rollback restores the former
// value on return.
void ConversationPageConentWidget::callDestroyed(QString callJid)
{
    // The engine still lists the call while it reports its end.
    const QScopedValueRollback<QString> ending(m_endingCallJid, callJid);
    talk::MediaEngine* engine = mediaEngine();
    m_callWidget->setPaidCallEnabled(!engine || !engine->hasActiveCalls());
    if (!currentConversationJid.isEmpty() && callJid == currentConversationJid)
        showCallArea();
    // The widget may hold a call of a chat that is not shown, so it is compared separately.
    // Clearing comes after showCallArea(), which still looks at the widget's conversation.
    if (m_callWidget->conversationJid() == callJid)
        m_callWidget->clear();
    updateContactInfoHeaderButtons();
    updateFriendRequestWidgetData();
    updatePrivateSessionWidgetData();
}

bool ConversationPageConentWidget::isCallFullScreen() const
{
    // isHidden() is true only when the widget itself was hidden, so a full-screen call still
    // counts while the whole page is off screen.
    return !currentConversationJid.isEmpty() && !m_callWidget->isHidden() && m_callWidget->isFullScreenState()
        && m_callWidget->conversationJid() == currentConversationJid;
}

bool ConversationPageConentWidget::isPaidCallChat() const
{
    return !currentConversationJid.isEmpty() && talk::isPaidCallOnly(m_talk, currentConversationJid);
}

bool ConversationPageConentWidget::shownHasCall() const
{
    // The engine still lists the call while it reports its end.
    talk::MediaEngine* engine = mediaEngine();
    return engine && !currentConversationJid.isEmpty() && currentConversationJid != m_endingCallJid
        && engine->hasCall(currentConversationJid);
}

void ConversationPageConentWidget::showCallArea()
{
    const QString jid = currentConversationJid;
    if (jid.isEmpty())
        return;
    // A paid-call chat shows its call area whether or not a call is running, at full height and
    // without the header.
    if (isPaidCallChat()) {
        talk::MediaEngine* engine = mediaEngine();
        m_callWidget->setCurrentIndex(CallWidget::PaidCallPage);
        m_callWidget->setPaidCallEnabled(!engine || !engine->hasActiveCalls());
        updatePaidCallInfo(jid);
        m_header->hide();
        m_callWidget->show();
        expandCallArea(true);
        return;
    }
    m_callWidget->setCurrentIndex(talk::isConferenceJid(jid) ? CallWidget::ConferenceCallPage
                                                             : CallWidget::SingleCallPage);
    // The answer is taken once and used for the widget, the header and the size, so the three
    // agree. The header gives way only to a call that exists and is full screen; a full-screen
    // state left without a call does not hide it.
    const bool hasCall = shownHasCall();
    if (hasCall)
        m_callWidget->setCall(jid);
    m_callWidget->setVisible(hasCall);
    m_header->setVisible(!(hasCall && m_callWidget->isFullScreenState()));
    expandCallArea(hasCall && m_callWidget->isCallAreaExpanded());
}

void ConversationPageConentWidget::expandCallArea(bool expanded)
{
    // If the widget holds another chat's call, or none, only the page is resized and that call's
    // expanded state stays untouched.
    if (!currentConversationJid.isEmpty() && m_callWidget->conversationJid() == currentConversationJid)
        m_callWidget->setCallAreaExpanded(expanded);
    else
        updateCallAreaSize(expanded);
}

void ConversationPageConentWidget::updateCallAreaSize(bool expanded)
{
    if (expanded)
        closePopups();
    // Only the shown chat's own timeline and input ever show: a paid-call chat has neither,
    // and the stack may still hold the chat shown before.
    ChatMessagesView* view = isPaidCallChat() ? nullptr : shownView();
    const bool chatShown = !expanded && view && chatViews->currentWidget() == view;
    m_inputBar->setVisible(chatShown);
    chatViews->setVisible(chatShown);
    if (!chatShown)
        focusShownInput(Qt::OtherFocusReason);
    layout()->invalidate();

    // Without a call the timeline gets the whole height and the call area 0; an expanded call area
    // gets the reverse.
    const int pageHeight = height();
    int callPart = 0;
    int timelinePart = pageHeight;
    if (shownHasCall() || isPaidCallChat()) {
        if (expanded) {
            callPart = pageHeight;
            timelinePart = 0;
        } else {
            // The 2 is the splitter handle. For a page 802 high with an input bar of 100, h is
            // 700, the call gets ceil(233.1) = 234 and the timeline 466. Rounding up only the call
            // and subtracting it keeps the sum exactly h.
            const int h = pageHeight - m_inputBar->height() - 2;
            callPart = int(std::ceil(h * 0.333));
            timelinePart = h - callPart;
        }
    }
    // The handle is there only when both parts have height, so there is nothing to drag when one
    // of them fills the page.
    m_splitter->setHandleWidth(callPart > 0 && timelinePart > 0 ? 2 : 0);
    m_splitter->setSizes({callPart, timelinePart});
}

void ConversationPageConentWidget::updatePaidCallInfo(QString id)
{
    Factory* factory = Factory::instance();
    if (id.isEmpty() || !factory)
        return;
    const QString name = Util::isolatedName(factory->conversationDisplayName(id));
    // For a phone number, a call as the latest activity takes precedence and its details are
    // shown; otherwise the number's phone information is.
    if (talk::isPhoneNumberJid(id)) {
        const EventStorage::Event last = m_talk ? m_talk->conversation(id).lastActivity() : EventStorage::Event();
        if (last.type() == talk::CallEventRecord) {
            m_callWidget->setPaidCallEvent(name, EventStorage::CallEvent(last));
            return;
        }
        // The lookup takes the number without its plus sign: +12345 is looked up as 12345.
        const QString number = talk::jidNode(id).remove(QLatin1Char('+'));
        m_callWidget->setPaidCallPhoneInfo(name, factory->phoneInfoForNumber(number));
        return;
    }
    m_callWidget->clearPaidCallDetails();
    m_callWidget->setPaidCallPhoneInfo(name, factory->phoneInfo(id));
}

void ConversationPageConentWidget::goPrivateClicked()
{
    m_inputBar->setSelectionMode(false);
    askForPrivateSession(currentConversationJid, false);
}

void ConversationPageConentWidget::acceptPrivateSessionRequest()
{
    askForPrivateSession(currentConversationJid, true);
}

// With no file transfer or call in the chat the request goes out at once. Otherwise the user is
// asked first, and anything but Yes leaves the transfers, the call and the session as they are.
void ConversationPageConentWidget::askForPrivateSession(const QString& jid, bool accept)
{
    talk::MediaEngine* engine = mediaEngine();
    if (jid.isEmpty() || !m_talk || !engine)
        return;
    if (!engine->hasActiveFileTransfer(jid) && !engine->hasCall(jid)) {
        sendPrivateSessionRequest(jid, accept);
        return;
    }
    openPrivateSessionQuestion(
        jid, tr("Start the Private Session?"),
        tr("Calls and file transfers will be canceled in this chat if you enter Private Session.\nAre you sure you "
           "want to continue?"),
        [this, accept](const QString& askedJid) {
            // The answer comes later, so the engine is fetched again instead of capturing the
            // pointer from above, which may be outdated by then. Transfers and the call are ended
            // before the request is sent.
            if (talk::MediaEngine* media = mediaEngine()) {
                media->cancelTransfers(askedJid);
                media->endCall(askedJid);
            }
            sendPrivateSessionRequest(askedJid, accept);
        });
}

void ConversationPageConentWidget::sendPrivateSessionRequest(const QString& jid, bool accept)
{
    // Checked again because the way here may lead through a question answered much later.
    if (!m_talk)
        return;
    if (accept)
        m_talk->acceptPrivateSession(jid);
    else
        m_talk->requestPrivateSession(jid);
}

void ConversationPageConentWidget::cancelPrivateSessionRequest()
{
    askToEndPrivateSession(currentConversationJid);
}

// The session's state is not looked at: a pending request and a running session get the same
// question and the same endPrivateSession().
void ConversationPageConentWidget::askToEndPrivateSession(const QString& jid)
{
    if (jid.isEmpty())
        return;
    openPrivateSessionQuestion(
        jid, tr("End the Private Session?"),
        tr("You have chosen to exit the Private Session, this chat will be lost.\nContinue?"),
        [this](const QString& askedJid) {
            if (m_talk)
                m_talk->endPrivateSession(askedJid);
        });
}

void ConversationPageConentWidget::openPrivateSessionQuestion(const QString& jid, const QString& text,
                                                              const QString& informativeText,
                                                              const std::function<void(const QString&)>& onYes)
{
    // One question is open at a time. Rejecting the old one finishes it with a result other than
    // Yes, so its action does not run.
    if (m_privateSessionQuestion)
        m_privateSessionQuestion->reject();
    MessageBox* box = MessageBox::question(window(), text, informativeText);
    m_privateSessionQuestion = box;
    m_privateSessionQuestionJid = jid;
    // The answer acts on the chat it was asked for, even after switching chats.
    connect(box, &QMessageBox::finished, this, [onYes, jid](int result) {
        if (result == QMessageBox::Yes)
            onYes(jid);
    });
}

void ConversationPageConentWidget::dismissPrivateSessionQuestion(const QString& conversationId)
{
    // A question about another chat stays open; the one dismissed counts as not answered with Yes.
    if (m_privateSessionQuestion && m_privateSessionQuestionJid == conversationId)
        m_privateSessionQuestion->reject();
}

void ConversationPageConentWidget::privateSessionUpdated(QString conversationId)
{
    if (conversationId.isEmpty())
        return;
    // The draft is followed for background chats too, so this stands before the check for the
    // shown chat.
    followPrivateSessionDraft(conversationId);
    if (conversationId != currentConversationJid)
        return;
    // An accepted session hides Accept; the focus it had goes to the input, not to the Exit
    // button that Qt would hand it to. A session asked for here hid Go private: once the peer
    // accepts, the focus left on the bars, or none, goes to the input too.
    const bool acceptHadFocus = m_privateSessionWidget->acceptHasFocus();
    const bool wasOffered = m_inputBar->isEnabled();
    updateContactInfoHeaderButtons();
    updatePrivateSessionWidgetData();
    updateChatState();
    closePopups();
    const QWidget* focused = window()->focusWidget();
    // A focus widget that is no longer visible counts as lost focus, just like none at all.
    const bool focusOnBars = !focused || !focused->isVisible() || m_privateSessionWidget->isAncestorOf(focused)
        || m_header->isAncestorOf(focused);
    // Focus that was on Accept is enough by itself. Otherwise the input must have just become
    // enabled, the page must be visible and the focus lost or on the bars, so focus elsewhere in
    // the window is not stolen.
    if (m_inputBar->isEnabled() && (acceptHadFocus || (!wasOffered && isVisible() && focusOnBars)))
        focusShownInput(Qt::OtherFocusReason);
}

void ConversationPageConentWidget::updatePrivateSessionWidgetData()
{
    m_privateSessionWidget->setButtonsEnabled(isConnected());
    const EventStorage::PrivateSessionEvent session =
        m_talk && !currentConversationJid.isEmpty() ? m_talk->privateSession(currentConversationJid)
                                                    : EventStorage::PrivateSessionEvent();
    QString stateText;
    QString cancelText;
    bool acceptShown = false;
    bool cancelShown = false;
    // An incoming request offers Accept and Decline. An outgoing one can be cancelled, and an
    // active session left, only on the device that holds it; other devices see the state without a
    // button. In any other state the texts stay empty and the bar is hidden below.
    if (session.isStarting()) {
        stateText = tr("pending...");
        if (session.isIncoming()) {
            cancelText = tr("Decline");
            acceptShown = true;
            cancelShown = true;
        } else {
            cancelText = tr("Cancel");
            cancelShown = session.isOnThisDevice();
        }
    } else if (session.isActive()) {
        stateText = tr("ON.");
        cancelText = tr("Exit");
        cancelShown = session.isOnThisDevice();
    }
    // The marker %0 lies outside the %1 to %99 that arg() documents, so replace() fills it in: an
    // active session reads "Private Session is ON."
    m_privateSessionWidget->setText(tr("Private Session is %0").replace(QLatin1String("%0"), stateText));
    m_privateSessionWidget->setAcceptVisible(acceptShown);
    m_privateSessionWidget->setCancelVisible(cancelShown);
    m_privateSessionWidget->setCancelText(cancelText);
    // A full-screen call in the shown chat hides the bar even during a session, which is why
    // callDestroyed() calls this method again.
    m_privateSessionWidget->setVisible(!currentConversationJid.isEmpty() && !isCallFullScreen()
                                       && (session.isStarting() || session.isActive()));
}
