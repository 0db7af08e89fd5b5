#include "appprotocol.h"

const QString AppProtocol::scheme = QStringLiteral("zubbapp");

bool AppProtocol::isAppUrl(const QString& text)
{
    return text.startsWith(scheme + QStringLiteral("://"));
}
