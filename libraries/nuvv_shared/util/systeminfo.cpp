/*
 * Gathers the kernel's version numbers and the display's monitors into property maps and turns
 * them into JSON. collect() fills the private record; the getters, osVersionString() and
 * writeJson() only read it, so before a collection they give empty or zero values. toJson() is
 * writeJson() on a fresh object, so an override of writeJson() shapes its text too.
 */
#include "util/systeminfo.h"

#include "util/linux/xrandrmonitors.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

#include <sys/utsname.h>

class SystemInfoPrivate
{
public:
    QVariantMap osInfo;
    QString primaryDeviceName;
    QHash<QString, QVariantMap> monitors;
};

namespace {

// The version numbers are written as unsigned long so that their JSON form is text.
QVariant versionNumber(const QString& digits)
{
    // Empty digits, or a number too large for unsigned long, become 0.
    return QVariant::fromValue<unsigned long>(digits.toULong());
}

QString kernelRelease()
{
    struct utsname name;
    if (uname(&name) != 0)
        return QString();
    return QString::fromLocal8Bit(name.release);
}

} // namespace

SystemInfo::SystemInfo()
    : d(new SystemInfoPrivate)
{
}

SystemInfo::~SystemInfo() = default;

void SystemInfo::collect()
{
    collectOsInfo();
    // An empty map is the only sign that nothing was collected, so a run that found no monitor is
    // repeated by the next call.
    if (d->monitors.isEmpty())
        collectMonitors();
}

void SystemInfo::collectOsInfo()
{
    if (!d->osInfo.isEmpty())
        return;
    // If uname() fails, the release is empty and so is the record, which leaves the next call free
    // to try again.
    d->osInfo = osRecordFromKernelRelease(kernelRelease());
}

void SystemInfo::collectMonitors()
{
    const QVector<QVariantMap> found = XRandrMonitors::read();
    for (const QVariantMap& monitor : found) {
        const QString name = monitor.value(QStringLiteral("deviceName")).toString();
        // The name is the key: a second monitor of the same name replaces the first.
        d->monitors.insert(name, monitor);
        if (monitor.value(QStringLiteral("primary")).toBool())
            d->primaryDeviceName = name;
    }
}

QVariantMap SystemInfo::osInfo() const
{
    return d->osInfo;
}

QString SystemInfo::primaryDeviceName() const
{
    return d->primaryDeviceName;
}

QHash<QString, QVariantMap> SystemInfo::monitors() const
{
    return d->monitors;
}

QString SystemInfo::osVersionString() const
{
    // Missing fields convert to 0, which is where "0.0" comes from; the release "6.1.0-13-amd64"
    // gives "6.1".
    return QStringLiteral("%1.%2")
        .arg(d->osInfo.value(QStringLiteral("major")).toUInt())
        .arg(d->osInfo.value(QStringLiteral("minor")).toUInt());
}

void SystemInfo::writeJson(QJsonObject& out) const
{
    out.insert(QStringLiteral("win"), QJsonObject::fromVariantMap(d->osInfo));
    // Primary first, then by name, so that the numbering is the same on every run.
    QStringList names = d->monitors.keys();
    std::sort(names.begin(), names.end(), [this](const QString& a, const QString& b) {
        const bool aPrimary = a == d->primaryDeviceName;
        const bool bPrimary = b == d->primaryDeviceName;
        return aPrimary != bPrimary ? aPrimary : a < b;
    });
    // With "HDMI-1" primary beside "DP-2" and "DP-1", monitor0 is HDMI-1, monitor1 is DP-1 and
    // monitor2 is DP-2. Without a primary the names alone decide.
    for (int i = 0; i < names.size(); ++i)
        out.insert(QStringLiteral("monitor%1").arg(i), QJsonObject::fromVariantMap(d->monitors.value(names.at(i))));
}

QByteArray SystemInfo::toJson() const
{
    QJsonObject object;
    writeJson(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString SystemInfo::osType()
{
    return QStringLiteral("linux");
}

QVariantMap SystemInfo::osRecordFromKernelRelease(const QString& release)
{
    // The third number is optional: "6.1.0-13-amd64" captures 6, 1 and 0, while "6.1-rc2" leaves
    // the third capture empty, which versionNumber() turns into 0. A lone "6" does not match.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = pattern.match(release);
    if (!match.hasMatch())
        return QVariantMap();

    return {
        {QStringLiteral("major"), versionNumber(match.captured(1))},
        {QStringLiteral("minor"), versionNumber(match.captured(2))},
        {QStringLiteral("buildNumber"), versionNumber(match.captured(3))},
        {QStringLiteral("platformId"), versionNumber(QString())},
        {QStringLiteral("spMajor"), 0},
        {QStringLiteral("spMinor"), 0},
        {QStringLiteral("suite"), QStringLiteral("0x0")},
        {QStringLiteral("productType"), QStringLiteral("0x0")},
    };
}
