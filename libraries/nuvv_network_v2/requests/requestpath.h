#pragma once

#include <QString>
#include <QUrl>

namespace RequestPath {

// An id placed into a request path as one path segment: characters that would end the
// segment or start a query ("/", "?", "#", "%") are percent-encoded.
inline QString segment(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace RequestPath
