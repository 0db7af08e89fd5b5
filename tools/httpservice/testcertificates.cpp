/*
 * Makes a throwaway set of TLS files by running the openssl command line tool in a folder: an
 * authority, a server certificate signed by it, and a self-signed certificate that the authority
 * has no part in. The create() call must come first, since it stores the folder from which the
 * path methods build their answers. Those methods look up nothing on disk, so they return paths
 * whether or not the files were made.
 */
#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace NuvvTest {

namespace {

// Shared by the three commands that make a key. With -nodes the key is written unencrypted, so
// openssl never stops to ask for a passphrase.
const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
// Clients match the host they connect to against these names; an address needs an IP entry, as a
// DNS entry does not cover it. Used for both the signed and the self-signed certificate.
const QString serverNames = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");

bool runOpenSsl(const QStringList& arguments, const QString& folder, QString* error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    // The wait comes first because the exit status and code mean something only once the process
    // has ended. It also fails when openssl cannot be started or runs past 60 seconds.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (error) {
        *error = QStringLiteral("openssl %1: %2")
                     .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError()));
    }
    return false;
}

} // namespace

bool TestCertificates::create(const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    m_folder = folder;

    QFile extensions(QDir(folder).filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write(serverNames.toLatin1() + "\nbasicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    // Closing flushes the text to disk before openssl, a separate process, reads it.
    extensions.close();

    const QString days = QStringLiteral("2");
    // The order matters: the third command signs server.csr from the second with the authority's
    // key from the first. The first failure skips the rest, leaves earlier files in place and is
    // the one reported in `error`.
    return runOpenSsl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                          + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                        QStringLiteral("ca.pem"), QStringLiteral("-days"), days,
                                        QStringLiteral("-subj"), QStringLiteral("/CN=Zubb Test CA"),
                                        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                        QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                      folder, error)
        && runOpenSsl(QStringList{QStringLiteral("req")} + ecKey
                          + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                        QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                        QStringLiteral("/CN=127.0.0.1")},
                      folder, error)
        && runOpenSsl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                       QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                       QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                       QStringLiteral("-days"), days, QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                      folder, error)
        && runOpenSsl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                          + QStringList{QStringLiteral("-keyout"), QStringLiteral("selfsigned.key"),
                                        QStringLiteral("-out"), QStringLiteral("selfsigned.pem"),
                                        QStringLiteral("-days"), days, QStringLiteral("-subj"),
                                        QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), serverNames},
                      folder, error);
}

QString TestCertificates::authorityCertificate() const
{
    return QDir(m_folder).filePath(QStringLiteral("ca.pem"));
}

QString TestCertificates::serverCertificate() const
{
    return QDir(m_folder).filePath(QStringLiteral("server.pem"));
}

QString TestCertificates::serverKey() const
{
    return QDir(m_folder).filePath(QStringLiteral("server.key"));
}

// Not issued by the authority, so a client that trusts only ca.pem rejects it.
QString TestCertificates::selfSignedCertificate() const
{
    return QDir(m_folder).filePath(QStringLiteral("selfsigned.pem"));
}

QString TestCertificates::selfSignedKey() const
{
    return QDir(m_folder).filePath(QStringLiteral("selfsigned.key"));
}

} // namespace NuvvTest
