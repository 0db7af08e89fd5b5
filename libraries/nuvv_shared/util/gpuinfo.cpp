#include "util/gpuinfo.h"

#include "util/linux/drmadapters.h"

class GpuInfoPrivate
{
public:
    QVector<DisplayAdapter> adapters;
};

GpuInfo::GpuInfo()
    : d(new GpuInfoPrivate)
{
}

GpuInfo::~GpuInfo() = default;

void GpuInfo::collectAdapters()
{
    d->adapters = DrmAdapters::read();
}

QVector<DisplayAdapter> GpuInfo::adapters() const
{
    return d->adapters;
}

DisplayAdapter GpuInfo::primaryAdapter() const
{
    return d->adapters.isEmpty() ? DisplayAdapter() : d->adapters.first();
}

void GpuInfo::writeJson(QJsonObject& out) const
{
    SystemInfo::writeJson(out);
    for (int i = 0; i < d->adapters.size(); ++i)
        out.insert(QStringLiteral("gpu%1").arg(i), d->adapters.at(i).toJson());
}
