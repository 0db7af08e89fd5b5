#include "gallerywindow.h"
#include "widgets/applicationstyle.h"
#include "widgets/fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Widget gallery"));
    auto* style = new ApplicationStyle(QStringLiteral("Fusion"));
    QApplication::setStyle(style);
    QApplication::setFont(Fonts::normal10());

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption misty(QStringLiteral("misty"), QStringLiteral("Start in the light colour scheme."));
    parser.addOption(misty);
    parser.process(app);
    if (parser.isSet(misty))
        style->setColorScheme(ApplicationStyle::Misty);

    GalleryWindow window;
    window.resize(window.screen()->availableSize().boundedTo(QSize(1280, 1024)));
    window.show();
    return app.exec();
}
