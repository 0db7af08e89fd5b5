#pragma once

#include <QJsonDocument>
#include <QString>

namespace NuvvTest {

// A JSON fixture file of the test's source folder; a missing fixture or one that is no
// JSON stops the test, since every check after it would be meaningless.
QJsonDocument jsonFixture(const QString& fileName);

} // namespace NuvvTest
