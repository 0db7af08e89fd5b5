#pragma once

#include "backend/combinedearningitem.h"
#include "talk/shareddata.h"

#include <QList>
#include <QMetaType>

namespace Backend {

// The block of the earnings screen that combines several figures, in display order,
// with the times that tell when to ask for it again. Its JSON form is the block object
// it was read from.
class CombinedEarnings : public talk::SharedData
{
public:
    CombinedEarnings();

    // The only block id this record takes in.
    static QString blockId();

    QString id() const;
    // Milliseconds.
    qint64 date() const;
    qint64 expireTime() const;
    qint64 refreshInterval() const;
    // Sorted by group, then by order within the group.
    QList<CombinedEarningItem> items() const;

    // True for a block that was taken in and has figures to show.
    bool isValid() const;
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::CombinedEarnings)
