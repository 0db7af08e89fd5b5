#pragma once

#include "sim/latin1literal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QList>

#include <initializer_list>

// What the service sends and keeps, measured against the socket's frame: one item
// bounded far above anything a client writes, and lists cut into messages that each
// fit a frame, so that long items never cost a whole page.
namespace nuvv::sim::framebudget {

// The longest item, as compact JSON, that the service takes: a text of the client's
// longest input is a few dozen KiB at most.
inline constexpr qint64 maxItemBytes = 1024 * 1024;

// The longest name (a group's, a person's) and the longest other text (a contact
// request's, a profile's) that the service keeps for others to see, in UTF-8 bytes: far
// above what the client's inputs take, far below a frame.
inline constexpr qint64 maxNameBytes = 4 * 1024;
inline constexpr qint64 maxTextBytes = 64 * 1024;

// The reason the service gives a sender for what is past these bounds.
inline constexpr QLatin1String tooLongReason = "longer than the service takes"_L1;
// The reason the service gives a sender for a value of another kind where a text belongs.
inline constexpr QLatin1String notTextReason = "no text where the service takes one"_L1;

// The most one batch that the service sends unasked (a page of history, the items that
// waited for a sign-in) holds, as compact JSON: a quarter of what a connection may leave
// unread, so that the batch and whatever else is under way fit. A batch holds at least
// one item; the rest is left for the next page or the next sign-in.
qint64 maxBatchBytes();
// How many of the items, from the first on, make one batch: at least one when there are any.
int batchLength(const QList<QJsonObject>& items);

// Bytes of the object as compact JSON.
qint64 jsonSize(const QJsonObject& object);
// Bytes of the text as UTF-8.
qint64 textSize(const QString& text);
// Whether the value is absent, or a text of at most `bound` bytes: any other kind is refused.
bool fitsText(const QJsonValue& value, qint64 bound);
// Why a value that does not fit as a text is refused: not a text, or too long; empty when it fits.
QLatin1String textRefusal(const QJsonValue& value, qint64 bound);
// Whether each of the keys is absent from the object or holds a text (or null).
bool textsOnly(const QJsonObject& object, std::initializer_list<QLatin1String> keys);

// `envelope` with `items` under `key`, as messages in the items' order, each within one
// frame. An item that no frame could carry is left out, with a warning. No items give
// the envelope once, with an empty list.
QList<QJsonObject> framedMessages(const QJsonObject& envelope, QLatin1String key, const QJsonArray& items);

} // namespace nuvv::sim::framebudget
