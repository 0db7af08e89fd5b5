#pragma once

#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

#include <vector>

namespace gpu {

// One container of display diagnostics: typed properties and named child containers.
// Properties keep their type: unsigned int, int, bool or text; others are not reported.
struct DiagnosticsContainer
{
    QString name;
    QVector<QPair<QString, QVariant>> properties;
    std::vector<DiagnosticsContainer> children;
};

// A source of display diagnostics for the system-details report. The platform has none
// built in; one is installed with gpu::setDiagnosticsProvider.
class DiagnosticsProvider
{
public:
    virtual ~DiagnosticsProvider() = default;

    // The display-device container: its own properties and one child per display device.
    // False when the provider cannot deliver it.
    virtual bool displayDevices(DiagnosticsContainer* container) = 0;
};

} // namespace gpu
