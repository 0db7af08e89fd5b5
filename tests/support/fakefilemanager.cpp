/*
 * Records the ShowItems calls that arrive over the session bus, for a test to read once called()
 * fires.
 */
#include "fakefilemanager.h"

namespace NuvvTest {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

FakeFileManager::~FakeFileManager()
{
    if (!m_published)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName);
    bus.unregisterObject(objectPath);
}

bool FakeFileManager::publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots))
        return false;
    // Set before the name is requested, so the destructor removes the object even if
    // registerService fails.
    m_published = true;
    return bus.registerService(serviceName);
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString& startupId)
{
    shown.append(uris);
    startupIds.append(startupId);
    // Comes last, so directly connected slots find this call in both lists.
    emit called();
}

} // namespace NuvvTest
