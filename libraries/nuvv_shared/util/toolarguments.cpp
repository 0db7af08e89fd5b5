#include "util/toolarguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ToolArguments {

namespace {

QString programName()
{
    return QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : QString();
}

} // namespace

void refuse(const QString& message)
{
    const QString name = programName();
    std::fprintf(stderr, "%s%s%s\n", qUtf8Printable(name), name.isEmpty() ? "" : ": ", qUtf8Printable(message));
    if (QCoreApplication::instance())
        std::fprintf(stderr, "Try '%s --help'.\n", qUtf8Printable(name));
    std::exit(badUsage);
}

void parse(QCommandLineParser& parser, const QStringList& arguments, int leastPositional, int mostPositional)
{
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments))
        refuse(parser.errorText());
    if (parser.isSet(help))
        parser.showHelp(0);
    const int positional = parser.positionalArguments().size();
    if (positional < leastPositional)
        refuse(QStringLiteral("missing an argument"));
    if (positional > mostPositional)
        refuse(QStringLiteral("takes no argument \"%1\"").arg(parser.positionalArguments().value(mostPositional)));
}

void parseBeforeApplication(QCommandLineParser& parser, int argc, char** argv, int leastPositional, int mostPositional)
{
    // The parser's usage names the program through an application object: one that needs no display.
    QCoreApplication probe(argc, argv);
    parse(parser, QCoreApplication::arguments(), leastPositional, mostPositional);
}

void takeNone(int argc, char** argv, const char* usage)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(usage, stdout);
        std::exit(0);
    }
    if (argc > 1) {
        std::fprintf(stderr, "%s: takes no argument \"%s\"\n%s", argv[0], argv[1], usage);
        std::exit(badUsage);
    }
}

void answerHelp(int argc, char** argv, const char* usage)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usage, stdout);
            std::exit(0);
        }
    }
}

} // namespace ToolArguments
