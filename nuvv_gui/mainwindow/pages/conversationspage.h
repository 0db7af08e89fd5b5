#pragma once

#include "mainwindow/pages/searchwidget.h"

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class AbstractConversationModel;
class BirthdayController;
class Button;
class ContactMenu;
class ConversationModel;
class ConversationPageConentWidget;
class ConversationView;
class FollowupModel;
class LocalSearchModel;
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

    // TabsPage or FollowupPage, on the Activity tab with the search reset.
    void setListPage(int page);
    int listPage() const;
    QString currentConversation() const;
    void clearCurrentConversation();
    void openConversation(const QString& jid);
    bool isChatFocused(const QString& jid) const;
    void setActivityUnreadCount(qint64 count);
    void setContactsUnreadCount(qint64 count);
    // A call in full screen takes the whole page.
    void setFullScreenCall(bool on);
    void setCallPopupVideoVisible(bool visible);
    // Calls from the shell (conversationspagecalls.cpp): an audio call in that chat, and
    // the chat a call moved to when it became a conference.
    void startAudioCall(const QString& jid);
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

private slots:
    void setSearchType(SearchWidget::SearchType type);
    void setSearchPredecate(QString text);
    void showProfile(QModelIndex index);
    void showChat(QModelIndex index);
    void handleCurrentConversationChanged(QString jid);
    void createConversationClicked(QRect globalRect);
    void contextMenuActionTriggered(int action, QString jid);
    void toggleFollowUp(QString jid);
    void toggleFavorites(QString jid);
    void contextMenuRequested(QPoint globalPos, QModelIndex index);

private:
    ConversationView* createListView(AbstractConversationModel* model, int partMask);
    void setEmptyList(ConversationView* view, const QString& picture, const QString& text);
    void createTabs(QWidget* activityTab);
    // Shows a list page; the follow-up list hides the search bar.
    void showListPage(int page);
    void searchRemotely();
    void alignCurrentRow(ConversationView* view, int page, AbstractConversationModel* model, const QString& jid);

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
