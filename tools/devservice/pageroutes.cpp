/*
 * Serves the small HTML pages that open in a browser and registers a GET route for each. Account
 * pages pass through one shared lambda, which reads the "token" item of the query, signs in with
 * it and compares the account id before naming the user. Pages chosen by a query item first look
 * up their title in a fixed table, then go the same way. Help centre pages check locale and
 * article instead and ask for no token. The routes are registered as open ones, so the token is
 * judged inside the handler, and the answers, refusals included, are built by htmlPage.
 */
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"
#include "util/servicehosts.h"

#include <QHash>

#include <iterator>

namespace {

// The pages under "/redirect", by their "page" item.
const QHash<QString, QString>& redirectPages()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the handlers. A key is the whole value of the item, slashes included:
    // "account/profile" is one key, not a path to walk.
    static const QHash<QString, QString> titles = {
        {QStringLiteral("account/buy-credit"), QStringLiteral("Buy credit")},
        {QStringLiteral("account/cashout"), QStringLiteral("Cash out")},
        {QStringLiteral("talk/calling-rates"), QStringLiteral("Calling rates")},
        {QStringLiteral("account/profile"), QStringLiteral("Profile")},
        {QStringLiteral("earn/earnings/history"), QStringLiteral("Earnings history")},
        {QStringLiteral("help-how-echo"), QStringLiteral("How earning works")},
        {QStringLiteral("earn/earnings/statistics"), QStringLiteral("Earnings statistics")},
        {QStringLiteral("earn/invite/email-a-friend"), QStringLiteral("Invite a friend by email")},
        {QStringLiteral("earn/invite/feathers"), QStringLiteral("Invite friends")},
        {QStringLiteral("earn/advertise-me"), QStringLiteral("Advertise me")},
        {QStringLiteral("account/change-email"), QStringLiteral("Change email")},
        {QStringLiteral("missed-earnings"), QStringLiteral("Missed earnings")},
    };
    return titles;
}

// The tabs of "/combined-earnings", by their "tab" item.
const QHash<QString, QString>& earningsTabs()
{
    // Keys match exactly, case included: "Computer" is not found and ends as a 404 in namedPage.
    static const QHash<QString, QString> titles = {
        {QStringLiteral("offerwall"), QStringLiteral("Combined earnings: offers")},
        {QStringLiteral("smart-slide"), QStringLiteral("Combined earnings: smart slide")},
        {QStringLiteral("app-and-web-use"), QStringLiteral("Combined earnings: app and web use")},
        {QStringLiteral("computer"), QStringLiteral("Combined earnings: computer")},
    };
    return titles;
}

// The help centre's articles by id, with their titles in the order of ServiceHosts::HelpArticle.
const QHash<QString, QString>& helpArticles()
{
    static const QHash<QString, QString> titles = [] {
        const char* const names[] = {"Trouble signing in?", "How do I use the invite I received?",
                                     "How can I join ZubbApp?"};
        // Titles and ids are paired by position alone. The assertion stops a build where the
        // counts differ, but it can't see a changed order, so reordering the ids means reordering
        // the titles too.
        static_assert(std::size(names) == std::size(ServiceHosts::helpArticleIds), "one title per article");
        QHash<QString, QString> byId;
        for (std::size_t i = 0; i < std::size(names); ++i)
            byId.insert(QLatin1String(ServiceHosts::helpArticleIds[i]), QLatin1String(names[i]));
        return byId;
    }();
    return titles;
}

// The segment has to equal a listed one exactly, case included.
bool isHelpCentreLocale(const QString& segment)
{
    for (const ServiceHosts::HelpCentreLocale& locale : ServiceHosts::helpCentreLocales) {
        if (segment == QLatin1String(locale.segment))
            return true;
    }
    return false;
}

NuvvTest::TestAnswer htmlPage(int status, const QString& title, const QString& text)
{
    // Both texts are escaped because they can hold parts of the request, such as the unknown name
    // in a 404. The two-argument arg() fills both places in one pass, so a "%2" inside the title
    // stays plain text; two chained calls would replace it.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body><h1>%1</h1><p>%2</p></body></html>\n")
                             .arg(title.toHtmlEscaped(), text.toHtmlEscaped());
    NuvvTest::TestAnswer answer = NuvvTest::TestAnswer::withStatus(status, html.toUtf8());
    // The charset has to agree with the toUtf8() above.
    answer.contentType = "text/html; charset=utf-8";
    // The links carry the session token: it must not travel on in a referrer or a cache.
    answer.header("Cache-Control", "no-store")
        .header("Referrer-Policy", "no-referrer")
        .header("Content-Security-Policy", "default-src 'none'")
        .header("X-Content-Type-Options", "nosniff");
    return answer;
}

} // namespace

// The lambdas build on each other: page answers, and fixedPage and namedPage call it. Handlers
// capture them by value, since these locals are gone by the time a request arrives.
void DevRestService::addPageRoutes()
{
    // The service's web pages that the client opens in the browser. A link with a token
    // shows whose it is; one whose token is no longer good, or whose account id is not
    // the token's, is refused. Refusals are pages too: a browser shows them.
    const auto page = [](RestRequest& request, const QString& title) {
        const QString token = request.queryItem(QStringLiteral("token"));
        if (token.isEmpty())
            return htmlPage(200, title, QStringLiteral("Not signed in."));
        // A refused token raises a RestError, turned into a page here instead of leaving the
        // handler. The account id and user name read below depend on this call, so it has to come
        // first.
        try {
            signInWithToken(request, token);
        } catch (const RestError& error) {
            return htmlPage(401, QStringLiteral("Signed out"), QStringLiteral("This link no longer signs you in: %1.").arg(error.message));
        }
        // The id is optional, and only a differing one is refused: with a token of account "7",
        // "userAccountId=8" gets the 403, while "userAccountId=7" or no such item gets the page.
        const QString claimed = request.queryItem(QStringLiteral("userAccountId"));
        if (!claimed.isEmpty() && claimed != request.accountId)
            return htmlPage(403, QStringLiteral("Another account"), QStringLiteral("This link is for another account."));
        return htmlPage(200, title, QStringLiteral("Signed in as %1.").arg(request.username));
    };
    // The object itself is needed only to register the route; the handler keeps its own copies of
    // page and title.
    const auto fixedPage = [this, page](const QString& path, const QString& title) {
        addOpen("GET", path, [page, title](RestRequest& request) { return page(request, title); });
    };
    // Shop, games and support sites sit on the service's origin without a path.
    fixedPage(QStringLiteral("/"), QStringLiteral("ZubbApp"));
    fixedPage(QStringLiteral("/account/charity"), QStringLiteral("Charity"));
    fixedPage(QStringLiteral("/smartweb"), QStringLiteral("Smart web"));
    fixedPage(QStringLiteral("/forgot-password"), QStringLiteral("Forgot password"));
    fixedPage(QStringLiteral("/terms"), QStringLiteral("Terms of use"));
    fixedPage(QStringLiteral("/policies/privacy"), QStringLiteral("Privacy policy"));
    fixedPage(QStringLiteral("/policies/cookies"), QStringLiteral("Cookie policy"));
    fixedPage(QStringLiteral("/inequality"), QStringLiteral("Income inequality"));

    // The name is looked up before the token, so an unknown name is a 404 even with a bad token.
    // For "/combined-earnings", "?tab=computer" gives the title "Combined earnings: computer", no
    // tab gives the fallback, and "?tab=x" gives the 404.
    const auto namedPage = [page](RestRequest& request, const QString& item, const QHash<QString, QString>& titles,
                                  const QString& fallback) {
        const QString name = request.queryItem(item);
        if (name.isEmpty())
            return page(request, fallback);
        if (!titles.contains(name))
            return htmlPage(404, QStringLiteral("Not found"), QStringLiteral("There is no page \"%1\".").arg(name));
        return page(request, titles.value(name));
    };
    // The help centre needs no sign-in; the page names its article and locale.
    addOpen("GET", QStringLiteral("/hc/([^/]+)/articles/([^/]+)"), [](RestRequest& request) {
        // Captures count from 0 in the order of the pattern's groups: the locale, then the
        // article. Each group takes one non-empty path segment.
        const QString locale = request.captures.value(0);
        const QString article = request.captures.value(1);
        // The locale is checked first, so when both parts are unknown the page names the locale.
        if (!isHelpCentreLocale(locale))
            return htmlPage(404, QStringLiteral("Not found"), QStringLiteral("The help centre has no locale \"%1\".").arg(locale));
        if (!helpArticles().contains(article))
            return htmlPage(404, QStringLiteral("Not found"), QStringLiteral("There is no article \"%1\".").arg(article));
        return htmlPage(200, helpArticles().value(article), QStringLiteral("Help centre article %1 (%2).").arg(article, locale));
    });
    addOpen("GET", QStringLiteral("/redirect"), [namedPage](RestRequest& request) {
        return namedPage(request, QStringLiteral("page"), redirectPages(), QStringLiteral("ZubbApp"));
    });
    addOpen("GET", QStringLiteral("/combined-earnings"), [namedPage](RestRequest& request) {
        return namedPage(request, QStringLiteral("tab"), earningsTabs(), QStringLiteral("Combined earnings"));
    });
}
