/*
 * Turns an account and a contact record into the rows of the details table. Account data comes
 * first, behind privacy keys except for the country; the e-mails, phones and note of the contact
 * record follow as editable rows, with links for adding more. The rows are collected in a list and
 * inserted in one go. The base class calls populate() from refresh() after checking that engine
 * and accounts exist, so both are used here unchecked.
 */
#include "profiledetailsmodel.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "backend/countryinfo.h"
#include "backend/languageinfo.h"
#include "backend/ownaccount.h"
#include "talk/contactinfo.h"
#include "talk/phoneinfo.h"
#include "talk/talk.h"

namespace {

using Key = Backend::OwnAccount::PrivateSettings;

QString withPlus(const QString& number)
{
    return number.startsWith(QLatin1Char('+')) ? number : QLatin1Char('+') + number;
}

QString linkMarkup(const QString& text)
{
    // The text is escaped here because data() passes the value of an add row on unescaped.
    return QStringLiteral("<html><body><a href=\"link\" style=\"color:#DD1274\">%0</a></body></html>")
        .arg(text.toHtmlEscaped());
}

} // namespace

ProfileDetailsModel::ProfileDetailsModel(talk::Talk* talk, AccountsController* accounts, QObject* parent)
    : AbstractProfileModel(talk, accounts, parent)
{
}

int ProfileDetailsModel::columnCount(const QModelIndex& parent) const
{
    // data() in the base class gives out content for columns 0 to 5.
    return parent.isValid() ? 0 : 6;
}

void ProfileDetailsModel::populate(const Backend::Account& account, const talk::ContactInfo& contactInfo)
{
    QList<ProfileRow> rows;
    const auto addRow = [&rows, this](const QString& label, const QString& icon, const QString& value) {
        ProfileRow row;
        row.label = label;
        if (!icon.isEmpty())
            row.onyxIcon = modelIcon(icon);
        row.value = value;
        rows.append(row);
        // The pointer holds just until the next append, which may move the rows, so callers finish
        // with it at once.
        return &rows.last();
    };
    const auto addFieldRow = [&addRow](const QString& label, const QString& icon, const talk::Field& field,
                                       const QString& value, int kind) {
        ProfileRow* row = addRow(label, icon, value);
        row->fieldId = field.id();
        row->fieldCode = field.fieldCode();
        row->editorKind = kind;
        row->fieldType = fieldTypeOfCode(field.fieldCode());
        row->editable = true;
    };
    const auto addLinkRow = [&addRow](const QString& text, int kind) {
        ProfileRow* row = addRow(QString(), QString(), linkMarkup(text));
        row->editorKind = kind;
        // Marks the value as ready markup for data() and makes commitRow() and removeEditRow()
        // leave the row alone.
        row->addRow = true;
    };

    if (isVisible(int(Key::emailSettings))) {
        for (const QString& email : account.emails())
            addRow(tr("Primary Email"), QStringLiteral("mail.svg"), email);
    }
    if (isVisible(int(Key::websiteSettings)) && !account.website().isEmpty())
        addRow(tr("Website"), QStringLiteral("website.svg"), account.website());
    if (isVisible(int(Key::phoneSettings))) {
        for (const Backend::Account::Phone& phone : account.phones())
            addRow(talk::Field::codeLabel(talk::PhoneInfo::accountPhoneCode(phone.type)), QStringLiteral("mobile.svg"),
                   withPlus(phone.number));
    }
    // As the service hands the profile to that audience: no birthday without its day and
    // month, and the year only where the year's own setting lets it through.
    Backend::Account::Birthday born = account.birthday();
    if (!isVisible(int(Key::birthdayYearSettings)))
        born.year = 0;
    const QString birthday = isVisible(int(Key::birthdayDayMonthSettings)) ? born.toString() : QString();
    if (!birthday.isEmpty())
        addRow(tr("Birthdate"), QStringLiteral("birthcake.svg"), birthday);
    const Backend::Account::Gender gender = account.gender();
    if (isVisible(int(Key::genderSettings)) && gender != Backend::Account::Gender::NOT_DEFINED) {
        addRow(tr("Gender"),
               gender == Backend::Account::Gender::FEMALE ? QStringLiteral("gender_female.svg")
                                                          : QStringLiteral("gender_male.svg"),
               Backend::Account::genderText(gender));
    }
    if (isVisible(int(Key::languageSettings)) && !account.languages().isEmpty()) {
        QStringList names;
        for (const QString& code : account.languages())
            names.append(m_accounts->languageInfo(code).name());
        addRow(tr("Languages"), QStringLiteral("language.svg"), names.join(QStringLiteral(", ")));
    }
    QStringList place;
    if (isVisible(int(Key::citySettings)))
        place.append(account.city());
    // The country is tested against no key and is added even when the city is hidden.
    place.append(m_accounts->countryInfo(account.countryCode()).translatedName());
    // Drops empty parts, so a missing city gives "Germany" and not ", Germany".
    place.removeAll(QString());
    if (!place.isEmpty())
        addRow(tr("City/Country"), QStringLiteral("country.svg"), place.join(QStringLiteral(", ")));
    if (isVisible(int(Key::timezoneSettings)) && !account.timezone().isEmpty())
        addRow(tr("TimeZone"), QStringLiteral("timezone.svg"), account.timezone());
    if (isVisible(int(Key::aboutMeSettings)) && !account.aboutMe().isEmpty())
        addRow(tr("About me"), QStringLiteral("aboutme.svg"), account.aboutMe());

    // Links for adding entries are offered for roster contacts other than the viewer.
    const bool canAdd = !isOwnProfile() && m_talk->isInRoster(jid());
    for (const talk::Field& email : contactInfo.emails())
        addFieldRow(tr("%0 Email").arg(email.name()), QStringLiteral("mail.svg"), email, email.value(), 2);
    if (canAdd)
        addLinkRow(tr("Add email"), 2);
    // The plus sign becomes part of the row's value, so commitRow() compares the edited text with
    // "+49123" even if "49123" is stored.
    for (const talk::Field& phone : contactInfo.phones())
        addFieldRow(phone.name(), QStringLiteral("mobile.svg"), phone, withPlus(phone.value()), 1);
    if (canAdd)
        addLinkRow(tr("Add phone"), 1);
    const talk::Field note = contactInfo.notes();
    // A field of another code counts as no note, and so does an empty one; the link for adding a
    // note may then take its place.
    const bool hasNote = note.fieldCode() == talk::Field::NotesCode && !note.value().isEmpty();
    if (hasNote)
        addFieldRow(tr("Notes"), QStringLiteral("website.svg"), note, note.value(), 3);
    else if (canAdd)
        addLinkRow(tr("Add notes"), 3);
    // refresh() has emptied the table, so rowCount() is 0 here and the rows start at the top.
    insertRowsAt(rowCount(), rows);
}
