#pragma once

#include <QJsonDocument>
#include <QString>

namespace NuvvTest {

// A JSON file next to the test's sources; a missing or unreadable fixture ends the test
// process, since every check after it would be meaningless.
QJsonDocument jsonFixture(const QString& fileName);

} // namespace NuvvTest
