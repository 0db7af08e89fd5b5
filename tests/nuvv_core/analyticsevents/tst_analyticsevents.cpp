/*
 * Checks the analytics requests a Factory sends, a profile event and a client event, at sign-in
 * and on direct calls. A RequestRecorder on the factory's session manager collects what goes out,
 * while the shared sign-in service logs the bodies that arrive, so both ends can be compared.
 * Tests that depend on a date pin Clock first, then build an OwnAccount and send it. The clock,
 * the simulated engine and the settings database outlive a single test, so cleanup() puts them
 * back.
 */
#include "signedin.h"
#include "support/core/requestrecorder.h"
#include "testmain.h"

#include "backend/ownaccount.h"
#include "settings/settings.h"
#include "util/apppath.h"
#include "util/clock.h"
#include "util/osname.h"
#include "util/programnames.h"

#include "nuvv/sim.h"

#include <QFile>
#include <QJsonDocument>
#include <QTimeZone>

using Backend::Account;
using Backend::OwnAccount;
using NuvvTest::RequestRecorder;

namespace {

// Events report only the part before the @ as userId, here "me".
const QString me = QStringLiteral("me@talk.zubbapp.example");
// The keys that tie an event to a session. A profile event must have none of them, and neither
// must the client event of the sign-in itself.
const QStringList sessionKeys = {QStringLiteral("sessionId"), QStringLiteral("created"), QStringLiteral("distinctId")};

// Noon UTC falls on the same calendar day in local zones from UTC-12 to just under UTC+12, so an
// age comes out the same whether it is counted from the UTC or the local date.
QDateTime noonUtc(const QDate& date)
{
    return QDateTime(date, QTime(12, 0), Qt::UTC);
}

// A key with a null or empty value counts as present, so a negative result means the keys are
// really absent.
bool hasAnyOf(const QJsonObject& object, const QStringList& keys)
{
    for (const QString& key : keys) {
        if (object.contains(key))
            return true;
    }
    return false;
}

// The account type can only be given through the nested JSON here, while the profile is set
// directly. setAccount() comes last so that the caller's profile is what remains, whatever
// fromJson() left in its place.
OwnAccount ownAccount(const Account& profile, const QString& accountType = QStringLiteral("USER"))
{
    OwnAccount own;
    own.fromJson(QJsonObject{{"account", QJsonObject{{"account", QJsonObject{{"accountType", accountType}}}}}});
    own.setAccount(profile);
    return own;
}

// The body as the service got it, which must be the JSON object's own (sorted) form.
QByteArray receivedBody(const QString& path)
{
    const QList<NuvvTest::LoggedRequest> requests = NuvvTest::signInService().requests(path);
    // Empty until a request has arrived, which lets callers poll on it with QTRY_VERIFY. The last
    // request wins, so a test that reads bodies must clear the log first.
    return requests.isEmpty() ? QByteArray() : requests.last().body;
}

} // namespace

class TestAnalyticsEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { NuvvTest::signInService(); }

    // QtTest runs this after each test function and each data row, failed ones too, so a pinned
    // clock or a switched-off engine cannot leak into the next one.
    void cleanup()
    {
        Clock::resetForTest();
        nuvv::sim::setEngineAvailable(true);
        // The factories are locals of the tests and already destroyed here, so the next one starts
        // without stored settings.
        QFile::remove(Util::settingsDatabasePath());
    }

    void signInSendsProfileThenClientEventWithoutSession()
    {
        NuvvTest::signInService().clearLog();
        std::unique_ptr<RequestRecorder> recorder;
        // The recorder is made in the callback, while the factory is still being signed in.
        // Attached after signedInFactory() returns, it could miss the very events this test is
        // about.
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(
            me, [&recorder](Factory& factory) { recorder = std::make_unique<RequestRecorder>(factory.sessionManager()); });
        QVERIFY(factory);
        // Only the client event is waited for. The profile event is sent before it, so its count
        // can be compared at once.
        QTRY_COMPARE(recorder->clientEvents.size(), 1);
        QCOMPARE(recorder->profileEvents.size(), 1);
        // Comparing lists checks the order as well as the names.
        QCOMPARE(recorder->only({QStringLiteral("AnalyticsPersonalProfileEventRequest"),
                                 QStringLiteral("AnalyticsClientEventRequest")}),
                 (QStringList{QStringLiteral("AnalyticsPersonalProfileEventRequest"),
                              QStringLiteral("AnalyticsClientEventRequest")}));

        const QJsonObject profile = recorder->profileEvents.first();
        // A client request is a JSON array of events, while a profile request is a single object.
        const QJsonObject signIn = recorder->clientEvents.first().first().toObject();
        QCOMPARE(recorder->clientEvents.first().size(), 1);
        QCOMPARE(signIn.value("eventType").toString(), QStringLiteral("A_SignIn"));
        const QJsonObject attributes = signIn.value("globalAttributes").toObject();
        QVERIFY(!hasAnyOf(attributes, sessionKeys));
        QVERIFY(!hasAnyOf(profile, sessionKeys));

        const Settings* settings = factory->settings();
        // The shared attributes sit under globalAttributes in a client event but at the top level
        // of a profile event; one loop holds both to the same values.
        for (const QJsonObject& global : {attributes, profile}) {
            QCOMPARE(global.value("platform").toString(), Util::osName());
            QCOMPARE(global.value("platformVersion").toString(), Util::osVersion());
            QCOMPARE(global.value("deviceId").toString(), settings->deviceId());
            QCOMPARE(global.value("productName").toString(), QCoreApplication::applicationName());
            QCOMPARE(global.value("productReleaseVersion").toString(), QStringLiteral("15.0.0"));
            QCOMPARE(global.value("productBuildNumber").toString(), QString(Util::programVersion));
            QCOMPARE(global.value("libVersion").toString(), factory->talk()->engineVersion());
            // Two empty strings would pass the comparison above, so the engine version must also
            // be non-empty.
            QVERIFY(!global.value("libVersion").toString().isEmpty());
        }
        QCOMPARE(profile.value("localeLanguage").toString(), settings->language());
        // The offset is in seconds and includes daylight saving time, for example 3600 for a zone
        // one hour ahead of UTC.
        QCOMPARE(profile.value("timezone").toInt(),
                 QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::currentDateTimeUtc()));
        // The country comes from the time zone, not from the language setting.
        QCOMPARE(profile.value("localeCountry").toString(),
                 QLocale::countryToString(QTimeZone::systemTimeZone().country()));
        // Only the type is checked here; withoutEngineBothEventsStillGo() pins a value.
        QVERIFY(profile.value("rosterSize").isDouble());

        // Both arrive under the analytics service, keys in sorted order.
        QTRY_VERIFY(!receivedBody(QStringLiteral("/v3/info/ce")).isEmpty());
        QTRY_VERIFY(!receivedBody(QStringLiteral("/v3/info/ppe")).isEmpty());
        // QJsonObject keeps its keys sorted, so the compact text has one form and the received
        // bytes can be compared directly.
        QCOMPARE(receivedBody(QStringLiteral("/v3/info/ppe")), QJsonDocument(profile).toJson(QJsonDocument::Compact));
        QCOMPARE(receivedBody(QStringLiteral("/v3/info/ce")),
                 QJsonDocument(recorder->clientEvents.first()).toJson(QJsonDocument::Compact));
    }

    void eventsOfASessionCarryIt()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        // Attached after sign-in, so the counts below are about the two events sent here.
        RequestRecorder recorder(factory->sessionManager());
        const QDateTime now = noonUtc(QDate(2026, 3, 14));
        // The clock is pinned after sign-in, so a matching "created" shows that the time is not
        // one taken while signing in.
        Clock::setForTest(now);
        const OwnAccount own = ownAccount(Account(me));
        factory->sendAnalycticsCE(own, QStringLiteral("A_Later"));
        factory->sendAnalyticsPPE(own);
        QTRY_COMPARE(recorder.clientEvents.size(), 1);
        QTRY_COMPARE(recorder.profileEvents.size(), 1);

        const QJsonObject event = recorder.clientEvents.first().first().toObject();
        QCOMPARE(event.value("eventType").toString(), QStringLiteral("A_Later"));
        const QJsonObject attributes = event.value("globalAttributes").toObject();
        QCOMPARE(attributes.value("sessionId").toString(), factory->analyticsSessionId());
        // Guards the comparison above, which would also hold for a missing key and an empty
        // session id.
        QVERIFY(!factory->analyticsSessionId().isEmpty());
        // JSON numbers are doubles. This time is 1773489600000 ms, far below 2^53, so it survives
        // the trip exactly.
        QCOMPARE(qint64(attributes.value("created").toDouble()), now.toMSecsSinceEpoch());
        QCOMPARE(attributes.value("distinctId").toString(), factory->settings()->deviceId());
        QCOMPARE(attributes.value("userId").toString(), QStringLiteral("me"));
        // The profile event never has a session.
        QVERIFY(!hasAnyOf(recorder.profileEvents.first(), sessionKeys));
        QCOMPARE(recorder.profileEvents.first().value("userId").toString(), QStringLiteral("me"));
    }

    void profileFacts_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<int>("gender");
        QTest::addColumn<QDate>("birthday");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("genderText");
        QTest::addColumn<int>("age");

        const QDate eve(2026, 3, 14);
        const QDate day(2026, 3, 15);
        // The default handed to toInt() in profileFacts(), so it stands for an event without a
        // usable age.
        const int none = -1;
        // The full name is first name, space, last name with no trimming, so two missing names
        // leave a single space.
        QTest::newRow("no names, no gender") << QString() << QString() << 2 << QDate() << eve << " " << "" << none;
        QTest::newRow("names and gender") << "Anna" << "Berg" << 1 << QDate() << eve << "Anna Berg" << "Female" << none;
        QTest::newRow("first name only") << "Ben" << "" << 0 << QDate() << eve << "Ben " << "Male" << none;
        // 2026 - 1990 is 36, less one because 15 March has not come yet on the 14th.
        QTest::newRow("day before the birthday") << "" << "" << 2 << QDate(1990, 3, 15) << eve << " " << "" << 35;
        QTest::newRow("on the birthday") << "" << "" << 2 << QDate(1990, 3, 15) << day << " " << "" << 36;
        // 2026 has no 29 February. On the 28th the birthday is still ahead, so 34 becomes 33; on 1
        // March it has passed and the age is 34.
        QTest::newRow("29 February, 28th") << "" << "" << 2 << QDate(1992, 2, 29) << QDate(2026, 2, 28) << " " << ""
                                           << 33;
        QTest::newRow("29 February, 1 March") << "" << "" << 2 << QDate(1992, 2, 29) << QDate(2026, 3, 1) << " " << ""
                                              << 34;
        // A plain subtraction would give a negative age; the event leaves the age out instead.
        QTest::newRow("born in the future") << "" << "" << 2 << QDate(2030, 1, 1) << eve << " " << "" << none;
    }

    void profileFacts()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(int, gender);
        QFETCH(QDate, birthday);
        QFETCH(QDate, today);
        // Must be set before the event is sent, since the age is counted up to this day.
        Clock::setForTest(noonUtc(today));
        Account profile(me);
        profile.setFirstName(firstName);
        profile.setLastName(lastName);
        profile.setGender(Account::Gender(gender));
        // An invalid date in the row means no birthday, and the profile is then left as it was
        // constructed.
        if (birthday.isValid())
            profile.setBirthday({birthday.day(), birthday.month(), birthday.year()});

        const QJsonObject event = sentProfile(ownAccount(profile));
        QTEST(event.value("fullName").toString(), "fullName");
        QTEST(event.value("gender").toString(), "genderText");
        QTEST(event.value("age").toInt(-1), "age");
    }

    // A birthday that is not a whole date gives no age; the rest of the event is sent.
    void noAgeFromAPartialBirthday_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::newRow("year 0") << 15 << 3 << 0;
        QTest::newRow("year below 0") << 15 << 3 << -1;
        QTest::newRow("no month") << 15 << 0 << 1990;
        QTest::newRow("no day") << 0 << 3 << 1990;
        // Day 31 and month 2 are each within range alone; only a check of the whole date rejects
        // them.
        QTest::newRow("no such day") << 31 << 2 << 1990;
        QTest::newRow("month 13") << 1 << 13 << 1990;
    }

    void noAgeFromAPartialBirthday()
    {
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(int, year);
        Clock::setForTest(noonUtc(QDate(2026, 3, 15)));
        Account profile(me);
        profile.setFirstName(QStringLiteral("Anna"));
        profile.setBirthday({day, month, year});
        const QJsonObject event = sentProfile(ownAccount(profile));
        // Looks for the key itself, because a placeholder age of 0 would be wrong too.
        QVERIFY(!event.contains("age"));
        QCOMPARE(event.value("fullName").toString(), QStringLiteral("Anna "));
        QVERIFY(event.contains("rosterSize"));
    }

    // Tries both ways to an event: the account arriving through the session manager's signal, and
    // a direct call.
    void testUsersSendNothing()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        RequestRecorder recorder(factory->sessionManager());
        Account profile(me);
        const OwnAccount tester = ownAccount(profile, QStringLiteral("TEST_USER"));
        // Shows that the account type set from JSON survived setAccount(); the test means nothing
        // without it.
        QCOMPARE(tester.accountType(), OwnAccount::AccountType::TEST_USER);
        emit factory->sessionManager()->ownAccountReceived(tester);
        factory->sendAnalycticsCE(tester, QStringLiteral("A_Later"));
        // Absence cannot be waited for. The test waits for a request that does go out, then lets
        // pending events run, and only then checks that no analytics request was recorded.
        QTRY_VERIFY(recorder.requests.contains(QStringLiteral("DoGoodStatusRequest")));
        QCoreApplication::processEvents();
        QVERIFY(!recorder.requests.contains(QStringLiteral("AnalyticsPersonalProfileEventRequest")));
        QVERIFY(!recorder.requests.contains(QStringLiteral("AnalyticsClientEventRequest")));
    }

    void withoutEngineBothEventsStillGo()
    {
        // Has to come before the factory is made, as the check for a null media engine relies on
        // it.
        nuvv::sim::setEngineAvailable(false);
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        QVERIFY(!factory->mediaEngine());
        RequestRecorder recorder(factory->sessionManager());
        const OwnAccount own = ownAccount(Account(me));
        factory->sendAnalyticsPPE(own);
        factory->sendAnalycticsCE(own, QStringLiteral("A_SignIn"));
        QTRY_COMPARE(recorder.profileEvents.size(), 1);
        QTRY_COMPARE(recorder.clientEvents.size(), 1);
        const QJsonObject attributes = recorder.clientEvents.first().first().toObject().value("globalAttributes").toObject();
        // The keys stay, with empty values. contains() is needed because a missing key also reads
        // as an empty string. userId is empty although `own` carries a name, since nobody is
        // signed in here.
        for (const QJsonObject& global : {attributes, recorder.profileEvents.first()}) {
            QVERIFY(global.contains("libVersion"));
            QVERIFY(global.value("libVersion").toString().isEmpty());
            QVERIFY(global.contains("userId"));
            QVERIFY(global.value("userId").toString().isEmpty());
        }
        // With -1 as the default, a missing roster size cannot pass for 0.
        QCOMPARE(recorder.profileEvents.first().value("rosterSize").toInt(-1), 0);
    }

private:
    // The profile event a locator sends for `own`.
    QJsonObject sentProfile(const OwnAccount& own)
    {
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        // QVERIFY returns without a value and cannot be used here, so a failure yields an empty
        // object. Callers notice through fullName, which is never empty in their rows.
        if (!factory)
            return {};
        RequestRecorder recorder(factory->sessionManager());
        factory->sendAnalyticsPPE(own);
        // Runs the event loop until the event is recorded, for at most five seconds.
        if (!QTest::qWaitFor([&recorder] { return !recorder.profileEvents.isEmpty(); }, 5000))
            return {};
        return recorder.profileEvents.first();
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object would be missing at link time.
NUVV_TEST_MAIN(TestAnalyticsEvents)
#include "tst_analyticsevents.moc"
