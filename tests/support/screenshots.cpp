#include "screenshots.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace NuvvTest {

QString screenshotFolder()
{
    QString folder = qEnvironmentVariable("NUVV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QDir::current().filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    return folder;
}

QString saveScreenshot(QWidget* widget, const QString& name)
{
    if (!widget)
        return QString();
    const QString path = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}

} // namespace NuvvTest
