/*
 * Holds the entries of a JSON control list and finds those that apply to a given system and
 * display adapter. An entry applies when all of its conditions hold; one that is absent reads as
 * an empty object, array or string and passes. The features of the matching entries come back as a
 * flat list of maps, the shape that gpu::verdictAfterFeatures() reads.
 */
#include "util/gpucontrollist.h"

#include "util/gpuconditions.h"

#include <QFile>
#include <QJsonDocument>

GpuControlList::GpuControlList(const QByteArray& json)
{
    // Text that does not parse gives a null document, whose object is empty: the list then has no
    // entries and matches nothing.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    m_entries = document.object().value(QStringLiteral("entries")).toArray();
}

GpuControlList GpuControlList::fromFile(const QString& path)
{
    QFile file(path);
    // An unreadable file acts like an empty list, and the caller gets no sign of the difference.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return GpuControlList(QByteArray());
    return GpuControlList(file.readAll());
}

QVariantList GpuControlList::match(const QString& osType, const QString& osVersion,
                                   const DisplayAdapter& primary) const
{
    QVariantList result;
    for (const QJsonValue& value : m_entries) {
        const QJsonObject entry = value.toObject();
        // A value that is no object reads as an empty one. It must be skipped here, since without
        // conditions it would pass every check.
        if (entry.isEmpty() || !entryMatches(entry, osType, osVersion, primary))
            continue;
        const int id = entry.value(QStringLiteral("id")).toInt();
        const QJsonArray features = entry.value(QStringLiteral("features")).toArray();
        // One map for each feature, with the entry's id repeated. The order of the list is kept,
        // because the walk over the features stops at the first one that disables acceleration.
        for (const QJsonValue& feature : features)
            result.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("feature"), feature.toString()}});
    }
    return result;
}

bool GpuControlList::matchesOs(const QJsonObject& os, const QString& osType, const QString& osVersion)
{
    if (os.isEmpty())
        return true;
    const QString type = os.value(QStringLiteral("type")).toString();
    // The type is compared with case. An os object without a type reads as "", which matches only
    // an empty osType.
    if (type != osType && type != QLatin1String("any"))
        return false;
    return gpu::versionMatches(osVersion, os.value(QStringLiteral("version")).toObject());
}

bool GpuControlList::entryMatches(const QJsonObject& entry, const QString& osType, const QString& osVersion,
                                  const DisplayAdapter& primary)
{
    if (!matchesOs(entry.value(QStringLiteral("os")).toObject(), osType, osVersion))
        return false;

    const QString vendor = entry.value(QStringLiteral("vendor_id")).toString().toUpper();
    // Both sides are put in upper case, so hexadecimal ids match however their letters are
    // written.
    if (!vendor.isEmpty() && vendor != primary.vendorId().toUpper())
        return false;

    const QJsonArray devices = entry.value(QStringLiteral("device_id")).toArray();
    // One listed device is enough. Unlike the vendor, the id must equal the element as it stands,
    // with no change of case.
    if (!devices.isEmpty() && !devices.contains(QJsonValue(primary.deviceId())))
        return false;

    if (!gpu::versionMatches(primary.driverVersion(), entry.value(QStringLiteral("driver_version")).toObject()))
        return false;
    if (!gpu::driverDateMatches(primary.driverDate(), entry.value(QStringLiteral("driver_date")).toObject()))
        return false;
    if (!gpu::multiGpuStyleMatches(primary, entry.value(QStringLiteral("multi_gpu_style")).toString()))
        return false;

    const QString driverVendor = entry.value(QStringLiteral("driver_vendor")).toString().toUpper();
    // The last condition decides the result; like the vendor id, it ignores case.
    return driverVendor.isEmpty() || driverVendor == primary.providerName().toUpper();
}
