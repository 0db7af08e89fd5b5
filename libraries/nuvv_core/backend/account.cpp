/*
 * Holds one user's account record and converts it to and from JSON. AccountPrivate stores the
 * fields, and its read() and write() are templates, so the QJsonObject form and the stored text
 * form pass through the same code. Account is a handle on that shared data: getters read a field
 * through d_func() and setters go through setField(). Reading and writing have to be changed
 * together, because values such as 0 or -1 written for "not set" are recognised again on reading.
 */
#include "backend/account.h"

#include "clientservices.h"
#include "talk/jid.h"
#include "talk/jsontextobject.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "util/formatting.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLocale>

namespace Backend {

namespace {

// These size the key arrays below and so limit how many entries read() takes; writeNumbered() does
// not apply them.
const int maxEmails = 4;
const int maxLanguages = 3;

// The service sends its dates as seconds (fractions allowed); the record keeps
// milliseconds. Truncated toward zero, clamped to the 64-bit range.
template <class Value>
qint64 millisecondsFromSeconds(const Value& value)
{
    return talk::json::truncatedToInt64(talk::json::toDouble(value) * 1000.0);
}

// Integer division drops the fraction: 1999 ms gives 1. An invalid time gives 0, the value read()
// takes as "not sent" for the anniversary and the special event.
qint64 secondsSinceEpoch(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() / 1000 : 0;
}

// "email", "email2", "email3", ...: the first entry has no number.
QString numberedKey(const QString& base, int position)
{
    return position == 1 ? base : base + QString::number(position);
}

// The keys read, built once: thousands of cached accounts are read at a time.
const QLatin1String kEmailKeys[maxEmails] = {QLatin1String("email"), QLatin1String("email2"),
                                             QLatin1String("email3"), QLatin1String("email4")};
const QLatin1String kLanguageKeys[maxLanguages] = {QLatin1String("language"), QLatin1String("language2"),
                                                   QLatin1String("language3")};

// The array length is deduced from the argument, so the loop cannot run past the keys. Empty texts
// are skipped and gaps close up: a record with only "email" and "email3" gives a list of two,
// which would be written back as "email" and "email2".
template <int count, class Object>
QStringList readNumbered(const Object& json, const QLatin1String (&keys)[count])
{
    QStringList result;
    for (const QLatin1String& key : keys) {
        const QString text = talk::json::toString(json.value(key));
        if (!text.isEmpty())
            result.append(text);
    }
    return result;
}

// An entry's key follows its position, so an empty entry leaves a gap.
template <class Object>
void writeNumbered(Object& json, const QString& base, const QStringList& entries)
{
    // The entries "a", "" and "c" are written as "email" and "email3".
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries.at(i).isEmpty())
            json.insert(numberedKey(base, i + 1), entries.at(i));
    }
}

// Leaves the key out for an empty text, whereas the plain inserts in write() send the key with an
// empty value.
template <class Object>
void insertUnlessEmpty(Object& json, QLatin1String key, const QString& text)
{
    if (!text.isEmpty())
        json.insert(key, text);
}

// Registers the types under their fully qualified names, which is how Qt finds them when a type is
// looked up by its text, as for queued string-based connections. The result exists only so that
// the constructor can run this as the initialiser of a static.
bool registerAccountMetaTypes()
{
    qRegisterMetaType<Account>("Backend::Account");
    qRegisterMetaType<Account::Gender>("Backend::Account::Gender");
    qRegisterMetaType<Account::Phone>("Backend::Account::Phone");
    qRegisterMetaType<QList<Account::Phone>>("QList<Backend::Account::Phone>");
    return true;
}

} // namespace

// The shared data behind Account. Its fields have to stay copyable, because clone() relies on the
// implicit copy constructor.
class AccountPrivate : public talk::SharedDataPrivate
{
public:
    explicit AccountPrivate(const QString& username)
        : talk::SharedDataPrivate(talk::AccountRecord)
        , username(username)
    {
    }

    void fromJson(const QJsonObject& json) override { read(json); }
    bool readsJsonView() const override { return true; }
    void fromJsonView(const talk::JsonViewObject& json) override { read(json); }
    QJsonObject toJson() const override;
    QByteArray toJsonText() const override;
    // Copies the members through the implicit copy constructor, so a new field needs no change
    // here.
    talk::SharedDataPrivate* clone() const override { return new AccountPrivate(*this); }

    QString username;
    QString id;
    QStringList emails;
    QString firstName;
    QString lastName;
    QString country;
    QString city;
    QString parentId;
    QString timezone;
    QString state;
    QString website;
    QString aboutMe;
    QDateTime anniversary;
    QDateTime otherSpecialEvent;
    QStringList languages;
    QList<Account::Phone> phones;
    QString badge;
    QDateTime createTime;
    Account::CallForwardSettings callForwardSettings;
    Account::VoiceMailSettings voiceMailSettings;
    // Kept as separate numbers and not as a QDate, so that a day and month without a year can be
    // held.
    Account::Birthday birthday;
    Account::Gender gender = Account::Gender::NOT_DEFINED;
    qint64 contacts = 0;
    // Not part of the JSON: neither read() nor write() touches it, so it stays -1 until
    // setNetworkSize() is called.
    qint64 networkSize = -1;

private:
    // A QJsonObject, or a JsonViewObject of a stored form: both read the same.
    template <class Object>
    void read(const Object& json);
    // Into a QJsonObject, or a JsonTextObject: both get the same members.
    template <class Object, class Array>
    void write(Object& json) const;
};

// May run on an object that already holds values. The lists are rebuilt, the anniversary and the
// special event keep their earlier value when none is sent, and networkSize is left alone.
template <class Object>
void AccountPrivate::read(const Object& json)
{
    using namespace talk::json;

    // The field holds what userJid() makes of the name sent; write() passes it through jidNode()
    // on the way out.
    username = talk::userJid(toString(json.value(QLatin1String("username"))));
    id = toString(json.value(QLatin1String("id")));

    const qint64 birthdayMs = millisecondsFromSeconds(json.value(QLatin1String("birthday")));
    // A number other than 0 takes precedence over the separate parts. 1 January 1970 is 0 seconds
    // and therefore comes from "birthday2", which write() sends as well.
    if (birthdayMs != 0) {
        // UTC matches the UTC midnight used by write(); local time could move the birthday to a
        // neighbouring day. 86400 seconds gives 2 January 1970.
        const QDate date = QDateTime::fromMSecsSinceEpoch(birthdayMs, Qt::UTC).date();
        birthday = {date.day(), date.month(), date.year()};
    } else {
        const auto parts = toObject(json.value(QLatin1String("birthday2")));
        birthday.day = toInt(parts.value(QLatin1String("day")));
        birthday.month = toInt(parts.value(QLatin1String("month")));
        birthday.year = toInt(parts.value(QLatin1String("year")));
    }

    emails = readNumbered(json, kEmailKeys);
    // Others' records: the service takes texts of any length.
    firstName = Util::boundedText(toString(json.value(QLatin1String("firstName"))), Util::maxPeerNameLength);
    lastName = Util::boundedText(toString(json.value(QLatin1String("lastName"))), Util::maxPeerNameLength);
    country = toString(json.value(QLatin1String("country")));
    city = Util::boundedText(toString(json.value(QLatin1String("city"))), Util::maxPeerNameLength);
    parentId = toString(json.value(QLatin1String("parentId")));
    gender = toEnum(json.value(QLatin1String("sex")), Account::Gender::NOT_DEFINED);
    timezone = toString(json.value(QLatin1String("timezone")));
    state = Util::boundedText(toString(json.value(QLatin1String("state"))), Util::maxPeerNameLength);
    website = Util::boundedText(toString(json.value(QLatin1String("website"))), Util::maxPeerTextLength);
    aboutMe = Util::boundedText(toString(json.value(QLatin1String("aboutMe"))), Util::maxPeerTextLength);

    // A zero date means "not sent": the earlier value stays.
    const qint64 anniversaryMs = millisecondsFromSeconds(json.value(QLatin1String("anniversary")));
    if (anniversaryMs != 0)
        anniversary = QDateTime::fromMSecsSinceEpoch(anniversaryMs, Qt::UTC);
    const qint64 specialEventMs = millisecondsFromSeconds(json.value(QLatin1String("otherSpecialEvent")));
    if (specialEventMs != 0)
        otherSpecialEvent = QDateTime::fromMSecsSinceEpoch(specialEventMs, Qt::UTC);

    languages = readNumbered(json, kLanguageKeys);

    // The loop below appends, so without this a second read would add the numbers to those of the
    // first.
    phones.clear();
    const auto phoneArray = toArray(json.value(QLatin1String("phones")));
    for (const auto& element : phoneArray) {
        const auto object = toObject(element);
        Account::Phone phone;
        phone.number = toString(object.value(QLatin1String("number")));
        phone.type = toEnum<Account::PhoneType>(object.value(QLatin1String("type")));
        phone.validated = toBool(object.value(QLatin1String("validated")));
        phones.append(phone);
    }

    badge = toString(json.value(QLatin1String("badge")));
    contacts = toInt(json.value(QLatin1String("contacts")));
    // Unlike the other dates, milliseconds.
    createTime = QDateTime::fromMSecsSinceEpoch(toInt64(json.value(QLatin1String("createTime"))), Qt::UTC);

    const auto forward = toObject(json.value(QLatin1String("callForwardSettings")));
    // -1 stands for "no settings sent"; write() leaves the whole block out for a negative delay,
    // so the absence survives a round trip.
    callForwardSettings.delayedActivation = toInt64(forward.value(QLatin1String("delayedActivation")), -1);
    callForwardSettings.offlineActivation = toBool(forward.value(QLatin1String("offlineActivation")));

    const auto voiceMail = toObject(json.value(QLatin1String("voiceMailSettings")));
    voiceMailSettings.delayedActivation = toInt64(voiceMail.value(QLatin1String("delayedActivation")), -1);
    voiceMailSettings.offlineActivation = toBool(voiceMail.value(QLatin1String("offlineActivation")));
    voiceMailSettings.rejectCallActivation = toBool(voiceMail.value(QLatin1String("rejectCallActivation")));
    voiceMailSettings.alreadyInCallActivation = toBool(voiceMail.value(QLatin1String("alreadyInCallActivation")));
}

// Array cannot be deduced from the argument, so callers name both types, and they have to belong
// together.
template <class Object, class Array>
void AccountPrivate::write(Object& json) const
{
    using namespace talk::json;

    json.insert(QLatin1String("username"), talk::jidNode(username));
    json.insert(QLatin1String("id"), id);

    // QDate has no year 0, so a birthday without a year is placed in year -1, a leap year that
    // also accepts 29 February. Read back, it gives year -1, which is still below 1 and so still
    // counts as having no year.
    const QDate birthDate(birthday.year < 1 ? -1 : birthday.year, birthday.month, birthday.day);
    json.insert(QLatin1String("birthday"),
                birthDate.isValid() ? secondsSinceEpoch(QDateTime(birthDate, QTime(0, 0), Qt::UTC)) : qint64(0));
    // Sent in every case, because read() falls back to these parts when "birthday" is 0, for
    // example for a birthday whose day or month is missing.
    Object birthdayParts;
    birthdayParts.insert(QLatin1String("day"), birthday.day);
    birthdayParts.insert(QLatin1String("month"), birthday.month);
    birthdayParts.insert(QLatin1String("year"), birthday.year);
    json.insert(QLatin1String("birthday2"), std::move(birthdayParts));

    writeNumbered(json, QStringLiteral("email"), emails);
    json.insert(QLatin1String("firstName"), firstName);
    json.insert(QLatin1String("lastName"), lastName);
    insertUnlessEmpty(json, QLatin1String("country"), country);
    insertUnlessEmpty(json, QLatin1String("city"), city);
    json.insert(QLatin1String("parentId"), parentId);
    json.insert(QLatin1String("sex"), fromEnum(gender));
    insertUnlessEmpty(json, QLatin1String("timezone"), timezone);
    insertUnlessEmpty(json, QLatin1String("state"), state);
    insertUnlessEmpty(json, QLatin1String("website"), website);
    insertUnlessEmpty(json, QLatin1String("aboutMe"), aboutMe);
    // An unset date goes out as 0, so reading the record into an object does not overwrite the
    // date that object already has.
    json.insert(QLatin1String("anniversary"), secondsSinceEpoch(anniversary));
    json.insert(QLatin1String("otherSpecialEvent"), secondsSinceEpoch(otherSpecialEvent));
    writeNumbered(json, QStringLiteral("language"), languages);

    // An empty list leaves the key out instead of sending an empty array.
    if (!phones.isEmpty()) {
        Array phoneArray;
        for (const Account::Phone& phone : phones) {
            Object entry;
            entry.insert(QLatin1String("validated"), phone.validated);
            entry.insert(QLatin1String("number"), phone.number);
            entry.insert(QLatin1String("type"), fromEnum(phone.type));
            phoneArray.append(std::move(entry));
        }
        json.insert(QLatin1String("phones"), std::move(phoneArray));
    }

    insertUnlessEmpty(json, QLatin1String("badge"), badge);
    json.insert(QLatin1String("contacts"), contacts);
    // Milliseconds, as read() expects for this key; secondsSinceEpoch() would make the time a
    // thousand times too small.
    json.insert(QLatin1String("createTime"), createTime.isValid() ? createTime.toMSecsSinceEpoch() : qint64(0));

    // A delay of 0 is a real setting and is written; only a negative one drops the block, and
    // offlineActivation goes with it.
    if (callForwardSettings.delayedActivation >= 0) {
        Object forward;
        forward.insert(QLatin1String("delayedActivation"), callForwardSettings.delayedActivation);
        forward.insert(QLatin1String("offlineActivation"), callForwardSettings.offlineActivation);
        json.insert(QLatin1String("callForwardSettings"), std::move(forward));
    }
    // The same rule as for call forwarding: with a negative delay none of the voice mail switches
    // are written.
    if (voiceMailSettings.delayedActivation >= 0) {
        Object voiceMail;
        voiceMail.insert(QLatin1String("delayedActivation"), voiceMailSettings.delayedActivation);
        voiceMail.insert(QLatin1String("offlineActivation"), voiceMailSettings.offlineActivation);
        voiceMail.insert(QLatin1String("rejectCallActivation"), voiceMailSettings.rejectCallActivation);
        voiceMail.insert(QLatin1String("alreadyInCallActivation"), voiceMailSettings.alreadyInCallActivation);
        json.insert(QLatin1String("voiceMailSettings"), std::move(voiceMail));
    }
}

QJsonObject AccountPrivate::toJson() const
{
    QJsonObject json;
    write<QJsonObject, QJsonArray>(json);
    return json;
}

// Runs the same write() as toJson() but into a text object, so no QJsonObject is built on the way.
QByteArray AccountPrivate::toJsonText() const
{
    talk::JsonTextObject json;
    write<talk::JsonTextObject, talk::JsonTextObject::Array>(json);
    return json.toJson();
}

// A field added to Phone has to be compared here as well, or two phones that differ only in it
// count as equal, also when whole lists of phones are compared.
bool Account::Phone::operator==(const Phone& other) const
{
    return number == other.number && type == other.type && validated == other.validated;
}

bool Account::Birthday::operator==(const Birthday& other) const
{
    return day == other.day && month == other.month && year == other.year;
}

bool Account::CallForwardSettings::operator==(const CallForwardSettings& other) const
{
    return delayedActivation == other.delayedActivation && offlineActivation == other.offlineActivation;
}

bool Account::VoiceMailSettings::operator==(const VoiceMailSettings& other) const
{
    return delayedActivation == other.delayedActivation && offlineActivation == other.offlineActivation
        && rejectCallActivation == other.rejectCallActivation
        && alreadyInCallActivation == other.alreadyInCallActivation;
}

QString Account::Birthday::toString() const
{
    // Year 2000 serves only to test the day and month, because it is a leap year: day 29 and month
    // 2 pass and read "29 February" in an English locale.
    if (year < 1 && day > 0 && month > 0) {
        // Without a year, any day of a leap year may be a birthday; anything else
        // (month 13, 31 April) is no date to show.
        if (!QDate(2000, month, day).isValid())
            return QString();
        QLocale locale = ClientServices::locale();
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
        return QStringLiteral("%1 %2").arg(locale.toString(day), locale.monthName(month, QLocale::LongFormat));
    }
    // With a year below 1 this is reached only when the day or month is not positive, so the date
    // is invalid and the text empty. Otherwise day 5, month 3 and year 1990 read "5 March 1990" in
    // an English locale.
    const QDate date(year < 1 ? -1 : year, month, day);
    if (!date.isValid())
        return QString();
    return QLocale::system().toString(date, QStringLiteral("d MMMM yyyy"));
}

// The name is stored as given; only read() passes it through userJid().
Account::Account(const QString& username)
    : talk::SharedData(new AccountPrivate(username))
{
    // A function-local static is initialised once, even with several threads, so the types are
    // registered when the first Account is constructed and not at program start.
    static const bool registered = registerAccountMetaTypes();
    Q_UNUSED(registered)
}

QString Account::username() const { return d_func<AccountPrivate>()->username; }
QString Account::id() const { return d_func<AccountPrivate>()->id; }
QStringList Account::emails() const { return d_func<AccountPrivate>()->emails; }
QString Account::firstName() const { return d_func<AccountPrivate>()->firstName; }
QString Account::lastName() const { return d_func<AccountPrivate>()->lastName; }
QString Account::country() const { return d_func<AccountPrivate>()->country; }
// read() keeps the country in the letter case it was sent in, so the code is raised to upper case
// on each call.
QString Account::countryCode() const { return d_func<AccountPrivate>()->country.toUpper(); }
QString Account::city() const { return d_func<AccountPrivate>()->city; }
QString Account::parentId() const { return d_func<AccountPrivate>()->parentId; }
QString Account::timezone() const { return d_func<AccountPrivate>()->timezone; }
QString Account::state() const { return d_func<AccountPrivate>()->state; }
QString Account::website() const { return d_func<AccountPrivate>()->website; }
QString Account::aboutMe() const { return d_func<AccountPrivate>()->aboutMe; }
QDateTime Account::anniversary() const { return d_func<AccountPrivate>()->anniversary; }
QDateTime Account::otherSpecialEvent() const { return d_func<AccountPrivate>()->otherSpecialEvent; }
QStringList Account::languages() const { return d_func<AccountPrivate>()->languages; }
QList<Account::Phone> Account::phones() const { return d_func<AccountPrivate>()->phones; }
QString Account::badge() const { return d_func<AccountPrivate>()->badge; }
QDateTime Account::createTime() const { return d_func<AccountPrivate>()->createTime; }
Account::CallForwardSettings Account::callForwardSettings() const { return d_func<AccountPrivate>()->callForwardSettings; }
Account::VoiceMailSettings Account::voiceMailSettings() const { return d_func<AccountPrivate>()->voiceMailSettings; }
Account::Birthday Account::birthday() const { return d_func<AccountPrivate>()->birthday; }
Account::Gender Account::gender() const { return d_func<AccountPrivate>()->gender; }
qint64 Account::contacts() const { return d_func<AccountPrivate>()->contacts; }
qint64 Account::networkSize() const { return d_func<AccountPrivate>()->networkSize; }

// Fields such as id, emails and contacts have no setter among these and get their values from
// read().
void Account::setUsername(const QString& username) { setField(&AccountPrivate::username, username); }
void Account::setFirstName(const QString& firstName) { setField(&AccountPrivate::firstName, firstName); }
void Account::setLastName(const QString& lastName) { setField(&AccountPrivate::lastName, lastName); }
// Stored in upper case, so after this call country() and countryCode() return the same text.
void Account::setCountry(const QString& country) { setField(&AccountPrivate::country, country.toUpper()); }
void Account::setCity(const QString& city) { setField(&AccountPrivate::city, city); }
void Account::setTimezone(const QString& timezone) { setField(&AccountPrivate::timezone, timezone); }
void Account::setWebsite(const QString& website) { setField(&AccountPrivate::website, website); }
void Account::setAboutMe(const QString& aboutMe) { setField(&AccountPrivate::aboutMe, aboutMe); }
void Account::setBirthday(const Birthday& birthday) { setField(&AccountPrivate::birthday, birthday); }
void Account::setGender(Gender gender) { setField(&AccountPrivate::gender, gender); }
void Account::setLanguages(const QStringList& languages) { setField(&AccountPrivate::languages, languages); }
void Account::setPhones(const QList<Phone>& phones) { setField(&AccountPrivate::phones, phones); }
void Account::setNetworkSize(qint64 networkSize) { setField(&AccountPrivate::networkSize, networkSize); }

// Translates on each call, so the text follows a translator installed later. The context "Account"
// and the English words are the lookup keys in the translation files and have to change together
// with them.
QString Account::genderText(Gender gender)
{
    switch (gender) {
    case Gender::MALE:
        return QCoreApplication::translate("Account", "Male");
    case Gender::FEMALE:
        return QCoreApplication::translate("Account", "Female");
    // NOT_DEFINED, like any value outside the enum that came in with a record, gives an empty
    // text.
    default:
        return QString();
    }
}

} // namespace Backend
