#pragma once

#include "widgets/popupwindow.h"

// Saves a telephone number as a new address-book contact under a typed name, and closes.
class SaveToPhoneBookDialog : public PopupWindow
{
    Q_OBJECT

public:
    SaveToPhoneBookDialog(const QString& phoneNumber, QWidget* parent = nullptr);
};
