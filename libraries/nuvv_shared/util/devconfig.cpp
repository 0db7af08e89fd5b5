/*
 * Reads each override from the environment on every call and validates it before use, so nothing
 * is cached between calls. Values are trimmed, which makes a blank variable count as unset.
 * Malformed service addresses and cipher keys are logged and treated as absent, while a bad time
 * scale quietly becomes 1.
 */
#include "util/devconfig.h"

#include "util/logging.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString env(const char* name)
{
    return qEnvironmentVariable(name).trimmed();
}

} // namespace

bool DevConfig::isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses numeric addresses only and looks up no names, so any host name other
    // than localhost is not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl DevConfig::serviceUrl()
{
    const QString text = env("ZUBB_SERVICE_URL");
    if (text.isEmpty())
        return QUrl();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCCritical(lcShared) << "Ignoring ZUBB_SERVICE_URL, not an http(s) origin:" << text;
        return QUrl();
    }
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host())) {
        qCCritical(lcShared) << "Ignoring ZUBB_SERVICE_URL, plain http is allowed only to loopback:" << text;
        return QUrl();
    }
    // Built from scratch so that a user part, path or query in the variable is dropped. Without a
    // port, port() gives -1, which leaves the port unset here too.
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    origin.setPort(url.port());
    return origin;
}

QString DevConfig::serviceCaFile()
{
    // Goes through the full check of serviceUrl(), so a rejected service address disables the
    // extra authorities too.
    return serviceUrl().isValid() ? env("ZUBB_SERVICE_CA") : QString();
}

int DevConfig::timeScale()
{
    bool ok = false;
    const int scale = env("ZUBB_TIME_SCALE").toInt(&ok);
    // "10" gives 10; "0", "-5", "2.5" and "fast" all give 1, so callers can divide by the result.
    return ok && scale > 0 ? scale : 1;
}

QString DevConfig::sysRoot()
{
    QString root = env("ZUBB_SYSROOT");
    // "/tmp/root//" becomes "/tmp/root" and "/" becomes empty, so that an absolute path can be
    // appended directly.
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

QString DevConfig::engineWorldFile()
{
    return env("ZUBB_ENGINE_WORLD");
}

QString DevConfig::engineSocket()
{
    return env("ZUBB_ENGINE_SOCKET");
}

QByteArray DevConfig::cipherKey()
{
    // 32 digits decode to a key of 16 bytes. The check comes first because fromHex() skips invalid
    // characters instead of failing.
    static const QRegularExpression hexKey(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    const QString text = env("ZUBB_CIPHER_KEY");
    if (text.isEmpty())
        return QByteArray();
    if (!hexKey.match(text).hasMatch()) {
        // Never log the value: it is a secret.
        qCCritical(lcShared) << "Ignoring ZUBB_CIPHER_KEY, not 32 hexadecimal digits";
        return QByteArray();
    }
    return QByteArray::fromHex(text.toLatin1());
}

QString DevConfig::gifApiKey()
{
    const QString key = env("ZUBB_GIF_API_KEY");
    return key.isEmpty() ? QStringLiteral("zubbgifdevkey") : key;
}

void DevConfig::logActiveOverrides()
{
    static const char* const names[] = {"ZUBB_SERVICE_URL", "ZUBB_SERVICE_CA", "ZUBB_TIME_SCALE",
                                        "ZUBB_SYSROOT", "ZUBB_ENGINE_WORLD", "ZUBB_ENGINE_SOCKET"};
    QStringList active;
    for (const char* name : names) {
        if (!env(name).isEmpty())
            active << QStringLiteral("%1=%2").arg(QLatin1String(name), env(name));
    }
    // Only the names of these are logged. A new variable with a secret value belongs in this list,
    // as the one above prints values in full.
    for (const char* secret : {"ZUBB_CIPHER_KEY", "ZUBB_GIF_API_KEY"}) {
        if (!env(secret).isEmpty())
            active << QStringLiteral("%1=(hidden)").arg(QLatin1String(secret));
    }
    if (!active.isEmpty())
        qCInfo(lcShared) << "Development overrides active:" << active.join(QLatin1String(", "));
}
