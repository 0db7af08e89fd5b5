#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace Backend {

// The names the service's notification feed uses on the wire for the group and type
// numbers of MyZubbNotificationItem. Built once on first use and read-only afterwards,
// so any thread may read them.
class NotificationNames
{
public:
    static const QHash<int, QString>& groups();
    static const QHash<int, QString>& types();

    // Names of the rows whose number has all its bits in the mask, by ascending number.
    static QStringList namesInMask(const QHash<int, QString>& table, int mask);
    // The number of the row with exactly this name; 0 when there is none.
    static int numberOf(const QHash<int, QString>& table, const QString& name);
};

} // namespace Backend
