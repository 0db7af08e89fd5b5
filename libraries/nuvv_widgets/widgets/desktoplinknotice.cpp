/*
 * Shows a warning for an address that failed to open, worded for a web page or for a folder or
 * file depending on the scheme. install() registers show() as the failure callback, so the notice
 * needs no call from the code that opens links.
 */
#include "widgets/desktoplinknotice.h"

#include "widgets/messagebox.h"

#include "util/desktoplinks.h"
#include "util/weblinkroute.h"

#include <QApplication>
#include <QPointer>
#include <QUrl>

namespace DesktopLinkNotice {

namespace {

// Free functions have no tr() of their own, so the translation context is named here; without a
// matching translation the English text comes back.
QString translate(const char* text)
{
    return QCoreApplication::translate("DesktopLinkNotice", text);
}

} // namespace

void install()
{
    DesktopLinks::setFailureNotice(&show);
    WebLinkRoute::install();
}

void show(const QUrl& url)
{
    // QPointer turns null by itself once the box is destroyed, so a notice that is already gone is
    // not closed again.
    static QPointer<MessageBox> notice;
    if (notice)
        notice->close();
    QWidget* parent = QApplication::activeWindow();
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // The sentence names the page without user info, query and fragment.
        const QString page =
            url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
        notice = MessageBox::warning(parent, translate("The web page could not be opened"),
                                     translate("Your desktop could not open %1 in a web browser.\nInstall one, or "
                                               "choose your default web browser in the desktop's settings, and try "
                                               "again.")
                                         .arg(page));
        // The whole address, to copy into a browser by hand.
        notice->setDetailedText(DesktopLinks::shownAddress(url));
    } else {
        notice = MessageBox::warning(parent, translate("The folder or file could not be opened"),
                                     translate("Your desktop has no program that opens %1.")
                                         .arg(DesktopLinks::shownAddress(url)));
    }
    notice->setObjectName(QStringLiteral("desktopLinkFailure"));
}

} // namespace DesktopLinkNotice
