/*
 * Fills a combo box with audio devices, storing each device as item data so that a picked index
 * can be turned back into a device. When the current device is invalid, fill() chooses one, writes
 * it through the pointer and returns it, so the caller can tell its own choice from a given
 * device.
 */
#include "settings/devicelist.h"

#include "util/logging.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace DeviceList {

void setUpBox(QComboBox* box)
{
    box->setFixedHeight(32);
    box->setFocusPolicy(Qt::StrongFocus);
    box->setProperty("nuvv_plain", true);
    QPalette palette = box->palette();
    palette.setBrush(QPalette::Base, QColor(0xF6, 0xF6, 0xF6));
    box->setPalette(palette);
}

std::optional<talk::Device> fill(QComboBox* box, const QList<talk::Device>& devices, talk::Device* current, int kind)
{
    qCDebug(lcGui) << "Devices:" << devices << "current:" << *current;
    // Clearing, adding and selecting would otherwise each look like a choice by the user.
    const QSignalBlocker blocker(box);
    const bool valid = current->isValid();
    box->clear();
    QList<talk::Device> shown = devices;
    if (shown.isEmpty())
        shown.append(talk::Device::none(kind));
    qCDebug(lcGui) << "Shown devices:" << shown;

    // The first entry serves unless one is marked default; if several are, the last wins.
    talk::Device fallback = shown.first();
    for (const talk::Device& device : qAsConst(shown)) {
        box->addItem(device.dname(), QVariant::fromValue(device));
        if (device.isDefault())
            fallback = device;
    }
    // A single entry, including the placeholder, leaves nothing to choose.
    box->setEnabled(box->count() > 1);

    std::optional<talk::Device> chosen;
    if (!valid) {
        *current = fallback;
        chosen = fallback;
    }
    // A valid device missing from the list leaves the box without a selection; it stays current
    // and nothing is returned.
    int selected = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i).value<talk::Device>() == *current) {
            selected = i;
            break;
        }
    }
    box->setCurrentIndex(selected);
    return chosen;
}

std::optional<talk::Device> itemDevice(const QComboBox* box, int index)
{
    if (index < 0)
        return std::nullopt;
    // An index past the end gives an invalid variant and so no device.
    const QVariant data = box->itemData(index);
    if (!data.isValid())
        return std::nullopt;
    return data.canConvert<talk::Device>() ? data.value<talk::Device>() : talk::Device();
}

} // namespace DeviceList
