/*
 * Destroying the returned object while the child still sleeps kills it, so the caller must keep
 * it.
 */
#include "sleepprocess.h"

namespace NuvvTest {

std::unique_ptr<QProcess> startSleep(const QString& seconds)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("sleep"), {seconds});
    if (!process->waitForStarted())
        return nullptr;
    return process;
}

} // namespace NuvvTest
