#pragma once

#include "trytimeout.h"

#include <QByteArray>
#include <QString>

namespace NuvvTest {

// Gives the running test process its own temporary HOME, XDG folders and runtime
// folder, a fixed locale and time zone, and removes them again at exit. Call before
// the application object exists: Qt reads these variables once.
class TestEnvironment
{
public:
    static void prepare();

    // The temporary folder that holds HOME and the XDG folders of this process.
    static QString root();

    // The folder the test's CMakeLists.txt lives in, for fixtures.
    static QString sourceDir();

    // The bytes of a fixture file in the test's source folder; the test stops when it
    // is missing.
    static QByteArray fixture(const QString& name);
};

} // namespace NuvvTest
