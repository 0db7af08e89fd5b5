#pragma once

class QJsonObject;

// The dev client's standard output: one compact JSON object a line.
namespace JsonLines {

void print(const QJsonObject& line);

} // namespace JsonLines
