#pragma once

#include <QIcon>
#include <QString>

// Registers the toolkit's resource tree; safe to call any number of times.
void nuvvWidgetsInitResources();

namespace WidgetResources {

// The icon of a file in the toolkit's resource folder, built on first use and shared by the
// whole process until the application object goes away.
QIcon icon(const QString& fileName);
// The same for an icon anywhere in the resource tree, by its full path.
QIcon cachedIcon(const QString& path);

} // namespace WidgetResources
