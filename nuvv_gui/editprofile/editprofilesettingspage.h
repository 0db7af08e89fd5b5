#pragma once

#include "backend/account.h"
#include "backend/feather.h"
#include "backend/ownaccount.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class AccountsController;
class ApplicationColorSchemePicker;
class AvatarWidget;
class Button;
class CountryComboBox;
class EditProfilePhoneWidget;
class LanguagePicker;
class PlainTextEdit;
class PrivacyComboBox;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class TimezoneComboBox;

// The form on which the signed-in user edits the own profile: completion, colour scheme,
// the personal fields each with who may see it, the telephone rows and Save. Save checks
// the names, the age and the numbers and then asks the editor to upload.
class EditProfileSettingsPage : public QWidget
{
    Q_OBJECT

public:
    EditProfileSettingsPage(AccountsController* controller, QWidget* parent = nullptr);

    QString firstName() const;
    QString lastName() const;
    // A birthday loaded unset stays unset, and a year loaded unset keeps its year below 1,
    // until the user changes a date box (the year box for the year).
    Backend::Account::Birthday birthday() const;
    Backend::Account::Gender gender() const;
    // The country and the time zone as loaded while their box shows none of its items.
    QString countryIsoCode() const;
    QString city() const;
    QString aboutMe() const;
    QString timezone() const;
    QString website() const;
    QStringList languagesIsoCodes() const;
    // Rows with a valid number, in the order shown.
    QList<Backend::Account::Phone> phones() const;
    // The settings that hold a choice: as loaded, and as the user picked them since.
    Backend::OwnAccount::PrivacySettings privacySettings() const { return m_privacySettings; }
    bool isModified() const;
    int completionPercent() const;

signals:
    void showAvatarDialog();
    void updateOwnAccount();
    void validationFailed(QWidget* widget);
    void colorSchemeChanged(int id);

public slots:
    void setOwnAvatarPixmap(const QPixmap& avatar);
    void setUserName(const QString& value);
    void setFirstName(const QString& value);
    void setLastName(const QString& value);
    void setBirthday(const QDate& value);
    void setGender(Backend::Account::Gender gender);
    void setNetworkSize(qlonglong networkSize);
    void setWebsite(const QString& website);
    void setTimezone(const QString& timezone);
    void setAboutMe(const QString& aboutMe);
    void setCity(const QString& city);
    void setPrimaryEmail(const QString& email);
    void setCountryIsoCode(const QString& code);
    void setPhones(const QList<Backend::Account::Phone>& phones);
    void setLanguagesIsoCodes(const QStringList& codes);
    void setFeather(const Backend::Feather& feather);
    void setPrivacySettings(const Backend::OwnAccount::PrivacySettings& settings);
    void setModified(bool modified);
    void initialize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void updateDaysInMonth();
    void addPhonenumber(const Backend::Account::Phone& phone);
    void saveChanges();
    void updateCompletionPercent();
    void updatePrivacySettings(Backend::OwnAccount::PrivacyType type);
    void birthdayChanged();
    void countryChanged();
    void timezoneChanged();

private:
    bool validate();
    bool fails(QWidget* widget);
    void removePhone(EditProfilePhoneWidget* row, const Backend::Account::Phone& phone);
    void dropPhoneRow(QWidget* row);
    void showNameFeedback(QLineEdit* edit, const QString& message, int state);
    void applyYearPrivacy(Backend::OwnAccount::PrivacyType birthday);
    QLineEdit* addLineEdit(int maxLength);
    QComboBox* addDateBox(const QString& name);
    PrivacyComboBox* addPrivacyBox(Backend::OwnAccount::PrivateSettings key);
    QLabel* addValueLabel();
    QLabel* addMandatoryNote();
    void buildFieldGrid(QGridLayout* grid);
    QWidget* buildCompletionBlock();
    QWidget* buildColorSchemeRow();
    QWidget* buildWebsiteGrid();

    Backend::OwnAccount::PrivacySettings m_privacySettings;
    QHash<PrivacyComboBox*, Backend::OwnAccount::PrivateSettings> m_privacyKeys;
    QPointer<AccountsController> m_controller;
    QPointer<AvatarWidget> m_avatar;
    Backend::Feather m_feather;

    QScrollArea* m_scrollArea = nullptr;
    QProgressBar* m_completion = nullptr;
    QLabel* m_completionLabel = nullptr;
    ApplicationColorSchemePicker* m_colorSchemePicker = nullptr;
    QLabel* m_userNameLabel = nullptr;
    QLineEdit* m_firstNameEdit = nullptr;
    QLineEdit* m_lastNameEdit = nullptr;
    QComboBox* m_dayBox = nullptr;
    QComboBox* m_monthBox = nullptr;
    QComboBox* m_yearBox = nullptr;
    PrivacyComboBox* m_birthdayPrivacy = nullptr;
    QCheckBox* m_yearCheck = nullptr;
    QLabel* m_ageLabel = nullptr;
    QButtonGroup* m_genderGroup = nullptr;
    LanguagePicker* m_languagePicker = nullptr;
    QLineEdit* m_cityEdit = nullptr;
    CountryComboBox* m_countryBox = nullptr;
    TimezoneComboBox* m_timezoneBox = nullptr;
    PlainTextEdit* m_aboutMeEdit = nullptr;
    QLabel* m_awardsLabel = nullptr;
    QLabel* m_networkLabel = nullptr;
    QLabel* m_emailLabel = nullptr;
    QVBoxLayout* m_phoneList = nullptr;
    QLineEdit* m_websiteEdit = nullptr;
    Button* m_saveButton = nullptr;

    QString m_storedCountry;
    QString m_storedTimezone;
    // What the last load said of the birthday, and whether the user changed a box since.
    bool m_birthdayUnset = false;
    bool m_yearUnset = false;
    bool m_dateTouched = false;
    bool m_yearTouched = false;
};
