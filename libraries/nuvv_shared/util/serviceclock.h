#pragma once

#include <QDateTime>

// The service's time as this device reckons it. The service tells its time at each sign-in;
// what the client stamps or compares with the service's stamps (a version's moment, the end
// of a history deletion, a list change's moment, the age of a message) reads this, so that a
// device clock a day off decides nothing. The reckoning is an offset from the device's
// clock and holds while the service does not answer; before the first sign-in it is the
// device's clock.
class ServiceClock
{
public:
    static QDateTime nowUtc();
    static qint64 nowUtcMs();

    // The service's time is `serviceMs` now, as the engine reckoned it at a sign-in.
    static void learn(qint64 serviceMs);
    // Whether a sign-in told the service's time since the start.
    static bool isReckoned();

    // Tests: forget what the service told.
    static void resetForTest();
};
