/*
 * Writes the avatar sheet to a PNG file, by default for two pixel ratios in one picture. Qt takes
 * its scale factor from the environment when the application starts, so one process can't draw at
 * both ratios. The program therefore runs itself once per ratio with --single, and each child
 * draws a sheet into a temporary folder. The parent then reads those files back and stacks them
 * under captions.
 */
#include "avatarsheet.h"
#include "util/toolarguments.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>


namespace {

constexpr int kCaptionHeight = 36;
// Sheets are stacked in this order, and the captions look up their ratio here by the same index.
const QList<int> kRatios{1, 2};

// A small photo-like picture for the picture kind: a sky, a hill and a sun.
QString writePicture(const QTemporaryDir& folder)
{
    QImage image(QSize(96, 72), QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 72);
    sky.setColorAt(0, QColor(0x4A, 0x90, 0xD9));
    sky.setColorAt(1, QColor(0xBF, 0xE3, 0xFF));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0xD2, 0x4D));
    painter.drawEllipse(QPointF(66, 22), 10, 10);
    painter.setBrush(QColor(0x3C, 0x8D, 0x2F));
    // The ellipse is centred below the picture's bottom edge of 72: its top is at 80 - 34 = 46, so
    // only the upper part shows as a hill.
    painter.drawEllipse(QPointF(30, 80), 60, 34);
    painter.end();
    const QString path = folder.filePath(QStringLiteral("picture.jpg"));
    image.save(path);
    return path;
}

// Returns the exit code, so that callers can report and leave in one statement.
int fail(const QString& message)
{
    QTextStream(stderr) << message << '\n';
    return 1;
}

// Draws the sheet again in one child process per pixel ratio and stacks the results.
int writeBothRatios(const QString& output, const QTemporaryDir& folder)
{
    QList<QImage> sheets;
    for (int ratio : kRatios) {
        const QString part = folder.filePath(QStringLiteral("ratio%1.png").arg(ratio));
        QProcess child;
        // Starting from this process's environment passes on the platform chosen in main(); only
        // the scale factor differs between children.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(ratio));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // With --single the child draws its sheet itself and starts no further processes.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--single"), part});
        // The wait has no time limit. A child that can't start, crashes or returns a non-zero code
        // ends the whole run, and no output is written.
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return fail(QStringLiteral("Drawing at pixel ratio %1 failed").arg(ratio));
        QImage sheet(part);
        if (sheet.isNull())
            return fail(QStringLiteral("The sheet at pixel ratio %1 cannot be read").arg(ratio));
        sheets << sheet;
    }

    // The widest sheet sets the width and the heights add up, each with a caption: sheets 940 and
    // 1880 wide give a picture 1880 wide.
    int width = 0;
    int height = 0;
    for (const QImage& sheet : qAsConst(sheets)) {
        width = qMax(width, sheet.width());
        height += kCaptionHeight + sheet.height();
    }
    QImage combined(QSize(width, height), QImage::Format_ARGB32_Premultiplied);
    combined.fill(Qt::white);
    QPainter painter(&combined);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    int y = 0;
    for (int i = 0; i < sheets.size(); ++i) {
        painter.drawText(QRect(16, y, width - 32, kCaptionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Pixel ratio %1").arg(kRatios.at(i)));
        y += kCaptionHeight;
        // A sheet read back from its file has a device pixel ratio of 1, so it is drawn pixel for
        // pixel and the second one appears larger.
        painter.drawImage(QPoint(0, y), sheets.at(i));
        y += sheets.at(i).height();
    }
    painter.end();
    if (!combined.save(output))
        return fail(QStringLiteral("Cannot write %1").arg(output));
    QTextStream(stdout) << output << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing is shown: without a display the pictures are drawn all the same.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen when the application object is built, so the variable has to
    // be set before this.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Avatar sheet"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes every avatar kind, presence badge, count badge and tray icon at pixel ratios 1 and 2 "
                       "into one PNG sheet."));
    const QCommandLineOption single(QStringLiteral("single"),
                                    QStringLiteral("Draw one sheet at this process's own pixel ratio only."));
    parser.addOption(single);
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write (avatar-sheet.png)."));
    ToolArguments::parse(parser, app.arguments(), 0, 1);
    const QStringList arguments = parser.positionalArguments();
    const QString output = arguments.isEmpty() ? QStringLiteral("avatar-sheet.png") : arguments.first();

    // The folder and its files are removed when main() returns, so it must outlive both the
    // children and the drawing of the sheet.
    QTemporaryDir folder;
    if (!folder.isValid())
        return fail(QStringLiteral("No temporary folder"));
    if (!parser.isSet(single))
        return writeBothRatios(output, folder);

    const QImage sheet = AvatarSheet(writePicture(folder)).render();
    if (!sheet.save(output))
        return fail(QStringLiteral("Cannot write %1").arg(output));
    return 0;
}
