#pragma once

#include "util/phonenumber.h"

#include <QWidget>

class AccountsController;
class DialPad;
class PhoneLineEdit;
class QLabel;
class RateWidget;

// The keypad of paid calls with its number field, an error line and the rates of the
// chosen country. It checks the number when Call is pressed and asks its owner to call.
class DialpadWidget : public QWidget
{
    Q_OBJECT

public:
    // What shows besides the keys: nothing during a call, the number in a pop-up, the
    // number and the rates on the paid-call page.
    enum Mode { InCallMode = 0, PopupMode = 1, PageMode = 2 };
    Q_ENUM(Mode)

    // `rates` must not be null.
    explicit DialpadWidget(AccountsController* rates, QWidget* parent = nullptr);

    // On the page, room for the number field's full width.
    QSize sizeHint() const override;

    void setMode(DialpadWidget::Mode mode);
    Mode mode() const { return m_mode; }
    void setCallAvailable(bool available);

    PhoneLineEdit* phoneLineEdit() const { return m_phoneEdit; }
    DialPad* dialPad() const { return m_dialPad; }

signals:
    void startCallRequest(const QString& phoneNumber);
    void digitPressed(QChar digit);

public slots:
    void callButtonClicked();
    void setErrorVisible(bool visible);

private:
    void sizeNumberField();
    void onCountryChanged();
    void onNumberChanged(const PhoneNumber& number);
    void updateCallButton();
    void setNumberBackground(bool invalid);

    PhoneLineEdit* m_phoneEdit;
    RateWidget* m_rateWidget;
    DialPad* m_dialPad;
    QLabel* m_errorLabel;
    Mode m_mode = PageMode;
    bool m_callAvailable = false;
};
