#pragma once

#include "util/phonenumber.h"

#include <QPointer>
#include <QWidget>

class AccountsController;
class Button;
class CallingAnimationWidget;
class DialpadWidget;
class PhoneLineEdit;
class QLabel;
class SessionManager;

namespace talk {
class CallInstance;
class MediaEngine;
} // namespace talk

// The paid-call page's working area: the dial pad, and while a paid call runs or just
// ended, the callee's flag and number, the call's progress and its controls.
class PaidCallAreaWidget : public QWidget
{
    Q_OBJECT

public:
    // `rates` must not be null.
    PaidCallAreaWidget(AccountsController* rates, SessionManager* sessionManager, QWidget* parent = nullptr);

    // Checks the credit and the number, then places the voice call.
    void startCall(const QString& number);
    // The running paid call, or the dial pad when there is none.
    void showCurrentCall();
    void setNumber(const QString& number);
    PhoneLineEdit* phoneLineEdit() const;
    DialpadWidget* dialpadWidget() const { return m_dialpad; }

public slots:
    void showDialpad();
    void handleCallInitiated(const QString& callJid);
    void digitPressed(QChar digit);
    void updateCallAvailable();

private:
    void bindCall(talk::CallInstance* call);
    void updateCallState(talk::CallInstance* call);
    QString endedText(int reason) const;
    // The end view; the two buttons are left out when the refusal leaves nothing to retry.
    void showEndLayout(bool withButtons);
    void setStatus(const QString& text);
    talk::MediaEngine* mediaEngine() const;

    QPointer<SessionManager> m_sessionManager;
    DialpadWidget* m_dialpad;
    CallingAnimationWidget* m_animation;
    QLabel* m_flagLabel;
    QLabel* m_numberLabel;
    QLabel* m_statusLabel;
    Button* m_callAgainButton;
    Button* m_backButton;
    Button* m_hangUpButton;
    Button* m_acceptButton;
    Button* m_muteButton;
    PhoneNumber m_number;
    qint64 m_duration = 0;
    QPointer<talk::CallInstance> m_call;
};
