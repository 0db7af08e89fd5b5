/*
 * Starts the gallery in a strict order: arguments, a temporary profile folder, the application and
 * its style, the Factory with its settings, and last the window. Each stage relies on the ones
 * before it, and a failure to make the folder or load the settings ends the program with code 1.
 */
#include "factory.h"
#include "gallerywindow.h"
#include "util/fonts.h"
#include "util/toolarguments.h"
#include "widgets/applicationstyle.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv)
{
    QCommandLineParser parser;
    const QCommandLineOption misty(QStringLiteral("misty"), QStringLiteral("Start in the light colour scheme."));
    parser.addOption(misty);
    ToolArguments::parseBeforeApplication(parser, argc, argv);

    // The client's widgets keep settings and caches: a throw-away data folder keeps the
    // user's own profile out of it.
    QTemporaryDir dataHome;
    if (!dataHome.isValid())
        return 1;
    // Set before QApplication and the Factory exist, so paths they look up already resolve inside
    // the temporary folder.
    qputenv("XDG_DATA_HOME", dataHome.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dataHome.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", dataHome.filePath(QStringLiteral("cache")).toLocal8Bit());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Widget gallery"));
    auto* style = new ApplicationStyle(QStringLiteral("Fusion"));
    QApplication::setStyle(style);
    QApplication::setFont(Fonts::normal10());

    if (parser.isSet(misty))
        style->setColorScheme(ApplicationStyle::Misty);

    Factory factory;
    QEventLoop loading;
    QObject::connect(&factory, &Factory::initialized, &loading, &QEventLoop::quit);
    // The quit() slot ends the loop with 0 and this timer with 1, so the result of exec() tells
    // loaded settings from a ten-second wait.
    QTimer::singleShot(10000, &loading, [&loading] { loading.exit(1); });
    factory.initSettings(false);
    if (loading.exec() != 0) {
        qCritical("The gallery's settings did not load.");
        return 1;
    }

    GalleryWindow window;
    window.resize(window.screen()->availableSize().boundedTo(QSize(1280, 1024)));
    window.show();
    return app.exec();
}
