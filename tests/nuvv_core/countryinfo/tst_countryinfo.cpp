/*
 * Checks the country and language records and the table of English country names. Records are
 * filled from JSON, through setters or from their binary form, and then compared through getters,
 * toJson() and isSharedWith(). A country's dial prefixes travel as one comma-separated text, so
 * several checks turn on empty parts surviving the split and the join. The name tests follow a
 * code through the table to a translated name. Entries of the fixture countries.json are picked by
 * position, so their order there matters.
 */
#include "testmain.h"
#include "jsonfixture.h"
#include "backend/countryinfo.h"
#include "backend/countrynames.h"
#include "backend/languageinfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTranslator>

namespace {

// Stands in for a loaded translation file: answers only in the country-name context.
class CountryTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "CountryInfoPrivate") == 0 && qstrcmp(sourceText, "United Kingdom") == 0)
            return QStringLiteral("Vereinigtes Königreich");
        // A null string means "no translation": Qt then asks the next translator and at last falls
        // back to the source text. That is why "France" comes through unchanged while this
        // translator is installed.
        return QString();
    }
    // A QTranslator with no file loaded reports itself empty, and installTranslator() returns
    // false for an empty one without announcing a language change.
    bool isEmpty() const override { return false; }
};

} // namespace

class TestCountryInfo : public QObject
{
    Q_OBJECT

private slots:
    void readsServiceList()
    {
        const QJsonArray list = NuvvTest::jsonFixture(QStringLiteral("countries.json")).array();

        Backend::CountryInfo us;
        us.fromJson(list.at(0).toObject());
        QCOMPARE(us.code(), QStringLiteral("US"));
        QCOMPARE(us.name(), QStringLiteral("United States"));
        QCOMPARE(us.displayName(), QStringLiteral("USA"));
        QCOMPARE(us.parentPrefix(), QStringLiteral("1"));
        QCOMPARE(us.prefixes(), QStringList{QStringLiteral("1")});
        QCOMPARE(us.type(), 47);
        QVERIFY(us.isValid());

        // Empty parts between commas are entries of their own.
        Backend::CountryInfo va;
        va.fromJson(list.at(1).toObject());
        QCOMPARE(va.prefixes(), (QStringList{QStringLiteral("39"), QString(), QStringLiteral("379")}));
        // Joining must keep the empty middle entry: "39", "" and "379" give "39,,379", so the
        // written text equals the one that was read.
        QCOMPARE(va.toJson().value(QLatin1String("prefixes")).toString(), QStringLiteral("39,,379"));
    }

    void valuesOfOtherTypesReadAsEmptyText()
    {
        // Starts with a code already set, to show that a value of the wrong type overwrites the
        // old one with empty text instead of leaving "DE" in place.
        Backend::CountryInfo country(QStringLiteral("DE"));
        country.fromJson(NuvvTest::jsonFixture(QStringLiteral("countries.json")).array().at(2).toObject());
        QCOMPARE(country.code(), QString());
        QCOMPARE(country.name(), QString());
        QCOMPARE(country.displayName(), QString());
        QCOMPARE(country.parentPrefix(), QString());
        // Splitting an empty text at commas gives one empty part, not an empty list.
        QCOMPARE(country.prefixes(), QStringList{QString()});
    }

    void jsonFormHasFiveKeysAndNoType()
    {
        Backend::CountryInfo country;
        country.fromJson(QJsonObject{{"code", "AT"}, {"name", "Austria"}, {"prefixes", "43"}});
        // Fields that were not in the input are written as empty text rather than left out. The
        // whole object is compared, so an additional key would fail the test as well.
        const QJsonObject expected{
            {"code", "AT"}, {"name", "Austria"}, {"displayName", ""}, {"parentPrefix", ""}, {"prefixes", "43"}};
        QCOMPARE(country.toJson(), expected);
    }

    void missingPrefixesRoundTripAsOneEmptyEntry()
    {
        Backend::CountryInfo country;
        country.fromJson(QJsonObject{{"code", "AT"}});
        QCOMPARE(country.prefixes(), QStringList{QString()});
        QCOMPARE(country.toJson().value(QLatin1String("prefixes")), QJsonValue(QString()));

        Backend::CountryInfo again;
        // The joined form of one empty entry is again empty text, so a second reading gives the
        // same list and the record stays stable over repeated round trips.
        again.fromJson(country.toJson());
        QCOMPARE(again.prefixes(), QStringList{QString()});
    }

    void storedFormRoundTrip()
    {
        Backend::CountryInfo country(QStringLiteral("VA"));
        country.setName(QStringLiteral("Vatican"));
        country.setDisplayName(QStringLiteral("Città del Vaticano"));
        country.setParentPrefix(QStringLiteral("39"));
        country.setPrefixes({QStringLiteral("39"), QString(), QStringLiteral("379")});

        Backend::CountryInfo copy;
        copy.fromBinaryData(country.toBinaryData());
        QCOMPARE(copy.toJson(), country.toJson());
        // The list is compared on its own because the joined text can't tell an empty list from a
        // list with one empty entry: both become "".
        QCOMPARE(copy.prefixes(), country.prefixes());
        QCOMPARE(copy.type(), 47);
    }

    void settersCopyOnWrite()
    {
        Backend::CountryInfo first(QStringLiteral("FR"));
        Backend::CountryInfo second = first;
        // Setting the value already held must not detach the copy, so both records still share
        // their data afterwards. Only the real change of the prefixes below separates them.
        second.setCode(QStringLiteral("FR"));
        QVERIFY(first.isSharedWith(second));
        second.setPrefixes({QStringLiteral("33")});
        QVERIFY(!first.isSharedWith(second));
        // A list that was never set is really empty, unlike the single empty entry that fromJson()
        // leaves when the key is missing.
        QCOMPARE(first.prefixes(), QStringList());
        QCOMPARE(second.prefixes(), QStringList{QStringLiteral("33")});
    }

    void nameTable()
    {
        const QHash<QString, QString>& table = Backend::CountryNames::table();
        // The exact count catches a lost or an additional row, so it has to change together with
        // the table.
        QCOMPARE(table.size(), 244);
        for (const char* absent : {"AQ", "BV", "HM", "TF", "UM"})
            QVERIFY2(!table.contains(QLatin1String(absent)), absent);
        // The lookup does not fold case, so a key that is not two upper-case characters could not
        // be found by a normal country code.
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            QCOMPARE(it.key().size(), 2);
            QCOMPARE(it.key(), it.key().toUpper());
            QVERIFY(!it.value().isEmpty());
        }
        QCOMPARE(table.value(QStringLiteral("NA")), QStringLiteral("Namibia"));
        QCOMPARE(table.value(QStringLiteral("ZW")), QStringLiteral("Zimbabwe"));
        // Names are pinned letter by letter. Qt finds a translation by its source text, so a
        // changed spelling would also need a matching change in the translations.
        QCOMPARE(table.value(QStringLiteral("BL")), QStringLiteral("Saint Bartelemey"));
        QCOMPARE(table.value(QStringLiteral("BQ")), QStringLiteral("Bonaire, Saint Eustatius and Saba"));
        QCOMPARE(table.value(QStringLiteral("CI")), QStringLiteral("Ivory Coast (Cote d'Ivoire)"));
    }

    void translatedName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known") << "GB" << "United Kingdom";
        QTest::newRow("lower case") << "gb" << "";
        // A code without a row gives empty text, not the code itself, so callers can tell that no
        // name is known.
        QTest::newRow("not in the table") << "BV" << "";
        QTest::newRow("unknown code") << "XK" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("added row") << "ZW" << "Zimbabwe";
    }
    void translatedName()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(Backend::CountryInfo(code).translatedName(), expected);
    }

    void translatedNameUsesTheCountryContext()
    {
        CountryTranslator translator;
        QCoreApplication::installTranslator(&translator);
        // Both names are fetched and the translator is removed before the first comparison,
        // because a failing QCOMPARE returns from the function at once.
        const QString gb = Backend::CountryInfo(QStringLiteral("GB")).translatedName();
        const QString fr = Backend::CountryInfo(QStringLiteral("FR")).translatedName();
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(gb, QStringLiteral("Vereinigtes Königreich"));
        QCOMPARE(fr, QStringLiteral("France"));
    }

    void language()
    {
        Backend::LanguageInfo language(QStringLiteral("de"));
        QCOMPARE(language.code(), QStringLiteral("de"));
        QCOMPARE(language.name(), QString());
        QCOMPARE(language.type(), 49);

        // The type in the input is ignored: 3 neither replaces the fixed 49 nor shows up in the
        // JSON form.
        language.fromJson(QJsonObject{{"code", "fr"}, {"name", "Français"}, {"type", 3}});
        QCOMPARE(language.toJson(), (QJsonObject{{"code", "fr"}, {"name", "Français"}}));
        QCOMPARE(language.type(), 49);

        // Reuses the filled record on purpose: the number 7 is no text, so the name must become
        // empty and not stay "Français".
        language.fromJson(QJsonObject{{"code", "it"}, {"name", 7}});
        QCOMPARE(language.code(), QStringLiteral("it"));
        QCOMPARE(language.name(), QString());

        Backend::LanguageInfo copy;
        language.setName(QStringLiteral("Italiano"));
        copy.fromBinaryData(language.toBinaryData());
        QCOMPARE(copy.code(), QStringLiteral("it"));
        QCOMPARE(copy.name(), QStringLiteral("Italiano"));
    }
};

NUVV_TEST_GUILESS_MAIN(TestCountryInfo)
#include "tst_countryinfo.moc"
