#pragma once

// Shared by the suites of the accounts cache: the signed-in user's account and a
// log of what the cache announces.

#include "accountscontroller.h"
#include "support/core/localcachefixture.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

namespace LocalCache {

// The own account as the sign-in reply brings it: with an id, a country and the
// size of the user's network.
inline Backend::OwnAccount signedIn(const QString& user, const QString& country, int networkSize, const QString& name)
{
    QJsonObject json = ownAccount(user, QStringLiteral("token")).toJson();
    QJsonObject level1 = json.value("account").toObject();
    QJsonObject level2 = level1.value("account").toObject();
    QJsonObject profile = level2.value("account").toObject();
    profile.insert("id", QStringLiteral("id-") + user);
    profile.insert("country", country);
    profile.insert("firstName", name);
    level2.insert("account", profile);
    level1.insert("account", level2);
    level1.insert("networkSize", networkSize);
    json.insert("account", level1);
    Backend::OwnAccount own;
    own.fromJson(json);
    return own;
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The change signals of a controller in arrival order, with what they named.
class ChangeLog : public QObject
{
public:
    explicit ChangeLog(AccountsController* controller)
    {
        auto named = [this](const QString& name) {
            return [this, name](const QStringList& keys) { entries << name + ' ' + sorted(keys).join(','); };
        };
        connect(controller, &AccountsController::callRatesInfoChanged, this, named("callRates"));
        connect(controller, &AccountsController::countriesInfoChanged, this, named("countries"));
        connect(controller, &AccountsController::languagesInfoChanged, this, named("languages"));
        connect(controller, &AccountsController::accountsChanged, this, named("accounts"));
        connect(controller, &AccountsController::avatarsChanged, this, named("avatars"));
        connect(controller, &AccountsController::ownAccountChanged, this, [this] { entries << "ownAccount"; });
        connect(controller, &AccountsController::ownAvatarChanged, this, [this] { entries << "ownAvatar"; });
        connect(controller, &AccountsController::uploadingOwnAccountFailed, this,
                [this] { entries << "uploadFailed"; });
        connect(controller, &AccountsController::storageInitialized, this, [this] { entries << "initialized"; });
        connect(controller, &AccountsController::error, this,
                [this](const EventStorage::Error& error) { entries << QStringLiteral("error %1").arg(error.code()); });
    }

    QStringList entries;
};

} // namespace LocalCache
