/*
 * Checks command lines and ends the process itself on a help request or a bad argument, so callers
 * go on only with arguments that passed. parse() does the work for QCommandLineParser users, and
 * parseBeforeApplication() runs it under a temporary application object after taking out Qt's own
 * GUI options. takeNone() and answerHelp() work on the raw argv and need no application object.
 * Errors found by parse() leave through refuse().
 */
#include "util/toolarguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ToolArguments {

namespace {

QString programName()
{
    // applicationFilePath() needs an application object; without one the name is empty and
    // refuse() leaves it out.
    return QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : QString();
}

// What the GUI application object takes out of the command line for itself before the program
// reads it: a program parsing earlier leaves these to that object.
QStringList withoutGuiOptions(const QStringList& arguments)
{
    // These take the following argument as their value, so both go: "-platform offscreen --foo"
    // leaves "--foo".
    static const QStringList withValue = {
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"), QStringLiteral("title"), QStringLiteral("qwindowicon"), QStringLiteral("icon"),
        QStringLiteral("session"), QStringLiteral("display"), QStringLiteral("name"), QStringLiteral("style"),
        QStringLiteral("stylesheet")};
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("testability"), QStringLiteral("nograb"),
                                      QStringLiteral("dograb"), QStringLiteral("sync")};
    static const QStringList withJoinedValue = {QStringLiteral("style="), QStringLiteral("stylesheet="),
                                                QStringLiteral("qmljsdebugger=")};
    // The program's name stays first, where QCommandLineParser::parse() expects it.
    QStringList kept = arguments.mid(0, 1);
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // What follows "--" is positional even when it starts with a dash, so it is kept whole,
        // along with the "--" that tells the parser so.
        if (argument == QLatin1String("--"))
            return kept + arguments.mid(i);
        if (!argument.startsWith(QLatin1Char('-'))) {
            kept.append(argument);
            continue;
        }
        // Qt takes its options with one dash or two, so both forms are reduced to the same name.
        const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        // As the last argument such an option has no value to skip; it falls through and is kept
        // for the parser to judge.
        if (withValue.contains(name) && i + 1 < arguments.size())
            ++i;
        else if (!flags.contains(name)
                 && std::none_of(withJoinedValue.cbegin(), withJoinedValue.cend(),
                                 [&name](const QString& prefix) { return name.startsWith(prefix); }))
            kept.append(argument);
    }
    return kept;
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
    // parse() is used rather than process(), which would end the program with its own exit code
    // instead of badUsage.
    if (!parser.parse(arguments))
        refuse(parser.errorText());
    // Help comes before the count of arguments, so that --help works without the required ones.
    if (parser.isSet(help))
        parser.showHelp(0);
    const int positional = parser.positionalArguments().size();
    if (positional < leastPositional)
        refuse(QStringLiteral("missing an argument"));
    // The index mostPositional is the first argument too many: with a limit of 1, "a b" names "b".
    if (positional > mostPositional)
        refuse(QStringLiteral("takes no argument \"%1\"").arg(parser.positionalArguments().value(mostPositional)));
}

void parseBeforeApplication(QCommandLineParser& parser, int argc, char** argv, int leastPositional, int mostPositional)
{
    // The parser's usage names the program through an application object: one that needs no display.
    QCoreApplication probe(argc, argv);
    // A QCoreApplication does not take out the GUI options itself. The probe is gone when this
    // returns, which makes room for the real application object, as only one may exist at a time.
    parse(parser, withoutGuiOptions(QCoreApplication::arguments()), leastPositional, mostPositional);
}

void takeNone(int argc, char** argv, const char* usage)
{
    // Tested first, since the check below would refuse the help option like any other argument.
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
    // Looks at every argument, whatever stands before it; returning means that no help was asked
    // for.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usage, stdout);
            std::exit(0);
        }
    }
}

} // namespace ToolArguments
