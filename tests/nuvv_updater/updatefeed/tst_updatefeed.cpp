/*
 * Checks the channel table, the feed address, the reading of a feed body and the version
 * comparison through static calls on literal input, with no network. The two data-driven pairs
 * feed byte strings to UpdateFeed::read(): readsOutcomes looks at the outcome and the number of
 * entries kept, readsEntries at one field of a single entry. The shared state is the application
 * version, which init() sets before each test, and the ZUBB_SERVICE_URL variable, which cleanup()
 * takes away after it.
 */
#include "testmain.h"
#include "updatefeed.h"
#include "updater.h"

#include <QCoreApplication>
#include <QTest>

using Update::VersionInfo;

class TestUpdateFeed : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void channelTable();
    void feedAddressFollowsTheServiceOrigin();
    void readsOutcomes_data();
    void readsOutcomes();
    void readsEntries_data();
    void readsEntries();
    void substitutesTheDomainWhateverItsCase();
    void newerIsAnyOtherVersionText();
};

void TestUpdateFeed::init()
{
    // QtTest runs this before every test function and data row. newerIsAnyOtherVersionText()
    // depends on the value: its entries are compared with 15.0.0.
    QCoreApplication::setApplicationVersion(QStringLiteral("15.0.0"));
}

void TestUpdateFeed::cleanup()
{
    // Done here and not at the end of the test that sets it, because a failing QCOMPARE returns
    // early while cleanup() still runs.
    qunsetenv("ZUBB_SERVICE_URL");
}

void TestUpdateFeed::channelTable()
{
    const QStringList names = Updater::channelNames();
    QCOMPARE(names.size(), 8);
    QCOMPARE(names.at(0), QStringLiteral("Public (stable) updates only"));
    // The two spaces before "updates" belong to the expected text, so tidying either side alone
    // breaks the comparison.
    QCOMPARE(names.at(2), QStringLiteral("RC (release candidate)  updates"));
    QCOMPARE(names.at(7), QStringLiteral("Dev-Beta (unstable) updates"));
    QCOMPARE(Updater::defaultFeedIndex(), 7);
    QCOMPARE(UpdateFeed::feedFile(0), QStringLiteral("updates_win.json"));
    QCOMPARE(UpdateFeed::feedFile(6), QStringLiteral("updates_stable-beta_win.json"));
    // Outside the table: the default channel.
    QCOMPARE(UpdateFeed::feedFile(8), QStringLiteral("updates_dev-beta_win.json"));
    // Negative numbers fall back in the same way as numbers past the end, so a caller may pass an
    // unchecked index.
    QCOMPARE(UpdateFeed::feedFile(-1), QStringLiteral("updates_dev-beta_win.json"));
}

void TestUpdateFeed::feedAddressFollowsTheServiceOrigin()
{
    // This comparison expects the built-in origin and so has to come before the variable is set.
    // The next one shows that the variable is looked at again on a later call, and that it
    // replaces scheme, host and port while the path stays.
    QCOMPARE(UpdateFeed::feedUrl(0), QStringLiteral("https://releases.zubbapp.example/nuvv/releases/updates_win.json"));
    qputenv("ZUBB_SERVICE_URL", "https://127.0.0.1:4431");
    QCOMPARE(UpdateFeed::feedUrl(3), QStringLiteral("https://127.0.0.1:4431/nuvv/releases/updates_dev_win.json"));
}

void TestUpdateFeed::readsOutcomes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("entries");

    // A body with nothing in it has its own outcome, apart from a body that does not parse. The
    // updater needs the difference: its own tests expect "up to date" for the first and an error
    // for the second.
    QTest::newRow("empty body") << QByteArray() << int(UpdateFeed::Reading::Missing) << 0;
    QTest::newRow("not JSON") << QByteArray("<html>") << int(UpdateFeed::Reading::Malformed) << 0;
    QTest::newRow("cut off") << QByteArray(R"([{"version": "1")") << int(UpdateFeed::Reading::Malformed) << 0;
    // Well-formed JSON counts as Read even when its top level is no array. The object looks like a
    // usable entry, but entries are taken from an array, so none is found.
    QTest::newRow("top-level object") << QByteArray(R"({"version": "16", "package": {"url": "https://h/a.sh"}})")
                                      << int(UpdateFeed::Reading::Read) << 0;
    QTest::newRow("empty array") << QByteArray("[]") << int(UpdateFeed::Reading::Read) << 0;
    QTest::newRow("elements of other types") << QByteArray(R"([1, "x", null, [], {}])")
                                             << int(UpdateFeed::Reading::Read) << 0;
    // An entry needs a package address to be kept; a version alone is not enough.
    QTest::newRow("package {}") << QByteArray(R"([{"version": "16", "package": {}}])")
                                << int(UpdateFeed::Reading::Read) << 0;
    QTest::newRow("package of another type") << QByteArray(R"([{"version": "16", "package": "https://h/a.sh"}])")
                                             << int(UpdateFeed::Reading::Read) << 0;
    // A number or a boolean is not turned into text. Both addresses therefore count as absent and
    // the entry is dropped.
    QTest::newRow("addresses of another type") << QByteArray(R"([{"package": {"url": 5, "backup_url": true}}])")
                                               << int(UpdateFeed::Reading::Read) << 0;
    // Unusable elements are skipped one by one without spoiling the rest: the empty package and
    // the 7 go, the middle entry stays, which makes 1.
    QTest::newRow("one good of three")
        << QByteArray(R"([{"package": {}}, {"package": {"url": "https://h/a.sh"}}, 7])")
        << int(UpdateFeed::Reading::Read) << 1;
}

void TestUpdateFeed::readsOutcomes()
{
    QFETCH(QByteArray, body);
    QFETCH(int, outcome);
    QFETCH(int, entries);

    // The empty domain arguments leave addresses as they are, and the language has no effect on
    // the counts tested here.
    const UpdateFeed::Reading reading = UpdateFeed::read(body, QStringLiteral("en"), QString(), QString());
    QCOMPARE(int(reading.outcome), outcome);
    QCOMPARE(reading.entries.size(), entries);
}

void TestUpdateFeed::readsEntries_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // Shared by the rows that test something outside the package. Without an address the entry
    // would be dropped and there would be no field to compare.
    const QByteArray package = R"("package": {"url": "https://h/a.sh"})";
    // A length of -1 means "not known". Fractions, text, a missing value and numbers above
    // 2147483647 end there, and none of them costs the entry its place.
    QTest::newRow("length 1.5") << QByteArray(R"({"package": {"url": "u", "length": 1.5}})") << "en"
                                << "length" << QVariant(qint64(-1));
    QTest::newRow("length as text") << QByteArray(R"({"package": {"url": "u", "length": "12"}})") << "en"
                                    << "length" << QVariant(qint64(-1));
    QTest::newRow("length beyond 32 bits") << QByteArray(R"({"package": {"url": "u", "length": 3000000000}})")
                                           << "en" << "length" << QVariant(qint64(-1));
    QTest::newRow("length absent") << QByteArray(R"({"package": {"url": "u"}})") << "en" << "length"
                                   << QVariant(qint64(-1));
    QTest::newRow("length 2147483647") << QByteArray(R"({"package": {"url": "u", "length": 2147483647}})") << "en"
                                       << "length" << QVariant(qint64(2147483647));
    QTest::newRow("length 12") << QByteArray(R"({"package": {"url": "u", "length": 12}})") << "en" << "length"
                               << QVariant(qint64(12));
    QTest::newRow("installer bitrock")
        << QByteArray(R"({"package": {"url": "u", "installer_type": "bitrock"}})") << "en" << "installerType"
        << QVariant(int(Update::BitRock));
    // The installer type is matched with its case: "bitrock" is recognised, "BitRock" falls back
    // to Standard like a missing value.
    QTest::newRow("installer BitRock is standard")
        << QByteArray(R"({"package": {"url": "u", "installer_type": "BitRock"}})") << "en" << "installerType"
        << QVariant(int(Update::Standard));
    QTest::newRow("installer absent is standard") << QByteArray(R"({"package": {"url": "u"}})") << "en"
                                                  << "installerType" << QVariant(int(Update::Standard));
    QTest::newRow("only backup_url kept")
        << QByteArray(R"({"package": {"backup_url": "https://b/a.sh"}})") << "en" << "backupUrl"
        << QVariant(QStringLiteral("https://b/a.sh"));
    // The digest keeps its mixed case here, so whoever compares it has to allow for upper-case
    // letters.
    QTest::newRow("digest as written") << QByteArray(R"({"package": {"url": "u", "sha256": "ABCdef"}})") << "en"
                                       << "sha256" << QVariant(QByteArray("ABCdef"));
    QTest::newRow("notes in the language, trimmed")
        << (QByteArray(R"({"notes": {"en": "English", "de": " \n Deutsch\t\n"}, )") + package + "}") << "de"
        << "notes" << QVariant(QStringLiteral("Deutsch"));
    QTest::newRow("notes fall back to en")
        << (QByteArray(R"({"notes": {"en": "  English  "}, )") + package + "}") << "fr" << "notes"
        << QVariant(QStringLiteral("English"));
    // With neither "fr" nor "en" present the notes stay empty; the German text is not used as a
    // substitute.
    QTest::newRow("notes in neither")
        << (QByteArray(R"({"notes": {"de": "Deutsch"}, )") + package + "}") << "fr" << "notes" << QVariant(QString());
    QTest::newRow("notes of another type") << (QByteArray(R"({"notes": "text", )") + package + "}") << "en"
                                           << "notes" << QVariant(QString());
    QTest::newRow("force true") << (QByteArray(R"({"force": true, )") + package + "}") << "en" << "force"
                                << QVariant(true);
    // The JSON literal true forces an update, the text "true" does not.
    QTest::newRow("force as text") << (QByteArray(R"({"force": "true", )") + package + "}") << "en" << "force"
                                   << QVariant(false);
    QTest::newRow("version of another type") << (QByteArray(R"({"version": 16, )") + package + "}") << "en"
                                             << "version" << QVariant(QString());
    QTest::newRow("date") << (QByteArray(R"({"date": "2026-12-01T10:00:00Z", )") + package + "}") << "en"
                          << "date" << QVariant(QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
}

void TestUpdateFeed::readsEntries()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, language);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    const UpdateFeed::Reading reading = UpdateFeed::read("[" + entry + "]", language, QString(), QString());
    // Checked before first() is called, which must not be used on an empty list.
    QCOMPARE(reading.entries.size(), 1);
    const VersionInfo& info = reading.entries.first();
    // Maps the column's field name to the value read, so one test body serves every row. A row for
    // a further field needs a line here too.
    const QHash<QString, QVariant> fields = {
        {QStringLiteral("length"), info.length},
        {QStringLiteral("installerType"), int(info.installerType)},
        {QStringLiteral("backupUrl"), info.backupUrl},
        {QStringLiteral("sha256"), info.sha256},
        {QStringLiteral("notes"), info.notes},
        {QStringLiteral("force"), info.force},
        {QStringLiteral("version"), info.version},
        {QStringLiteral("date"), info.date},
    };
    // Makes a misspelled or unmapped field name fail here, and not as a puzzling difference in
    // value further down.
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), expected);
}

void TestUpdateFeed::substitutesTheDomainWhateverItsCase()
{
    const QByteArray body = R"([{"package": {"url": "https://dl.ZubbApp.EXAMPLE/a.sh",
                                             "backup_url": "https://zubbapp.example/zubbapp.example/b.sh"}}])";
    // The third argument is the domain to look for, the fourth its replacement. The match ignores
    // case, so "ZubbApp.EXAMPLE" is found, and the "dl." in front of it survives.
    const UpdateFeed::Reading moved = UpdateFeed::read(body, QStringLiteral("en"), QStringLiteral("zubbapp.example"),
                                                       QStringLiteral("zubbapp-backup.example"));
    QCOMPARE(moved.entries.first().url, QStringLiteral("https://dl.zubbapp-backup.example/a.sh"));
    // Every occurrence is replaced, not just the host: the path segment that spells the domain
    // changes as well.
    QCOMPARE(moved.entries.first().backupUrl,
             QStringLiteral("https://zubbapp-backup.example/zubbapp-backup.example/b.sh"));

    // Replacing the domain by itself leaves the address untouched, including its capital letters.
    const UpdateFeed::Reading same = UpdateFeed::read(body, QStringLiteral("en"), QStringLiteral("zubbapp.example"),
                                                      QStringLiteral("zubbapp.example"));
    QCOMPARE(same.entries.first().url, QStringLiteral("https://dl.ZubbApp.EXAMPLE/a.sh"));
}

void TestUpdateFeed::newerIsAnyOtherVersionText()
{
    VersionInfo entry;
    // An entry without a version is not newer, although its empty text differs from 15.0.0.
    QVERIFY(!UpdateFeed::isNewer(entry));
    entry.version = QStringLiteral("15.0.0");
    QVERIFY(!UpdateFeed::isNewer(entry));
    // Versions are not put in order. The lower 14.9.9 counts as newer because its text differs,
    // which lets a feed offer an earlier release.
    entry.version = QStringLiteral("14.9.9");
    QVERIFY(UpdateFeed::isNewer(entry));
    entry.version = QStringLiteral("15.0.0-rc");
    QVERIFY(UpdateFeed::isNewer(entry));
}

NUVV_TEST_GUILESS_MAIN(TestUpdateFeed)
#include "tst_updatefeed.moc"
