#pragma once

#include <QString>

// The application URL scheme that web pages and shortcuts use to reach the client:
// "zubbapp://...?action=show-unread&username=...&email=..." asks for the signed-in user's
// unread messages.
class AppProtocol
{
public:
    static const QString scheme;

    // Empty fields, then parseUrl(url).
    explicit AppProtocol(const QString& url = QString());

    // The text begins with the scheme and "://" (case-sensitive).
    static bool isAppUrl(const QString& text);

    // Fills the fields from the query of an URL of exactly this scheme; other URLs and
    // URLs without a query leave them as they are.
    void parseUrl(const QString& url);

    QString username;
    QString email;
    bool showUnread = false;
};
