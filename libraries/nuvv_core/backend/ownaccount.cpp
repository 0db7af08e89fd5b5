/*
 * Holds the signed-in user's record and converts it between memory and JSON. OwnAccount is a thin
 * handle: its getters read the fields of OwnAccountPrivate through d_func(), and its setters
 * change them through writable() or setField(). The JSON nests three objects that are all called
 * "account": the outer one carries session data and balances, the middle one status, privacy and
 * flags, and the innermost one the public profile, which Account reads and writes itself.
 * fromJson() and toJson() must agree on every key and level, because the same form is also read
 * back from storage.
 */
#include "backend/ownaccount.h"

#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "util/clock.h"

#include <QJsonArray>
#include <QMetaEnum>

namespace Backend {

namespace {

// Whole calendar days between the creation date and today; the seventh day already counts as over.
const int emailValidationGraceDays = 7;

// Only the presence of this flag matters to the e-mail check, not its value.
QLatin1String emailValidationScreenFlag()
{
    return QLatin1String("backend.show.email.validation.screen");
}

bool registerOwnAccountMetaTypes()
{
    // Queued connections find argument types by the name in the signal's signature, so the names
    // are given fully qualified.
    qRegisterMetaType<OwnAccount>("Backend::OwnAccount");
    qRegisterMetaType<OwnAccount::PrivacyType>("Backend::OwnAccount::PrivacyType");
    // The hash is registered under its spelled-out template name, with its two type arguments in
    // declaration order; a signature that spells the type otherwise is a different name to the
    // lookup.
    qRegisterMetaType<OwnAccount::PrivacySettings>(
        "QHash<Backend::OwnAccount::PrivateSettings,Backend::OwnAccount::PrivacyType>");
    // The result exists only so that the constructor can run this function as the initialiser of a
    // static.
    return true;
}

} // namespace

// The data behind an OwnAccount. A field added here also needs its line in both fromJson() and
// toJson(), or it is lost when the record is stored and read again.
class OwnAccountPrivate : public talk::SharedDataPrivate
{
public:
    OwnAccountPrivate()
        : talk::SharedDataPrivate(talk::OwnAccountRecord)
    {
    }

    void fromJson(const QJsonObject& json) override;
    QJsonObject toJson() const override;
    // The copy constructor takes along all fields, the two consent flags included, although these
    // never pass through JSON.
    talk::SharedDataPrivate* clone() const override { return new OwnAccountPrivate(*this); }

    Account account;
    QString token;
    OwnAccount::InvitationBalance invitationBalance;
    OwnAccount::Balances balances;
    QString avatarEtag;
    QString earningsDelta;
    OwnAccount::PrivacySettings privacySettings;
    OwnAccount::AccountStatus status = OwnAccount::AccountStatus::UNKNOWN;
    OwnAccount::AccountType accountType = OwnAccount::AccountType::UNKNOWN;
    QHash<QString, QString> accountFlags;
    OwnAccount::ZubbcastProfile zubbcastProfile;
    // -1 stands for not given, so that a real network size of 0 stays distinguishable.
    qint64 networkSize = -1;
    int networkDelta = -1;
    // Neither fromJson() nor toJson() touches the two consent flags: reading a reply into this
    // record leaves them as they were, and a record restored from JSON alone starts with both
    // false.
    bool gdprConsentRequired = false;
    bool underGdpr = false;
};

// Walks down the nested objects and overwrites the fields on the way. For example, the session
// token is at account.token, the status at account.account.status, and the public profile is the
// whole object at account.account.account.
void OwnAccountPrivate::fromJson(const QJsonObject& json)
{
    using namespace talk::json;
    using Status = OwnAccount::ZubbcastStatus;

    const QJsonObject profile = toObject(json.value(QLatin1String("zubbcastProfile")));
    // Starts from a fresh profile because the interests are appended below; without this, a second
    // read would add its list to the first one's.
    zubbcastProfile = OwnAccount::ZubbcastProfile();
    zubbcastProfile.adRefreshIntervalInSeconds = toInt(profile.value(QLatin1String("adRefreshIntervalInSeconds")), -1);
    // The fallback here is INITIALIZED, whereas a record that was never read holds UNKNOWN from
    // the struct's own default.
    zubbcastProfile.desktopStatus = toEnum(profile.value(QLatin1String("desktopStatus")), Status::INITIALIZED);
    zubbcastProfile.mobileStatus = toEnum(profile.value(QLatin1String("mobileStatus")), Status::INITIALIZED);
    zubbcastProfile.totalZubbcastEarnings = toDouble(profile.value(QLatin1String("totalZubbcastEarnings")));
    zubbcastProfile.whenCreated = toInt64(profile.value(QLatin1String("whenCreated")));
    zubbcastProfile.whenUpdated = toInt64(profile.value(QLatin1String("whenUpdated")));
    // The key has to match the spelling in toJson(), or a stored record would come back without
    // its interests.
    const QJsonArray interests = toArray(profile.value(QLatin1String("intrests")));
    for (const QJsonValue& interest : interests)
        zubbcastProfile.intrests.append(toString(interest));

    const QJsonObject level1 = toObject(json.value(QLatin1String("account")));
    networkSize = toInt(level1.value(QLatin1String("networkSize")), -1);
    avatarEtag = toString(level1.value(QLatin1String("avatarEtag")));
    const QJsonObject balance = toObject(level1.value(QLatin1String("accountBalance")));
    balances.currentEarningsBalance = toString(balance.value(QLatin1String("currentEarningsBalance")));
    balances.onHoldEarningsBalance = toString(balance.value(QLatin1String("onHoldEarningsBalance")));
    token = toString(level1.value(QLatin1String("token")));
    const QJsonObject invitations = toObject(level1.value(QLatin1String("invitationBalance")));
    // A count the reply leaves out becomes -1, so 0 available invitations means that none are left
    // rather than that nothing was said.
    invitationBalance.maxNumber = toInt(invitations.value(QLatin1String("maxNumber")), -1);
    invitationBalance.available = toInt(invitations.value(QLatin1String("available")), -1);
    invitationBalance.sentNumber = toInt(invitations.value(QLatin1String("sentNumber")), -1);
    invitationBalance.respondedNumber = toInt(invitations.value(QLatin1String("respondedNumber")), -1);
    earningsDelta = toString(level1.value(QLatin1String("earningsDelta")));
    networkDelta = toInt(level1.value(QLatin1String("networkDelta")), -1);

    const QJsonObject level2 = toObject(level1.value(QLatin1String("account")));
    accountType = toEnum(level2.value(QLatin1String("accountType")), OwnAccount::AccountType::UNKNOWN);
    status = toEnum(level2.value(QLatin1String("status")), OwnAccount::AccountStatus::UNKNOWN);

    // Every setting gets an entry, -1 for one the reply leaves out.
    const QJsonObject privacy = toObject(level2.value(QLatin1String("privacySettings")));
    // The enumerator names double as the JSON keys: the entry with value 20 is looked up as
    // "emailSettings". Renaming an enumerator therefore changes what is read from the service and
    // from stored records.
    const QMetaEnum settingsEnum = QMetaEnum::fromType<OwnAccount::PrivateSettings>();
    privacySettings.clear();
    for (int i = 0; i < settingsEnum.keyCount(); ++i) {
        const auto setting = static_cast<OwnAccount::PrivateSettings>(settingsEnum.value(i));
        privacySettings.insert(setting, toEnum<OwnAccount::PrivacyType>(privacy.value(QLatin1String(settingsEnum.key(i)))));
    }

    // Flags are present or absent, so those of an earlier read must go first; otherwise one the
    // service has dropped would still be found by hasAccountFlag().
    accountFlags.clear();
    const QJsonArray flags = toArray(level2.value(QLatin1String("accountFlags")));
    for (const QJsonValue& flag : flags) {
        const QJsonObject object = toObject(flag);
        // When a key occurs twice in the array, the later value replaces the earlier one.
        accountFlags.insert(toString(object.value(QLatin1String("key"))), toString(object.value(QLatin1String("value"))));
    }

    // A copy handed out earlier keeps what it saw.
    account.detach();
    account.fromJson(toObject(level2.value(QLatin1String("account"))));
}

// Builds the tree from the inside out, because inserting a QJsonObject stores its value at that
// moment; anything added to level2 after it went into level1 would be missing from the result.
QJsonObject OwnAccountPrivate::toJson() const
{
    using namespace talk::json;

    QJsonArray flags;
    // Flags become key and value objects again, the shape fromJson() expects. Their order follows
    // the hash and may differ from the reply's.
    for (auto it = accountFlags.cbegin(); it != accountFlags.cend(); ++it)
        flags.append(QJsonObject{{QLatin1String("key"), it.key()}, {QLatin1String("value"), it.value()}});

    QJsonObject level2;
    level2.insert(QLatin1String("status"), fromEnum(status));
    level2.insert(QLatin1String("accountType"), fromEnum(accountType));
    // Shares the static function with the privacy update, so both write the settings in the same
    // form.
    level2.insert(QLatin1String("privacySettings"), OwnAccount::privacySettingsToJson(privacySettings));
    level2.insert(QLatin1String("accountFlags"), flags);
    level2.insert(QLatin1String("account"), account.toJson());

    QJsonObject level1;
    level1.insert(QLatin1String("networkSize"), networkSize);
    level1.insert(QLatin1String("avatarEtag"), avatarEtag);
    level1.insert(QLatin1String("accountBalance"),
                  QJsonObject{{QLatin1String("currentEarningsBalance"), balances.currentEarningsBalance},
                              {QLatin1String("onHoldEarningsBalance"), balances.onHoldEarningsBalance}});
    level1.insert(QLatin1String("token"), token);
    level1.insert(QLatin1String("invitationBalance"),
                  QJsonObject{{QLatin1String("maxNumber"), invitationBalance.maxNumber},
                              {QLatin1String("available"), invitationBalance.available},
                              {QLatin1String("sentNumber"), invitationBalance.sentNumber},
                              {QLatin1String("respondedNumber"), invitationBalance.respondedNumber}});
    level1.insert(QLatin1String("earningsDelta"), earningsDelta);
    level1.insert(QLatin1String("networkDelta"), networkDelta);
    level1.insert(QLatin1String("account"), level2);

    QJsonObject profile;
    profile.insert(QLatin1String("adRefreshIntervalInSeconds"), zubbcastProfile.adRefreshIntervalInSeconds);
    profile.insert(QLatin1String("whenCreated"), zubbcastProfile.whenCreated);
    profile.insert(QLatin1String("whenUpdated"), zubbcastProfile.whenUpdated);
    profile.insert(QLatin1String("desktopStatus"), fromEnum(zubbcastProfile.desktopStatus));
    profile.insert(QLatin1String("mobileStatus"), fromEnum(zubbcastProfile.mobileStatus));
    profile.insert(QLatin1String("totalZubbcastEarnings"), zubbcastProfile.totalZubbcastEarnings);
    profile.insert(QLatin1String("intrests"), QJsonArray::fromStringList(zubbcastProfile.intrests));

    QJsonObject json;
    json.insert(QLatin1String("zubbcastProfile"), profile);
    json.insert(QLatin1String("account"), level1);
    return json;
}

// The username belongs to the embedded profile, not to this record, so it is set there; an empty
// one is passed on as well.
OwnAccount::OwnAccount(const QString& username)
    : talk::SharedData(new OwnAccountPrivate)
{
    // A function-local static is initialised once, even when several threads construct their first
    // OwnAccount together, so the types are registered before any instance exists to be sent.
    static const bool registered = registerOwnAccountMetaTypes();
    Q_UNUSED(registered)
    writable<OwnAccountPrivate>()->account.setUsername(username);
}

Account OwnAccount::account() const { return d_func<OwnAccountPrivate>()->account; }
void OwnAccount::setAccount(const Account& account) { writable<OwnAccountPrivate>()->account = account; }
QString OwnAccount::token() const { return d_func<OwnAccountPrivate>()->token; }
void OwnAccount::setToken(const QString& token) { setField(&OwnAccountPrivate::token, token); }
OwnAccount::InvitationBalance OwnAccount::invitationBalance() const { return d_func<OwnAccountPrivate>()->invitationBalance; }
OwnAccount::Balances OwnAccount::balances() const { return d_func<OwnAccountPrivate>()->balances; }
QString OwnAccount::avatarEtag() const { return d_func<OwnAccountPrivate>()->avatarEtag; }
QString OwnAccount::earningsDelta() const { return d_func<OwnAccountPrivate>()->earningsDelta; }
OwnAccount::PrivacySettings OwnAccount::privacySettings() const { return d_func<OwnAccountPrivate>()->privacySettings; }
OwnAccount::AccountStatus OwnAccount::status() const { return d_func<OwnAccountPrivate>()->status; }
OwnAccount::AccountType OwnAccount::accountType() const { return d_func<OwnAccountPrivate>()->accountType; }
QHash<QString, QString> OwnAccount::accountFlags() const { return d_func<OwnAccountPrivate>()->accountFlags; }
OwnAccount::ZubbcastProfile OwnAccount::zubbcastProfile() const { return d_func<OwnAccountPrivate>()->zubbcastProfile; }
qint64 OwnAccount::networkSize() const { return d_func<OwnAccountPrivate>()->networkSize; }
int OwnAccount::networkDelta() const { return d_func<OwnAccountPrivate>()->networkDelta; }
bool OwnAccount::isGdprConsentRequired() const { return d_func<OwnAccountPrivate>()->gdprConsentRequired; }
bool OwnAccount::isUnderGdpr() const { return d_func<OwnAccountPrivate>()->underGdpr; }

void OwnAccount::setPrivacySettings(const PrivacySettings& privacySettings)
{
    setField(&OwnAccountPrivate::privacySettings, privacySettings);
}

void OwnAccount::setNetworkSize(qint64 networkSize)
{
    setField(&OwnAccountPrivate::networkSize, networkSize);
}

void OwnAccount::setGdprConsentRequired(bool required)
{
    setField(&OwnAccountPrivate::gdprConsentRequired, required);
}

void OwnAccount::setUnderGdpr(bool underGdpr)
{
    setField(&OwnAccountPrivate::underGdpr, underGdpr);
}

// A flag stored with empty text looks the same here as a missing one; hasAccountFlag() tells them
// apart.
QString OwnAccount::accountFlag(const QString& key) const
{
    return d_func<OwnAccountPrivate>()->accountFlags.value(key);
}

bool OwnAccount::hasAccountFlag(const QString& key) const
{
    return d_func<OwnAccountPrivate>()->accountFlags.contains(key);
}

// The cheap tests on status and flag come first, and the date is worked out only for an account
// that is still in the CREATED state and has no screen flag.
bool OwnAccount::isEmailValidationRequired() const
{
    const OwnAccountPrivate* d = d_func<OwnAccountPrivate>();
    if (d->status != AccountStatus::CREATED || d->accountFlags.contains(emailValidationScreenFlag()))
        return false;
    // The creation time is converted to UTC before its date is taken: 00:30 on 2 March at UTC+1
    // counts as 1 March.
    const QDate created = d->account.createTime().toUTC().date();
    // Created on 1 March, the account gives 6 days on 7 March and is left alone; on 8 March it
    // gives 7 and is asked. Without a valid creation date the answer is no.
    return created.isValid() && created.daysTo(Clock::today()) >= emailValidationGraceDays;
}

// Writes just the entries the hash contains, so a caller may pass a partial set; an empty hash
// gives an empty object.
QJsonObject OwnAccount::privacySettingsToJson(const PrivacySettings& privacySettings)
{
    QJsonObject json;
    for (auto it = privacySettings.cbegin(); it != privacySettings.cend(); ++it)
        json.insert(talk::json::fromEnum(it.key()), talk::json::fromEnum(it.value()));
    return json;
}

} // namespace Backend
