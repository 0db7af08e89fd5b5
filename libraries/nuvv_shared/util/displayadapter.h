#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

// One display adapter: its description ("deviceIdentifier", "vendorId", "deviceId",
// "driverVersion", "driverDate", "providerName", optional "amd_info"), which goes into
// the GPU JSON, and the other driver values as read, which go nowhere.
class DisplayAdapter
{
public:
    // Builds the description from a device instance identifier of the form
    // PCI\VEN_vvvv&DEV_dddd&... and takes "DriverVersion", "DriverDate" and "ProviderName"
    // out of the driver values. A value that is missing stays null in the description.
    explicit DisplayAdapter(const QString& deviceIdentifier = QString(),
                            const QVariantMap& driverValues = QVariantMap());

    QVariantMap info() const { return m_info; }
    QVariantMap registryValues() const { return m_registryValues; }

    QString deviceIdentifier() const;
    // "0x" and four lower-case hexadecimal digits; 0x0000 when the identifier has none.
    QString vendorId() const;
    QString deviceId() const;
    QString driverVersion() const;
    QString driverDate() const;
    QString providerName() const;

    // Appends one map of the switchable-graphics library to "amd_info".
    void addAmdInfo(const QVariantMap& amd);

    QJsonObject toJson() const;

private:
    QString text(const QString& key) const;

    QVariantMap m_info;
    QVariantMap m_registryValues;
};
