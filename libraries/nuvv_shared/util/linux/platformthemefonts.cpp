/*
 * Answers the message font's family from a cache that one mutex guards, and asks Qt's font
 * database only for a new application object or after a fontDatabaseChanged signal.
 */
#include "util/linux/platformthemefonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

QString PlatformThemeFonts::messageFontFamily() const
{
    // The theme is known only once the GUI application exists (not just a core one).
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return {};
    const QMutexLocker locker(&m_mutex);
    if (m_application != application) {
        m_application = application;
        m_known = false;
        // With the application as context object the connection ends with it, so each new
        // application gets one of its own.
        QObject::connect(application, &QGuiApplication::fontDatabaseChanged, application, [this] {
            const QMutexLocker forget(&m_mutex);
            m_known = false;
        });
    }
    if (!m_known) {
        m_family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        m_known = true;
    }
    return m_family;
}

const SystemFonts& SystemFonts::system()
{
    static const PlatformThemeFonts fonts;
    return fonts;
}
