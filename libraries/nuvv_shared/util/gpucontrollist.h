#pragma once

#include "util/displayadapter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

// One GPU control list: entries of conditions on the operating system and the primary
// display adapter, each naming features that must not be used where it matches.
class GpuControlList
{
public:
    // A list from its JSON text. Text that is not JSON, or whose top level is not an
    // object, gives a list without entries.
    explicit GpuControlList(const QByteArray& json);
    // The list in a file or resource; without entries when it cannot be read.
    static GpuControlList fromFile(const QString& path);

    // One map {"id", "feature"} per feature of every matching entry, in entry order.
    QVariantList match(const QString& osType, const QString& osVersion, const DisplayAdapter& primary) const;

    // An empty condition matches; otherwise its "type" must be the machine's or "any",
    // and its "version" condition must hold for the machine's "major.minor".
    static bool matchesOs(const QJsonObject& os, const QString& osType, const QString& osVersion);

private:
    static bool entryMatches(const QJsonObject& entry, const QString& osType, const QString& osVersion,
                             const DisplayAdapter& primary);

    QJsonArray m_entries;
};
