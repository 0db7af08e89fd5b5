/*
 * Compares an address's scheme, host and port with each media host after ServiceOrigin has moved
 * it, so one check covers both the fixed hosts and a development origin.
 */
#include "util/servicemedia.h"

#include "util/servicehosts.h"
#include "util/serviceorigin.h"

#include <QUrl>

namespace ServiceMedia {

namespace {

int portOf(const QUrl& url)
{
    // An address without a port counts as using its scheme's default, so https with no port
    // matches https with 443.
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace

bool isServiceMedia(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    for (const char* host : ServiceHosts::mediaHosts) {
        const QUrl media(ServiceOrigin::apply(QStringLiteral("https://%1/").arg(QLatin1String(host))));
        if (media.scheme() == scheme && media.host().compare(url.host(), Qt::CaseInsensitive) == 0
            && portOf(media) == portOf(url))
            return true;
    }
    return false;
}

} // namespace ServiceMedia
