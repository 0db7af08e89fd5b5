#include "settings/settingsresources.h"

#include "avatar/avatarresources.h"

// Resources of a static library must be registered by name, at global scope.
static void initSettingsResources()
{
    Q_INIT_RESOURCE(settings);
}

namespace SettingsResources {

QIcon icon(const QString& fileName, const QSize& size)
{
    static const bool registered = (initSettingsResources(), true);
    Q_UNUSED(registered)
    return QIcon(AvatarResources::render(QIcon(QStringLiteral(":/nuvv_gui/settings/resources/") + fileName), size));
}

} // namespace SettingsResources
