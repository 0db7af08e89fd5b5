#pragma once

#include "util/phonenumber.h"

#include <QFrame>
#include <QPointer>

class AccountsController;
class AddToPhoneBookDialog;
class Button;
class CountryComboBox;
class NumberLineEdit;
class PhoneBookSearchListModel;
class PopupWindow;
class QListView;
class SaveToPhoneBookDialog;
class SearchResultView;

// The program's telephone-number field: a country box with flags, the number, formatted
// as it is typed, and a "+" that offers to keep a new number in the phone book.
// Optionally it searches the phone book as the user types and pops the matches up.
class PhoneLineEdit : public QFrame
{
    Q_OBJECT

public:
    // `rates` may be null: the country then never rewrites the number and "+" never shows.
    explicit PhoneLineEdit(AccountsController* rates, QWidget* parent = nullptr);
    ~PhoneLineEdit() override;

    void setPhoneBookSearchEnabled(bool enabled);
    // The suggestions open above the field only, within the room there, and take no mouse
    // grab, so that what lies under the field (the dial pad's keys) is never covered and a
    // click on it is never lost to closing them. They go when the number loses the keyboard.
    void setSearchPopupAbove(bool above);
    void setAddToContactsEnabled(bool enabled);
    void updateAddToContactsButton();
    void closePopups();

    NumberLineEdit* numberLineEdit() const { return m_numberEdit; }
    CountryComboBox* countryComboBox() const { return m_countryBox; }

signals:
    void numberChanged(const PhoneNumber& number);

public slots:
    void digitButtonClicked(QChar digit);
    void saveToPhoneBook(const QString& phoneNumber);
    void addToContact(const QString& phoneNumber);

protected:
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectCountry(int row);
    void showCurrentCountry();
    void onTextChanged(const QString& text);
    void onTextEdited(const QString& text);
    void onNumberChanged(const PhoneNumber& number);
    void onSearchResults();
    void showSearchPopup();
    void applySearchPopupKind();
    void takeSearchResult(const QModelIndex& index);
    void showAddToContactsMenu();
    QRect globalRect() const;
    template<class Dialog>
    void showPhoneBookDialog(QPointer<Dialog>& dialog, const QString& phoneNumber);

    QPointer<AccountsController> m_rates;
    CountryComboBox* m_countryBox;
    NumberLineEdit* m_numberEdit;
    QListView* m_countryList;
    PopupWindow* m_countryPopup;
    PopupWindow* m_searchPopup = nullptr;
    SearchResultView* m_searchView = nullptr;
    QPointer<AddToPhoneBookDialog> m_addDialog;
    QPointer<SaveToPhoneBookDialog> m_saveDialog;
    PhoneBookSearchListModel* m_searchModel = nullptr;
    Button* m_addButton;
    QString m_lastSearch;
    bool m_addToContacts = true;
    bool m_searchPopupAbove = false;
};
