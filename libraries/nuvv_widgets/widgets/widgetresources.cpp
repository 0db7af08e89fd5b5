#include "widgets/widgetresources.h"

#include <QCoreApplication>
#include <QHash>

void nuvvWidgetsInitResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(nuvv_widgets);
        return true;
    }();
    Q_UNUSED(registered)
}

namespace {

// Registered at load time as well, so paths work before anybody asks for an icon.
[[maybe_unused]] const bool resourcesRegistered = (nuvvWidgetsInitResources(), true);

QHash<QString, QIcon>* iconCache = nullptr;

// Icon engines live in plugins that go away with the application object, so the cache must
// not outlive it.
void dropIconCache()
{
    delete iconCache;
    iconCache = nullptr;
}

} // namespace

namespace WidgetResources {

QIcon icon(const QString& fileName)
{
    return cachedIcon(QStringLiteral(":/nuvv_widgets/resources/") + fileName);
}

QIcon cachedIcon(const QString& path)
{
    nuvvWidgetsInitResources();
    if (!iconCache) {
        iconCache = new QHash<QString, QIcon>;
        qAddPostRoutine(dropIconCache);
    }
    auto it = iconCache->find(path);
    if (it == iconCache->end())
        it = iconCache->insert(path, QIcon(path));
    return it.value();
}

} // namespace WidgetResources
