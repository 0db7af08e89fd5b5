/*
 * Parses fixtures and edits JSON by recursion: Qt hands out nested values as copies, so each level
 * changes its copy and puts it back into its parent's.
 */
#include "jsonfixture.h"

#include "testenvironment.h"

#include <QJsonArray>
#include <QJsonObject>

namespace NuvvTest {

QJsonDocument jsonFixture(const QString& fileName)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(TestEnvironment::fixture(fileName), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("Fixture %s is no JSON: %s", qPrintable(fileName), qPrintable(error.errorString()));
    return document;
}

QJsonValue editedJson(const QJsonValue& json, const QStringList& path, const QJsonValue& value)
{
    if (path.isEmpty())
        return value;
    const QString step = path.first();
    bool isIndex = false;
    const int index = step.toInt(&isIndex);
    // A numeric step needs an existing index, as replace() does not append.
    if (isIndex) {
        QJsonArray array = json.toArray();
        array.replace(index, editedJson(array.at(index), path.mid(1), value));
        return array;
    }
    // Missing keys are created on the way: path a, b on an empty object gives {"a": {"b": value}}.
    QJsonObject object = json.toObject();
    if (path.size() == 1 && value.isUndefined())
        object.remove(step);
    else
        object.insert(step, editedJson(object.value(step), path.mid(1), value));
    return object;
}

} // namespace NuvvTest
