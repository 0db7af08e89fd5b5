#pragma once

#include "talk/device.h"

#include <QList>
#include <optional>

class QComboBox;

// The device box every device widget shows: one item per device with the device as its
// data, and the rule by which a new list replaces the old one.
namespace DeviceList {

// The look and focus of a device box.
void setUpBox(QComboBox* box);

// Refills the box from `devices` (the "(not detected)" placeholder of `kind` when empty)
// and selects `current`, all without a signal of the box. The box is enabled only when
// there is a choice. When `current` is not valid it becomes the list's default device
// (the last marked default, else the first), which is returned for the widget to report
// as its own choice.
std::optional<talk::Device> fill(QComboBox* box, const QList<talk::Device>& devices, talk::Device* current, int kind);

// The device an item holds; nothing for index -1 or an item without data. Data of another
// type gives the null device.
std::optional<talk::Device> itemDevice(const QComboBox* box, int index);

} // namespace DeviceList
