#pragma once

#include <QByteArray>
#include <QPair>
#include <QVariant>
#include <QVector>

#include <memory>

// One property of an object that a query returns: its name and its value, which is a
// QString, a QStringList (an array of strings), a QVariantList of integers (an array of
// 32-bit integers) or null.
using WmiProperty = QPair<QByteArray, QVariant>;
using WmiObject = QVector<WmiProperty>;

// Where WMI's answers come from: this machine (LinuxWmiProvider) or, in tests, a fake.
// Failures are WMI's result codes, negative 32-bit numbers.
class WmiProvider
{
public:
    static constexpr qint32 InvalidNamespace = static_cast<qint32>(0x8004100EU);
    static constexpr qint32 InvalidQuery = static_cast<qint32>(0x80041017U);

    virtual ~WmiProvider() = default;

    // 0 when the namespace can be queried, otherwise the failure code.
    virtual qint32 connectServer(const QByteArray& nameSpace) = 0;
    // 0 and the returned objects in delivery order, otherwise the failure code. Called
    // from any thread.
    virtual qint32 execQuery(const QByteArray& nameSpace, const QByteArray& query, QVector<WmiObject>* objects) = 0;

    // The provider that reads this machine.
    static std::shared_ptr<WmiProvider> system();
};
