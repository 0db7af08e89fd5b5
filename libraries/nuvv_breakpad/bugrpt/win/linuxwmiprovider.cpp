/*
 * Answers WMI queries written in a small subset of WQL. execQuery checks the namespace, parses the
 * text into a WqlQuery and resolves its class and property names through LinuxWmiClasses. Only
 * then does it run the class's instances function, filter the instances and append one object for
 * each that remains. Errors are therefore found before any system fact is read, and objects is
 * left untouched by them.
 */
#include "bugrpt/win/linuxwmiprovider.h"

#include "bugrpt/win/linuxwmiclasses.h"

#include <QRegularExpression>

namespace {

bool isCimV2(const QByteArray& nameSpace)
{
    return qstricmp(nameSpace.constData(), "ROOT\\CIMV2") == 0;
}

struct WqlQuery
{
    QList<QByteArray> properties;  // empty for "*"
    QByteArray className;
    QByteArray whereProperty;
    QString whereValue;  // null for "is not null"
};

// Accepts "*" or a list of names, one class and at most one condition: equality with digits or
// single-quoted text, or "is not null". Anything else, such as "and", "like" or another operator,
// fails. Query is filled only on success.
bool parseWql(const QByteArray& text, WqlQuery* query)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*select\\s+(\\*|\\w+(?:\\s*,\\s*\\w+)*)\\s+from\\s+(\\w+)"
                       "(?:\\s+where\\s+(\\w+)\\s*(?:=\\s*(\\d+|'[^']*')|(is\\s+not\\s+null)))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return false;
    const QString selected = match.captured(1);
    if (selected != QLatin1String("*")) {
        const QStringList names = selected.split(QLatin1Char(','));
        for (const QString& name : names)
            query->properties.append(name.trimmed().toLatin1());
    }
    query->className = match.captured(2).toLatin1();
    query->whereProperty = match.captured(3).toLatin1();
    QString value = match.captured(4);
    if (value.startsWith(QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2);
    // Null marks "is not null" for matchesWhere. Without a where clause whereProperty is empty,
    // and the value is not looked at.
    query->whereValue = match.captured(5).isEmpty() ? value : QString();
    return true;
}

// The class's spelling of a property name; empty when it has no such property.
QByteArray classPropertyName(const LinuxWmiClasses::WmiClass& wmiClass, const QByteArray& name)
{
    for (const QByteArray& property : wmiClass.properties) {
        if (qstricmp(property.constData(), name.constData()) == 0)
            return property;
    }
    return QByteArray();
}

bool matchesWhere(const QVariantHash& instance, const QByteArray& property, const QString& value)
{
    const QVariant found = instance.value(QString::fromLatin1(property));
    if (value.isNull())
        return found.isValid() && !found.isNull();
    // Equality compares text with case, so Index = 2 matches "2" but 02 does not. List values such
    // as IPAddress match no equality.
    return found.userType() == QMetaType::QString && found.toString() == value;
}

} // namespace

LinuxWmiProvider::LinuxWmiProvider(std::shared_ptr<LinuxSystemSource> source)
    : m_source(std::move(source))
{
}

qint32 LinuxWmiProvider::connectServer(const QByteArray& nameSpace)
{
    return isCimV2(nameSpace) ? 0 : InvalidNamespace;
}

qint32 LinuxWmiProvider::execQuery(const QByteArray& nameSpace, const QByteArray& text, QVector<WmiObject>* objects)
{
    if (!isCimV2(nameSpace))
        return InvalidNamespace;
    WqlQuery query;
    if (!parseWql(text, &query))
        return InvalidQuery;
    const LinuxWmiClasses::WmiClass* wmiClass = LinuxWmiClasses::find(query.className);
    if (!wmiClass)
        return InvalidQuery;

    // Stays empty for "*", which the loop below takes as every property. Names are stored in the
    // class's spelling because contains() compares case.
    QList<QByteArray> selected;
    for (const QByteArray& name : qAsConst(query.properties)) {
        const QByteArray property = classPropertyName(*wmiClass, name);
        if (property.isEmpty())
            return InvalidQuery;
        selected.append(property);
    }
    // The condition may name a property that is not selected, since it is tested on the whole
    // instance.
    const QByteArray whereProperty =
        query.whereProperty.isEmpty() ? QByteArray() : classPropertyName(*wmiClass, query.whereProperty);
    if (!query.whereProperty.isEmpty() && whereProperty.isEmpty())
        return InvalidQuery;

    const QVector<QVariantHash> instances = wmiClass->instances(*m_source);
    for (const QVariantHash& instance : instances) {
        if (!whereProperty.isEmpty() && !matchesWhere(instance, whereProperty, query.whereValue))
            continue;
        WmiObject object;
        // WMI delivers the properties in its own order, whatever the order of the query.
        for (const QByteArray& property : wmiClass->properties) {
            if (selected.isEmpty() || selected.contains(property))
                object.append({property, instance.value(QString::fromLatin1(property))});
        }
        objects->append(object);
    }
    return 0;
}

// The provider is created on the first call, and all callers share that one object.
std::shared_ptr<WmiProvider> WmiProvider::system()
{
    static const std::shared_ptr<WmiProvider> provider = std::make_shared<LinuxWmiProvider>();
    return provider;
}
