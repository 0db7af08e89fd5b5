#pragma once

#include "backend/dogooditem.h"
#include "talk/shareddata.h"

#include <QList>
#include <QMetaType>

namespace Backend {

// The charity state the service sends: the streak, the best streak, how long the state
// holds and the history entries. Its JSON form is the object it was read from.
class DoGood : public talk::SharedData
{
public:
    DoGood();

    int counter() const;
    int highscore() const;
    // Milliseconds since the epoch (UTC) until which the state is valid.
    qint64 expireTime() const;
    QList<DoGoodItem> items() const;
    bool hasItems() const;
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::DoGood)
