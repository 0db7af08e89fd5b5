#pragma once

#include <QWidget>

class ChatMessagesModel;
class ConversationModel;
class Factory;
class QLabel;
class QLineEdit;
class QListView;
class QTreeView;
class RosterItemModel;

// A plain window over the client's models: the conversation list and the contacts on the
// left, the open chat with a line to write in on the right, the session state below.
// Choosing a row opens its chat.
class DevClientWindow : public QWidget
{
    Q_OBJECT

public:
    explicit DevClientWindow(Factory* factory, QWidget* parent = nullptr);
    ~DevClientWindow() override;

    ConversationModel* conversations() const { return m_conversations; }
    RosterItemModel* roster() const { return m_roster; }
    ChatMessagesModel* chat() const { return m_chat; }

    // Shows the conversation's chat, loads its latest page and reads it.
    void openConversation(const QString& jid);
    // Sends a text message into the conversation.
    void sendText(const QString& jid, const QString& text);
    void setStatus(const QString& text);

private:
    void sendTypedText();

    Factory* m_factory;
    ConversationModel* m_conversations;
    RosterItemModel* m_roster;
    ChatMessagesModel* m_chat;
    QTreeView* m_conversationView;
    QTreeView* m_rosterView;
    QListView* m_chatView;
    QLineEdit* m_input;
    QLabel* m_chatTitle;
    QLabel* m_status;
};
