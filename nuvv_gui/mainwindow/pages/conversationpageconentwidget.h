#pragma once

#include "chat_v2/giphysticker.h"
#include "mainwindow/pages/openchatcache.h"
#include "sessionmanager.h"
#include "sticker.h"
#include "storage/event.h"
#include "talk/conversation.h"
#include "talk/subscription.h"
#include "widgets/popupwindow.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QVector>
#include <QWidget>

#include <functional>

class AccountsController;
class CallMenu;
class CallWidget;
class ChatBottomWidget;
class ChatMessagesView;
class ChatStateNotifier;
class ComposerPickers;
class ContactInfoHeaderWidget;
class CreateConversationPopup;
class FriendRequestWidget;
class MessageBox;
class PcmSource;
class PrivateSessionWidget;
class QCompleter;
class QLabel;
class QStackedLayout;
class QStackedWidget;
class Splitter;
class StatusController;

namespace talk {
class ContactInfo;
class MediaEngine;
class RosterItem;
class Talk;
} // namespace talk

// The page of the main window that shows one open conversation: header, request and
// private-session bars, the call area above the timeline, and the input bar. It keeps the
// last opened chats with their timelines and unsent text, so switching back is immediate.
// Its code is split by topic: this file's unit for switching, then sending, files, calls
// and the header's refreshes; the chat states sent to the peers are ChatStateNotifier's,
// the cached chats OpenChatCache's, the composer's pop-ups ComposerPickers'.
class ConversationPageConentWidget : public QWidget
{
    Q_OBJECT

public:
    // What the page remembers of one cached chat.
    using ChatState = OpenChatCache::Chat;
    // 0 closes a chat plainly; any other value is the quiet close of a follow-up removal.
    using CloseChatHint = int;

    // Most opened chats kept at once, unless private sessions hold older ones.
    static constexpr int maxOpenedChats = OpenChatCache::maxOpened;
    // Most participants of a group that may start a call.
    static constexpr int maxCallParticipants = 50;

    // The header and the call area may come made beforehand and parentless (the main window
    // makes them in parts of their own); the page takes them. Otherwise it makes its own.
    ConversationPageConentWidget(talk::Talk* talk, QWidget* parent, ContactInfoHeaderWidget* header = nullptr,
                                 CallWidget* callWidget = nullptr);
    ~ConversationPageConentWidget() override;

    void setAccountsController(AccountsController* accounts);
    void setStatusController(StatusController* statuses);
    void setSessionManager(SessionManager* sessionManager);
    // Where each new voice-message recorder takes its sound from; unset, the microphone.
    void setPcmSourceFactory(std::function<PcmSource*()> factory);

    void setCurrentConversation(const QString& jid);
    QString currentConversation() const { return currentConversationJid; }
    void closeConversation(const QString& jid);
    void closeCurrentConversation();
    // Closes the shown chat of a contact the user removed, blocked or turned down: the page
    // then shows no chat rather than one she did not pick. A private session with the
    // contact ends with the relation, so nothing is asked about it.
    void closeWithoutSuccessor(const QString& jid);
    bool isConversationActive(const QString& jid) const;
    void setFullScreen(bool fullScreen);
    void setCallPopupVideoActive(bool active);

    // The opened chats, oldest first; the shown one is last.
    QVector<QString> openedConversations() const { return m_openChats->opened(); }
    // The timeline of a cached chat; null when it has none.
    ChatMessagesView* chatView(const QString& jid) const;
    bool isCached(const QString& jid) const { return m_openChats->known().contains(jid); }
    // The last chat state sent for a conversation, 0 when none.
    int lastChatState(const QString& jid) const;
    ContactInfoHeaderWidget* header() const { return m_header; }
    ChatBottomWidget* inputBar() const { return m_inputBar; }
    FriendRequestWidget* friendRequestBar() const { return m_friendRequestWidget; }
    PrivateSessionWidget* privateSessionBar() const { return m_privateSessionWidget; }
    CallWidget* callWidget() const { return m_callWidget; }
    Splitter* splitter() const { return m_splitter; }
    QStackedLayout* pageLayout() const { return contentLayout; }
    QCompleter* openedChatsCompleter() const;

    bool followupListShown = false;

public slots:
    // A call to the shown conversation, audio only or with video.
    void makeCall(bool withVideo);

signals:
    void currentConversationChanged(QString jid);
    void messageSent(QString jid);
    void callRequest(QString jid);
    void viewProfileRequest(QString jid);
    void declineFriendRequest(QString jid);
    void blockContactRequest(QString jid, QString message);
    void markAsSpamContactRequest(QString jid, QString message);
    void toggleFollowUpRequest(QString jid);
    void showParticipantMenu(QPoint globalPos, QString jid, int context, QRect indexRect);

private slots:
    void sessionStateChanged(SessionManager::SessionState state);
    void updateContactInfoHeaderData();
    void updateContactInfoHeaderButtons();
    void updateFriendRequestWidgetData();
    void updatePrivateSessionWidgetData();
    void updatePaidCallInfo(QString id);
    void callInitiated(QString callJid);
    void callDestroyed(QString callJid);
    void accountsChanged(QStringList jids);
    void accountChanged(QString jid);
    void conversationChanged(talk::Conversation conversation);
    void contactChanged(QString jid);
    void subscriptionChanged(talk::Subscription subscription);
    void showCallMenu(QRect globalRect);
    void addPeopleToChat(QRect globalRect);
    void closeChat(QString jid, ConversationPageConentWidget::CloseChatHint hint);
    void sendFriendRequest(QString jid, QString message);
    void acceptFriendRequest();
    void updateCurrentChat();
    QHash<QString, ConversationPageConentWidget::ChatState>::iterator deleteChat(QString jid);
    void sendChatStateNotificationMessage(QString jid, int state);
    void expandCallArea(bool expanded);
    void updateCallAreaSize(bool expanded);
    void updateChatState();
    void sendFiles(QStringList files, qlonglong duration, bool isVoiceMessage);
    void sendFiles(QStringList files, qlonglong duration);
    void sendFiles(QStringList files);
    void messageTextChanged();
    void sendMessageClicked();
    void editMessageRequested();
    void sendFilesClicked();
    void closePopups();
    void shareEmoticonClicked(QRect globalRect);
    void showAlignedPopup(QPointer<PopupWindow> popup, QRect globalRect);
    void emoticonSelected(QString id);
    void shareStickerClicked(QRect globalRect);
    void stickerSelected(Sticker sticker);
    void shareGifyClicked(QRect globalRect);
    void giphySelected(QUrl originalUrl);
    void sendGiphy(GiphySticker sticker);
    void sendVoiceMessageClicked(QRect globalRect);
    void shareContactClicked(QRect globalRect);
    void setViewState(ChatMessagesView* view, int state);
    void deleteMessagesRequested();
    void deleteMessagesClicked();
    void deleteSelectedMessagesClicked();
    void cancelTriggered();
    void editMessage(EventStorage::Event event);
    void resendMessage(EventStorage::Event event);
    void titleEditingFinished(QString text);
    void showOpenedChats();
    void goPrivateClicked();
    void acceptPrivateSessionRequest();
    void cancelPrivateSessionRequest();
    void privateSessionUpdated(QString conversationId);

private:
    // The shown conversation's call fills the screen: the request bars make way for it.
    bool isCallFullScreen() const;
    // The shown conversation is reached by paid calls only: the paid-call area, no timeline.
    bool isPaidCallChat() const;
    bool shownHasCall() const;
    // Lays out the shown conversation's header and call area, and whether its timeline and
    // input show; nothing of another conversation stays on screen.
    void showCallArea();
    void createContent(ContactInfoHeaderWidget* header, CallWidget* callWidget);
    void connectEngine();
    void connectHeader();
    void connectInputBar();
    void createShortcuts();
    ChatMessagesView* createChatView(const QString& jid);
    void leaveShownChat();
    // Keeps the input's text as the chat's draft; an empty input drops it.
    void keepDraft(const QString& jid);
    // Gives the input the focus where it shows; where it does not, takes the focus it has.
    void focusShownInput(Qt::FocusReason reason);
    // Whether what is typed in `jid` now belongs to its private session.
    bool isInPrivateSession(const QString& jid) const;
    // A private session of `jid` began or ended: the input swaps the chat's draft and the
    // session's text, and an ended session's text goes.
    void followPrivateSessionDraft(const QString& jid);
    // Puts the chat's kept draft (the private session's, where one runs) into the field; that
    // is no typing, of which the peer hears.
    void restoreDraft(const QString& jid);
    // Enables the input bar or not, keeping its text aside while it is disabled.
    void setTypingOffered(bool offered);
    ChatMessagesView* shownView() const;
    int shownViewState() const;
    void sendTextMessage(const QString& text, int viewState, ChatMessagesView* view);
    // Sends the pictures pasted into the input; false when none was a local file.
    bool sendPastedPictures();
    bool sendFile(const QString& file, qlonglong duration, bool isVoiceMessage, QString* error);
    void createPickers();
    void audioCallClicked(const QRect& globalRect);
    void videoCallClicked();
    void showParticipantsViewMenu(const QModelIndex& index);
    void searchShownChat();
    void findInShownChat(bool forward);
    void followupItemRemoved(const talk::ContactInfo& item);
    void privacyItemsReceived();
    void rosterItemChanged(const talk::RosterItem& item);
    void refreshContact(bool withInput);
    // Asks before going private when a call or transfer runs; acts on `jid` on Yes.
    void askForPrivateSession(const QString& jid, bool accept);
    void sendPrivateSessionRequest(const QString& jid, bool accept);
    // Asks whether to end the private session of `jid`; Yes ends that one.
    void askToEndPrivateSession(const QString& jid);
    void openPrivateSessionQuestion(const QString& jid, const QString& text, const QString& informativeText,
                                    const std::function<void(const QString&)>& onYes);
    void dismissPrivateSessionQuestion(const QString& conversationId);
    bool isConnected() const;
    bool isGroup() const;
    bool isInGroup() const;
    bool isNotFriend() const;
    bool isReachable() const;
    talk::MediaEngine* mediaEngine() const;

    QString currentConversationJid;
    // The input holds text typed in the shown chat's private session, not the chat's own.
    bool m_inputIsPrivate = false;
    QPointer<talk::Talk> m_talk;
    QPointer<AccountsController> m_accounts;
    QPointer<StatusController> m_statuses;
    QPointer<SessionManager> m_sessionManager;
    ContactInfoHeaderWidget* m_header = nullptr;
    QStackedLayout* contentLayout = nullptr;
    QPointer<CallMenu> m_callMenu;
    FriendRequestWidget* m_friendRequestWidget = nullptr;
    PrivateSessionWidget* m_privateSessionWidget = nullptr;
    ChatBottomWidget* m_inputBar = nullptr;
    QStackedWidget* chatViews = nullptr;
    Splitter* m_splitter = nullptr;
    CallWidget* m_callWidget = nullptr;
    QWidget* separatorLine = nullptr;
    QPointer<CreateConversationPopup> m_addPeoplePopup;
    ComposerPickers* m_pickers = nullptr;
    QPointer<MessageBox> m_privateSessionQuestion;
    QString m_privateSessionQuestionJid;
    QString m_endingCallJid;
    ChatStateNotifier* m_chatStates = nullptr;
    OpenChatCache* m_openChats = nullptr;
    bool m_restoringDraft = false;
};
