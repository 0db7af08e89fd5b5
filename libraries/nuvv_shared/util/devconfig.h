#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Development and test overrides, read from ZUBB_* environment variables each time a
// consumer asks, so that tests can change them between objects.
class DevConfig
{
public:
    // ZUBB_SERVICE_URL: scheme, host and port that replace those of every service URL.
    // Plain http is taken only for loopback hosts; otherwise the override is ignored.
    static QUrl serviceUrl();
    // ZUBB_SERVICE_CA: extra certificate authorities (PEM file), only with serviceUrl().
    static QString serviceCaFile();
    // ZUBB_TIME_SCALE: long timers run this many times faster (integer, default 1).
    static int timeScale();
    // ZUBB_SYSROOT: prefix of /sys, /proc and /etc reads.
    static QString sysRoot();
    // ZUBB_ENGINE_WORLD: JSON file that seeds the simulated engine.
    static QString engineWorldFile();
    // ZUBB_ENGINE_SOCKET: local socket of an engine service half in another process.
    static QString engineSocket();
    // ZUBB_CIPHER_KEY: the program's symmetric key as 32 hexadecimal digits, for sites
    // that set their own. Empty when unset or malformed (then the built-in key is used).
    static QByteArray cipherKey();

    // ZUBB_GIF_API_KEY: the public GIF service's access key; a placeholder that the local
    // services accept when unset. Never logged.
    static QString gifApiKey();

    // Logs the active overrides once, as a warning.
    static void logActiveOverrides();

    static bool isLoopbackHost(const QString& host);
};
