#pragma once

#include <QString>

// What every store offers, on its worker thread and on the thread object that queues
// calls for it.
class AbstractStorageInterface
{
public:
    virtual ~AbstractStorageInterface() = default;

    virtual bool isInitialized() const = 0;
    virtual QString databaseName() const = 0;
    virtual QString databaseDirectory() const = 0;

    virtual void initStorage(const QString& databaseName, const QString& directory) = 0;
    virtual void recreateStorage() = 0;
    virtual void closeStorage() = 0;
    virtual void clearStorage() = 0;
};
