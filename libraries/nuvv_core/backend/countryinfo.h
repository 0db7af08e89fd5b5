#pragma once

#include "talk/shareddata.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace Backend {

// A country of the service's country list, with its dialling prefixes.
class CountryInfo : public talk::SharedData
{
public:
    explicit CountryInfo(const QString& code = QString());

    // Two-letter code, ISO 3166-1 alpha-2, upper case.
    QString code() const;
    void setCode(const QString& code);
    QString name() const;
    void setName(const QString& name);
    QString displayName() const;
    void setDisplayName(const QString& displayName);
    QString parentPrefix() const;
    void setParentPrefix(const QString& parentPrefix);
    // Travels as one comma-separated text; empty entries are kept.
    QStringList prefixes() const;
    void setPrefixes(const QStringList& prefixes);

    // The country's name in the user-interface language, from the built-in table;
    // empty for a code the table does not know.
    QString translatedName() const;
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::CountryInfo)
