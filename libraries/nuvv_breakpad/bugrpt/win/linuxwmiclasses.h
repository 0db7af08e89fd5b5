#pragma once

#include <QByteArray>
#include <QList>
#include <QVariantHash>
#include <QVector>

class LinuxSystemSource;

// The WMI classes this machine can answer for, read from its files and system calls.
// Every value is a QString, a QStringList, a QVariantList of integers or null.
namespace LinuxWmiClasses {

struct WmiClass
{
    QByteArray name;
    // The class's properties in WMI's order of enumeration.
    QList<QByteArray> properties;
    // The instances, each keyed by property name.
    QVector<QVariantHash> (*instances)(const LinuxSystemSource& source);
};

// Null when the class is not known here; the name is compared without case.
const WmiClass* find(const QByteArray& name);

} // namespace LinuxWmiClasses
