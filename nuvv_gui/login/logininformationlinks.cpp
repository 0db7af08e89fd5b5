/*
 * Builds a dialog with one link label per help topic and opens a clicked address through
 * DesktopLinks. The constructor gets each address from articleUrl, which chooses the language part
 * through localeSegment, and linkMarkup joins it with its caption. The addresses are fixed at
 * construction, so another language needs a new dialog.
 */
#include "login/logininformationlinks.h"

#include "util/fonts.h"
#include "util/serviceorigin.h"
#include "widgets/widgetutils.h"
#include "util/desktoplinks.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString localeSegment(const QString& language)
{
    // The whole string must match, so "de_AT" does not find an entry for "de" and ends at the
    // fallback.
    for (const ServiceHosts::HelpCentreLocale& locale : ServiceHosts::helpCentreLocales) {
        if (language == QLatin1String(locale.language))
            return QLatin1String(locale.segment);
    }
    return QLatin1String(ServiceHosts::helpCentreFallbackLocale);
}

QString linkMarkup(const QUrl& url, const QString& text)
{
    // One arg() call fills all four places in a single pass. Chained calls could take the "%3" of
    // a "%3A" in the address for a place of their own.
    return QStringLiteral("<html><head><style type=\"text/css\">a:link {font-family:\"%1\"; font-size:%2; "
                          "color:#F12F91; letter-spacing:0.38px; text-decoration:underline;}</style></head>"
                          "<body><a href=\"%3\">%4</a></body></html>")
        .arg(Fonts::system().family(), QStringLiteral("15px"), url.toString().toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

LoginInformationLinks::LoginInformationLinks(const QString& language, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginInformationLinks"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QCoreApplication::applicationName());
    setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(this, Qt::white);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(42, 42, 42, 42);
    // The order here is the order of the links from top to bottom.
    const QList<QPair<ServiceHosts::HelpArticle, QString>> links = {
        {ServiceHosts::HelpArticle::TroubleSigningIn, tr("Trouble signing in?")},
        {ServiceHosts::HelpArticle::UsingAnInvite, tr("How do I use the invite I received?")},
        {ServiceHosts::HelpArticle::JoiningTheService, tr("How can I join %1?").arg(QCoreApplication::organizationName())},
    };
    for (const auto& link : links) {
        auto* label = new QLabel(linkMarkup(articleUrl(link.first, language), link.second), this);
        // QLabel by default hands over the clicked href as text instead of opening it, so it is
        // parsed into a URL again.
        connect(label, &QLabel::linkActivated, this,
                [](const QString& url) { DesktopLinks::open(QUrl(url, QUrl::TolerantMode)); });
        layout->addWidget(label);
    }
}

QUrl LoginInformationLinks::articleUrl(ServiceHosts::HelpArticle article, const QString& language)
{
    // The enum value is the index into helpArticleIds, so both must keep the same order.
    return QUrl(ServiceOrigin::apply(QStringLiteral("https://%1/hc/%2/articles/%3")
                                         .arg(QLatin1String(ServiceHosts::helpCentreHost), localeSegment(language),
                                              QLatin1String(ServiceHosts::helpArticleIds[int(article)]))));
}
