#pragma once

// A signed-in client that knows three users as the service and the engine would tell
// them: Anna (a contact with an address-book entry), Zoe (a stranger) and the own user.

#include "signedin.h"
#include "support/core/searchfixture.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "backend/ownaccount.h"

#include "sim/contactinfo.h"
#include "sim/field.h"

#include <QJsonArray>
#include <QJsonObject>

namespace ProfileWorld {

const QString domain = QStringLiteral("@talk.zubbapp.example");
const QString me = QStringLiteral("me") + domain;
const QString anna = QStringLiteral("anna") + domain;
const QString zoe = QStringLiteral("zoe") + domain;

inline Backend::Account account(const QJsonObject& json)
{
    Backend::Account account;
    account.fromJson(json);
    return account;
}

// Every field with data; `name` goes into the first name as given.
inline QJsonObject fullProfile(const QString& jid, const QString& id, const QString& name)
{
    return QJsonObject{
        {"username", jid},
        {"id", id},
        {"firstName", name},
        {"lastName", "Lind"},
        {"email", "anna@example.org"},
        {"website", "www.example.org"},
        {"phones", QJsonArray{QJsonObject{{"number", "4930123456"}, {"type", "MOBILE"}}}},
        {"birthday2", QJsonObject{{"day", 5}, {"month", 3}, {"year", 1990}}},
        {"sex", "FEMALE"},
        {"language", "en"},
        {"city", "Berlin"},
        {"country", "de"},
        {"timezone", "Europe/Berlin"},
        {"aboutMe", "Sings in a choir"},
    };
}

inline nuvv::sim::Field* engineField(const char* id, int code, const char* value)
{
    auto* field = new nuvv::sim::Field;
    field->setId(id);
    field->setValue(value);
    field->setType(1);
    field->setCode(code);
    return field;
}

// Anna's address-book entry: one e-mail address, one work number and a note.
inline void receiveAnnasEntry(nuvv::ITalk* engine, quint64 version, bool withNote = true)
{
    nuvv::sim::ContactInfo info;
    info.setJid(nuvv::sim::jid(anna).get());
    std::unique_ptr<nuvv::sim::Field> email(engineField("e1", 22, "anna@home.example"));
    std::unique_ptr<nuvv::sim::Field> phone(engineField("p1", 10, "4940111222"));
    std::unique_ptr<nuvv::sim::Field> note(engineField("n1", 41, "Choir on Fridays"));
    info.addField(email.get());
    info.addField(phone.get());
    if (withNote)
        info.addField(note.get());
    engine->contactInfoChanged(&info, version);
}

// The fields of a described contact as "id/code/value", sorted.
inline QStringList fieldsOf(const QVariant& described)
{
    QStringList fields;
    for (const QVariant& field : described.toMap().value(QStringLiteral("fields")).toList()) {
        const QVariantMap map = field.toMap();
        fields << QStringLiteral("%1/%2/%3")
                      .arg(map.value(QStringLiteral("id")).toString())
                      .arg(map.value(QStringLiteral("code")).toInt())
                      .arg(map.value(QStringLiteral("value")).toString());
    }
    fields.sort();
    return fields;
}

} // namespace ProfileWorld
