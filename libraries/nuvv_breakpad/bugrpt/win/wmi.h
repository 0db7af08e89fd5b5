#pragma once

#include "bugrpt/win/wmiprovider.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <memory>

// One connection to a WMI namespace for one query. Each failing step is logged as a
// warning and thrown as std::runtime_error.
class WMI
{
public:
    // Property name and value text, in the order of delivery.
    using Result = QList<QPair<QByteArray, QByteArray>>;

    explicit WMI(const QByteArray& nameSpace, std::shared_ptr<WmiProvider> provider = WmiProvider::system());
    ~WMI();
    WMI(const WMI&) = delete;
    WMI& operator=(const WMI&) = delete;

    // Every property of every returned object; arrays read as their elements, each after
    // one blank, and values of other types as empty text. With echo, every property is
    // also written to standard output, with an empty line after each object.
    Result runQuery(const QByteArray& query, bool echo);

private:
    std::shared_ptr<WmiProvider> m_provider;
    QByteArray m_nameSpace;
};
