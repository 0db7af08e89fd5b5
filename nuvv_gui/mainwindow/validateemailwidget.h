#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class Button;
class ElidedLabel;

// The red bar shown while the signed-in user's e-mail address awaits validation: the
// address, a resend link (one request a minute for the whole program) and a link to
// change the address on the web site.
class ValidateEmailWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ValidateEmailWidget(QWidget* parent = nullptr);

    ElidedLabel* addressLabel() const { return m_address; }
    // The result or rate-limit box of the bar while it is open.
    QMessageBox* messageBox() const { return m_messageBox; }

public slots:
    // The pending new address when the account has one, else its first address.
    void updateState();

private:
    void resend();
    void changeEmail();
    // Opens a box unless one of the bar is still open.
    void report(bool warning, const QString& text, const QString& informativeText);
    Button* addLinkButton(const QString& objectName, const QString& text);

    ElidedLabel* m_address;
    QPointer<QMessageBox> m_messageBox;
};
