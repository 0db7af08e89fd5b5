#pragma once

#include <QString>

// The development service origin (ZUBB_SERVICE_URL): every service-side address keeps
// its path and query but takes the origin's scheme, host and port.
namespace ServiceOrigin {

// `url` moved onto the origin; unchanged without an origin or when it has no host.
QString apply(const QString& url);

// The host that stands for `host` (a bare host name such as the chat host).
QString applyToHost(const QString& host);

// Adds the certificate authorities of ZUBB_SERVICE_CA to the default TLS configuration,
// once per file. Without an origin nothing is added.
void installCertificateAuthorities();

} // namespace ServiceOrigin
