#include "fuzzsupport.h"

#include <QGuiApplication>

namespace NuvvFuzz {

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
}

int argc = 1;
char name[] = "fuzz";
char* argv[] = {name, nullptr};

} // namespace

void init()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropMessage);
}

void initGui()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the GUI application's teardown at exit outlives the platform it
    // would clean up after.
    static auto* app = new QGuiApplication(argc, argv);
    Q_UNUSED(app)
    qInstallMessageHandler(dropMessage);
}

} // namespace NuvvFuzz
