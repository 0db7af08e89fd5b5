#include "fuzzsupport.h"

#include <QCoreApplication>

namespace NuvvFuzz {

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
}

} // namespace

void init()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropMessage);
}

} // namespace NuvvFuzz
