#pragma once

#include "widgets/popupwindow.h"

class Button;
class TextEdit;

// Asks for the personal message that goes with a contact request and hands it on; the
// caller sends the request.
class SendFriendRequestPopup : public PopupWindow
{
    Q_OBJECT

public:
    explicit SendFriendRequestPopup(QWidget* parent = nullptr);

    // The typed text, or the standard request text when nothing was typed.
    QString message() const;
    // Its users enable it only while the session is connected.
    void setSendButtonEnabled(bool enabled);

signals:
    void sendRequest(QString message);

public slots:
    void clearMessage();

private:
    void send();

    Button* m_sendButton;
    TextEdit* m_editor;
};
