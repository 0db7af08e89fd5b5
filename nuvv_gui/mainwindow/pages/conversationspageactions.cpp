// The conversations page's destructive contact actions: their confirmations, the block,
// spam, decline and remove dialogs, and the spam report.

#include "mainwindow/pages/conversationspage.h"

#include "mainwindow/pages/conversationpageconentwidget.h"

#include "activity_v2/blockcontactdialog.h"
#include "activity_v2/declinefriendrequestdialog.h"
#include "activity_v2/markasspamcontactdialog.h"
#include "activity_v2/removecontactdialog.h"

#include "factory.h"
#include "requests/markasspamrequest.h"
#include "sessionmanager.h"
#include "talk/contactinfo.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/participant.h"
#include "talk/phoneinfo.h"
#include "talk/subscription.h"
#include "talk/talk.h"
#include "util/logging.h"
#include "util/phonenumber.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Second argument of talk::Subscription when a contact is turned down: sent by refuseAndBlock
// where a subscription exists, and by declineFriendRequest once its dialog is accepted.
constexpr int refusedSubscription = 4;

// The box that says an action needs the connection; it acts on nothing.
void showNoConnectionBox(const QString& informativeText)
{
    // The box has no parent, so it is tied neither to the page nor to the dialog that has just
    // closed.
    MessageBox::warning(nullptr, QCoreApplication::applicationName(), informativeText, QMessageBox::Ok,
                        QMessageBox::NoButton);
}

} // namespace

// A missing session manager counts as offline, and so does each state other than Connected,
// WrappingUp included. The block and spam dialogs ask after they are accepted, since the
// connection can drop while they are open.
bool ConversationsPage::isConnected() const
{
    SessionManager* session = Factory::instance()->sessionManager();
    return session && session->sessionState() == SessionManager::Connected;
}

// Builds the two-button box shared by the removing actions and returns before the user answers:
// open() does not block, so the action runs later, from the accepted signal, and not at all on
// Cancel. Callers must therefore capture by value what the action needs. yesNoRoles gives the
// buttons the Yes and No roles in place of Accept and Reject, as the removal of a contact's whole
// call history does.
MessageBox* ConversationsPage::confirm(const QString& text, const QString& confirmText, const QString& confirmName,
                                       bool yesNoRoles, std::function<void()> action)
{
    auto* box = new MessageBox(window(), QMessageBox::Warning, QCoreApplication::applicationName(), text, QString(),
                               QMessageBox::NoButton, QMessageBox::NoButton);
    auto* confirming = new Button(confirmText, Button::Green, box);
    confirming->setObjectName(confirmName);
    box->addButton(confirming, yesNoRoles ? QMessageBox::YesRole : QMessageBox::AcceptRole);
    auto* cancel = new Button(tr("Cancel"), Button::Grey, box);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->addButton(cancel, yesNoRoles ? QMessageBox::NoRole : QMessageBox::RejectRole);
    // The page is the context object: if it is destroyed before the answer, the action is dropped
    // with it and cannot run on a dangling this.
    connect(box, &QDialog::accepted, this, std::move(action));
    // Shown once its buttons are there: the box takes Cancel for Escape and its close button.
    box->QDialog::open();
    return box;
}

// Fills the %1 in the delete and leave questions. Both results end the sentence and the line, so
// with no call or transfer the text reads "deleted from your history.", then a line break, then
// "Other participants". The wording is settled when the question is asked, while endActivities
// acts on whatever is running at the answer.
QString ConversationsPage::ongoingActivitiesSuffix(const QString& jid) const
{
    talk::MediaEngine* media = Factory::instance()->mediaEngine();
    if (media && (media->hasCall(jid) || media->hasActiveFileTransfer(jid)))
        return tr(" and all your ongoing activities within this conversation will be canceled.\n");
    return QStringLiteral(".\n");
}

// Called before the events are deleted or the group is left, so that no transfer or call is still
// running by then. Callers must rule out an empty JID first.
void ConversationsPage::endActivities(const QString& jid)
{
    if (talk::MediaEngine* media = Factory::instance()->mediaEngine()) {
        media->cancelTransfers(jid);
        media->endCall(jid);
    }
}

// Compares at the moment the action runs: if the user moved to another chat while the box was
// open, that chat stays open.
void ConversationsPage::closeIfCurrent(const QString& jid)
{
    if (jid == m_chatPage->currentConversation())
        closeCurrentConversation();
}

// Shared by the block and spam dialogs. The refusal goes out first and only where a subscription
// exists; the block follows in either case.
void ConversationsPage::refuseAndBlock(const QString& jid)
{
    talk::Talk* talk = Factory::instance()->talk();
    if (!talk)
        return;
    if (talk->hasSubscription(jid))
        talk->sendSubscription(talk::Subscription(jid, refusedSubscription));
    talk->sendContactBlockUpdate(jid, true);
}

// Once confirmed, ends transfers and call, deletes the events, then closes the chat if it is still
// the shown one. The empty second argument of deleteEvents names no particular event, as the whole
// chat is meant.
void ConversationsPage::deleteConversation(QString jid)
{
    if (jid.isEmpty())
        return;
    confirm(tr("Entire chat is going to be deleted from your history%1Other participants are still going to see "
               "those messages.")
                .arg(ongoingActivitiesSuffix(jid)),
            tr("Delete chat"), QStringLiteral("deleteButton"), false, [this, jid] {
                endActivities(jid);
                if (talk::Talk* talk = Factory::instance()->talk())
                    talk->deleteEvents(jid, {});
                closeIfCurrent(jid);
            });
}

// Takes the same course as deleteConversation, but leaves the group instead of deleting its
// events. The confirming button has the same object name in both boxes, so a lookup by name does
// not tell them apart.
void ConversationsPage::leaveConversation(QString jid)
{
    // An empty JID would cancel the transfers of every conversation.
    if (jid.isEmpty())
        return;
    confirm(tr("If you leave this chat, you will no longer be able to access the messages of this chat%1You will "
               "also need to be invited back to join the chat")
                .arg(ongoingActivitiesSuffix(jid)),
            tr("Leave chat"), QStringLiteral("deleteButton"), false, [this, jid] {
                endActivities(jid);
                if (talk::Talk* talk = Factory::instance()->talk())
                    talk->leaveConversation(jid);
                closeIfCurrent(jid);
            });
}

// The action touches no member of the page and captures only the two JIDs; confirm() still ties it
// to the page's lifetime.
void ConversationsPage::removeFromConversation(QString jid)
{
    // The group is the one shown when asked, whatever opens before the answer.
    const QString group = m_chatPage->currentConversation();
    if (jid.isEmpty() || group.isEmpty())
        return;
    confirm(tr("Are you sure you want to remove this contact?"), tr("Remove participant"),
            QStringLiteral("removeButton"), false, [jid, group] {
                if (talk::Talk* talk = Factory::instance()->talk())
                    talk->removeConversationParticipant(group, {talk::Participant(jid, 2)});
            });
}

// Removes the phone-book entry; the contact itself is the business of removeFromContacts. The
// entry is looked up after the confirmation, so a change made while the box is open is taken into
// account.
void ConversationsPage::removeFromAddressBook(QString jid)
{
    if (jid.isEmpty())
        return;
    confirm(tr("Are you sure you want to remove this contact?"), tr("Delete contact"), QStringLiteral("deleteButton"),
            false, [this, jid] {
                Factory* factory = Factory::instance();
                talk::Talk* talk = factory->talk();
                talk::PhoneInfo entry;
                // A phone-number JID is matched by its normalised number, another JID by itself
                // and only if talk has it in the address book. If neither applies, entry stays
                // default-made and the id check below decides.
                if (talk::isPhoneNumberJid(jid))
                    entry = factory->phoneInfoForNumber(PhoneNumber::normalized(talk::jidNode(jid)));
                else if (talk && talk->isInAddressBook(jid))
                    entry = factory->phoneInfo(jid);
                // A user leaves the phone book and stays a user: her chat stays open.
                const bool paidCallOnly = talk::isPaidCallOnly(talk, jid);
                // Without an entry there is nothing to remove; an update without id would add one.
                if (talk && !entry.id().isEmpty())
                    talk->updateAddressBookItem(talk::ContactInfo(entry.id()));
                // paidCallOnly was read before the update, so the removal cannot change the
                // answer.
                if (paidCallOnly)
                    closeIfCurrent(jid);
            });
}

// Needs no more than the event's id, which is all that listMenuActionTriggered fills in. The
// removal is left to the receiver of the signal.
void ConversationsPage::removeCallFromHistory(EventStorage::Event event)
{
    if (event.id().isEmpty())
        return;
    confirm(tr("Are you sure you want to remove this call from history?"), tr("Delete call"),
            QStringLiteral("deleteButton"), false, [this, event] { emit removeCallFromHistoryRequest(event); });
}

// Clears all calls of a contact instead of a single one. Only the running call is ended, before
// the signal goes out; file transfers are left alone, unlike in endActivities.
void ConversationsPage::removeCallFromHistory(talk::Conversation conversation)
{
    const QString jid = conversation.jid();
    if (jid.isEmpty())
        return;
    confirm(tr("All calls from this contact will be removed from your Chat history."), tr("Remove"),
            QStringLiteral("removeButton"), true, [this, conversation, jid] {
                if (talk::MediaEngine* media = Factory::instance()->mediaEngine())
                    media->endCall(jid);
                emit removeCallFromHistoryRequest(conversation);
                closeIfCurrent(jid);
            });
}

// Opens the dialog and returns; the work is done in the finished handler. A group JID is ignored
// just like an empty one.
void ConversationsPage::declineFriendRequest(QString jid)
{
    if (jid.isEmpty() || talk::isConferenceJid(jid))
        return;
    auto* dialog = new DeclineFriendRequestDialog(jid, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished is emitted for both acceptance and rejection, hence the check of result.
    // WA_DeleteOnClose deletes the dialog later, through the event loop, so its JID and check box
    // can still be read here.
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        talk::Talk* talk = Factory::instance()->talk();
        if (result != QDialog::Accepted || !talk)
            return;
        const QString asker = dialog->jid();
        talk->sendSubscription(talk::Subscription(asker, refusedSubscription));
        // The refusal has gone out whether or not the box is ticked; the block comes on top of it.
        if (dialog->isBlockContactChecked())
            talk->sendContactBlockUpdate(asker, true);
        m_chatPage->closeWithoutSuccessor(asker);
    });
    dialog->open();
}

// Sends neither a refusal nor a block, only the removal, and then closes the chat. Group JIDs are
// let through here, unlike in the decline, block and spam dialogs.
void ConversationsPage::removeFromContacts(QString jid)
{
    if (jid.isEmpty())
        return;
    auto* dialog = new RemoveContactDialog(jid, Factory::instance()->conversationDisplayName(jid), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        talk::Talk* talk = Factory::instance()->talk();
        if (result != QDialog::Accepted || !talk)
            return;
        talk->removeContact(dialog->jid());
        m_chatPage->closeWithoutSuccessor(dialog->jid());
    });
    dialog->open();
}

// The message is carried along for the spam report alone, so it plays no part unless the user also
// ticks the spam box.
void ConversationsPage::blockContact(QString jid, QString message)
{
    if (jid.isEmpty() || talk::isConferenceJid(jid))
        return;
    auto* dialog = new BlockContactDialog(jid, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog, message](int result) {
        if (result != QDialog::Accepted)
            return;
        // Tested before anything is sent: offline, the contact is not blocked, the chat stays open
        // and the user can simply try again.
        if (!isConnected()) {
            showNoConnectionBox(tr("You cannot block the contact at this moment due to no internet connection.\n\n"
                                   "Please make sure you have a stable connection and try again."));
            return;
        }
        const QString blocked = dialog->jid();
        refuseAndBlock(blocked);
        m_chatPage->closeWithoutSuccessor(blocked);
        if (dialog->isMarkAsSpamChecked())
            sendMarkAsSpamContactRequest(blocked, message);
    });
    dialog->open();
}

// Goes the same way as blockContact, connection check included, except that an accepted dialog
// leads to a report without a further tick.
void ConversationsPage::markAsSpamContact(QString jid, QString message)
{
    if (jid.isEmpty() || talk::isConferenceJid(jid))
        return;
    auto* dialog = new MarkAsSpamContactDialog(jid, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog, message](int result) {
        if (result != QDialog::Accepted)
            return;
        if (!isConnected()) {
            showNoConnectionBox(tr("You cannot mark as spam the contact at this moment due to no internet "
                                   "connection.\n\nPlease make sure you have a stable connection and try again."));
            return;
        }
        const QString spammer = dialog->jid();
        refuseAndBlock(spammer);
        m_chatPage->closeWithoutSuccessor(spammer);
        sendMarkAsSpamContactRequest(spammer, message);
    });
    dialog->open();
}

// Reports the contact with a single message of type FriendRequest. The node part of the JID serves
// both as the reported user and as the message's author, and an empty message gives a report with
// an empty payload.
void ConversationsPage::sendMarkAsSpamContactRequest(QString jid, QString message)
{
    SessionManager* session = Factory::instance()->sessionManager();
    if (jid.isEmpty() || !session)
        return;
    auto* request = new MarkAsSpamRequest(session);
    const QString user = talk::jidNode(jid);
    request->setUsername(user);
    SpamMessage friendRequest;
    friendRequest.type = SpamMessage::FriendRequest;
    friendRequest.author = user;
    friendRequest.payload = message;
    request->addSpamMessage(friendRequest);
    // The answer is logged even when the page is gone; only the warning needs it.
    QPointer<ConversationsPage> page(this);
    request->sendOnce(
        nullptr, [] { qCDebug(lcNetwork) << "Mark as spam request successful"; },
        [page] {
            qCWarning(lcNetwork) << "Mark as spam request failed";
            // The pointer turns null once the page is destroyed. tr() is static, so the lambda can
            // do without this.
            if (page)
                MessageBox::warning(page, tr("Mark as spam"),
                                    tr("Sorry. We are unable to send your spam report at this time.\nPlease try "
                                       "again in a few minutes."),
                                    QMessageBox::Ok, QMessageBox::NoButton);
        });
}
