#pragma once

#include "nuvv/sim.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace NuvvTest {

// The items of `id` the simulated service keeps in the account's chats.
inline QList<QJsonObject> serviceItems(const QString& account, const QString& id)
{
    QList<QJsonObject> items;
    for (const QJsonValue& entry : nuvv::sim::exportServiceState().value(QStringLiteral("conversations")).toArray()) {
        if (entry.toObject().value(QStringLiteral("account")).toString() != account)
            continue;
        for (const QJsonValue& chat : entry.toObject().value(QStringLiteral("chats")).toArray()) {
            for (const QJsonValue& item : chat.toObject().value(QStringLiteral("items")).toArray()) {
                if (item.toObject().value(QStringLiteral("id")).toString() == id)
                    items.append(item.toObject());
            }
        }
    }
    return items;
}

// How many items of `id` the simulated service keeps in the account's chats.
inline int serviceCopies(const QString& account, const QString& id)
{
    return serviceItems(account, id).size();
}

} // namespace NuvvTest
