// Linked into every engine suite: run with NUVV_TEST_ENGINE_SOCKET set, the suite
// serves its world on a local socket and every session it makes joins the world
// through that socket instead of in the process.
#include "nuvv/sim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

void joinWorldThroughSocket()
{
    if (qEnvironmentVariableIsEmpty("NUVV_TEST_ENGINE_SOCKET"))
        return;
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                             .filePath(QStringLiteral("engine.socket"));
    QString error;
    if (!nuvv::sim::serveWorld(path, &error))
        qFatal("%s", qPrintable(error));
    qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(path));
}

} // namespace

// Runs once the application object exists, before the suite's first test.
Q_COREAPP_STARTUP_FUNCTION(joinWorldThroughSocket)
