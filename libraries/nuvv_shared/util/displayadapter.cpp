/*
 * Splits what is known of a display adapter into two maps: the description, which the getters and
 * toJson() read, and the remaining driver values. The constructor fills the description by cutting
 * the ids out of the identifier at fixed positions and moving three driver values across. Later
 * only addAmdInfo() changes it.
 */
#include "util/displayadapter.h"

#include <QRegularExpression>

namespace {

const QString kDeviceIdentifier = QStringLiteral("deviceIdentifier");
const QString kVendorId = QStringLiteral("vendorId");
const QString kDeviceId = QStringLiteral("deviceId");
const QString kDriverVersion = QStringLiteral("driverVersion");
const QString kDriverDate = QStringLiteral("driverDate");
const QString kProviderName = QStringLiteral("providerName");
const QString kAmdInfo = QStringLiteral("amd_info");

// Positions of the four vendor and device digits in PCI\VEN_vvvv&DEV_dddd.
const int kVendorPosition = 8;
// "PCI\VEN_" takes positions 0 to 7, the vendor digits 8 to 11 and "&DEV_" 12 to 16, so the device
// digits start at 17.
const int kDevicePosition = 17;
const int kIdDigits = 4;

// The four hexadecimal digits at `position` as "0x%04x"; 0x0000 when they are not
// all there.
QString idAt(const QString& identifier, int position)
{
    // For an identifier that is too short, mid() returns fewer than four characters, which fail
    // this match and give 0x0000. "00F3" becomes "0x00f3": padded to four digits and in lower
    // case.
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    const QString digits = identifier.mid(position, kIdDigits);
    const uint value = hexDigits.match(digits).hasMatch() ? digits.toUInt(nullptr, 16) : 0;
    return QStringLiteral("0x%1").arg(value, kIdDigits, 16, QLatin1Char('0'));
}

} // namespace

DisplayAdapter::DisplayAdapter(const QString& deviceIdentifier, const QVariantMap& driverValues)
    : m_registryValues(driverValues)
{
    m_info.insert(kDeviceIdentifier, deviceIdentifier);
    m_info.insert(kVendorId, idAt(deviceIdentifier, kVendorPosition));
    m_info.insert(kDeviceId, idAt(deviceIdentifier, kDevicePosition));
    // take() also removes the entry, so these three values no longer appear in registryValues(). A
    // missing key yields an invalid QVariant, which text() returns as an empty string.
    m_info.insert(kDriverVersion, m_registryValues.take(QStringLiteral("DriverVersion")));
    m_info.insert(kDriverDate, m_registryValues.take(QStringLiteral("DriverDate")));
    m_info.insert(kProviderName, m_registryValues.take(QStringLiteral("ProviderName")));
}

QString DisplayAdapter::deviceIdentifier() const
{
    return text(kDeviceIdentifier);
}

QString DisplayAdapter::vendorId() const
{
    return text(kVendorId);
}

QString DisplayAdapter::deviceId() const
{
    return text(kDeviceId);
}

QString DisplayAdapter::driverVersion() const
{
    return text(kDriverVersion);
}

QString DisplayAdapter::driverDate() const
{
    return text(kDriverDate);
}

QString DisplayAdapter::providerName() const
{
    return text(kProviderName);
}

void DisplayAdapter::addAmdInfo(const QVariantMap& amd)
{
    // A missing entry converts to an empty list, so the first call creates "amd_info" and later
    // ones extend it.
    QVariantList list = m_info.value(kAmdInfo).toList();
    list.append(amd);
    m_info.insert(kAmdInfo, list);
}

QJsonObject DisplayAdapter::toJson() const
{
    return QJsonObject::fromVariantMap(m_info);
}

QString DisplayAdapter::text(const QString& key) const
{
    return m_info.value(key).toString();
}
