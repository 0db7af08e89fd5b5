#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QList>

// What the service sends and keeps, measured against the socket's frame: one item
// bounded far above anything a client writes, and lists cut into messages that each
// fit a frame, so that long items never cost a whole page.
namespace nuvv::sim::framebudget {

// The longest item, as compact JSON, that the service takes: a text of the client's
// longest input is a few dozen KiB at most.
inline constexpr qint64 maxItemBytes = 1024 * 1024;

// Bytes of the object as compact JSON.
qint64 jsonSize(const QJsonObject& object);

// `envelope` with `items` under `key`, as messages in the items' order, each within one
// frame. An item that no frame could carry is left out, with a warning. No items give
// the envelope once, with an empty list.
QList<QJsonObject> framedMessages(const QJsonObject& envelope, QLatin1String key, const QJsonArray& items);

} // namespace nuvv::sim::framebudget
