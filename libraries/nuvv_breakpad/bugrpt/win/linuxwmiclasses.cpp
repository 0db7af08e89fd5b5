/*
 * Answers a set of Win32 classes with Linux facts: each builder function reads /sys, /proc, /etc
 * or the LinuxSystemSource and returns one hash of properties per instance. find looks a name up
 * in the table of classes(), which ties the name and its property list to the builder, and the
 * caller then runs that builder. The files are read anew on each run. A builder's keys must be
 * spelled as in the table's property list, because values are picked by those names.
 */
#include "bugrpt/win/linuxwmiclasses.h"

#include "bugrpt/win/linuxsystemfiles.h"
#include "bugrpt/win/linuxsystemsource.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include <arpa/inet.h>

namespace LinuxWmiClasses {

namespace {

using LinuxSystemFiles::folders;
using LinuxSystemFiles::readLines;
using LinuxSystemFiles::readText;
using LinuxSystemFiles::readValue;

// Empty texts are null values, as WMI reports properties it does not know.
QVariant text(const QString& value)
{
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// An empty list becomes null too, so an interface without addresses or gateways reports no value
// instead of an empty array.
QVariant textList(const QStringList& values)
{
    return values.isEmpty() ? QVariant() : QVariant(values);
}

// An attribute that is absent or not readable for this user comes back as a null string, which
// text() turns into a null property.
QString dmi(const char* attribute)
{
    return readValue(QStringLiteral("/sys/class/dmi/id/") + QLatin1String(attribute));
}

// Names such as x86_64, aarch64 and ppc64le carry the digits; s390x is a 64-bit machine whose name
// does not.
bool is64Bit(const QString& machine)
{
    return machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x");
}

// The value of "key: value" lines such as those of /proc/cpuinfo, or of "key=value" lines.
QString fieldValue(const QStringList& lines, const QString& key, QChar separator = QLatin1Char(':'))
{
    for (const QString& line : lines) {
        // Only the first separator splits the line, so the value may contain more of them. The key
        // is trimmed because /proc/cpuinfo pads it with tabs, and it must match whole and in case.
        const int colon = line.indexOf(separator);
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return QString();
}

// ---- Win32_ComputerSystem, Win32_SystemEnclosure, Win32_BaseBoard, Win32_BIOS

QString totalMemoryBytes()
{
    // At most 15 digits are accepted, which keeps the product with 1024 well inside 64 bits. A
    // line with 16384 kB gives 16777216.
    static const QRegularExpression pattern(QStringLiteral("^MemTotal:\\s*(\\d{1,15})\\s*kB\\s*$"));
    const QStringList lines = readLines(QStringLiteral("/proc/meminfo"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            return QString::number(match.captured(1).toULongLong() * 1024);
    }
    return QString();
}

// There is one instance even when no file can be read; its values are null then.
QVector<QVariantHash> computerSystem(const LinuxSystemSource& source)
{
    return {{{"Manufacturer", text(dmi("sys_vendor"))},
             {"Model", text(dmi("product_name"))},
             {"Name", text(source.kernel().hostName)},
             {"TotalPhysicalMemory", text(totalMemoryBytes())}}};
}

QVector<QVariantHash> systemEnclosure(const LinuxSystemSource&)
{
    bool ok = false;
    // ChassisTypes is an array property, so the single number is wrapped in a list: the text 3
    // becomes a list holding 3. Text that is not a number gives null.
    const int type = dmi("chassis_type").toInt(&ok);
    return {{{"ChassisTypes", ok ? QVariant(QVariantList{type}) : QVariant()},
             {"Manufacturer", text(dmi("chassis_vendor"))},
             {"SerialNumber", text(dmi("chassis_serial"))}}};
}

QVector<QVariantHash> baseBoard(const LinuxSystemSource&)
{
    return {{{"Manufacturer", text(dmi("board_vendor"))},
             {"Product", text(dmi("board_name"))},
             {"SerialNumber", text(dmi("board_serial"))},
             {"Version", text(dmi("board_version"))}}};
}

QVector<QVariantHash> bios(const LinuxSystemSource&)
{
    return {{{"Manufacturer", text(dmi("bios_vendor"))}, {"Name", text(dmi("bios_version"))}}};
}

// ---- Win32_OperatingSystem

// PRETTY_NAME of os-release, without its quotes and escapes.
QString prettyName()
{
    const QString prefix = QStringLiteral("PRETTY_NAME=");
    const QStringList lines = readLines(QStringLiteral("/etc/os-release"));
    for (const QString& line : lines) {
        if (!line.startsWith(prefix))
            continue;
        QString value = line.mid(prefix.size()).trimmed();
        // The size test keeps a lone quote from matching itself as both the opening and the
        // closing one. Only a pair of the same quote character is removed.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
            && value.endsWith(value.at(0)))
            value = value.mid(1, value.size() - 2);
        // Replaces a backslash and the character after it by that character alone, so a doubled
        // backslash becomes one and an escaped quote becomes a plain quote.
        static const QRegularExpression escape(QStringLiteral("\\\\(.)"));
        return value.replace(escape, QStringLiteral("\\1"));
    }
    return QString();
}

QVector<QVariantHash> operatingSystem(const LinuxSystemSource& source)
{
    const LinuxSystemSource::Kernel kernel = source.kernel();
    // An empty machine name means that uname gave nothing, so the architecture stays null and is
    // not taken for 32-bit.
    const QString architecture = kernel.machine.isEmpty() ? QString()
                                 : is64Bit(kernel.machine) ? QStringLiteral("64-bit")
                                                           : QStringLiteral("32-bit");
    // Linux has no language, locale or service-pack numbers.
    return {{{"BuildNumber", text(kernel.version)},
             {"Caption", text(prettyName())},
             {"Locale", QVariant()},
             {"OSArchitecture", text(architecture)},
             {"OSLanguage", QVariant()},
             {"ServicePackMajorVersion", QVariant()},
             {"ServicePackMinorVersion", QVariant()},
             {"Version", text(kernel.release)}}};
}

// ---- Win32_Processor, Win32_CacheMemory

struct Cache
{
    // The level as sysfs numbers it, from 1 upwards; cacheMemory shifts it for its Level property.
    int level = 0;
    qint64 sizeKb = 0;
};

// "32K", "8M": the size in kilobytes; -1 when unreadable.
qint64 cacheSizeKb(const QString& size)
{
    // Nine digits at most keep even the G case, multiplied by 1024 twice, within qint64, so the
    // conversion and the products below cannot overflow.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,9})([KMG]?)$"));
    const QRegularExpressionMatch match = pattern.match(size);
    if (!match.hasMatch())
        return -1;
    const qint64 number = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
    if (unit == QLatin1String("M"))
        return number * 1024;
    if (unit == QLatin1String("G"))
        return number * 1024 * 1024;
    // A number without a unit is taken as bytes, so 32768 gives 32, while 32K gives 32 directly
    // and 8M has already returned 8192.
    return unit.isEmpty() ? number / 1024 : number;
}

// The data and unified caches of the first processor, by level.
QVector<Cache> dataCaches()
{
    const QString root = QStringLiteral("/sys/devices/system/cpu/cpu0/cache/");
    QVector<Cache> caches;
    const QStringList indexes = folders(root);
    for (const QString& index : indexes) {
        if (!index.startsWith(QLatin1String("index")))
            continue;
        const QString folder = root + index + QLatin1Char('/');
        const QString type = readValue(folder + QStringLiteral("type"));
        // Instruction caches are skipped; otherwise a processor with split first-level caches
        // would show two entries for level 1.
        if (type != QLatin1String("Data") && type != QLatin1String("Unified"))
            continue;
        bool ok = false;
        Cache cache;
        cache.level = readValue(folder + QStringLiteral("level")).toInt(&ok);
        cache.sizeKb = cacheSizeKb(readValue(folder + QStringLiteral("size")));
        // A cache with an unreadable level or size is dropped as a whole, so the users of this
        // list need no checks of their own.
        if (ok && cache.level > 0 && cache.sizeKb >= 0)
            caches.append(cache);
    }
    return caches;
}

// The first cache of the level decides. A level that is not there gives a null string, which the
// processor's properties report as null.
QString cacheSize(const QVector<Cache>& caches, int level)
{
    for (const Cache& cache : caches) {
        if (cache.level == level)
            return QString::number(cache.sizeKb);
    }
    return QString();
}

QVector<QVariantHash> cacheMemory(const LinuxSystemSource&)
{
    QVector<QVariantHash> instances;
    const QVector<Cache> caches = dataCaches();
    // CIM counts levels from 3 (primary).
    for (const Cache& cache : caches) {
        // A second-level cache of 1M is thus reported with InstalledSize 1024, Level 4 and Purpose
        // "L2 Cache".
        instances.append({{"InstalledSize", QString::number(cache.sizeKb)},
                          {"Level", QString::number(cache.level + 2)},
                          {"Purpose", QStringLiteral("L%1 Cache").arg(cache.level)}});
    }
    return instances;
}

// Maps the kernel's machine name to the number Win32_Processor uses. The x86 patterns match the
// whole name, the others only its start, so armv7l gives 5 and ppc64le gives 3. A name outside the
// table, such as riscv64, gives a null string. The 0 of i686 is the text "0", which text() keeps
// as a real value.
QString architectureCode(const QString& machine)
{
    static const QVector<QPair<QRegularExpression, int>> codes = {
        {QRegularExpression(QStringLiteral("^x86_64$")), 9},    {QRegularExpression(QStringLiteral("^i[3-6]86$")), 0},
        {QRegularExpression(QStringLiteral("^aarch64")), 12},   {QRegularExpression(QStringLiteral("^arm")), 5},
        {QRegularExpression(QStringLiteral("^mips")), 1},       {QRegularExpression(QStringLiteral("^ppc")), 3},
    };
    for (const auto& code : codes) {
        if (code.first.match(machine).hasMatch())
            return QString::number(code.second);
    }
    return QString();
}

QVector<QVariantHash> processor(const LinuxSystemSource& source)
{
    // A blank line ends each processor's block. readText is needed here because readLines drops
    // empty lines and would lose the borders between blocks.
    const QStringList blocks =
        readText(QStringLiteral("/proc/cpuinfo")).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    // value(0) gives an empty string when the file could not be read, so the lookups below simply
    // find nothing.
    const QStringList first = blocks.value(0).split(QLatin1Char('\n'));
    QString name;
    // Architectures name the model under different keys, so the first key with a value wins.
    // "Processor" is not the numbered "processor" line, since fieldValue compares case.
    for (const char* key : {"model name", "Processor", "cpu model", "cpu"}) {
        name = fieldValue(first, QLatin1String(key));
        if (!name.isEmpty())
            break;
    }
    // Only blocks with a "processor" line count. Some ARM kernels end the file with a block about
    // the hardware, which must not add a processor.
    int processors = 0;
    for (const QString& block : blocks) {
        if (!fieldValue(block.split(QLatin1Char('\n')), QStringLiteral("processor")).isEmpty())
            ++processors;
    }
    // The count of blocks is only the fallback for the two fields read next. With 8 blocks, "cpu
    // cores" 4 and "siblings" 8 the result is 4 cores and 8 logical processors; without those two
    // lines both become 8.
    const QString counted = processors > 0 ? QString::number(processors) : QString();
    QString cores = fieldValue(first, QStringLiteral("cpu cores"));
    QString logical = fieldValue(first, QStringLiteral("siblings"));

    const QString machine = source.kernel().machine;
    const QVector<Cache> caches = dataCaches();
    return {{{"Architecture", text(architectureCode(machine))},
             {"DataWidth", machine.isEmpty() ? QVariant() : QVariant(QString::number(is64Bit(machine) ? 64 : 32))},
             {"L2CacheSize", text(cacheSize(caches, 2))},
             {"L3CacheSize", text(cacheSize(caches, 3))},
             {"Name", text(name)},
             {"NumberOfCores", text(cores.isEmpty() ? counted : cores)},
             {"NumberOfLogicalProcessors", text(logical.isEmpty() ? counted : logical)}}};
}

// ---- Win32_VideoController

QVector<QVariantHash> videoController(const LinuxSystemSource&)
{
    // Matches connector folders such as card0-HDMI-A-1 and captures the card number. The card's
    // own folder card0 and render nodes such as renderD128 have no such suffix and are passed
    // over.
    static const QRegularExpression connectorPattern(QStringLiteral("^card(\\d+)-(.+)$"));
    QVector<QPair<int, QString>> connectors;
    const QStringList entries = folders(QStringLiteral("/sys/class/drm"));
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = connectorPattern.match(entry);
        if (match.hasMatch())
            connectors.append({match.captured(1).toInt(), entry});
    }
    // Pairs compare by card number first and by name second. In plain name order card10-DP-1 would
    // come before card2-DP-1.
    std::sort(connectors.begin(), connectors.end());
    // The first connected connector in this order becomes the only instance; later ones are not
    // looked at.
    for (const auto& connector : qAsConst(connectors)) {
        const QString folder = QStringLiteral("/sys/class/drm/") + connector.second + QLatin1Char('/');
        if (readValue(folder + QStringLiteral("status")) != QLatin1String("connected"))
            continue;
        // Takes the first mode listed. An empty or missing file makes value(0) a null string, and
        // the description becomes null.
        const QString mode = readLines(folder + QStringLiteral("modes")).value(0).trimmed();
        return {{{"Name", connector.second}, {"VideoModeDescription", text(mode)}}};
    }
    // Without a connected connector the class has no instances at all, unlike the classes that
    // return one instance of null values.
    return {};
}

// ---- Win32_NetworkAdapter, Win32_NetworkAdapterConfiguration

struct Interface
{
    QString name;
    // Stays -1 when ifindex is missing, not a number or negative. networkAdapter then reports a
    // null Index, while networkAdapterConfiguration leaves the interface out.
    int index = -1;
};

// The interfaces of /sys/class/net by index; those without one last, by name.
QVector<Interface> interfaces()
{
    QVector<Interface> found;
    const QStringList names = folders(QStringLiteral("/sys/class/net"));
    for (const QString& name : names) {
        bool ok = false;
        const int index = readValue(QStringLiteral("/sys/class/net/%1/ifindex").arg(name)).toInt(&ok);
        found.append({name, ok && index >= 0 ? index : -1});
    }
    // When just one of the two has an index it goes first; otherwise the smaller index does. Two
    // interfaces without one compare as equal, and the stable sort then keeps the name order that
    // folders() gave them. Indexes 2, -1 and 1 end up as 1, 2, -1.
    std::stable_sort(found.begin(), found.end(), [](const Interface& a, const Interface& b) {
        return (a.index < 0) != (b.index < 0) ? a.index >= 0 : a.index < b.index;
    });
    return found;
}

QString availability(const QString& operstate)
{
    if (operstate == QLatin1String("up"))
        return QStringLiteral("3");
    if (operstate == QLatin1String("down"))
        return QStringLiteral("8");
    // Other kernel states such as dormant or unknown, and an unreadable file, all end here, so
    // Availability has a value for every interface.
    return QStringLiteral("2");
}

QVector<QVariantHash> networkAdapter(const LinuxSystemSource&)
{
    QVector<QVariantHash> instances;
    const QVector<Interface> found = interfaces();
    // Every interface is listed, the loopback one and those without an index included. The kernel
    // prints hardware addresses in lower case, hence the toUpper() on MACAddress.
    for (const Interface& entry : found) {
        const QString folder = QStringLiteral("/sys/class/net/") + entry.name + QLatin1Char('/');
        instances.append({{"Availability", availability(readValue(folder + QStringLiteral("operstate")))},
                          {"Index", entry.index < 0 ? QVariant() : QVariant(QString::number(entry.index))},
                          {"MACAddress", text(readValue(folder + QStringLiteral("address")).toUpper())},
                          {"Name", entry.name}});
    }
    return instances;
}

// The default gateways of /proc/net/route by interface.
QHash<QString, QStringList> defaultGateways()
{
    QHash<QString, QStringList> gateways;
    const QStringList lines = readLines(QStringLiteral("/proc/net/route"));
    // The first line holds the column titles, so the routes start at the second; mid(1) of an
    // empty list is empty.
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        // Field 1 is the destination and field 7 the mask, and only a route with both zero is a
        // default route. The size test comes first because at() needs a valid index.
        if (fields.size() < 8 || fields.at(1) != QLatin1String("00000000") || fields.at(7) != QLatin1String("00000000"))
            continue;
        bool ok = false;
        const quint32 raw = fields.at(2).toUInt(&ok, 16);
        // A default route with a zero gateway leads straight out of the interface and has no
        // router to report.
        if (!ok || raw == 0)
            continue;
        // The kernel prints the address as the host reads its network-order bytes.
        in_addr address;
        // The number is stored without swapping. On a little-endian host the digits 0101A8C0
        // become the bytes C0 A8 01 01, already the network order inet_ntop expects; a byte swap
        // would reverse the address.
        address.s_addr = raw;
        char textForm[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address, textForm, sizeof textForm))
            gateways[fields.at(0)].append(QString::fromLatin1(textForm));
    }
    return gateways;
}

// A "domain" line wins wherever it stands, since it ends the scan at once. Otherwise the first
// name of the first "search" line with a name is used, and further names and lines are ignored.
QString dnsDomain()
{
    QString search;
    const QStringList lines = readLines(QStringLiteral("/etc/resolv.conf"));
    for (const QString& line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() < 2)
            continue;
        if (fields.at(0) == QLatin1String("domain"))
            return fields.at(1);
        if (fields.at(0) == QLatin1String("search") && search.isEmpty())
            search = fields.at(1);
    }
    return search;
}

QVector<QVariantHash> networkAdapterConfiguration(const LinuxSystemSource& source)
{
    // These facts hold for the whole machine, so they are gathered once before the loop and joined
    // to each interface by its name.
    const QVector<LinuxSystemSource::InterfaceAddress> addresses = source.interfaceAddresses();
    const QHash<QString, QStringList> gateways = defaultGateways();
    const QString domain = dnsDomain();
    const QString hostName = source.kernel().hostName;

    QVector<QVariantHash> instances;
    const QVector<Interface> found = interfaces();
    for (const Interface& entry : found) {
        if (entry.index < 0)
            continue;
        QStringList ips;
        QStringList subnets;
        // Address and subnet are appended together, so entry i of IPSubnet belongs to entry i of
        // IPAddress. An unknown mask still adds a null string, which keeps the two lists aligned.
        for (const LinuxSystemSource::InterfaceAddress& address : addresses) {
            if (address.interfaceName == entry.name && !address.loopback) {
                ips.append(address.address);
                subnets.append(address.subnet);
            }
        }
        // Loopback addresses were left out above, so an interface that has no others counts as not
        // configured and gets a null DNSDomain and DNSHostName.
        const bool configured = !ips.isEmpty();
        // Only configured interfaces have a host name, which is what selects them.
        instances.append(
            {{"Caption", entry.name},
             {"DefaultIPGateway", textList(gateways.value(entry.name))},
             {"DHCPServer", QVariant()},
             {"DNSDomain", configured ? text(domain) : QVariant()},
             {"DNSHostName", configured ? QVariant(hostName.isNull() ? QStringLiteral("") : hostName) : QVariant()},
             {"Index", QString::number(entry.index)},
             {"IPAddress", textList(ips)},
             {"IPSubnet", textList(subnets)}});
    }
    return instances;
}

// ---- Win32_SoundDevice, Win32_PnPEntity

QVector<QVariantHash> soundDevice(const LinuxSystemSource&)
{
    // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH" and an indented description line.
    static const QRegularExpression cardPattern(
        QStringLiteral("^\\s*(\\d+)\\s+\\[([^\\]]*)\\]:\\s*(.*?)\\s+-\\s+(.*)$"));
    QVector<QVariantHash> instances;
    const QStringList lines = readLines(QStringLiteral("/proc/asound/cards"));
    for (int i = 0; i < lines.size(); ++i) {
        // Description lines, and the line the kernel prints when there are no sound cards, do not
        // match and produce no instance.
        const QRegularExpressionMatch match = cardPattern.match(lines.at(i));
        if (!match.hasMatch())
            continue;
        const QString next = lines.value(i + 1);
        // The following line describes this card unless it is the header of the next one. For the
        // last line value(i + 1) is a null string, so there is no description.
        const bool described = !next.isEmpty() && !cardPattern.match(next).hasMatch();
        // In the sample line above the captures are PCH for DeviceID, HDA-Intel for ProductName
        // and HDA Intel PCH for Name. The hyphen inside HDA-Intel does not split, because the
        // separator needs white space on both sides.
        const QString name = match.captured(4).trimmed();
        instances.append({{"Caption", text(name)},
                          {"Description", described ? text(next.trimmed()) : QVariant()},
                          {"DeviceID", text(match.captured(2).trimmed())},
                          {"Name", text(name)},
                          {"ProductName", text(match.captured(3).trimmed())}});
    }
    return instances;
}

QVector<QVariantHash> pnpEntity(const LinuxSystemSource&)
{
    static const QRegularExpression idPattern(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    QVector<QVariantHash> instances;
    const QStringList devices = folders(QStringLiteral("/sys/bus/usb/devices"));
    for (const QString& device : devices) {
        // "1-1:1.0" is an interface of the device "1-1".
        if (device.contains(QLatin1Char(':')))
            continue;
        const QString folder = QStringLiteral("/sys/bus/usb/devices/") + device + QLatin1Char('/');
        const QString vendor = readValue(folder + QStringLiteral("idVendor"));
        const QString product = readValue(folder + QStringLiteral("idProduct"));
        // With ids 0a1b and 2c3d the device 1-1 becomes USB\VID_0A1B&PID_2C3D\1-1; if either id is
        // not four hex digits it is just USB\1-1. The bus position at the end keeps two devices of
        // the same model apart.
        const QString id = idPattern.match(vendor).hasMatch() && idPattern.match(product).hasMatch()
            ? QStringLiteral("USB\\VID_%1&PID_%2\\%3").arg(vendor.toUpper(), product.toUpper(), device)
            : QStringLiteral("USB\\") + device;
        const QString name = readValue(folder + QStringLiteral("product"));
        // The uevent file has a DRIVER line only while a driver is bound, so an unbound device
        // gets a null Service.
        const QString driver =
            fieldValue(readLines(folder + QStringLiteral("uevent")), QStringLiteral("DRIVER"), QLatin1Char('='));
        instances.append({{"Caption", text(name)},
                          {"DeviceID", id},
                          {"Manufacturer", text(readValue(folder + QStringLiteral("manufacturer")))},
                          {"Name", text(name)},
                          {"Service", text(driver)}});
    }
    return instances;
}

// The table is built on the first call and lives until the program ends, which keeps the pointers
// find() returns valid. A new class needs a builder above and a row here; a listed property that
// the builder leaves out reads as an invalid value.
const QVector<WmiClass>& classes()
{
    static const QVector<WmiClass> all = {
        {"Win32_ComputerSystem", {"Manufacturer", "Model", "Name", "TotalPhysicalMemory"}, computerSystem},
        {"Win32_SystemEnclosure", {"ChassisTypes", "Manufacturer", "SerialNumber"}, systemEnclosure},
        {"Win32_BaseBoard", {"Manufacturer", "Product", "SerialNumber", "Version"}, baseBoard},
        {"Win32_BIOS", {"Manufacturer", "Name"}, bios},
        {"Win32_OperatingSystem",
         {"BuildNumber", "Caption", "Locale", "OSArchitecture", "OSLanguage", "ServicePackMajorVersion",
          "ServicePackMinorVersion", "Version"},
         operatingSystem},
        {"Win32_Processor",
         {"Architecture", "DataWidth", "L2CacheSize", "L3CacheSize", "Name", "NumberOfCores",
          "NumberOfLogicalProcessors"},
         processor},
        {"Win32_CacheMemory", {"InstalledSize", "Level", "Purpose"}, cacheMemory},
        {"Win32_VideoController", {"Name", "VideoModeDescription"}, videoController},
        {"Win32_NetworkAdapter", {"Availability", "Index", "MACAddress", "Name"}, networkAdapter},
        {"Win32_NetworkAdapterConfiguration",
         {"Caption", "DefaultIPGateway", "DHCPServer", "DNSDomain", "DNSHostName", "Index", "IPAddress", "IPSubnet"},
         networkAdapterConfiguration},
        {"Win32_SoundDevice", {"Caption", "Description", "DeviceID", "Name", "ProductName"}, soundDevice},
        {"Win32_PnPEntity", {"Caption", "DeviceID", "Manufacturer", "Name", "Service"}, pnpEntity},
    };
    return all;
}

} // namespace

// The result points into the static table, so the caller must not delete it.
const WmiClass* find(const QByteArray& name)
{
    for (const WmiClass& wmiClass : classes()) {
        if (qstricmp(wmiClass.name.constData(), name.constData()) == 0)
            return &wmiClass;
    }
    return nullptr;
}

} // namespace LinuxWmiClasses
