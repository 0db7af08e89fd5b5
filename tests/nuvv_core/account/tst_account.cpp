/*
 * Checks how Account moves between its three forms: the service's JSON, the object in memory and
 * the compressed form kept in caches. Most tests parse a small JSON text, read it into an Account,
 * compare the getters and then look at what toJson() writes, often reading that back once more.
 * Others cover the display texts, the sharing of data between copies and the meta-type
 * registration. The display texts depend on the application locale, which is set once through the
 * shared factory, so a test that changes it has to put it back.
 */
#include "testmain.h"

#include "backend/account.h"
#include "factory.h"
#include "talk/jid.h"
#include "util/formatting.h"

#include <QJsonArray>
#include <QJsonDocument>

using Backend::Account;

namespace {

// A missing or broken fixture gives an empty object, not an error, and shows up only in the
// comparisons that follow. parse() behaves the same way for malformed text.
QJsonObject readFixture(const QString& name)
{
    return QJsonDocument::fromJson(NuvvTest::TestEnvironment::fixture(name)).object();
}

// Starts from a new Account each time. Calling fromJson() on an existing one can keep old values,
// as datesAndNumbers() shows.
Account fromJson(const QJsonObject& json)
{
    Account account;
    account.fromJson(json);
    return account;
}

QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QString jid(const char* name)
{
    return QStringLiteral("%1@%2").arg(QLatin1String(name), talk::chatServiceDomain());
}

// Midnight UTC, so the result doesn't depend on the machine's time zone. Dates before 1970 give
// negative seconds.
qint64 secondsOf(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() / 1000;
}

} // namespace

// Lets the type be used as a test data column. It has to stand at global scope and ahead of the
// first use.
Q_DECLARE_METATYPE(Account::Birthday)

class TestAccount : public QObject
{
    Q_OBJECT

private:
    Factory m_factory;

private slots:
    // Fixes the language, so that texts such as "5 March" don't vary with the machine.
    void initTestCase() { m_factory.setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void serviceAccountWritesBackExactly()
    {
        const QJsonObject fixture = readFixture(QStringLiteral("service_account.json"));
        const Account account = fromJson(fixture);

        QCOMPARE(account.username(), jid("anna"));
        QCOMPARE(account.emails().size(), 4);
        QCOMPARE(account.languages(), (QStringList{"sv", "en", "de"}));
        // Reading keeps the country in the case it came in, while countryCode() gives capitals.
        // setCountry() differs: it stores capitals, as settersDetachOnlyOnChange() shows.
        QCOMPARE(account.country(), QStringLiteral("se"));
        QCOMPARE(account.countryCode(), QStringLiteral("SE"));
        QCOMPARE(account.gender(), Account::Gender::FEMALE);
        QCOMPARE(account.birthday(), (Account::Birthday{14, 2, 1990}));
        QCOMPARE(account.phones().size(), 4);
        QCOMPARE(account.phones().at(0).type, Account::PhoneType::MOBILE);
        QVERIFY(account.phones().at(0).validated);
        // The creation time is in milliseconds, and its 123 ms must survive. The anniversary is
        // counted in whole seconds when written.
        QCOMPARE(account.createTime(), QDateTime::fromMSecsSinceEpoch(1262304000123, Qt::UTC));
        QCOMPARE(account.anniversary(), QDateTime(QDate(2015, 6, 20), QTime(0, 0), Qt::UTC));
        QCOMPARE(account.callForwardSettings().delayedActivation, 20);
        QCOMPARE(account.voiceMailSettings().delayedActivation, 0);
        QVERIFY(account.voiceMailSettings().alreadyInCallActivation);
        QCOMPARE(account.contacts(), 137);
        QCOMPARE(account.type(), 41);

        QCOMPARE(account.toJson(), fixture);

        Account stored;
        stored.fromBinaryData(account.toBinaryData());
        QCOMPARE(stored.toJson(), fixture);
        // Compared separately because JSON holds the bare name: a domain lost on the way would not
        // show in toJson().
        QCOMPARE(stored.username(), account.username());
    }

    // The stored form stays the Base64 of Qt's compressed, indented document of toJson():
    // caches written before read the same, and a cache written now reads in older clients.
    void storedFormIsTheIndentedDocument_data()
    {
        QTest::addColumn<Account>("account");
        QTest::newRow("service account") << fromJson(readFixture(QStringLiteral("service_account.json")));
        QTest::newRow("fresh") << Account(QStringLiteral("anna"));
        Account escaped(jid("esc"));
        escaped.setFirstName(QStringLiteral("quote \" backslash \\ slash / tab \t line \n bell \x07 del \x7f"));
        // The two surrogate halves are kept apart by the "x"; side by side they would form one
        // valid character. Each has to be written just as Qt's own JSON writer does it.
        escaped.setLastName(QString::fromUtf8("Müller ☃ 😀") + QChar(0xD800) + QLatin1Char('x') + QChar(0xDC00));
        escaped.setAboutMe(QString());
        QTest::newRow("escapes and surrogates") << escaped;
        Account numbered(jid("many"));
        // Five languages, though reading stops at the third, and an empty one in second place.
        numbered.setLanguages({"de", "", "en", "fr", "sv"});
        QTest::newRow("entries beyond the read ones, with a gap") << numbered;
        // 1152921504606846977 is 2^60 + 1 and 9007199254740993 is 2^53 + 1; neither has an exact
        // double. The stored form must show them just as toJson() holds them.
        QTest::newRow("numbers beyond doubles") << fromJson(parse(R"({"username": "big",
            "callForwardSettings": {"delayedActivation": 1152921504606846977, "offlineActivation": true},
            "voiceMailSettings": {"delayedActivation": -9007199254740993}, "createTime": 9007199254740992,
            "contacts": 2147483647})"));
    }

    void storedFormIsTheIndentedDocument()
    {
        QFETCH(Account, account);
        // Qt's own writer supplies the reference. Comparing the compressed bytes, not the unpacked
        // text, also pins the compression settings.
        const QByteArray document = QJsonDocument(account.toJson()).toJson(QJsonDocument::Indented);
        QCOMPARE(QByteArray::fromBase64(account.toBinaryData()), qCompress(document));
    }

    void freshAccountWritesDefaults()
    {
        const QJsonObject json = Account(QStringLiteral("anna")).toJson();
        const QJsonObject expected = parse(R"({
            "username": "anna", "id": "", "birthday": 0,
            "birthday2": {"day": 0, "month": 0, "year": 0},
            "firstName": "", "lastName": "", "parentId": "", "sex": "NOT_DEFINED",
            "anniversary": 0, "otherSpecialEvent": 0, "contacts": 0, "createTime": 0
        })");
        // Compares the whole object, so a key written needlessly, such as an empty phone list,
        // fails as well as a missing one.
        QCOMPARE(json, expected);
        QCOMPARE(Account().networkSize(), -1);
    }

    void usernameIsJidInMemoryAndBareInJson_data()
    {
        QTest::addColumn<QString>("constructed");
        QTest::addColumn<QString>("written");
        QTest::newRow("bare") << "anna" << "anna";
        QTest::newRow("jid") << jid("anna") << "anna";
        QTest::newRow("full jid") << jid("anna") + "/desktop" << "anna";
    }
    void usernameIsJidInMemoryAndBareInJson()
    {
        QFETCH(QString, constructed);
        QFETCH(QString, written);
        const Account account(constructed);
        // The constructor keeps the name as given. toJson() strips domain and resource, and
        // fromJson() adds the domain: "anna/desktop" style endings are therefore lost after one
        // round trip.
        QCOMPARE(account.username(), constructed);
        QCOMPARE(account.toJson().value("username").toString(), written);
        QCOMPARE(fromJson(account.toJson()).username(), jid("anna"));
    }

    void yearlessBirthday()
    {
        // Zero seconds mean that no full date is given, so the separate parts are used.
        const Account account = fromJson(parse(R"({"birthday": 0, "birthday2": {"day": 5, "month": 3, "year": 0}})"));
        QCOMPARE(account.birthday(), (Account::Birthday{5, 3, 0}));
        QCOMPARE(account.birthday().toString(), QStringLiteral("5 March"));

        const QJsonObject json = account.toJson();
        QCOMPARE(json.value("birthday2").toObject(), parse(R"({"day": 5, "month": 3, "year": 0})"));
        const qint64 seconds = json.value("birthday").toVariant().toLongLong();
        // Qt's calendar has no year 0, so a birthday without a year is written as seconds in year
        // -1.
        QCOMPARE(seconds, secondsOf(-1, 3, 5));
        // A bound that doesn't rely on secondsOf(): 62000000000 seconds before 1970 falls about
        // the year 5, so a date in year -1 has to lie below it.
        QVERIFY(seconds < -62000000000LL);
    }

    void birthdaySecondsWinOverParts()
    {
        // 946684800 is midnight UTC on 1 January 2000. It overrides the parts, which say 9
        // September 1999.
        const Account account = fromJson(parse(R"({"birthday": 946684800, "birthday2": {"day": 9, "month": 9, "year": 1999}})"));
        QCOMPARE(account.birthday(), (Account::Birthday{1, 1, 2000}));
        QCOMPARE(account.toJson().value("birthday").toVariant().toLongLong(), 946684800LL);
    }

    void birthdayText_data()
    {
        QTest::addColumn<Account::Birthday>("birthday");
        QTest::addColumn<QString>("text");
        QTest::newRow("no year") << Account::Birthday{5, 3, 0} << "5 March";
        // Any year below 1 counts as none. 29 February has to be accepted then, since no year
        // rules it out.
        QTest::newRow("negative year") << Account::Birthday{29, 2, -1} << "29 February";
        QTest::newRow("full date") << Account::Birthday{14, 2, 1990} << "14 February 1990";
        QTest::newRow("impossible date") << Account::Birthday{30, 2, 1990} << "";
        QTest::newRow("nothing given") << Account::Birthday{0, 0, 0} << "";
        QTest::newRow("no year, no month") << Account::Birthday{12, 0, 0} << "";
        QTest::newRow("no year, month 13") << Account::Birthday{5, 13, 0} << "";
        // Day and month are checked even without a year, so April still ends at 30.
        QTest::newRow("no year, 31 April") << Account::Birthday{31, 4, 0} << "";
    }
    void birthdayText()
    {
        QFETCH(Account::Birthday, birthday);
        QFETCH(QString, text);
        QCOMPARE(birthday.toString(), text);
    }

    void yearlessBirthdayFollowsApplicationLocale()
    {
        m_factory.setLocale(QLocale(QLocale::German, QLocale::Germany));
        const QString german = Account::Birthday{5, 3, 0}.toString();
        // Set back before the comparison, because a failing QCOMPARE leaves the function at once
        // and later tests would then run in German.
        m_factory.setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        QCOMPARE(german, QStringLiteral("5 März"));
    }

    // Another user's record from the service, with an 11 MB first name: the texts are cut
    // where they enter, also when read back from the stored form.
    void peerTextsAreBounded()
    {
        QJsonObject json;
        json.insert(QStringLiteral("firstName"), QString(11 * 1024 * 1024, QLatin1Char('b')));
        json.insert(QStringLiteral("lastName"), QStringLiteral("Short"));
        json.insert(QStringLiteral("aboutMe"), QString(6000, QLatin1Char('a')));
        const Account account = fromJson(json);
        // The limit includes the ellipsis: one character fewer of the name is kept, and U+2026
        // takes the last place.
        QCOMPARE(account.firstName(), QString(Util::maxPeerNameLength - 1, QLatin1Char('b')) + QChar(0x2026));
        QCOMPARE(account.lastName(), QStringLiteral("Short"));
        QCOMPARE(account.aboutMe().size(), Util::maxPeerTextLength);
        QVERIFY(account.aboutMe().endsWith(QChar(0x2026)));
        // The shortened name is exactly as long as allowed, so reading it again must not cut it a
        // second time.
        QCOMPARE(fromJson(account.toJson()).firstName(), account.firstName());
    }

    void numberedEntries()
    {
        const Account account = fromJson(parse(R"({
            "email": "", "email2": "second@example.org", "email5": "fifth@example.org",
            "language": "en", "language3": "fr", "language4": "it"
        })"));
        // The empty first address is skipped, and "email5" and "language4" lie beyond the numbers
        // that are read.
        QCOMPARE(account.emails(), QStringList{"second@example.org"});
        QCOMPARE(account.languages(), (QStringList{"en", "fr"}));

        const QJsonObject json = account.toJson();
        // Writing numbers the entries anew without gaps. The first key has no number, so the
        // address moves from "email2" to "email", and "fr" moves from "language3" to "language2".
        QCOMPARE(json.value("email").toString(), QStringLiteral("second@example.org"));
        QVERIFY(!json.contains("email2"));
        QCOMPARE(json.value("language2").toString(), QStringLiteral("fr"));
        QVERIFY(!json.contains("language3"));
    }

    void enumNames_data()
    {
        QTest::addColumn<QByteArray>("json");
        // An int column, because unknown texts give -1, for which the enum has no name.
        QTest::addColumn<int>("gender");
        QTest::addColumn<QString>("writtenSex");
        QTest::newRow("male") << QByteArray(R"({"sex": "MALE"})") << 0 << "MALE";
        // A text that matches no name exactly gives -1 and is written as an empty text, which
        // reads as -1 again. A missing or non-text value gives 2, NOT_DEFINED, instead.
        QTest::newRow("wrong case") << QByteArray(R"({"sex": "female"})") << -1 << "";
        QTest::newRow("empty text") << QByteArray(R"({"sex": ""})") << -1 << "";
        QTest::newRow("missing") << QByteArray("{}") << 2 << "NOT_DEFINED";
        QTest::newRow("number") << QByteArray(R"({"sex": 1})") << 2 << "NOT_DEFINED";
    }
    void enumNames()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, gender);
        QFETCH(QString, writtenSex);
        const Account account = fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(int(account.gender()), gender);
        QCOMPARE(account.toJson().value("sex").toString(), writtenSex);
        QCOMPARE(int(fromJson(account.toJson()).gender()), gender);
    }

    void genderText()
    {
        QCOMPARE(Account::genderText(Account::Gender::MALE), QStringLiteral("Male"));
        QCOMPARE(Account::genderText(Account::Gender::FEMALE), QStringLiteral("Female"));
        QCOMPARE(Account::genderText(Account::Gender::NOT_DEFINED), QString());
        // The value that reading an unknown text leaves behind must not produce a label.
        QCOMPARE(Account::genderText(static_cast<Account::Gender>(-1)), QString());
    }

    void phones()
    {
        const Account account = fromJson(parse(R"({"phones": [
            {"number": "+100", "type": "mobile", "validated": true},
            {"number": "+200"},
            "not an object"
        ]})"));
        const QList<Account::Phone> phones = account.phones();
        QCOMPARE(phones.size(), 3);
        // Names are matched by case, so "mobile" isn't MOBILE. The missing type of the second
        // entry gives -1 too.
        QCOMPARE(int(phones.at(0).type), -1);
        QVERIFY(phones.at(0).validated);
        QCOMPARE(int(phones.at(1).type), -1);
        // An entry that isn't an object becomes a default phone and isn't dropped, so the others
        // keep their positions.
        QCOMPARE(phones.at(2), Account::Phone());

        const QJsonArray written = account.toJson().value("phones").toArray();
        QCOMPARE(written.size(), 3);
        QCOMPARE(written.at(0).toObject(), parse(R"({"number": "+100", "type": "", "validated": true})"));
    }

    void optionalSettingsObjects()
    {
        Account account = fromJson(parse(R"({
            "callForwardSettings": {"delayedActivation": 0},
            "voiceMailSettings": {"delayedActivation": -1, "offlineActivation": true}
        })"));
        QCOMPARE(account.callForwardSettings().delayedActivation, 0);
        QCOMPARE(account.voiceMailSettings().delayedActivation, -1);
        QVERIFY(account.voiceMailSettings().offlineActivation);
        const QJsonObject json = account.toJson();
        // A delay of 0 counts as set, so the object is written, with the missing flag filled in as
        // false.
        QCOMPARE(json.value("callForwardSettings").toObject(),
                 parse(R"({"delayedActivation": 0, "offlineActivation": false})"));
        // A delay of -1 leaves the whole object out of the JSON, even though offlineActivation is
        // true in memory.
        QVERIFY(!json.contains("voiceMailSettings"));
    }

    void datesAndNumbers()
    {
        Account account = fromJson(parse(R"({"anniversary": 1434758400.9})"));
        // The fraction of a second is kept in memory: 1434758400.9 seconds become 1434758400900
        // ms. Writing drops it again, as checked below.
        const QDateTime anniversary = QDateTime::fromMSecsSinceEpoch(1434758400900, Qt::UTC);
        QCOMPARE(account.anniversary(), anniversary);

        // A zero date keeps the earlier one; a missing creation time is the epoch.
        account.fromJson(parse(R"({"anniversary": 0, "contacts": 1099511627776})"));
        QCOMPARE(account.anniversary(), anniversary);
        QCOMPARE(account.createTime(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        // 1099511627776 is 2^40, too large for a 32-bit int, and reads as 0.
        QCOMPARE(account.contacts(), 0);
        QCOMPARE(account.toJson().value("anniversary").toVariant().toLongLong(), 1434758400LL);

        account.fromJson(parse(R"({"contacts": 12.5, "createTime": 1500000000000.7})"));
        // A contact count with a fraction is refused as a whole and gives 0, not 12. The creation
        // time only loses its fraction.
        QCOMPARE(account.contacts(), 0);
        QCOMPARE(account.createTime().toMSecsSinceEpoch(), 1500000000000LL);
    }

    void networkSizeStaysOutOfJson()
    {
        Account account(QStringLiteral("anna"));
        // 2^40 shows that the size is held in 64 bits. JSON neither carries it out nor brings it
        // in, so the 5 read below changes nothing.
        account.setNetworkSize(Q_INT64_C(1) << 40);
        QCOMPARE(account.networkSize(), Q_INT64_C(1) << 40);
        QVERIFY(!account.toJson().contains("networkSize"));
        account.fromJson(parse(R"({"networkSize": 5})"));
        QCOMPARE(account.networkSize(), Q_INT64_C(1) << 40);
    }

    void settersDetachOnlyOnChange()
    {
        Account first(QStringLiteral("anna"));
        first.setCountry(QStringLiteral("se"));
        QCOMPARE(first.country(), QStringLiteral("SE"));

        Account second = first;
        // "Se" becomes "SE" before it is compared with the stored value, so nothing changes. The
        // setters below pass values the account already has, and copies go on sharing their data
        // until one really differs.
        second.setCountry(QStringLiteral("Se"));
        second.setBirthday(Account::Birthday());
        second.setPhones({});
        second.setLanguages({});
        second.setGender(Account::Gender::NOT_DEFINED);
        QVERIFY(second.isSharedWith(first));

        second.setPhones({Account::Phone{QStringLiteral("+1"), Account::PhoneType::WORK, false}});
        QVERIFY(!second.isSharedWith(first));
        // The change went into the second account's own copy and left the first one untouched.
        QVERIFY(first.phones().isEmpty());

        Account third = second;
        // Phones are compared by their contents, so an equal list built anew keeps the sharing.
        // Below, the validated flag alone is enough to end it.
        third.setPhones({Account::Phone{QStringLiteral("+1"), Account::PhoneType::WORK, false}});
        QVERIFY(third.isSharedWith(second));
        third.setPhones({Account::Phone{QStringLiteral("+1"), Account::PhoneType::WORK, true}});
        QVERIFY(!third.isSharedWith(second));
    }

    void registeredForQueuedSignals()
    {
        const Account account(QStringLiteral("anna"));
        // Queued connections look up argument types by their name text, so each must be registered
        // under exactly this spelling, namespace included.
        QVERIFY(QMetaType::type("Backend::Account") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("Backend::Account::Gender") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("QList<Backend::Account::Phone>") != QMetaType::UnknownType);
        const QVariant variant = QVariant::fromValue(account);
        // Passing through a QVariant copies the account but must not duplicate its data.
        QVERIFY(variant.value<Account>().isSharedWith(account));
    }
};

NUVV_TEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
