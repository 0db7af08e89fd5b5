#pragma once

#include <QPointer>
#include <QWidget>

class Button;
class DeclineMenu;
class QBoxLayout;
class QLabel;
class SendFriendRequestPopup;

// The friend-request bar of a conversation: the request's message and the buttons
// "Add to Contacts", "Accept" and "Decline" (with Block and Mark as spam). It only reports.
class FriendRequestWidget : public QWidget
{
    Q_OBJECT

public:
    // Bits of the button masks.
    enum ButtonBit { AddToContacts = 0x1, Accept = 0x2, Decline = 0x4 };

    explicit FriendRequestWidget(QWidget* parent = nullptr);

    void setButtonText(int button, const QString& text);
    void setVisibleButtons(int mask);
    void setButtonsEnabled(int mask, bool enabled);

signals:
    void sendRequest(QString message);
    void acceptRequest();
    void declineRequest();
    void blockRequest(QString message);
    void markAsSpamRequest(QString message);

public slots:
    void setMessage(const QString& message);
    void setConnected(bool isConnected);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QList<QPair<int, Button*>> buttons() const;
    void refreshMessage();

    QBoxLayout* m_innerLayout;
    QBoxLayout* m_outerLayout;
    QLabel* m_messageLabel;
    SendFriendRequestPopup* m_popup;
    DeclineMenu* m_declineMenu;
    Button* m_addToContactsButton;
    Button* m_acceptButton;
    Button* m_declineButton;
    QString m_message;
};
