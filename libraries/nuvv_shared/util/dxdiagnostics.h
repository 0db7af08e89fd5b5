#pragma once

#include "util/diagnosticsprovider.h"

#include <QByteArray>
#include <QMap>
#include <QVariantMap>

#include <memory>

namespace gpu {

// Installs the provider that the diagnostics below read; null removes it.
void setDiagnosticsProvider(std::shared_ptr<DiagnosticsProvider> provider);

// The display-device diagnostics as nested maps; false without a provider or when it
// fails. Calls from several threads run one at a time.
bool GetDxDiagnostics(QMap<QString, QVariant>& output);

// A container's properties and, while depth is above 0, its children as nested maps.
// Booleans become "true"/"false"; properties of other types and unnamed entries are
// left out; a later entry replaces an earlier one of the same name.
void readDxDiagContainer(QVariantMap& output, const DiagnosticsContainer& container, int depth);

// The diagnostics as an indented JSON document; false, and out unchanged, when there
// are none or out is null.
bool dxDiagnosticsJson(QByteArray* out);

} // namespace gpu
