#pragma once

#include <QDir>
#include <QJsonObject>
#include <QString>

class DevDatabase;

// Seeds an empty database from a world: {"accounts": [{"jid", "password", "phone",
// "underGdpr", "status" (AccountRecords::statuses, "ENABLED" by default), "profile": {...}, "avatar": picture file, "contacts": [jids] (checked only: the engine keeps
// them, the one record of relations), "chats":
// [{"with": jid, "messages": [{"from", "text", "minutesAgo", "unread"}]}] (checked only: the
// engine keeps them), "walletBalance", "earningsBalance", "earningsDelta", "onHoldBalance",
// "networkSize", "networkDelta", "earnings": [...], "notifications": [...],
// "combinedEarnings": {...}}], "countries": [...], "languages": [...], "callRates": [...],
// "ads": {"header", "leaderboard"}, "gifs": [...] (DevGifs::seed)}; files relative to
// `worldFolder`.
namespace DevWorld {

// Does nothing when the database already holds a world. A bad entry stops the seeding
// with its place named in `error`, and nothing is written.
// Passwords are hashed with `hashIterations` rounds.
bool seed(DevDatabase& database, const QJsonObject& world, const QDir& worldFolder, int hashIterations,
          QString* error);

} // namespace DevWorld
