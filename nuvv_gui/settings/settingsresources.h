#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

// The pictures of the settings pages and device widgets.
namespace SettingsResources {

// The drawing of a file under ":/nuvv_gui/settings/resources/", rendered at `size` at the
// application's pixel ratio.
QIcon icon(const QString& fileName, const QSize& size);

} // namespace SettingsResources
