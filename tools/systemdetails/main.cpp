// Prints this machine's system details as a report's system_info.txt holds them. The
// property lines that the collection echoes go to standard error.
//
//   zubb-systemdetails
//   ComputerMakeAndModel: LENOVO, 20HRCTO1WW, Notebook
//   OperatingSystem: Debian GNU/Linux 12 (bookworm), 64-bit, Version: 6.1.0-13-amd64, ...

#include "bugrpt/win/systemdetails.h"
#include "util/toolarguments.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    ToolArguments::takeNone(argc, argv,
                            "usage: zubb-systemdetails\n"
                            "Prints this machine's system details as a report's system_info.txt holds them, read from\n"
                            "/sys, /proc, /etc and the network interfaces (under ZUBB_SYSROOT, from that tree).\n");
    QCoreApplication app(argc, argv);

    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);

    SystemDetails details;
    QObject::connect(&details, &SystemDetails::finished, &app, &QCoreApplication::quit);
    details.runQuery();
    app.exec();

    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);

    const QByteArray text = SystemDetails::toText(details.details());
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}
