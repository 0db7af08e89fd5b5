#pragma once

#include "widgets/popupwindow.h"

class ConversationView;
class SearchLineEdit;

// Adds a telephone number to the contact information of one of the user's contacts,
// picked from a searchable list, and closes.
class AddToPhoneBookDialog : public PopupWindow
{
    Q_OBJECT

public:
    AddToPhoneBookDialog(const QString& phoneNumber, QWidget* parent = nullptr);

private:
    SearchLineEdit* m_searchField;
    ConversationView* m_contactList;
};
