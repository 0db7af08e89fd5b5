#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace NuvvTest {

// A child process that runs for `seconds` (sleep's notation, "0.3"), started; null when
// it could not start.
std::unique_ptr<QProcess> startSleep(const QString& seconds);

} // namespace NuvvTest
