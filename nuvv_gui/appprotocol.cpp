/*
 * Recognises the client's own URLs by their prefix and copies the query items of such a URL into
 * the public fields.
 */
#include "appprotocol.h"

#include "util/logging.h"

#include <QUrl>
#include <QUrlQuery>

const QString AppProtocol::scheme = QStringLiteral("zubbapp");

AppProtocol::AppProtocol(const QString& url)
{
    parseUrl(url);
}

bool AppProtocol::isAppUrl(const QString& text)
{
    return text.startsWith(scheme + QStringLiteral("://"));
}

void AppProtocol::parseUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    qCDebug(lcGui) << "Application URL scheme" << parsed.scheme() << "with query" << parsed.hasQuery();
    // QUrl lowers the scheme's case; the text must carry it exactly.
    if (!url.startsWith(scheme + QLatin1Char(':')) || parsed.scheme() != scheme || !parsed.hasQuery())
        return;
    const QUrlQuery query(parsed.query());
    showUnread = query.hasQueryItem(QStringLiteral("action"))
        && query.queryItemValue(QStringLiteral("action")) == QLatin1String("show-unread");
    username = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
    email = query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
}
