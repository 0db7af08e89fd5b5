#pragma once

#include "widgets/popupwindow.h"

class Button;
class QLabel;
class QLineEdit;

// Saves a telephone number as a new address-book contact under a typed name. It closes
// once the entry is kept for the service, and says so when it cannot be kept.
class SaveToPhoneBookDialog : public PopupWindow
{
    Q_OBJECT

public:
    SaveToPhoneBookDialog(const QString& phoneNumber, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showFailure();

    QLineEdit* m_firstName = nullptr;
    Button* m_save = nullptr;
    QLabel* m_failure;
};
