#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The client's command line, parsed once at start. Options are compared without regard
// to case; a value option takes the next argument as its value. Anything unknown is
// ignored, and so is a value that does not read as its kind.
class CommandLine
{
public:
    CommandLine() = default;
    CommandLine(int argc, char* argv[]);

    // The arguments after the program name, in order.
    void parse(const QStringList& arguments);

    // Software OpenGL was asked for ("-renderer software").
    bool softwareRendererRequested() const;

    QString language;
    // The last application URL among the arguments.
    QString url;
    quint64 restartPid = 0;
    bool preLive = false;
    QString anglePlatform;
    float devicePixelRatio = -1.0f;
    float roundThreshold = 0.3f;
    // A Qt application attribute: 15 desktop OpenGL, 16 OpenGL ES, 17 software; -1 none.
    int renderer = -1;
    bool cleanup = false;
    bool hiddenGems = false;
    bool autostart = false;
};
