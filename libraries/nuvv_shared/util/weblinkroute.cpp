#include "util/weblinkroute.h"

#include "util/desktoplinks.h"
#include "util/ordinaryscheduling.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace {

QPointer<WebLinkRoute>& installedRoute()
{
    static QPointer<WebLinkRoute> route;
    return route;
}

} // namespace

WebLinkRoute::WebLinkRoute(QObject* parent)
    : QObject(parent)
{
}

void WebLinkRoute::install()
{
    QPointer<WebLinkRoute>& route = installedRoute();
    if (!route) {
        if (!QCoreApplication::instance())
            return;
        route = new WebLinkRoute(QCoreApplication::instance());
    }
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::setUrlHandler(scheme, route, "openUrl");
}

bool WebLinkRoute::askDesktop(const QUrl& url)
{
    // The browser schedules as the asking thread did before it yielded to its waker, if it did.
    const Util::OrdinaryScheduling scheduling;
    WebLinkRoute* route = installedRoute();
    if (!route)
        return QDesktopServices::openUrl(url);
    // Asked from outside the route, QDesktopServices comes back through it; asked from within,
    // it goes to the desktop at once.
    route->m_asking = true;
    route->m_answered = false;
    const bool opened = QDesktopServices::openUrl(url);
    route->m_asking = false;
    return route->m_answered ? route->m_opened : opened;
}

void WebLinkRoute::openUrl(const QUrl& url)
{
    if (m_asking) {
        // Within a handler QDesktopServices hands the address to the desktop itself.
        m_opened = QDesktopServices::openUrl(url);
        m_answered = true;
        return;
    }
    DesktopLinks::open(url);
}
