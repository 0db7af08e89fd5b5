#pragma once

#include "backend/account.h"
#include "talk/shareddata.h"

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Backend {

// The signed-in user's account as the service returns it at sign-in: the public
// profile plus session token, status, privacy choices, flags and balances. Its JSON
// form is both the sign-in reply and the stored form.
class OwnAccount : public talk::SharedData
{
    Q_GADGET

public:
    // An int base: a setting the reply leaves out holds -1.
    enum PrivacyType : int {
        PUBLIC = 1,
        PRIVATE = 2,
        FRIENDS = 4,
    };
    Q_ENUM(PrivacyType)

    enum class PrivateSettings {
        contactsSettings = 0,
        avatarSettings = 1,
        websiteSettings = 2,
        badgesSettings = 3,
        countrySettings = 4,
        languageSettings = 5,
        accountNetworkSettings = 6,
        birthdayDayMonthSettings = 7,
        usernameSettings = 8,
        birthdayYearSettings = 9,
        timezoneSettings = 10,
        specialEventsSettings = 11,
        earningsSettings = 12,
        firstNameSettings = 13,
        citySettings = 14,
        genderSettings = 15,
        phoneSettings = 16,
        lastNameSettings = 17,
        aboutMeSettings = 18,
        stateSettings = 19,
        emailSettings = 20,
    };
    Q_ENUM(PrivateSettings)

    enum class AccountStatus {
        ENABLED = 0,
        DISABLED = 1,
        CREATED = 2,
        TERMINATED = 3,
        LOCKED = 4,
        DEACTIVATED = 5,
        DELETED = 6,
        UNKNOWN = 7,
        INITIALIZED = 8,
    };
    Q_ENUM(AccountStatus)

    enum class AccountType {
        USER = 0,
        ADMIN = 1,
        UNKNOWN = 2,
        SUPER_USER = 3,
        PUBLISHER = 4,
        TEST_USER = 5,
        CHARITY = 6,
    };
    Q_ENUM(AccountType)

    enum class ZubbcastStatus {
        ON = 0,
        OFF = 1,
        INITIALIZED = 2,
        GLOBAL_OFF = 3,
        UNKNOWN = 4,
    };
    Q_ENUM(ZubbcastStatus)

    using PrivacySettings = QHash<PrivateSettings, PrivacyType>;

    // -1 means not given.
    struct InvitationBalance
    {
        int maxNumber = -1;
        int available = -1;
        int sentNumber = -1;
        int respondedNumber = -1;
    };

    // Amounts as the service formats them.
    struct Balances
    {
        QString currentEarningsBalance;
        QString onHoldEarningsBalance;
    };

    // The advertising-earnings profile; numbers in the service's units.
    struct ZubbcastProfile
    {
        ZubbcastStatus mobileStatus = ZubbcastStatus::UNKNOWN;
        ZubbcastStatus desktopStatus = ZubbcastStatus::UNKNOWN;
        QStringList intrests;
        double totalZubbcastEarnings = -1.0;
        qint64 adRefreshIntervalInSeconds = -1;
        qint64 whenCreated = -1;
        qint64 whenUpdated = -1;
    };

    explicit OwnAccount(const QString& username = QString());

    // The embedded profile, sharing its private part with this record's copy.
    Account account() const;
    // Replaces the profile without comparing.
    void setAccount(const Account& account);

    QString token() const;
    void setToken(const QString& token);
    InvitationBalance invitationBalance() const;
    Balances balances() const;
    // The service's version tag of the user's current picture.
    QString avatarEtag() const;
    QString earningsDelta() const;
    PrivacySettings privacySettings() const;
    void setPrivacySettings(const PrivacySettings& privacySettings);
    AccountStatus status() const;
    AccountType accountType() const;
    QHash<QString, QString> accountFlags() const;
    // Empty text when the flag is absent.
    QString accountFlag(const QString& key) const;
    bool hasAccountFlag(const QString& key) const;
    ZubbcastProfile zubbcastProfile() const;
    qint64 networkSize() const;
    void setNetworkSize(qint64 networkSize);
    int networkDelta() const;

    // Consent flags set by the sign-in request from the reply's headers; not in JSON.
    bool isGdprConsentRequired() const;
    void setGdprConsentRequired(bool required);
    bool isUnderGdpr() const;
    void setUnderGdpr(bool underGdpr);

    // A new account that has not confirmed its e-mail address for a week is asked to.
    bool isEmailValidationRequired() const;

    // The "privacySettings" object of the JSON form; also the body of the privacy update.
    static QJsonObject privacySettingsToJson(const PrivacySettings& privacySettings);
};

inline uint qHash(OwnAccount::PrivateSettings key, uint seed = 0) noexcept
{
    return ::qHash(static_cast<int>(key), seed);
}

} // namespace Backend

Q_DECLARE_METATYPE(Backend::OwnAccount)
