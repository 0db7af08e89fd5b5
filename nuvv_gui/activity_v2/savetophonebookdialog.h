#pragma once

#include "widgets/popupwindow.h"

class Button;
class QLabel;
class QLineEdit;
class QTimer;

// Saves a telephone number as a new address-book contact under a typed name. It closes
// once the service has the entry, and says so when the save fails.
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
    QTimer* m_confirmation;
    // The id of the number's field in the entry on its way to the service.
    QString m_pendingField;
};
