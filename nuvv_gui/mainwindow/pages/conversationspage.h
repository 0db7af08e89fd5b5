#pragma once

#include "mainwindow/pages/searchwidget.h"

#include "storage/event.h"
#include "talk/conversation.h"

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

#include <functional>

class AbstractConversationModel;
class BirthdayController;
class Button;
class ContactMenu;
class ConversationModel;
class ConversationPageConentWidget;
class ConversationView;
class FollowupModel;
class LocalSearchModel;
class MessageBox;
class PopupWindow;
class QStackedLayout;
class RemoteSearchModel;
class RosterItemModel;
class SearchView;
class TabWidget;

// The main window's page of the Chat and Follow up rows: on the left the invite button,
// the search bar and the lists (Activity and Contacts tabs, follow-up list, local and
// remote search results), on the right the open conversation. A click on a row opens
// its chat; the lists keep their current row on the open conversation.
class ConversationsPage : public QWidget
{
    Q_OBJECT

public:
    // The left panel's list pages.
    enum ListPage { TabsPage = 0, FollowupPage = 1, LocalSearchPage = 2, RemoteSearchPage = 3 };

    explicit ConversationsPage(QWidget* parent = nullptr);
    // With the chat side made beforehand, as the main window makes it in a part of its own.
    explicit ConversationsPage(ConversationPageConentWidget* chatPage, QWidget* parent = nullptr);

    // TabsPage or FollowupPage, on the Activity tab with the search reset.
    void setListPage(int page);
    int listPage() const;
    QString currentConversation() const;
    void clearCurrentConversation();
    void openConversation(const QString& jid);
    // Opens the chat and calls its contact or group, without video.
    void startAudioCall(const QString& jid);
    bool isChatFocused(const QString& jid) const;
    void setActivityUnreadCount(qint64 count);
    void setContactsUnreadCount(qint64 count);
    // A call in full screen takes the whole page.
    void setFullScreenCall(bool on);
    void setCallPopupVideoVisible(bool visible);
    // The chat a call moved to when it became a conference (conversationspagecalls.cpp).
    void transferCall(const QString& oldJid, const QString& newJid);
    void resetSearch();
    // The contact menu of a row; rows of other domains' users that are not in the address
    // book get none.
    void showContextMenu(QPoint globalPos, QModelIndex index, int context, QRect itemRect);
    // The menu opened last, while it is open.
    ContactMenu* contactMenu() const;

    SearchWidget* searchWidget() const { return m_searchWidget; }
    TabWidget* tabWidget() const { return m_tabWidget; }
    ConversationView* activityView() const { return m_activityView; }
    ConversationView* contactsView() const { return m_contactsView; }
    ConversationView* followupView() const { return m_followupView; }
    SearchView* localSearchView() const { return m_localSearchView; }
    SearchView* remoteSearchView() const { return m_remoteSearchView; }
    ConversationPageConentWidget* chatPage() const { return m_chatPage; }

signals:
    void currentConversationChanged(QString jid);
    void viewProfileRequest(QString jid);
    void callRequest(QString jid);
    void showChatRequest(QString jid);
    // A telephone number to save as a new phone-book entry, or to add to an existing one.
    void saveToPhoneBook(QString number);
    void addToContact(QString number);
    // Confirmed removals of one call, or of every call of a conversation, from the call history.
    void removeCallFromHistoryRequest(EventStorage::Event event);
    void removeCallFromHistoryRequest(talk::Conversation conversation);

private slots:
    void setSearchType(SearchWidget::SearchType type);
    void setSearchPredecate(QString text);
    void showProfile(QModelIndex index);
    void showChat(QModelIndex index);
    void handleCurrentConversationChanged(QString jid);
    void createConversationClicked(QRect globalRect);
    void contextMenuActionTriggered(int action, QString jid);
    void saveToContacts(QString jid, QString message = QString());
    void toggleFollowUp(QString jid);
    void toggleFavorites(QString jid);
    void declineFriendRequest(QString jid);
    void blockContact(QString jid, QString message = QString());
    void markAsSpamContact(QString jid, QString message = QString());
    void sendMarkAsSpamContactRequest(QString jid, QString message);
    void removeFromContacts(QString jid);
    void leaveConversation(QString jid);
    void deleteConversation(QString jid);
    void removeFromConversation(QString jid);
    void removeFromAddressBook(QString jid);
    void removeCallFromHistory(EventStorage::Event event);
    void removeCallFromHistory(talk::Conversation conversation);
    void closeCurrentConversation();
    void closeConversation(QString jid);
    void contextMenuRequested(QPoint globalPos, QModelIndex index);
    void openParticipantMenu(QPoint globalPos, QString jid, int context, QRect itemRect);

private:
    ConversationView* createListView(AbstractConversationModel* model, int partMask);
    void setEmptyList(ConversationView* view, const QString& picture, const QString& text);
    void createTabs(QWidget* activityTab);
    // Shows a list page; the follow-up list hides the search bar.
    void showListPage(int page);
    void searchRemotely();
    void alignCurrentRow(ConversationView* view, int page, AbstractConversationModel* model, const QString& jid);
    // A dark contact menu that deletes itself on close, with Close only for an opened chat.
    ContactMenu* createContactMenu(const QString& jid, int context);
    // Actions 1, 4 and 8 open a pop-up beside the row instead; null for other actions.
    PopupWindow* openContactPopup(int action, const QString& jid);
    void listMenuActionTriggered(int action, const QString& jid, const QString& eventId, int context,
                                 const QRect& itemRect);
    void participantMenuActionTriggered(int action, const QString& jid, int context, const QRect& itemRect);
    // A window-modal warning with a green confirming button and a grey "cancelButton"; the
    // action runs on the confirming button only.
    MessageBox* confirm(const QString& text, const QString& confirmText, const QString& confirmName,
                        bool yesNoRoles, std::function<void()> action);
    // ".\n", or the longer notice when a call or file transfer of the JID is running.
    QString ongoingActivitiesSuffix(const QString& jid) const;
    // Ends the JID's transfers and call before the chat goes away.
    void endActivities(const QString& jid);
    void closeIfCurrent(const QString& jid);
    // Refuses a waiting contact request of the JID and blocks it.
    void refuseAndBlock(const QString& jid);
    bool isConnected() const;

    QStackedLayout* m_lists;
    TabWidget* m_tabWidget;
    ConversationView* m_contactsView;
    RosterItemModel* m_rosterModel;
    ConversationView* m_activityView;
    ConversationModel* m_conversationModel;
    ConversationView* m_followupView;
    FollowupModel* m_followupModel;
    SearchView* m_localSearchView;
    LocalSearchModel* m_localSearchModel;
    SearchView* m_remoteSearchView;
    RemoteSearchModel* m_remoteSearchModel;
    Button* m_inviteButton;
    SearchWidget* m_searchWidget;
    ConversationPageConentWidget* m_chatPage;
    QWidget* m_leftPanel;
    QWidget* m_divider;
    QPointer<BirthdayController> m_birthdays;
    QPointer<ContactMenu> m_contactMenu;
    int m_lastListPage = TabsPage;
};
