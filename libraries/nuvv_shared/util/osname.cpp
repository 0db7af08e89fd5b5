/*
 * Supplies the operating system's version and name, gathered together once and kept for the life
 * of the process, plus two text helpers that need no such state: one cleans a product name, the
 * other names a Windows version.
 */
#include "util/osname.h"

#include "util/systeminfo.h"

#include <QHash>
#include <QSysInfo>

namespace Util {

namespace {

struct OsNames
{
    QString version;
    QString name;
};

const OsNames& osNames()
{
    // The static's initialiser runs once, even when several threads ask first.
    static const OsNames names = [] {
        SystemInfo info;
        info.collectOsInfo();
        return OsNames{info.osVersionString(), osNameFromProductName(QSysInfo::prettyProductName())};
    }();
    return names;
}

} // namespace

QString osVersion()
{
    return osNames().version;
}

QString osName()
{
    return osNames().name;
}

QString osNameFromProductName(const QString& productName)
{
    // Trimmed first, so a name of blanks alone also becomes "Linux".
    QString name = productName.trimmed();
    name.replace(QLatin1Char(';'), QLatin1Char(','));
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

QString windowsName(const QString& version)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("5.0"), QStringLiteral("2000")},
        {QStringLiteral("5.1"), QStringLiteral("XP")},
        {QStringLiteral("5.2"), QStringLiteral("XP x64")},
        {QStringLiteral("6.0"), QStringLiteral("Vista")},
        {QStringLiteral("6.1"), QStringLiteral("7")},
        {QStringLiteral("6.2"), QStringLiteral("8")},
        {QStringLiteral("6.3"), QStringLiteral("8.1")},
        {QStringLiteral("10.0"), QStringLiteral("10")},
    };
    // Keeps the first two fields, so "10.0.19045" is looked up as "10.0" and gives "Windows 10".
    const QString majorMinor = version.section(QLatin1Char('.'), 0, 1);
    return QStringLiteral("Windows %1").arg(names.value(majorMinor, QStringLiteral("(Unknown)")));
}

} // namespace Util
