#pragma once

#include <QTest>

// What a suite waits for with QTRY_* may take a busy two-core machine longer than the five
// seconds Qt gives it. A wait ends as soon as its condition holds, so only a failing wait
// takes the longer limit.
namespace NuvvTest {
constexpr int tryTimeoutMs = 30000;
} // namespace NuvvTest

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), NuvvTest::tryTimeoutMs)
#define QTRY_VERIFY2(expr, messageExpression)                                                                          \
    QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), NuvvTest::tryTimeoutMs)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, NuvvTest::tryTimeoutMs)

// Qt waits twice as long again after a failing wait, only to say whether a longer one would
// have done: a failing wait would take three times its limit, and a few of them outlast the
// suite's CTest timeout (300 s), which then reports "Timeout" in place of the check that
// failed. The limit above is already generous: a failing wait fails when it ends.
#undef QTRY_TIMEOUT_DEBUG_IMPL
#define QTRY_TIMEOUT_DEBUG_IMPL(expr, timeoutValue, step)
