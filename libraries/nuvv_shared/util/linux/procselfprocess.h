#pragma once

#include "util/runningprocess.h"

// Reads the running process from /proc/self.
class ProcSelfProcess : public RunningProcess
{
public:
    QStringList arguments() const override;
    QString executablePath() const override;
};
