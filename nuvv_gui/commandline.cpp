/*
 * Turns the program's arguments into public fields. The constructor drops the program name, reads
 * the rest as UTF-8 and calls parse, which walks the list once, taking one or two arguments at a
 * step. A field whose option is absent keeps its default, and a later accepted value replaces an
 * earlier one.
 */
#include "commandline.h"

#include "appprotocol.h"

#include <cstdlib>

CommandLine::CommandLine(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    parse(arguments);
}

void CommandLine::parse(const QStringList& arguments)
{
    const auto is = [](const QString& argument, const char* option) {
        return argument.compare(QLatin1String(option), Qt::CaseInsensitive) == 0;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        const QString value = hasValue ? arguments.at(i + 1) : QString();
        // Value options leave this true, so the next argument is skipped even if it is rejected or
        // looks like an option: "-lang -cleanup" sets the language to "-cleanup" and leaves
        // cleanup off.
        bool consumesValue = true;
        if (is(argument, "-renderer")) {
            // Unlike option names, values are compared with case: "-RENDERER opengl" works, while
            // "-renderer OpenGL" changes nothing.
            if (value == QLatin1String("opengl"))
                renderer = Qt::AA_UseDesktopOpenGL;
            else if (value == QLatin1String("software"))
                renderer = Qt::AA_UseSoftwareOpenGL;
            else if (value == QLatin1String("angle"))
                renderer = Qt::AA_UseOpenGLES;
        } else if (is(argument, "-qt_angle_platform")) {
            anglePlatform = value;
        } else if (is(argument, "-qt_device_pixel_ratio")) {
            bool ok = false;
            const float ratio = value.toFloat(&ok);
            // The fraction is cut off, not rounded: 1.75 gives 1.
            if (ok)
                devicePixelRatio = float(qint64(ratio));
        } else if (is(argument, "-qt_round_threshold")) {
            bool ok = false;
            const float threshold = value.toFloat(&ok);
            if (ok)
                roundThreshold = threshold;
        } else if (is(argument, "-lang")) {
            language = value;
        } else if (is(argument, "-restart")) {
            // Leading digits as the C library reads them; none gives 0 (no wait).
            const QByteArray digits = value.toUtf8();
            restartPid = quint64(qint64(int(std::strtol(digits.constData(), nullptr, 10))));
        } else {
            consumesValue = false;
            if (AppProtocol::isAppUrl(argument))
                url = argument;
            else if (is(argument, "-cleanup"))
                cleanup = true;
            else if (is(argument, "-hiddenGems"))
                hiddenGems = true;
            else if (is(argument, "-autostart"))
                autostart = true;
            else if (is(argument, "-pre-live"))
                preLive = true;
        }
        if (consumesValue && hasValue)
            ++i;
    }
}

bool CommandLine::softwareRendererRequested() const
{
    return renderer == Qt::AA_UseSoftwareOpenGL;
}
