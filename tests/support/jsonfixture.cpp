#include "jsonfixture.h"

#include "testenvironment.h"

#include <QFile>

namespace NuvvTest {

QJsonDocument jsonFixture(const QString& fileName)
{
    const QString path = TestEnvironment::sourceDir() + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Cannot open fixture %s", qPrintable(path));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("Fixture %s is no JSON: %s", qPrintable(path), qPrintable(error.errorString()));
    return document;
}

} // namespace NuvvTest
