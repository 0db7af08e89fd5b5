#pragma once

#include <QString>

class QWidget;

namespace NuvvTest {

// Saves what the widget shows as "<name>.png" in the suite's screenshot folder (the
// folder NUVV_SCREENSHOT_DIR names, else "screenshots" beside the suite's executable), for
// looking at; under QT_SCALE_FACTOR=2 as "<name>-scale2.png". Returns the file's path;
// empty when it could not be written.
QString saveScreenshot(QWidget* widget, const QString& name);

// The folder screenshots go to; created when missing.
QString screenshotFolder();

} // namespace NuvvTest
