/*
 * Prints as one line of JSON what the path and command-line helpers answer in a process without a
 * QCoreApplication, for a test that starts it with chosen arguments or through a link.
 */
#include "util/apppath.h"
#include "util/commandline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

int main()
{
    QJsonObject report;
    report.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(Util::commandLineArguments()));
    report.insert(QStringLiteral("executable"), Util::executableFilePath());
    report.insert(QStringLiteral("applicationDir"), Util::appPath(Util::ApplicationDir));
    report.insert(QStringLiteral("monitor"), Util::monitorExecutablePath());
    QTextStream(stdout) << QJsonDocument(report).toJson(QJsonDocument::Compact);
    return 0;
}
