#include "jsonfixture.h"

#include "testenvironment.h"

namespace NuvvTest {

QJsonDocument jsonFixture(const QString& fileName)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(TestEnvironment::fixture(fileName), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("Fixture %s is no JSON: %s", qPrintable(fileName), qPrintable(error.errorString()));
    return document;
}

} // namespace NuvvTest
