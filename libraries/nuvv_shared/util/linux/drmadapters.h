#pragma once

#include "util/displayadapter.h"

#include <QVector>

// The PCI display adapters under <sysroot>/sys/class/drm, each with an identifier in
// the form PCI\VEN_vvvv&DEV_dddd&SUBSYS_ssssssss&REV_rr\<slot>, its driver's name as
// "ProviderName" and the driver module's version as "DriverVersion".
namespace DrmAdapters {

// The boot VGA adapter first, the others in card order. A card whose vendor or device
// cannot be read is left out.
QVector<DisplayAdapter> read();

// The device folder (under the sysroot) of the adapter read() puts first; empty when
// there is none.
QString primaryDevicePath();

} // namespace DrmAdapters
