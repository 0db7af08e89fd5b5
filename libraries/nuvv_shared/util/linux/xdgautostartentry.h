#pragma once

#include "util/autostartentry.h"

// A desktop file in the XDG autostart folder of the user's configuration.
class XdgAutostartEntry : public AutostartEntry
{
public:
    void install(const QString& programPath) override;
    void remove() override;

    // Where the desktop file lives.
    static QString filePath();
    // `path` as one quoted argument of an "Exec" key, escaped for the desktop-file format.
    static QString execValue(const QString& path);
};
