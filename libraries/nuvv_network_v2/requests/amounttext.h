#pragma once

#include <QJsonValue>
#include <QLocale>

namespace AmountText {

// The service sends money amounts as JSON texts holding decimal numbers; anything
// else (a missing member, a JSON number, another text) reads as -1.0, "not known".
inline double toAmount(const QJsonValue& value)
{
    bool ok = false;
    const double amount = QLocale::c().toDouble(value.toString(), &ok);
    return ok ? amount : -1.0;
}

} // namespace AmountText
