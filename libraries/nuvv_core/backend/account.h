#pragma once

#include "talk/shareddata.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Backend {

// One user's public profile as the service describes it. Its JSON form is both the
// service's account JSON and the stored form.
class Account : public talk::SharedData
{
    Q_GADGET

public:
    enum class Gender {
        MALE = 0,
        FEMALE = 1,
        NOT_DEFINED = 2,
    };
    Q_ENUM(Gender)

    enum class PhoneType {
        HOME = 0,
        MOBILE = 1,
        WORK = 2,
        VIRTUAL = 3,
    };
    Q_ENUM(PhoneType)

    struct Phone
    {
        QString number;
        // -1 when the service named no known type.
        PhoneType type = static_cast<PhoneType>(-1);
        bool validated = false;

        bool operator==(const Phone& other) const;
        bool operator!=(const Phone& other) const { return !(*this == other); }
    };

    // 0 means not given; a year below 1 means the user keeps the year private.
    struct Birthday
    {
        int day = 0;
        int month = 0;
        int year = 0;

        // The text the profile shows: "5 March" without a year, else "5 March 1990";
        // empty for a date that cannot exist.
        QString toString() const;

        bool operator==(const Birthday& other) const;
        bool operator!=(const Birthday& other) const { return !(*this == other); }
    };

    // delayedActivation -1 means not set.
    struct CallForwardSettings
    {
        qint64 delayedActivation = -1;
        bool offlineActivation = false;

        // Calls are forwarded when offline or after a delay.
        bool isActive() const { return offlineActivation || delayedActivation >= 0; }
        bool operator==(const CallForwardSettings& other) const;
    };

    struct VoiceMailSettings
    {
        qint64 delayedActivation = -1;
        bool offlineActivation = false;
        bool rejectCallActivation = false;
        bool alreadyInCallActivation = false;

        bool operator==(const VoiceMailSettings& other) const;
    };

    explicit Account(const QString& username = QString());

    QString username() const;
    QString id() const;
    QStringList emails() const;
    QString firstName() const;
    QString lastName() const;
    QString country() const;
    // The country code, always upper-cased.
    QString countryCode() const;
    QString city() const;
    QString parentId() const;
    QString timezone() const;
    QString state() const;
    QString website() const;
    QString aboutMe() const;
    QDateTime anniversary() const;
    QDateTime otherSpecialEvent() const;
    QStringList languages() const;
    QList<Phone> phones() const;
    QString badge() const;
    QDateTime createTime() const;
    CallForwardSettings callForwardSettings() const;
    VoiceMailSettings voiceMailSettings() const;
    Birthday birthday() const;
    Gender gender() const;
    qint64 contacts() const;
    // Set by the accounts cache; not part of the JSON form. -1 when unknown.
    qint64 networkSize() const;

    void setUsername(const QString& username);
    void setFirstName(const QString& firstName);
    void setLastName(const QString& lastName);
    // Stores the code upper-cased.
    void setCountry(const QString& country);
    void setCity(const QString& city);
    void setTimezone(const QString& timezone);
    void setWebsite(const QString& website);
    void setAboutMe(const QString& aboutMe);
    void setBirthday(const Birthday& birthday);
    void setGender(Gender gender);
    void setLanguages(const QStringList& languages);
    void setPhones(const QList<Phone>& phones);
    void setNetworkSize(qint64 networkSize);

    // "Male" or "Female"; empty for any other value.
    static QString genderText(Gender gender);
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::Account)
Q_DECLARE_METATYPE(Backend::Account::Phone)
