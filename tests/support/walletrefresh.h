#pragma once

#include <walletcontroller.h>

#include <QElapsedTimer>
#include <QTest>

namespace NuvvTest {

// Asks the wallet for its figures until `shown` holds, at most every half second. A reply
// to a request sent before the figures changed may still arrive after the first new one.
template <class Shown>
[[nodiscard]] bool refreshWalletUntil(WalletController* wallet, Shown shown, int timeoutMs = 10000)
{
    QElapsedTimer asked;
    asked.start();
    wallet->requestUpdates();
    return QTest::qWaitFor(
        [&] {
            if (shown())
                return true;
            if (asked.hasExpired(500)) {
                wallet->requestUpdates();
                asked.restart();
            }
            return false;
        },
        timeoutMs);
}

} // namespace NuvvTest
