#pragma once

#include "alertsound.h"
#include "talk/device.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QVariantHash>

// The settings of one user who signed in on this machine.
struct UserSettings
{
    QVariantHash settings;
    // Per contact JID.
    QHash<QString, QVariantHash> jidSettings;
    // Recently used devices.
    QList<talk::Device> deviceList;
    QList<AlertSound> alertSettings;

    // The stored form: JSON text (indented) of an object with "settings", "deviceList",
    // "jidSettings" and "alertSettings".
    QByteArray toJson() const;
    // Text that is no JSON gives a warning and an empty record; alerts of unknown types
    // are skipped.
    static UserSettings fromJson(const QByteArray& data);
};

Q_DECLARE_METATYPE(UserSettings)
