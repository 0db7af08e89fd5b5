#pragma once

#include <QString>

namespace NuvvTest {

// Certificates for HTTPS tests, made with the openssl command in a folder of the test:
// a test certificate authority, a server certificate for 127.0.0.1 and localhost signed
// by it, and a self-signed server certificate that no authority vouches for.
class TestCertificates
{
public:
    // Creates every file in `folder`; false (with the reason in `error`) when openssl fails.
    bool create(const QString& folder, QString* error = nullptr);

    QString authorityCertificate() const;
    QString serverCertificate() const;
    QString serverKey() const;
    QString selfSignedCertificate() const;
    QString selfSignedKey() const;

private:
    QString m_folder;
};

} // namespace NuvvTest
