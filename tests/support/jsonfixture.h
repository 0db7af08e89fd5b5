#pragma once

#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace NuvvTest {

// A JSON fixture file of the test's source folder; a missing fixture or one that is no
// JSON stops the test, since every check after it would be meaningless.
QJsonDocument jsonFixture(const QString& fileName);

// `json` with the value at `path` (object keys, or array indexes as numbers) replaced,
// to damage one entry of a good document; an undefined value removes it.
QJsonValue editedJson(const QJsonValue& json, const QStringList& path, const QJsonValue& value);

} // namespace NuvvTest
