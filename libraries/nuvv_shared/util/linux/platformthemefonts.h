#pragma once

#include "util/systemfonts.h"

#include <QMutex>
#include <QPointer>

class QGuiApplication;

// The fonts of the Qt platform theme, which reads the desktop's settings (fontconfig,
// the desktop environment's theme).
class PlatformThemeFonts : public SystemFonts
{
public:
    QString messageFontFamily() const override;

private:
    // Some platforms ask fontconfig on every question, and every label of a timeline row
    // asks: the family is kept for the application that answered, until its fonts change.
    mutable QMutex m_mutex;
    mutable QPointer<QGuiApplication> m_application;
    mutable bool m_known = false;
    mutable QString m_family;
};
