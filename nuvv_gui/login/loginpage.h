#pragma once

#include <QWidget>

class Button;
class QLabel;
class QLineEdit;
class QStackedLayout;
class RotatingPixmapAnimation;

// The sign-in form of the login wizard: user name, password, Sign in, the forgotten
// password link and an error line, or a spinner while the session is busy. It only asks
// to sign in; its owner reads the fields back.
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
    void showBusy();
    void showIdle();
    bool isBusy() const;

    QString userName() const;
    QString password() const;
    QString countryIsoCode() const;

signals:
    void loginRequested();
    void forgotPasswordRedirect();

private slots:
    void updateUI();
    void hideError();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* createField(const QString& placeholder);

    RotatingPixmapAnimation* m_spinner = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_forgotLabel = nullptr;
    QLabel* m_spinnerLabel = nullptr;
    Button* m_signInButton = nullptr;
    QLineEdit* m_userNameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QStackedLayout* m_pages = nullptr;
};
