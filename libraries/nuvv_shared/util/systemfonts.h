#pragma once

#include <QFont>
#include <QString>

// The fonts the desktop chose for the user.
class SystemFonts
{
public:
    virtual ~SystemFonts() = default;

    // Family of the font for dialogs and messages; empty when unknown.
    virtual QString messageFontFamily() const = 0;

    // The platform's implementation.
    static const SystemFonts& system();
};

namespace Util {

// A font of the desktop's message family, other attributes left to the defaults.
QFont systemMessageFont();

} // namespace Util
