#pragma once

#include "util/textsanitizing.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The three forms in which texts are handed to the engine. Each field keeps its own.
namespace talk {

// UTF-8 without the characters XML 1.0 forbids.
inline QByteArray cleanUtf8(const QString& text)
{
    return Util::removeInvalidXmlCharacters(text).toUtf8();
}

// UTF-8 as it stands.
inline QByteArray plainUtf8(const QString& text)
{
    return text.toUtf8();
}

// Latin-1 as it stands.
inline QByteArray latin1(const QString& text)
{
    return text.toLatin1();
}

inline QString engineUrl(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace talk
