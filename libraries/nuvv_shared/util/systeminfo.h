#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class SystemInfoPrivate;

// Describes the operating system and the monitors as one compact JSON document, for
// the log header and the system-details report. Everything is read from the system at
// the moment of collection; each part is collected at most once per instance.
class SystemInfo
{
public:
    SystemInfo();
    virtual ~SystemInfo();
    SystemInfo(const SystemInfo&) = delete;
    SystemInfo& operator=(const SystemInfo&) = delete;

    // The OS record, then the monitors while none are known.
    virtual void collect();
    // Fills the OS record from the kernel release; does nothing once it is filled.
    void collectOsInfo();
    // Reads the monitors of the X display; none without a display.
    void collectMonitors();

    QVariantMap osInfo() const;
    // Name of the monitor flagged primary; empty until the monitors are collected.
    QString primaryDeviceName() const;
    // One property map per monitor, keyed by its name.
    QHash<QString, QVariantMap> monitors() const;

    // "major.minor" of the OS record; "0.0" while it is empty.
    QString osVersionString() const;

    // "win" (the OS record) and one "monitor%0" per monitor.
    virtual void writeJson(QJsonObject& out) const;
    // writeJson as one line with sorted keys.
    QByteArray toJson() const;

    // The operating-system type the GPU control lists match against.
    static QString osType();

    // The OS record of a kernel release text such as "6.1.0-13-amd64": major, minor and
    // build number from its leading numbers, the Windows-only fields zero. Empty when the
    // text does not start with "major.minor".
    static QVariantMap osRecordFromKernelRelease(const QString& release);

private:
    std::unique_ptr<SystemInfoPrivate> d;
};
