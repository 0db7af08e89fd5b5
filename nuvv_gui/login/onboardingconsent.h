#pragma once

#include <QPointer>
#include <QWidget>

class Button;
class SessionManager;
class Settings;

// The login wizard's last page: asks the user to accept the service's updated terms,
// privacy and cookie policies, links to them, and confirms the acceptance to the service.
class OnboardingConsent : public QWidget
{
    Q_OBJECT

public:
    OnboardingConsent(SessionManager* sessionManager, Settings* settings, QWidget* parent = nullptr);

signals:
    void confirmed();
    void failed();

private:
    void confirm();

    QPointer<SessionManager> m_sessionManager;
    Button* m_agreeButton = nullptr;
};
