#pragma once

#include "settings/usersettings.h"

#include <QHash>
#include <QString>
#include <QVariantHash>

// What the settings store offers, on its worker thread and on its thread object.
class AbstractSettingsStorageInterface
{
public:
    virtual ~AbstractSettingsStorageInterface() = default;

    // Replaces the global row.
    virtual void updateGlobalSettings(const QVariantHash& globalSettings) = 0;
    // Replaces the row of each user in the hash; other users keep theirs.
    virtual void updateUserSettings(const QHash<QString, UserSettings>& settings) = 0;
    // Delivers everything stored.
    virtual void requestValues() = 0;
};
