/*
 * Prints a JSON object on one line and flushes, so piped readers get it at once.
 */
#include "jsonlines.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace JsonLines {

void print(const QJsonObject& line)
{
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

} // namespace JsonLines
