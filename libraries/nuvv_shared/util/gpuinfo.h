#pragma once

#include "util/displayadapter.h"
#include "util/systeminfo.h"

#include <QVector>

#include <memory>

class GpuInfoPrivate;

// The system description plus the display adapters, primary adapter first.
class GpuInfo : public SystemInfo
{
public:
    GpuInfo();
    ~GpuInfo() override;

    // Lists the display adapters.
    void collectAdapters();
    QVector<DisplayAdapter> adapters() const;
    // The first adapter; without adapters, an empty one whose ids are 0x0000.
    DisplayAdapter primaryAdapter() const;

    // Adds one "gpu%0" per adapter, numbered in list order.
    void writeJson(QJsonObject& out) const override;

private:
    std::unique_ptr<GpuInfoPrivate> d;
};
