#pragma once

#include <QWidget>

class ChatMessagesModel;
class ConversationModel;
class Factory;
class MediaActions;
class MediaReporter;
class QCheckBox;
class QJsonObject;
class QLabel;
class QLineEdit;
class QListView;
class QTreeView;
class QTreeWidget;
class RosterItemModel;

// A plain window over the client's models: the conversation list, the contacts and the
// file transfers on the left, the open chat with its call bar and a line to write in on
// the right, the session state below. Choosing a row opens its chat.
class DevClientWindow : public QWidget
{
    Q_OBJECT

public:
    explicit DevClientWindow(Factory* factory, QWidget* parent = nullptr);
    ~DevClientWindow() override;

    ConversationModel* conversations() const { return m_conversations; }
    RosterItemModel* roster() const { return m_roster; }
    ChatMessagesModel* chat() const { return m_chat; }
    MediaReporter* media() const { return m_media; }
    MediaActions* mediaActions() const { return m_mediaActions; }

    // Shows the conversation's chat, loads its latest page and reads it.
    void openConversation(const QString& jid);
    // Sends a text message into the conversation; its id.
    QString sendText(const QString& jid, const QString& text);
    // Sends a new text for an own message of the open chat, an empty one deleting it for
    // all; what stopped it, empty when sent.
    QString reviseMessage(const QString& id, const QString& text);
    void setStatus(const QString& text);

private:
    QWidget* createChatPane();
    QWidget* createTransfersPane();
    void sendTypedText();
    void chooseFileToSend();
    void acceptChosenFile();
    // Runs an action on the open chat or the chosen transfer; what stopped it shows below.
    void act(const QString& problem);
    void showMediaLine(const QJsonObject& line);
    QString chosenTransfer() const;

    Factory* m_factory;
    ConversationModel* m_conversations;
    RosterItemModel* m_roster;
    ChatMessagesModel* m_chat;
    MediaReporter* m_media;
    MediaActions* m_mediaActions;
    QTreeView* m_conversationView;
    QTreeView* m_rosterView;
    QListView* m_chatView;
    QLineEdit* m_input;
    QLabel* m_chatTitle;
    QLabel* m_callState;
    QCheckBox* m_throughCloud;
    QTreeWidget* m_transfers;
    QLabel* m_status;
};
