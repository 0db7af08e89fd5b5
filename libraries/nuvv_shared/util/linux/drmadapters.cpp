/*
 * Turns the sysfs folders of graphics cards into DisplayAdapter values. Each folder that
 * cardNames() finds goes through readCard(), which collects its PCI numbers and driver strings;
 * readCards() puts the results in order, and read() and primaryDevicePath() each take their part
 * of that list. Nothing is cached, so both calls read sysfs afresh and agree on the first adapter
 * only while the tree stays unchanged.
 */
#include "util/linux/drmadapters.h"

#include "util/sysroot.h"

#include <QDir>
#include <QFile>
#include <QPair>
#include <QRegularExpression>

#include <algorithm>

namespace DrmAdapters {

namespace {

// Trimmed content of a sysfs attribute; a null string when it cannot be read.
QString readAttribute(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// A sysfs number such as "0x10de"; false unless it is hexadecimal and at most `maximum`.
bool readHex(const QString& path, uint maximum, uint* value)
{
    // Eight hex digits at most fit a 32-bit uint, so the conversion cannot overflow. The range
    // comes later: with a maximum of 0xffff, 0x10de passes and 0x10000 does not.
    static const QRegularExpression pattern(QStringLiteral("^0x([0-9A-Fa-f]{1,8})$"));
    const QRegularExpressionMatch match = pattern.match(readAttribute(path));
    if (!match.hasMatch())
        return false;
    *value = match.captured(1).toUInt(nullptr, 16);
    // A number above the maximum is already stored by now, so callers may use the value only after
    // a true result.
    return *value <= maximum;
}

// A missing or malformed attribute reads as 0, the same as a real zero.
uint readOptionalHex(const QString& path, uint maximum)
{
    uint value = 0;
    return readHex(path, maximum, &value) ? value : 0;
}

QString ueventValue(const QString& uevent, const QString& key)
{
    // With the '=' included, DRIVER does not match a line whose longer key merely begins with
    // DRIVER.
    const QString prefix = key + QLatin1Char('=');
    const QStringList lines = uevent.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return QString();
}

// The width is a minimum: hex(0x5, 4) gives 0005, but a larger number is not cut. Callers pass
// values already limited by readHex().
QString hex(uint value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// card0, card1, ... in number order; connectors (card0-HDMI-A-1) and render nodes are
// not adapters.
QStringList cardNames(const QString& drmPath)
{
    static const QRegularExpression cardPattern(QStringLiteral("^card(\\d+)$"));
    QStringList names;
    const QStringList entries = QDir(drmPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (cardPattern.match(entry).hasMatch())
            names.append(entry);
    }
    // Compares the number after "card", since sorting by name would put card10 before card2.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.mid(4).toInt() < b.mid(4).toInt();
    });
    return names;
}

struct Card
{
    DisplayAdapter adapter;
    bool bootVga = false;
};

bool readCard(const QString& devicePath, Card* card)
{
    const uint kMaxId = 0xffff;
    uint vendor = 0;
    uint device = 0;
    // Both ids are required, while the subsystem ids and the revision below fall back to 0.
    if (!readHex(devicePath + QStringLiteral("/vendor"), kMaxId, &vendor)
        || !readHex(devicePath + QStringLiteral("/device"), kMaxId, &device))
        return false;

    const uint subsystemVendor = readOptionalHex(devicePath + QStringLiteral("/subsystem_vendor"), kMaxId);
    const uint subsystemDevice = readOptionalHex(devicePath + QStringLiteral("/subsystem_device"), kMaxId);
    const uint revision = readOptionalHex(devicePath + QStringLiteral("/revision"), 0xff);
    const QString uevent = readAttribute(devicePath + QStringLiteral("/uevent"));
    const QString slot = ueventValue(uevent, QStringLiteral("PCI_SLOT_NAME"));
    const QString driver = ueventValue(uevent, QStringLiteral("DRIVER"));

    // The device comes first in the subsystem part, as in the Windows identifiers.
    QString identifier = QStringLiteral("PCI\\VEN_%1&DEV_%2&SUBSYS_%3%4&REV_%5")
                             .arg(hex(vendor, 4), hex(device, 4), hex(subsystemDevice, 4),
                                  hex(subsystemVendor, 4), hex(revision, 2));
    // Follows the revision, as in PCI\VEN_10DE&DEV_1C03&SUBSYS_85AC1043&REV_A1\0000:01:00.0; the
    // slot tells two cards of the same model apart.
    if (!slot.isEmpty())
        identifier += QLatin1Char('\\') + slot;

    QVariantMap driverValues;
    if (!driver.isEmpty()) {
        driverValues.insert(QStringLiteral("ProviderName"), driver);
        // The driver's name doubles as the module's folder name. A module without a version
        // attribute leaves the key out instead of storing an empty value.
        const QString version = readAttribute(SysRoot::path(QStringLiteral("/sys/module/%1/version").arg(driver)));
        if (!version.isEmpty())
            driverValues.insert(QStringLiteral("DriverVersion"), version);
    }

    card->adapter = DisplayAdapter(identifier, driverValues);
    // An absent boot_vga attribute reads as a null string, which differs from "1", so such a card
    // keeps its place in card order.
    card->bootVga = readAttribute(devicePath + QStringLiteral("/boot_vga")) == QLatin1String("1");
    return true;
}

} // namespace

namespace {

// The readable cards, the boot VGA adapter first, each with its device folder.
QVector<QPair<QString, Card>> readCards()
{
    QVector<QPair<QString, Card>> cards;
    const QString drmPath = SysRoot::path(QStringLiteral("/sys/class/drm"));
    for (const QString& name : cardNames(drmPath)) {
        const QString devicePath = drmPath + QLatin1Char('/') + name + QStringLiteral("/device");
        Card card;
        if (!readCard(devicePath, &card))
            continue;
        // With card1 as the boot adapter, card0, card1, card2 become card1, card0, card2.
        if (card.bootVga)
            cards.prepend({devicePath, card});
        else
            cards.append({devicePath, card});
    }
    return cards;
}

} // namespace

QVector<DisplayAdapter> read()
{
    QVector<DisplayAdapter> adapters;
    for (const auto& card : readCards())
        adapters.append(card.second.adapter);
    return adapters;
}

QString primaryDevicePath()
{
    const QVector<QPair<QString, Card>> cards = readCards();
    return cards.isEmpty() ? QString() : cards.first().first;
}

} // namespace DrmAdapters
