#pragma once

#include "bugrpt/win/wmiprovider.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

// Answers queries from a table keyed by the exact query text; any other query fails as
// an invalid one. With `unavailable`, every connection fails as when WMI is missing.
class FakeWmiProvider : public WmiProvider
{
public:
    static constexpr qint32 Unavailable = static_cast<qint32>(0x800706BAU);

    // One object with one string property.
    void answer(const QByteArray& query, const QByteArray& property, const QVariant& value)
    {
        answers.insert(query, {WmiObject{{property, value}}});
    }

    qint32 connectServer(const QByteArray&) override
    {
        return unavailable ? Unavailable : 0;
    }

    qint32 execQuery(const QByteArray&, const QByteArray& query, QVector<WmiObject>* objects) override
    {
        {
            QMutexLocker locker(&mutex);
            asked.append(QString::fromLatin1(query));
        }
        if (!answers.contains(query))
            return InvalidQuery;
        *objects = answers.value(query);
        return 0;
    }

    QStringList queries() const
    {
        QMutexLocker locker(&mutex);
        return asked;
    }

    QHash<QByteArray, QVector<WmiObject>> answers;
    bool unavailable = false;

private:
    mutable QMutex mutex;
    QStringList asked;
};
