/*
 * Holds a language's code and name and converts them to and from JSON under the shared talk::json
 * keys. The JSON is rebuilt from the two fields at each call, so it reflects setter changes and
 * drops other keys that were received.
 */
#include "backend/languageinfo.h"

#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

namespace Backend {

namespace {

using talk::json::codeKey;
using talk::json::nameKey;

} // namespace

class LanguageInfoPrivate : public talk::SharedDataPrivate
{
public:
    explicit LanguageInfoPrivate(const QString& code)
        : talk::SharedDataPrivate(talk::LanguageInfoRecord)
        , code(code)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        // Replaces the code given to the constructor too.
        code = talk::json::toString(json.value(codeKey));
        name = talk::json::toString(json.value(nameKey));
    }

    QJsonObject toJson() const override { return QJsonObject{{codeKey, code}, {nameKey, name}}; }

    talk::SharedDataPrivate* clone() const override { return new LanguageInfoPrivate(*this); }

    QString code;
    QString name;
};

LanguageInfo::LanguageInfo(const QString& code)
    : talk::SharedData(new LanguageInfoPrivate(code))
{
}

QString LanguageInfo::code() const
{
    return d_func<LanguageInfoPrivate>()->code;
}

void LanguageInfo::setCode(const QString& code)
{
    // The pointer to member tells setField() which field to write, so the setter does not handle
    // the private object itself.
    setField(&LanguageInfoPrivate::code, code);
}

QString LanguageInfo::name() const
{
    return d_func<LanguageInfoPrivate>()->name;
}

void LanguageInfo::setName(const QString& name)
{
    setField(&LanguageInfoPrivate::name, name);
}

} // namespace Backend
