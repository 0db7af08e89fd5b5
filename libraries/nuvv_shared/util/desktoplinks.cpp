/*
 * Passes addresses to the desktop and, when that fails, logs a form without credentials before
 * calling the installed notice. The notice receives the full address, so one that displays it
 * needs shownAddress().
 */
#include "util/desktoplinks.h"

#include "util/logging.h"
#include "util/weblinkroute.h"

#include <QUrl>
#include <QUrlQuery>

namespace DesktopLinks {

namespace {

std::function<void(const QUrl&)>& failureNotice()
{
    static std::function<void(const QUrl&)> notice;
    return notice;
}

} // namespace

bool open(const QUrl& url)
{
    if (WebLinkRoute::askDesktop(url))
        return true;
    qCInfo(lcShared).noquote() << "The desktop did not open" << shownAddress(url);
    if (failureNotice())
        failureNotice()(url);
    return false;
}

void setFailureNotice(std::function<void(const QUrl& url)> notice)
{
    failureNotice() = std::move(notice);
}

QString shownAddress(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo);
    QUrlQuery query(shown);
    query.removeAllQueryItems(QStringLiteral("token"));
    // "?token=1&x=2" becomes "?x=2"; with nothing left, the null string removes the question mark
    // as well.
    shown.setQuery(query.isEmpty() ? QString() : query.query(QUrl::FullyEncoded));
    return shown.toDisplayString();
}

} // namespace DesktopLinks
