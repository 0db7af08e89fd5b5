/*
 * Checks how the signed-in user's own account is read from a server reply, written back to JSON
 * and binary form, and copied. A reply nests "account" objects: the first level holds network
 * figures, the second status, flags and privacy settings, the third the user's profile, while the
 * zubbcast profile sits at the top. Most tests build a small reply with the helpers, read it into
 * a fresh account and look at the getters and at the JSON written again. Shared data is tested by
 * copying an account, changing one side and checking the other.
 */
#include "testmain.h"

#include "backend/ownaccount.h"
#include "talk/jid.h"
#include "util/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>

using Backend::OwnAccount;

namespace {

// An unreadable fixture gives an empty object here, which then shows up as failed comparisons in
// the test.
QJsonObject readFixture(const QString& name)
{
    return QJsonDocument::fromJson(NuvvTest::TestEnvironment::fixture(name)).object();
}

QJsonObject parse(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(text, &error).object();
    // Stops the whole run, because a typo in a literal would otherwise give an empty object and
    // look like a reply with missing members, which several tests use on purpose.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return object;
}

// Starts from a new account each time, so nothing from an earlier reply can hide a missing member.
// Tests that need that carry-over call the member function on one account twice.
OwnAccount fromJson(const QJsonObject& json)
{
    OwnAccount account;
    account.fromJson(json);
    return account;
}

// A reply holding only the innermost "account" level's given members.
QJsonObject withLevel2(const QJsonObject& level2)
{
    return QJsonObject{{"account", QJsonObject{{"account", level2}}}};
}

// A missing level yields an empty object, so an absent member and an empty text look alike after
// toString(). Use contains() or isString() where that matters.
QJsonObject level2Of(const QJsonObject& json)
{
    return json.value("account").toObject().value("account").toObject();
}

// The flags are written in the table's order, which is no order at all.
QJsonObject withSortedFlags(QJsonObject json)
{
    // toObject() returns copies, so the levels are taken apart from the outside in and must be put
    // back from the inside out, or the sorted list would be lost.
    QJsonObject level1 = json.value("account").toObject();
    QJsonObject level2 = level1.value("account").toObject();
    QVariantList flags = level2.value("accountFlags").toArray().toVariantList();
    // Sorts by key alone and not stably, so the result is fixed only while the keys differ. Both
    // sides of a comparison have to pass through this function.
    std::sort(flags.begin(), flags.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value("key").toString() < b.toMap().value("key").toString();
    });
    level2.insert("accountFlags", QJsonArray::fromVariantList(flags));
    level1.insert("account", level2);
    json.insert("account", level1);
    return json;
}

} // namespace

class TestOwnAccount : public QObject
{
    Q_OBJECT

private slots:
    // emailValidation pins the clock. Undoing it here also covers a failed check, which leaves the
    // test function early.
    void cleanup() { Clock::resetForTest(); }

    void signInReplyWritesBackExactly()
    {
        const QJsonObject fixture = readFixture(QStringLiteral("signin_reply.json"));
        const OwnAccount account = fromJson(fixture);

        QCOMPARE(account.token(), QStringLiteral("test-session-token"));
        QCOMPARE(account.status(), OwnAccount::AccountStatus::ENABLED);
        QCOMPARE(account.accountType(), OwnAccount::AccountType::PUBLISHER);
        QCOMPARE(account.networkSize(), 4211);
        QCOMPARE(account.networkDelta(), -2);
        // The quotation marks belong to the etag's value and must survive reading and writing.
        QCOMPARE(account.avatarEtag(), QStringLiteral("\"a1b2c3\""));
        QCOMPARE(account.balances().onHoldEarningsBalance, QStringLiteral("$0.35"));
        QCOMPARE(account.invitationBalance().respondedNumber, 3);
        QCOMPARE(account.zubbcastProfile().mobileStatus, OwnAccount::ZubbcastStatus::GLOBAL_OFF);
        QCOMPARE(account.zubbcastProfile().totalZubbcastEarnings, 12.75);
        QCOMPARE(account.zubbcastProfile().whenUpdated, 1609459200000LL);
        QCOMPARE(account.zubbcastProfile().intrests, (QStringList{"travel", "food"}));
        QCOMPARE(account.privacySettings().size(), 21);
        QCOMPARE(account.privacySettings().value(OwnAccount::PrivateSettings::emailSettings), OwnAccount::FRIENDS);
        QCOMPARE(account.accountFlags().size(), 3);
        QCOMPARE(account.account().username(), QStringLiteral("anna@%1").arg(talk::chatServiceDomain()));
        QCOMPARE(account.account().gender(), Backend::Account::Gender::FEMALE);
        QCOMPARE(account.type(), 42);

        // Comparing the whole reply also catches members that are lost or added on the way, beyond
        // those checked above.
        QCOMPARE(withSortedFlags(account.toJson()), withSortedFlags(fixture));

        // The binary form is checked through JSON, so a member it drops shows up against the same
        // fixture.
        OwnAccount stored;
        stored.fromBinaryData(account.toBinaryData());
        QCOMPARE(withSortedFlags(stored.toJson()), withSortedFlags(fixture));
    }

    void privacySettingsAlwaysHoldAll21()
    {
        // Three cases in one reply: a known value, a name in the wrong case, which counts as
        // unknown, and a setting that does not exist, which is dropped.
        const OwnAccount account = fromJson(withLevel2(parse(R"({"privacySettings": {
            "contactsSettings": "FRIENDS", "avatarSettings": "public", "noSuchSettings": "PUBLIC"
        }})")));
        const OwnAccount::PrivacySettings settings = account.privacySettings();
        QCOMPARE(settings.size(), 21);
        QCOMPARE(int(settings.value(OwnAccount::PrivateSettings::contactsSettings)), 4);
        // QHash::value() would give 0 for a missing key, so -1 shows that each of these twenty
        // entries is really in the table. With contactsSettings they make up the 21.
        for (int i = 1; i <= 20; ++i)
            QCOMPARE(int(settings.value(OwnAccount::PrivateSettings(i))), -1);

        const QJsonObject written = level2Of(account.toJson()).value("privacySettings").toObject();
        QCOMPARE(written.size(), 21);
        QCOMPARE(written.value("contactsSettings").toString(), QStringLiteral("FRIENDS"));
        QCOMPARE(written.value("emailSettings").toString(), QString());
        // The unknown value is written as an empty text and not left out; toString() alone could
        // not tell the two apart.
        QVERIFY(written.value("avatarSettings").isString());
        QVERIFY(!written.contains("noSuchSettings"));

        // A reply without the object still gives the full table.
        QCOMPARE(fromJson(QJsonObject()).privacySettings().size(), 21);
    }

    void privacySettingsToJsonWritesNamesOnly()
    {
        // The table is written as it is, without being filled up to 21. Value 3 has no name and
        // becomes an empty text, and key 99 has none either, so its entry goes under an empty key.
        OwnAccount::PrivacySettings table;
        table.insert(OwnAccount::PrivateSettings::phoneSettings, OwnAccount::FRIENDS);
        table.insert(OwnAccount::PrivateSettings::citySettings, OwnAccount::PrivacyType(3));
        table.insert(OwnAccount::PrivateSettings(99), OwnAccount::PUBLIC);
        QCOMPARE(OwnAccount::privacySettingsToJson(table),
                 parse(R"({"phoneSettings": "FRIENDS", "citySettings": "", "": "PUBLIC"})"));
    }

    void statusAndType_data()
    {
        QTest::addColumn<QByteArray>("level2");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("accountType");
        // Members that are missing give 7 and 2, which differ from the -1 used for a text that
        // matches no name.
        QTest::newRow("missing") << QByteArray("{}") << 7 << 2;
        QTest::newRow("named") << QByteArray(R"({"status": "CREATED", "accountType": "CHARITY"})") << 2 << 6;
        QTest::newRow("wrong case") << QByteArray(R"({"status": "Created", "accountType": "user"})") << -1 << -1;
        QTest::newRow("unknown name") << QByteArray(R"({"status": "FROZEN", "accountType": ""})") << -1 << -1;
        // A number is not taken as the enum's value: 2 would mean CREATED, yet the result is 7,
        // just as if the member were missing.
        QTest::newRow("not text") << QByteArray(R"({"status": 2, "accountType": null})") << 7 << 2;
    }
    void statusAndType()
    {
        QFETCH(QByteArray, level2);
        QFETCH(int, status);
        QFETCH(int, accountType);
        const OwnAccount account = fromJson(withLevel2(parse(level2)));
        QCOMPARE(int(account.status()), status);
        QCOMPARE(int(account.accountType()), accountType);

        // An unknown name is written as an empty text, and that reads back as -1. Were it left
        // out, the second reading would turn it into 7 or 2.
        const OwnAccount again = fromJson(account.toJson());
        QCOMPARE(int(again.status()), status);
        QCOMPARE(int(again.accountType()), accountType);
        if (status == -1)
            QCOMPARE(level2Of(account.toJson()).value("status").toString(), QString());
    }

    void emailValidation_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("created");
        QTest::addColumn<bool>("required");
        const QString noFlags = QStringLiteral("[]");
        // The flag rows carry "false" and an empty value, and both turn the demand off for an
        // account that is months old. An unrelated flag does not.
        const QString flagFalse = QStringLiteral(R"([{"key": "backend.show.email.validation.screen", "value": "false"}])");
        const QString flagEmpty = QStringLiteral(R"([{"key": "backend.show.email.validation.screen", "value": ""}])");
        const QString otherFlag = QStringLiteral(R"([{"key": "account.consent.tos-gdpr", "value": "true"}])");
        // Now is 2026-03-10 08:00 UTC.
        QTest::newRow("7 days") << "CREATED" << noFlags << "2026-03-03T12:00:00Z" << true;
        // Just one minute later than the next row's time, but already on the 4th, so the dates are
        // 6 apart and nothing is required.
        QTest::newRow("6 days") << "CREATED" << noFlags << "2026-03-04T00:00:00Z" << false;
        QTest::newRow("7 calendar days, fewer hours") << "CREATED" << noFlags << "2026-03-03T23:59:00Z" << true;
        QTest::newRow("months ago") << "CREATED" << otherFlag << "2025-11-01T00:00:00Z" << true;
        QTest::newRow("flag false") << "CREATED" << flagFalse << "2025-11-01T00:00:00Z" << false;
        QTest::newRow("flag empty") << "CREATED" << flagEmpty << "2025-11-01T00:00:00Z" << false;
        QTest::newRow("enabled") << "ENABLED" << noFlags << "2025-11-01T00:00:00Z" << false;
        // Names are case-sensitive, so this reads as an unknown status and not as CREATED, and the
        // age no longer matters.
        QTest::newRow("unknown status") << "created" << noFlags << "2025-11-01T00:00:00Z" << false;
        // The creation date lies 22 days ahead, as can happen when clocks disagree; the negative
        // age must not count as old.
        QTest::newRow("future") << "CREATED" << noFlags << "2026-04-01T00:00:00Z" << false;
    }
    void emailValidation()
    {
        QFETCH(QString, status);
        QFETCH(QString, flags);
        QFETCH(QString, created);
        QFETCH(bool, required);
        Clock::setForTest(QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC));

        QJsonObject level2;
        level2.insert("status", status);
        level2.insert("accountFlags", QJsonDocument::fromJson(flags.toUtf8()).array());
        // The time goes into the innermost profile as milliseconds since the epoch, not as text.
        const qint64 createdMs = QDateTime::fromString(created, Qt::ISODate).toMSecsSinceEpoch();
        level2.insert("account", QJsonObject{{"createTime", createdMs}});

        QCOMPARE(fromJson(withLevel2(level2)).isEmailValidationRequired(), required);
    }

    void accountFlags()
    {
        // The last entry with a repeated key wins. The text entry is not skipped but read as a
        // flag with an empty key and value, so four entries leave three flags: "a",
        // "present-empty" and the empty key.
        const OwnAccount account = fromJson(withLevel2(parse(R"({"accountFlags": [
            {"key": "a", "value": "first"},
            {"key": "present-empty", "value": ""},
            {"key": "a", "value": "second"},
            "not an object"
        ]})")));
        QCOMPARE(account.accountFlag("a"), QStringLiteral("second"));
        QCOMPARE(account.accountFlag("missing"), QString());
        QVERIFY(!account.hasAccountFlag("missing"));
        // An empty answer may mean an empty value or no flag at all; only hasAccountFlag() tells
        // which.
        QCOMPARE(account.accountFlag("present-empty"), QString());
        QVERIFY(account.hasAccountFlag("present-empty"));
        QVERIFY(account.hasAccountFlag(QString()));
        QCOMPARE(account.accountFlags().size(), 3);
        QCOMPARE(level2Of(account.toJson()).value("accountFlags").toArray().size(), 3);
    }

    void wholeNumbers()
    {
        // The first number is 2 to the power of 40, too large for an int, and must give -1 instead
        // of being cut to its low bits. Fractions and numbers in quotes give -1 too, while 41
        // beside them is still read.
        const OwnAccount account = fromJson(parse(R"({"account": {
            "networkSize": 1099511627776, "networkDelta": 2.5,
            "invitationBalance": {"maxNumber": "50", "available": 41}
        }})"));
        QCOMPARE(account.networkSize(), -1);
        QCOMPARE(account.networkDelta(), -1);
        QCOMPARE(account.invitationBalance().maxNumber, -1);
        QCOMPARE(account.invitationBalance().available, 41);
        QCOMPARE(account.invitationBalance().sentNumber, -1);
    }

    void profileDefaults()
    {
        // An account that has read no reply has its own starting values, and they differ from what
        // a reply with gaps gives further down.
        OwnAccount account(QStringLiteral("anna"));
        QCOMPARE(account.zubbcastProfile().desktopStatus, OwnAccount::ZubbcastStatus::UNKNOWN);
        QCOMPARE(account.zubbcastProfile().mobileStatus, OwnAccount::ZubbcastStatus::UNKNOWN);
        QCOMPARE(account.zubbcastProfile().totalZubbcastEarnings, -1.0);
        QCOMPARE(account.status(), OwnAccount::AccountStatus::UNKNOWN);
        QCOMPARE(account.accountType(), OwnAccount::AccountType::UNKNOWN);
        QCOMPARE(account.invitationBalance().maxNumber, -1);

        // Once a profile object is read, absent statuses become INITIALIZED and absent earnings 0,
        // while the refresh interval stays at -1. The 5 in the list is not text and turns into an
        // empty entry, so the list keeps its length.
        account.fromJson(parse(R"({"zubbcastProfile": {"intrests": ["a", 5]}})"));
        const OwnAccount::ZubbcastProfile profile = account.zubbcastProfile();
        QCOMPARE(profile.desktopStatus, OwnAccount::ZubbcastStatus::INITIALIZED);
        QCOMPARE(profile.mobileStatus, OwnAccount::ZubbcastStatus::INITIALIZED);
        QCOMPARE(profile.totalZubbcastEarnings, 0.0);
        QCOMPARE(profile.whenCreated, 0);
        QCOMPARE(profile.adRefreshIntervalInSeconds, -1);
        QCOMPARE(profile.intrests, (QStringList{"a", ""}));

        // Reading again replaces the profile as a whole: the interests from the previous reply are
        // gone. "on" is present but unknown, hence -1 and not INITIALIZED.
        account.fromJson(parse(R"({"zubbcastProfile": {"desktopStatus": "on"}})"));
        QCOMPARE(int(account.zubbcastProfile().desktopStatus), -1);
        QCOMPARE(account.zubbcastProfile().intrests, QStringList());
    }

    void embeddedAccount()
    {
        OwnAccount own(QStringLiteral("anna"));
        QCOMPARE(own.account().username(), QStringLiteral("anna"));
        QCOMPARE(level2Of(own.toJson()).value("account").toObject().value("username").toString(), QStringLiteral("anna"));

        // This copy shares its data with the embedded account, so the reading below has to leave
        // it untouched and still without a first name.
        const Backend::Account before = own.account();
        QVERIFY(before.isSharedWith(own.account()));
        own.fromJson(withLevel2(parse(R"({"account": {"username": "bert", "firstName": "Bert"}})")));
        QCOMPARE(own.account().firstName(), QStringLiteral("Bert"));
        QCOMPARE(before.firstName(), QString());

        Backend::Account replacement(QStringLiteral("carl"));
        OwnAccount copy = own;
        // The replacement is taken over by sharing its data, and setting it on the copy must not
        // reach the account it was copied from.
        copy.setAccount(replacement);
        QVERIFY(copy.account().isSharedWith(replacement));
        QCOMPARE(own.account().firstName(), QStringLiteral("Bert"));
    }

    void consentFlagsStayOutOfJson()
    {
        OwnAccount account(QStringLiteral("anna"));
        QVERIFY(!account.isUnderGdpr());
        QVERIFY(!account.isGdprConsentRequired());
        account.setUnderGdpr(true);
        account.setGdprConsentRequired(true);
        const QJsonObject json = account.toJson();
        // Searches the whole text, whatever the case, so that a member at any level would be
        // found. It works because this account carries no flag whose key contains the word.
        QVERIFY(!QString::fromUtf8(QJsonDocument(json).toJson()).contains("gdpr", Qt::CaseInsensitive));

        // Reading JSON leaves both marks as they were, so they outlast a new reply. A new account
        // starts without them, since the JSON cannot carry them.
        account.fromJson(json);
        QVERIFY(account.isUnderGdpr());
        QVERIFY(account.isGdprConsentRequired());
        QVERIFY(!fromJson(json).isUnderGdpr());
    }

    void settersDetachOnlyOnChange()
    {
        const OwnAccount first = fromJson(withLevel2(parse(R"({"privacySettings": {"phoneSettings": "PRIVATE"}})")));
        OwnAccount second = first;
        // Setting equal values must not detach: copies would otherwise stop sharing their data for
        // no change at all.
        second.setPrivacySettings(first.privacySettings());
        second.setToken(QString());
        second.setUnderGdpr(false);
        QVERIFY(second.isSharedWith(first));

        OwnAccount::PrivacySettings changed = first.privacySettings();
        changed.insert(OwnAccount::PrivateSettings::phoneSettings, OwnAccount::PUBLIC);
        second.setPrivacySettings(changed);
        QVERIFY(!second.isSharedWith(first));
        QCOMPARE(first.privacySettings().value(OwnAccount::PrivateSettings::phoneSettings), OwnAccount::PRIVATE);

        // Goes one copy further, so the token is seen to detach by itself, apart from the privacy
        // settings.
        OwnAccount third = second;
        third.setToken(QStringLiteral("t"));
        QVERIFY(!third.isSharedWith(second));
        QCOMPARE(second.token(), QString());
    }

    void registeredForQueuedSignals()
    {
        const OwnAccount account;
        // Queued connections need their argument types registered by name. The lookup goes by the
        // exact text, so the hash type is spelled without a space after the comma.
        QVERIFY(QMetaType::type("Backend::OwnAccount") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("Backend::OwnAccount::PrivacyType") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("QHash<Backend::OwnAccount::PrivateSettings,Backend::OwnAccount::PrivacyType>")
                != QMetaType::UnknownType);
    }
};

NUVV_TEST_GUILESS_MAIN(TestOwnAccount)
#include "tst_ownaccount.moc"
