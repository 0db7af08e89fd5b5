#pragma once

#include <QStringList>

class QCommandLineParser;

// The programs answer --help (or -h) with their usage on standard output and
// end with 0, starting nothing. An unknown option, an option without its value or a wrong
// number of arguments ends them with badUsage, the exit code of every other bad value they
// are given, after a line on standard error that names what was wrong.
namespace ToolArguments {

constexpr int badUsage = 2;

// Parses `arguments` (the program's name first) with `parser`, whose --help this adds;
// returns only when they are sound and between `leastPositional` and `mostPositional` are
// no option.
void parse(QCommandLineParser& parser, const QStringList& arguments, int leastPositional = 0, int mostPositional = 0);

// For a program whose application object needs a display: parses as parse() does before
// that object exists, so that --help and a bad option need none.
void parseBeforeApplication(QCommandLineParser& parser, int argc, char** argv, int leastPositional = 0,
                            int mostPositional = 0);

// For a program that takes no argument and runs before any application object exists:
// `usage` is its help text.
void takeNone(int argc, char** argv, const char* usage);

// For a program that reads its own arguments and ignores those it does not know: when one
// of them is --help or -h, prints `usage` and ends with 0 before anything starts.
void answerHelp(int argc, char** argv, const char* usage);

// Ends the program with badUsage after `message`, a line naming what was wrong.
[[noreturn]] void refuse(const QString& message);

} // namespace ToolArguments
