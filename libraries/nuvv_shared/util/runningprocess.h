#pragma once

#include <QString>
#include <QStringList>

// What the operating system reports about the running process.
class RunningProcess
{
public:
    virtual ~RunningProcess() = default;

    // The arguments as the system holds them, the program first; empty when unreadable.
    virtual QStringList arguments() const = 0;
    // Absolute path of the running executable; empty when the system does not tell.
    virtual QString executablePath() const = 0;

    // The platform's implementation.
    static const RunningProcess& system();
};
