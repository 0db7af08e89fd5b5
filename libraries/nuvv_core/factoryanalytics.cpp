// The analytics events the service locator sends at sign-in.
#include "factory.h"

#include "backend/ownaccount.h"
#include "requests/analyticsclienteventrequest.h"
#include "requests/analyticspersonalprofileeventrequest.h"
#include "settings/settings.h"
#include "talk/jid.h"
#include "talk/talk.h"
#include "util/clock.h"
#include "util/logging.h"
#include "util/osname.h"
#include "util/programnames.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <optional>

namespace {

// Both senders ask this before they build anything, so an account of type TEST_USER never gets as
// far as a request object.
bool isTestUser(const Backend::OwnAccount& ownAccount)
{
    return ownAccount.accountType() == Backend::OwnAccount::AccountType::TEST_USER;
}

// Whole years since the birthday; none when its day, month or year is unknown, when
// no such date exists, or when it lies ahead.
std::optional<int> ageOnDate(const Backend::Account::Birthday& birthday, const QDate& today)
{
    // The year is tested on its own because QDate accepts negative years as years BC. The date
    // test then drops impossible days such as 31 April.
    if (birthday.year <= 0 || !QDate::isValid(birthday.year, birthday.month, birthday.day))
        return std::nullopt;
    // Born 29 February 2000: on 28 February 2023 this gives 23, and the day test takes it down to
    // 22; on 1 March the month is already past and 23 stays.
    int age = today.year() - birthday.year;
    // A 29 February birthday counts as passed from 1 March in other years.
    if (today.month() < birthday.month || (today.month() == birthday.month && today.day() < birthday.day))
        --age;
    // A birthday later in the current year gives 0 - 1 = -1 and is dropped, while one earlier this
    // year keeps the age 0.
    if (age < 0)
        return std::nullopt;
    return age;
}

// A failure is logged and dropped: the event is not worth a retry of our own.
void sendLogged(AbstractHttpRequest* request, const QString& name)
{
    // The callbacks hold their own copy of the name and nothing of Factory, so they stay valid
    // after the calling function has returned.
    request->sendOnce(
        nullptr, [name] { qCDebug(lcNetwork).noquote() << name + QStringLiteral(" done."); },
        [name] { qCWarning(lcNetwork).noquote() << name + QStringLiteral(" failed."); });
}

} // namespace

QJsonObject Factory::analyticsGlobalAttributes(const QString& sessionId) const
{
    const QString version = Util::programVersion;
    const QString deviceId = m_settings ? m_settings->deviceId() : QString();
    QJsonObject attributes{
        {QStringLiteral("platform"), Util::osName()},
        {QStringLiteral("platformVersion"), Util::osVersion()},
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("productName"), QCoreApplication::applicationName()},
        {QStringLiteral("productReleaseVersion"), version.section(QLatin1Char('.'), 0, 2)},
        {QStringLiteral("productBuildNumber"), version},
        {QStringLiteral("libVersion"), m_talk ? m_talk->engineVersion() : QString()},
        {QStringLiteral("userId"), m_talk ? talk::jidNode(m_talk->ownJid()) : QString()},
    };
    // The profile event passes an empty id and so goes without these three attributes.
    if (!sessionId.isEmpty()) {
        attributes.insert(QStringLiteral("sessionId"), sessionId);
        attributes.insert(QStringLiteral("created"), Clock::nowUtc().toMSecsSinceEpoch());
        attributes.insert(QStringLiteral("distinctId"), deviceId);
    }
    return attributes;
}

void Factory::sendAnalycticsCE(const Backend::OwnAccount& ownAccount, const QString& eventType)
{
    // The session manager is needed to construct the request, so without one the event is dropped,
    // not queued.
    if (isTestUser(ownAccount) || !m_sessionManager)
        return;
    const QJsonObject event{{QStringLiteral("eventType"), eventType},
                            {QStringLiteral("globalAttributes"), analyticsGlobalAttributes(m_analyticsSessionId)}};
    auto* request = new AnalyticsClientEventRequest(m_sessionManager);
    request->setEvents(QJsonArray{event});
    sendLogged(request, QStringLiteral("AnalyticsClientEventRequest"));
}

// The profile facts are inserted beside the global attributes in one flat object, whereas the
// client event nests those attributes under a key of their own.
void Factory::sendAnalyticsPPE(const Backend::OwnAccount& ownAccount)
{
    if (isTestUser(ownAccount) || !m_sessionManager)
        return;
    const Backend::Account profile = ownAccount.account();
    QJsonObject event = analyticsGlobalAttributes(QString());
    event.insert(QStringLiteral("fullName"), profile.firstName() + QLatin1Char(' ') + profile.lastName());
    event.insert(QStringLiteral("gender"), Backend::Account::genderText(profile.gender()));
    // An unknown age leaves the key out, so it cannot be mistaken for the age 0.
    if (const std::optional<int> age = ageOnDate(profile.birthday(), Clock::today()))
        event.insert(QStringLiteral("age"), *age);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // The offset is in seconds east of UTC at this moment, daylight saving included: a UTC+1 zone
    // gives 3600 in winter and 7200 in summer.
    event.insert(QStringLiteral("timezone"), zone.offsetFromUtc(Clock::nowUtc()));
    // The country follows the system's time zone, not the language chosen in the settings.
    event.insert(QStringLiteral("localeCountry"), QLocale::countryToString(zone.country()));
    event.insert(QStringLiteral("localeLanguage"), m_settings ? m_settings->language() : QString());
    event.insert(QStringLiteral("rosterSize"), m_talk ? m_talk->rosterItems().size() : 0);

    auto* request = new AnalyticsPersonalProfileEventRequest(m_sessionManager);
    request->setProfile(event);
    sendLogged(request, QStringLiteral("AnalyticsPersonalProfileEventRequest"));
}
