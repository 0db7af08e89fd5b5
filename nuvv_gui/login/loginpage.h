#pragma once

#include <QKeyEvent>
#include <QStringList>
#include <QWidget>

#include <vector>

class Button;
class LoginInformationLinks;
class PhoneLineEdit;
class QLabel;
class QLineEdit;
class QStackedLayout;
class RotatingPixmapAnimation;

// The sign-in form of the login wizard: user name (or a telephone number), password,
// Sign in, the forgotten password and help links and an error line, or a spinner while the
// session is busy. It only asks to sign in; its owner reads the fields back.
class LoginPage : public QWidget
{
    Q_OBJECT

public:
    LoginPage(const QString& language, QWidget* parent = nullptr);

    // Shows the text (or "Unknown error" for a blank one), marks the fields and empties
    // the password.
    void setError(const QString& text);
    void clearError();
    QString errorText() const;
    void setPassword(const QString& text);
    void setUserName(const QString& text);
    // Swaps the user-name field for the telephone-number entry.
    void setPhoneNumberEntryVisible(bool visible);
    // Busy before its form first shows on screen, the page keeps what is typed and gives it to
    // the form's field when the form shows: keys typed into a window that has just opened
    // are not lost.
    void showBusy();
    // Busy with a sign-in that starts once the service answers: the spinner says why it waits
    // (`text`) and offers Cancel (or Escape), which asks for the sign-in to be forgotten.
    void showWaiting(const QString& text);
    void showIdle();
    bool isBusy() const;
    bool isWaiting() const;
    QString waitingText() const;

    // The telephone number's digits alone while its entry shows, else the user name as typed.
    QString userName() const;
    QString password() const;
    QString countryIsoCode() const;

    // The balloon at the password field that tells Caps Lock is on.
    void showCapsLockWarning(bool on);

signals:
    void loginRequested();
    void cancelRequested();
    void forgotPasswordRedirect();

private slots:
    void updateUI();
    void hideError();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QLineEdit* createField(const QString& placeholder);
    bool isUserNamePresent() const;
    void updateCapsLockWarning();
    void giveKeptKeys();

    RotatingPixmapAnimation* m_spinner = nullptr;
    LoginInformationLinks* m_helpDialog = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_helpLabel = nullptr;
    QLabel* m_forgotLabel = nullptr;
    QLabel* m_spinnerLabel = nullptr;
    QLabel* m_waitingLabel = nullptr;
    Button* m_cancelButton = nullptr;
    Button* m_signInButton = nullptr;
    QLineEdit* m_userNameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    PhoneLineEdit* m_phoneEntry = nullptr;
    QStackedLayout* m_pages = nullptr;
    std::vector<QKeyEvent> m_keptKeys;
    bool m_keepsKeys = true;
    // Counts the times kept keys were given, so that a pending select-all spares them.
    quint64 m_keysGiven = 0;
    // The name, number and password before kept keys were given, until the event loop turns.
    QStringList m_textsBeforeKeys;
};
