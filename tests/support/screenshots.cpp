#include "screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace NuvvTest {

QString screenshotFolder()
{
    QString folder = qEnvironmentVariable("NUVV_SCREENSHOT_DIR");
    // Beside the suite in the build folder, whatever folder it was started from: a run from
    // the sources' root must not leave its grabs among the pictures the project keeps.
    if (folder.isEmpty())
        folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    return folder;
}

QString saveScreenshot(QWidget* widget, const QString& name)
{
    if (!widget)
        return QString();
    // A run at another scale keeps its pictures beside those of scale 1.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    const QString suffix = scale.isEmpty() || scale == QLatin1String("1") ? QString() : QStringLiteral("-scale") + scale;
    const QString path = QDir(screenshotFolder()).filePath(name + suffix + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}

} // namespace NuvvTest
