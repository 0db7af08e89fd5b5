/*
 * Holds one process-wide table of territories, keyed by id, behind a mutex. load fills it from the
 * current source when it is empty, and territories hands out a copy. useSource switches the file
 * and empties the table, so load must run again before territories has entries to give.
 */
#include "util/phonenumbermetadata.h"

#include "util/logging.h"
#include "util/phonenumbermetadatareader.h"

#include <QFile>
#include <QMutex>

namespace {

struct MetadataState
{
    QMutex mutex;
    QString source = PhoneNumberMetadata::defaultSource();
    PhoneNumberMetadata::Table table;
};

MetadataState& state()
{
    static MetadataState instance;
    return instance;
}

} // namespace

// At global namespace, where the resource's initialiser is declared.
static void registerResources()
{
    // A static initialiser, so the resource is registered once even with several threads.
    static const bool registered = [] {
        Q_INIT_RESOURCE(phonenumbermetadata);
        return true;
    }();
    Q_UNUSED(registered)
}

void PhoneNumberMetadata::load()
{
    registerResources();
    MetadataState& s = state();
    const QMutexLocker lock(&s.mutex);
    // A failed open leaves the table empty, so the next call tries again.
    if (!s.table.isEmpty())
        return;

    QFile file(s.source);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcShared) << "[WRN] Phone metadata" << s.source << "cannot be opened:" << file.errorString();
        return;
    }
    PhoneNumberMetadataReader reader(&file);
    const QList<PhoneNumberTerritory> territories = reader.readTerritories();
    // Several elements share the id "001"; the last one read stays.
    for (const PhoneNumberTerritory& territory : territories)
        s.table.insert(territory.id, territory);
}

PhoneNumberMetadata::Table PhoneNumberMetadata::territories()
{
    MetadataState& s = state();
    const QMutexLocker lock(&s.mutex);
    // Copied while the lock is held, so callers can walk the result without it.
    return s.table;
}

QString PhoneNumberMetadata::defaultSource()
{
    return QStringLiteral(":/nuvv_shared/util/resources/PhoneNumberMetadata.xml");
}

void PhoneNumberMetadata::useSource(const QString& fileName)
{
    MetadataState& s = state();
    const QMutexLocker lock(&s.mutex);
    s.source = fileName;
    s.table.clear();
}
