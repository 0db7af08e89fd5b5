#pragma once

#include <QByteArray>

#include <functional>

class QJsonDocument;
struct QJsonParseError;

namespace talk {

class JsonViewObject;

// Qt's compressed form of `data`, byte for byte what qCompress(data) gives: the length
// in 4 big-endian bytes, then a zlib stream at the default level. Each thread keeps one
// deflate stream and resets it between inputs; setting up and freeing its state for
// every small input cost far more than the compression itself. Empty on failure.
QByteArray compressForStorage(const QByteArray& data);

// The document in a stored form (Base64 text of Qt's compressed form of JSON text), as
// QJsonDocument::fromJson(qUncompress(QByteArray::fromBase64(stored))) reads it, with the
// inflated text capped at `maxSize` (beyond it, or damaged, the text reads as empty).
// Each thread decodes into buffers of its own, kept from form to form: allocating them
// for each of thousands of cached records cost more than the decoding.
// Text of the plain form a JsonView reads goes to `readView` first: when it takes the
// root (returns true), no document is built and the empty one comes back without an error.
QJsonDocument documentFromStorage(const QByteArray& stored, int maxSize, QJsonParseError* error,
                                  const std::function<bool(const JsonViewObject&)>& readView = {});

} // namespace talk
