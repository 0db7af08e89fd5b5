#pragma once

#include "backend/earningshistoryitem.h"
#include "talk/shareddata.h"

#include <QList>
#include <QMetaType>

namespace Backend {

// One page of the user's earnings history. Its JSON form is the page object it was
// read from.
class EarningsHistory : public talk::SharedData
{
public:
    EarningsHistory();

    // -1 before a page is read; 0 when the service sent no decimal text.
    int pageNumber() const;
    int pageSize() const;
    int totalElementsNr() const;
    int totalPagesNr() const;
    QList<EarningsHistoryItem> earnings() const;

    // Forgets the page's numbers and earnings; the JSON form stays the last page read.
    void clear();
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::EarningsHistory)
