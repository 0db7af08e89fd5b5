#pragma once

#include <QMetaEnum>
#include <QString>

class QJsonObject;

// The dev client's standard output: one compact JSON object a line.
namespace JsonLines {

void print(const QJsonObject& line);

// The name a line gives a value of a Q_ENUM; empty for a value the enumeration lacks.
template<typename Enum>
QString enumName(int value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

} // namespace JsonLines
