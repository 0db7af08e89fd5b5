/*
 * Rewrites service addresses onto the origin DevConfig gives, and separately extends the
 * process-wide TLS defaults with the authorities of its CA file. Connections already started keep
 * their old configuration, so the authorities must be installed first.
 */
#include "util/serviceorigin.h"

#include "util/devconfig.h"
#include "util/logging.h"

#include <QMutex>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace ServiceOrigin {

QString apply(const QString& url)
{
    const QUrl origin = DevConfig::serviceUrl();
    if (!origin.isValid())
        return url;
    QUrl moved(url);
    if (moved.host().isEmpty())
        return url;
    moved.setScheme(origin.scheme());
    moved.setHost(origin.host());
    // An origin without a port gives -1 here, which clears the port the address had.
    moved.setPort(origin.port());
    return moved.toString(QUrl::FullyEncoded);
}

QString applyToHost(const QString& host)
{
    const QUrl origin = DevConfig::serviceUrl();
    return origin.isValid() ? origin.host() : host;
}

void installCertificateAuthorities()
{
    static QMutex mutex;
    static QSet<QString> installed;

    const QString file = DevConfig::serviceCaFile();
    if (file.isEmpty())
        return;
    // Held until the end: the default configuration is read, extended and set back, and two
    // callers overlapping could lose one's authorities.
    QMutexLocker locker(&mutex);
    if (installed.contains(file))
        return;
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(file, QSsl::Pem);
    if (authorities.isEmpty()) {
        qCCritical(lcNetwork) << "No certificate authority could be read from ZUBB_SERVICE_CA" << file;
        // The file is not recorded, so a later call tries it again.
        return;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    installed.insert(file);
}

} // namespace ServiceOrigin
