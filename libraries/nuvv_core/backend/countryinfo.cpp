/*
 * Stores a country's code, names and dialling prefixes and converts them to and from a flat JSON
 * object. In memory the prefixes are a list, while in JSON they are one comma-separated text,
 * split on reading and joined on writing. The translated name is not stored but looked up from the
 * code on each call.
 */
#include "backend/countryinfo.h"

#include "backend/countrynames.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

namespace Backend {

namespace {

using talk::json::codeKey;
using talk::json::nameKey;
const QLatin1String displayNameKey("displayName");
const QLatin1String parentPrefixKey("parentPrefix");
const QLatin1String prefixesKey("prefixes");
// Splitting and joining share this separator, so a prefix must not contain a comma itself.
const QChar prefixSeparator(QLatin1Char(','));

} // namespace

class CountryInfoPrivate : public talk::SharedDataPrivate
{
public:
    explicit CountryInfoPrivate(const QString& code)
        : talk::SharedDataPrivate(talk::CountryInfoRecord)
        , code(code)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        code = talk::json::toString(json.value(codeKey));
        name = talk::json::toString(json.value(nameKey));
        displayName = talk::json::toString(json.value(displayNameKey));
        parentPrefix = talk::json::toString(json.value(parentPrefixKey));
        // "1,44" becomes two entries. Empty parts are kept, so "1,,44" gives three entries and is
        // joined back to the same text. For the same reason an empty text gives a list with one
        // empty entry, not an empty list.
        prefixes = talk::json::toString(json.value(prefixesKey)).split(prefixSeparator, Qt::KeepEmptyParts);
    }

    QJsonObject toJson() const override
    {
        // An empty prefix list and a list with one empty entry are both written as empty text, so
        // the two cannot be told apart after a reload.
        return QJsonObject{
            {codeKey, code},
            {nameKey, name},
            {displayNameKey, displayName},
            {parentPrefixKey, parentPrefix},
            {prefixesKey, prefixes.join(prefixSeparator)},
        };
    }

    talk::SharedDataPrivate* clone() const override { return new CountryInfoPrivate(*this); }

    QString code;
    QString name;
    QString displayName;
    QString parentPrefix;
    QStringList prefixes;
};

CountryInfo::CountryInfo(const QString& code)
    : talk::SharedData(new CountryInfoPrivate(code))
{
}

QString CountryInfo::code() const
{
    return d_func<CountryInfoPrivate>()->code;
}

void CountryInfo::setCode(const QString& code)
{
    setField(&CountryInfoPrivate::code, code);
}

QString CountryInfo::name() const
{
    return d_func<CountryInfoPrivate>()->name;
}

void CountryInfo::setName(const QString& name)
{
    setField(&CountryInfoPrivate::name, name);
}

QString CountryInfo::displayName() const
{
    return d_func<CountryInfoPrivate>()->displayName;
}

void CountryInfo::setDisplayName(const QString& displayName)
{
    setField(&CountryInfoPrivate::displayName, displayName);
}

QString CountryInfo::parentPrefix() const
{
    return d_func<CountryInfoPrivate>()->parentPrefix;
}

void CountryInfo::setParentPrefix(const QString& parentPrefix)
{
    setField(&CountryInfoPrivate::parentPrefix, parentPrefix);
}

QStringList CountryInfo::prefixes() const
{
    return d_func<CountryInfoPrivate>()->prefixes;
}

void CountryInfo::setPrefixes(const QStringList& prefixes)
{
    setField(&CountryInfoPrivate::prefixes, prefixes);
}

QString CountryInfo::translatedName() const
{
    // Depends on the code alone: the stored name and display name play no part, and setting them
    // does not change the result.
    return CountryNames::translatedName(code());
}

} // namespace Backend
