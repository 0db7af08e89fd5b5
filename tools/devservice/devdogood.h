#pragma once

#include "devdatabase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The charity state of each account: its streak, its best streak and its history entries.
namespace DevDoGood {

// Stores an account's "doGood" of the world: {"counter", "highscore", "items": [{"id",
// "time" (milliseconds since the epoch), "amount" (a decimal in a text), "status" (NONE,
// DECREASED or INCREASED; NONE when absent)}]}. A bad entry raises a 400 RestError that
// names the problem.
void seed(DevDatabase::Transaction& db, const QString& accountId, const QJsonObject& doGood);

// The account's state: the streak, the best streak, the newest entries and the time the
// state holds until (the next midnight, UTC, as the streak counts days).
QJsonObject status(DevDatabase::Transaction& db, const QString& accountId, qint64 now);

// The account's entries older than its entry `olderThanId`, newest first; the newest ones
// when the id is empty. 404 when the account has no entry of that id.
QJsonArray history(DevDatabase::Transaction& db, const QString& accountId, const QString& olderThanId);

// How many entries the state carries and a history page holds.
constexpr int statusItemCount = 3;
constexpr int historyPageSize = 20;

} // namespace DevDoGood
