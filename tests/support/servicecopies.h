#pragma once

#include "nuvv/sim.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace NuvvTest {

// How many items of `id` the simulated service keeps in the account's chats.
inline int serviceCopies(const QString& account, const QString& id)
{
    int copies = 0;
    for (const QJsonValue& entry : nuvv::sim::exportServiceState().value(QStringLiteral("conversations")).toArray()) {
        if (entry.toObject().value(QStringLiteral("account")).toString() != account)
            continue;
        for (const QJsonValue& chat : entry.toObject().value(QStringLiteral("chats")).toArray()) {
            for (const QJsonValue& item : chat.toObject().value(QStringLiteral("items")).toArray())
                copies += item.toObject().value(QStringLiteral("id")).toString() == id;
        }
    }
    return copies;
}

} // namespace NuvvTest
