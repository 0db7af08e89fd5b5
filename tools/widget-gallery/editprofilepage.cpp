/*
 * Fills the profile editor with an invented account and puts three of its field boxes beside it,
 * so that the form can be used without signing in. feedDemoAccount() calls the accounts
 * controller's own receiving methods, passing countries, languages and the own account as if they
 * were replies. The constructor feeds the controller first, then creates the editor on it and asks
 * it to load the account. The boxes in the side column are separate widgets with their own
 * starting values and are not connected to the editor.
 */
#include "editprofilepage.h"

#include "gallerypages.h"

#include "simulatedaccount.h"

#include "accountscontroller.h"
#include "backend/countryinfo.h"
#include "backend/languageinfo.h"
#include "editprofile/editprofilewidget.h"
#include "editprofile/privacycombobox.h"
#include "editprofile/timezonecombobox.h"
#include "factory.h"
#include "phoneentry/countrycombobox.h"
#include "phoneentry/countrycomboboxitemdelegate.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QVBoxLayout>

namespace {

// The gallery is not signed in: a demo own account and the lists the form offers.
void feedDemoAccount(AccountsController* accounts, const QString& jid)
{
    // Uses the same text for name and display name, and makes the parent prefix the sole entry of
    // the prefix list.
    auto country = [](const QString& code, const QString& name, const QString& prefix) {
        Backend::CountryInfo info(code);
        info.setName(name);
        info.setDisplayName(name);
        info.setParentPrefix(prefix);
        info.setPrefixes({prefix});
        return info;
    };
    // The codes have to cover what is selected later: DE is the demo account's country and NP is
    // chosen in the page's own country box.
    accounts->onRequestedCountriesInfoReceived(
        {{QStringLiteral("DE"), country(QStringLiteral("DE"), QStringLiteral("Germany"), QStringLiteral("49"))},
         {QStringLiteral("AT"), country(QStringLiteral("AT"), QStringLiteral("Austria"), QStringLiteral("43"))},
         {QStringLiteral("NP"), country(QStringLiteral("NP"), QStringLiteral("Nepal"), QStringLiteral("977"))}},
        "gallery-profile-countries");
    // Keyed by language code; the account below refers to two of these four keys, de and en.
    QHash<QString, Backend::LanguageInfo> languages;
    for (const auto& entry : QList<QPair<QString, QString>>{
             {"de", "German"}, {"en", "English"}, {"fr", "French"}, {"ne", "Nepali"}}) {
        Backend::LanguageInfo info(entry.first);
        info.setName(entry.second);
        languages.insert(entry.first, info);
    }
    accounts->onRequestedLanguagesInfoReceived(languages, "gallery-profile-languages");

    Backend::Account account;
    // The JSON supplies user name, id and email first, and the setters then add the remaining
    // fields to the same object.
    account.fromJson(QJsonObject{{"username", jid}, {"id", "id-gallery"}, {"email", "maja@example.org"}});
    account.setFirstName(QStringLiteral("Maja"));
    account.setLastName(QStringLiteral("Lind"));
    account.setBirthday({5, 3, 1990});
    account.setGender(Backend::Account::Gender::FEMALE);
    account.setCountry(QStringLiteral("DE"));
    account.setCity(QStringLiteral("Berlin"));
    account.setTimezone(QStringLiteral("GMT +1"));
    account.setAboutMe(QStringLiteral("Sings in a choir"));
    account.setWebsite(QStringLiteral("www.example.org"));
    account.setLanguages({QStringLiteral("de"), QStringLiteral("en")});
    // The number is marked as validated, so the demo shows a confirmed phone rather than one still
    // waiting for confirmation.
    Backend::Account::Phone mobile;
    mobile.number = QStringLiteral("+491701234567");
    mobile.type = Backend::Account::PhoneType::MOBILE;
    mobile.validated = true;
    account.setPhones({mobile});
    Backend::OwnAccount own;
    own.setAccount(account);
    using Key = Backend::OwnAccount::PrivateSettings;
    // Mixes two levels, friends and public, so that the privacy choices in the form differ from
    // field to field. The day with month and the year of the birthday are separate settings.
    own.setPrivacySettings({{Key::birthdayDayMonthSettings, Backend::OwnAccount::FRIENDS},
                            {Key::birthdayYearSettings, Backend::OwnAccount::FRIENDS},
                            {Key::citySettings, Backend::OwnAccount::PUBLIC},
                            {Key::phoneSettings, Backend::OwnAccount::FRIENDS},
                            {Key::websiteSettings, Backend::OwnAccount::PUBLIC}});
    own.setNetworkSize(128);
    // The finished account is handed over last, after the countries and languages it refers to.
    accounts->onRequestedOwnAccountReceived(own);
}

} // namespace

// Needs a Factory that is already set up with a simulated account, because the result of
// SimulatedAccount::of() is dereferenced without a check.
EditProfilePage::EditProfilePage(QWidget* parent)
    : QWidget(parent)
{
    Factory* factory = Factory::instance();
    talk::Talk* talk = SimulatedAccount::of(factory)->talk();
    AccountsController* accounts = factory->accountsController();
    // Has to come before loadOwnAccountInfo() below, which would otherwise run before the demo
    // account has been handed to the controller.
    feedDemoAccount(accounts, QStringLiteral("maja@talk.zubbapp.example"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(24);
    auto* editor = new EditProfileWidget(talk, accounts, this);
    editor->loadOwnAccountInfo();
    // The stretch of 1 gives spare width to the editor, while the side column has no stretch.
    layout->addWidget(editor, 1);

    auto* side = new QVBoxLayout;
    side->setSpacing(8);
    side->addWidget(galleryCaption(tr("Privacy"), this));
    auto* privacy = new PrivacyComboBox(this);
    privacy->setCurrentPrivacy(Backend::OwnAccount::FRIENDS);
    side->addWidget(privacy);
    side->addWidget(galleryCaption(tr("Time zone"), this));
    auto* zones = new TimezoneComboBox(this);
    // Differs from the account's GMT +1 on purpose of display: a zone with a 45-minute part
    // exercises the longer text.
    zones->setCurrentText(QStringLiteral("GMT +5:45"));
    side->addWidget(zones);
    side->addWidget(galleryCaption(tr("Country"), this));
    auto* countries = new CountryComboBox(this);
    // The box does not own a delegate set on it, so the box is made its parent.
    countries->setItemDelegate(new CountryComboBoxItemDelegate(countries));
    countries->setCurrentIsoCode(QStringLiteral("NP"));
    countries->setFixedHeight(36);
    side->addWidget(countries);
    side->addStretch(1);
    layout->addLayout(side);
}
