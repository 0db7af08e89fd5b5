/*
 * Turns WMI answers into the readable texts of a system report. Every query passes through
 * runWmiQueryLogged, where a failure becomes an empty result, so a missing value costs its own
 * item and not the whole text. The builders of WinInspect fetch values one query at a time,
 * translate numeric codes through the name tables and join what is known. runAllQueries stores the
 * finished texts in members; results hands them out by fixed position and must be called after it.
 */
#include "bugrpt/win/machinetexts.h"

#include "bugrpt/win/wmi.h"
#include "bugrpt/win/wminametables.h"

#include <QDebug>

#include <cmath>
#include <stdexcept>

namespace {

const QByteArray kCimV2Namespace = QByteArrayLiteral("ROOT\\CIMV2");
const QString kItemSeparator = QStringLiteral(", ");

// Runs one query over its own connection; a failure is logged and gives no pairs.
WMI::Result runWmiQueryLogged(const char* operation, const QString& query, bool echo,
                      const std::shared_ptr<WmiProvider>& provider)
{
    // The WMI constructor connects and can throw as well, so it belongs inside the try: a refused
    // namespace and a failed query both end as an empty result.
    try {
        WMI wmi(kCimV2Namespace, provider);
        return wmi.runQuery(query.toLatin1(), echo);
    } catch (const std::runtime_error& error) {
        qCritical().noquote() << QLatin1String(operation) + QStringLiteral(" Runtime Error intercepted: ")
                                     + QString::fromUtf8(error.what());
        return WMI::Result();
    }
}

// `value` between its label and its unit; empty when the machine did not tell the value,
// so that no label stands alone.
QString item(const QString& label, const QString& value, const QString& unit = QString())
{
    return value.isEmpty() ? QString() : label + value + unit;
}

// The items the machine told, joined: an unknown one leaves no empty place behind.
QString joinKnown(const QStringList& items)
{
    QStringList known;
    for (const QString& text : items) {
        if (!text.isEmpty())
            known.append(text);
    }
    return known.join(kItemSeparator);
}

// Windows versions 6.x (7, 8, 8.1) report the OS architecture and an L3 cache; so do
// 6.x kernels here.
bool reportsVersionSixItems(const QString& version)
{
    // Only the first character is tested: "6.1.7601" passes, while "10.0.19045" and the empty text
    // of a failed query do not, and the items that depend on it are then not even queried.
    return version.startsWith(QLatin1Char('6'));
}

} // namespace

QString dumpQuery(const QString& query, bool echo, const std::shared_ptr<WmiProvider>& provider)
{
    const WMI::Result result = runWmiQueryLogged(Q_FUNC_INFO, query, echo, provider);
    QStringList lines;
    // Name and value go into a single arg call. With two chained calls, a "%1" inside the name
    // would be replaced by the value.
    for (const auto& pair : result) {
        if (!pair.second.isEmpty())
            lines.append(QStringLiteral("%0: %1").arg(QString::fromUtf8(pair.first), QString::fromUtf8(pair.second)));
    }
    return lines.join(QLatin1Char('\n'));
}

// A null provider is tolerated: the WMI constructor treats it as InvalidNamespace, so each query
// then gives an empty result.
WinInspect::WinInspect(std::shared_ptr<WmiProvider> provider)
    : m_provider(std::move(provider))
{
}

QString WinInspect::runSingleResultQuery(const QString& query, bool echo) const
{
    const WMI::Result result = runWmiQueryLogged(Q_FUNC_INFO, query, echo, m_provider);
    // Only the first property of the first object counts, so with two processors the text
    // describes the one delivered first. The check comes first because QList::first needs a
    // non-empty list.
    return result.isEmpty() ? QString() : QString::fromUtf8(result.first().second);
}

QStringList WinInspect::runStrListQuery(const QString& query, bool echo) const
{
    QStringList values;
    const WMI::Result result = runWmiQueryLogged(Q_FUNC_INFO, query, echo, m_provider);
    for (const auto& pair : result)
        values.append(QString::fromUtf8(pair.second));
    return values;
}

QString WinInspect::single(const char* query) const
{
    return runSingleResultQuery(QLatin1String(query), false);
}

QString WinInspect::runNetworkAdapterDetailsQuery() const
{
    // The result is one flat list without object borders, so the pairing below relies on
    // Availability and Name arriving in this order for each adapter. A null value still takes its
    // place in the list as empty text, which keeps later pairs aligned.
    const WMI::Result result = runWmiQueryLogged(
        Q_FUNC_INFO, QStringLiteral("SELECT Availability, Name from Win32_NetworkAdapter"), false, m_provider);
    QStringList lines;
    // Availability and name of one adapter after the other; a lone last value is dropped.
    for (int i = 0; i + 1 < result.size(); i += 2) {
        // An empty availability converts to 0, outside the table's 1 to 17, and the adapter keeps
        // its line with nothing after the colon.
        const QString name = QString::fromUtf8(result.at(i + 1).second);
        lines.append(name + QStringLiteral(": ") + availabilityName(QString::fromUtf8(result.at(i).second).toInt()));
    }
    return lines.join(QLatin1Char('\n'));
}

QString WinInspect::runComputerMakeAndModelQuery()
{
    // ChassisTypes is an array, whose text has a blank before each element: " 3" trims to 3.
    // Several elements, such as " 3 10", do not parse as one number, become 0 and drop out through
    // the empty table name.
    const QString chassis = single("SELECT ChassisTypes from Win32_SystemEnclosure");
    return joinKnown({single("SELECT Manufacturer from Win32_ComputerSystem"),
                      single("SELECT Model from Win32_ComputerSystem"), chassisTypeName(chassis.trimmed().toInt())});
}

QString WinInspect::runOperatingSystemQuery()
{
    const QString version = single("select version from win32_operatingsystem");
    QStringList items{single("select Caption from Win32_OperatingSystem").trimmed()};
    if (reportsVersionSixItems(version))
        items << single("select OSArchitecture from Win32_OperatingSystem");
    const QString language = single("select OSLanguage from Win32_OperatingSystem");
    const QString locale = single("select Locale from Win32_OperatingSystem");
    items << item(QStringLiteral("Version: "), version);
    items << item(QStringLiteral("OS Language: "), osLanguageName(language.toInt()));
    // The locale comes as hexadecimal digits without a prefix: "0409" becomes "0x0409" and reads
    // as 1033, the number localeName expects. An empty locale leaves a bare "0x", which fails to
    // parse and gives 0.
    items << item(QStringLiteral("Locale: "), localeName((QStringLiteral("0x") + locale).toInt(nullptr, 16)));
    items << item(QStringLiteral("Build: "), single("select BuildNumber from Win32_OperatingSystem"));
    // Both halves are needed, as one alone would leave a broken "1." or ".0". An answer of "0" is
    // not empty, so two zeros do print as "Service Pack: 0.0".
    const QString major = single("select ServicePackMajorVersion from Win32_OperatingSystem");
    const QString minor = single("select ServicePackMinorVersion from Win32_OperatingSystem");
    if (!major.isEmpty() && !minor.isEmpty())
        items << QStringLiteral("Service Pack: ") + major + QLatin1Char('.') + minor;
    return joinKnown(items);
}

// The figures here carry a unit in place of a label, and item() drops the unit along with a
// missing value: "256" gives "256Kb L2Cache", a failed query gives nothing.
QString WinInspect::runProcessorQuery()
{
    const QString version = single("select version from win32_operatingsystem");
    // The level-1 data cache is the primary cache (level 3) of the cache memories.
    QStringList items{
        single("select Name from Win32_Processor").trimmed(),
        item(QString(), single("SELECT InstalledSize from Win32_CacheMemory where Level = 3"), QStringLiteral("Kb L1Cache")),
        item(QString(), single("select L2CacheSize from Win32_Processor"), QStringLiteral("Kb L2Cache"))};
    if (reportsVersionSixItems(version))
        items << item(QString(), single("select L3CacheSize from Win32_Processor"), QStringLiteral("Kb L3Cache"));
    // A missing architecture must not read as 0, "x86".
    bool known = false;
    const int architecture = single("SELECT Architecture from Win32_Processor").toInt(&known);
    items << (known ? processorArchitectureName(architecture) : QString());
    items << item(QString(), single("select NumberOfCores from Win32_Processor"), QStringLiteral(" Core(s)"));
    items << item(QString(), single("select NumberOfLogicalProcessors from Win32_Processor"),
                  QStringLiteral(" Logical Core(s)"));
    items << item(QString(), single("select DataWidth from Win32_Processor"), QStringLiteral("-bit"));
    return joinKnown(items);
}

QString WinInspect::runNetworkConfigurationsQuery()
{
    static const QVector<QPair<QString, QString>> labelled = {
        {QString(), QStringLiteral("Caption")},
        {QStringLiteral("Gateway "), QStringLiteral("DefaultIPGateway")},
        {QStringLiteral("DHCPServer "), QStringLiteral("DHCPServer")},
        {QStringLiteral("DSNDomain "), QStringLiteral("DNSDomain")},
        {QStringLiteral("DNSHostName "), QStringLiteral("DNSHostName")},
        {QStringLiteral("IP "), QStringLiteral("IPAddress")},
        {QStringLiteral("Subnet "), QStringLiteral("IPSubnet")},
    };
    QStringList lines;
    // The indexes are fetched first, then each property of each index in a query of its own, so
    // one failure loses one piece. Three configurations cost 1 + 3 * 7 = 22 queries, each over a
    // new connection.
    const QStringList indexes = runStrListQuery(
        QStringLiteral("SELECT Index from Win32_NetworkAdapterConfiguration where DNSHostName is not null"), false);
    for (const QString& index : indexes) {
        QStringList items;
        // Inside this loop, item is the pair of label and property name and hides the helper
        // function item(), so the test for an empty value is written out.
        for (const auto& item : labelled) {
            const QString value = runSingleResultQuery(
                QStringLiteral("Select %1 from Win32_NetworkAdapterConfiguration where Index = ").arg(item.second)
                    + index,
                false);
            if (!value.isEmpty())
                items.append(item.first + value);
        }
        if (!items.isEmpty())
            lines.append(items.join(kItemSeparator));
    }
    return lines.join(QLatin1Char('\n'));
}

QString WinInspect::mainBoard() const
{
    return joinKnown({single("select Manufacturer from Win32_BaseBoard"), single("select Product from Win32_BaseBoard"),
                      item(QStringLiteral("Serial Number: "), single("select SerialNumber from Win32_BaseBoard"))});
}

QString WinInspect::bios() const
{
    return joinKnown({single("SELECT Manufacturer from Win32_BIOS"), single("SELECT Name from Win32_BIOS")});
}

QString WinInspect::totalMemory() const
{
    bool ok = false;
    const double bytes = single("SELECT TotalPhysicalMemory from Win32_ComputerSystem").toDouble(&ok);
    // Anything but a plausible byte count (up to an exbibyte) is no size the machine told.
    if (!ok || !std::isfinite(bytes) || bytes <= 0 || bytes >= 1e18)
        return QString();
    // Rounds to the nearest whole unit of 1024^3 bytes, since the system may report somewhat less
    // than is fitted: 17000000000 bytes is about 15.83 and reads "16 Gb".
    return QString::number(std::llround(bytes / 1024 / 1024 / 1024)) + QStringLiteral(" Gb");
}

// No text is built from another, so the order of these calls does not affect the contents; the
// order callers see is set in results().
void WinInspect::runAllQueries()
{
    m_makeAndModel = runComputerMakeAndModelQuery();
    m_operatingSystem = runOperatingSystemQuery();
    m_processor = runProcessorQuery();
    m_mainBoard = mainBoard();
    m_bios = bios();
    m_totalMemory = totalMemory();
    m_videoMode = single("SELECT VideoModeDescription from Win32_VideoController");
    m_networkAdapters = runNetworkAdapterDetailsQuery();
    m_networkConfigurations = runNetworkConfigurationsQuery();
    // These two queries select all properties of all devices. With echo on, they also write to
    // standard output, unlike the queries above.
    m_audio = dumpQuery(QStringLiteral("SELECT * from Win32_SoundDevice"), true, m_provider);
    m_camera = dumpQuery(QStringLiteral("SELECT * from Win32_PnPEntity"), true, m_provider);
}

QStringList WinInspect::results() const
{
    // The position is a contract: collectSystemDetails uses the DetailType numbers 0 to 10 as
    // indexes into this list, so a text moved here would appear under another type's name.
    return {m_makeAndModel,    m_operatingSystem, m_processor,       m_mainBoard,
            m_bios,            m_totalMemory,     m_videoMode,       m_networkAdapters,
            m_networkConfigurations, m_audio,     m_camera};
}
