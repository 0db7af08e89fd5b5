#pragma once

#include <QString>

// The application URL scheme that web pages and shortcuts use to reach the client.
class AppProtocol
{
public:
    static const QString scheme;

    // The text begins with the scheme and "://" (case-sensitive).
    static bool isAppUrl(const QString& text);
};
