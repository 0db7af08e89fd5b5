#pragma once

#include "util/systemfonts.h"

// The fonts of the Qt platform theme, which reads the desktop's settings (fontconfig,
// the desktop environment's theme).
class PlatformThemeFonts : public SystemFonts
{
public:
    QString messageFontFamily() const override;
};
