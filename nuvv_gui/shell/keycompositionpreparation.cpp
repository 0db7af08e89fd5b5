#include "shell/keycompositionpreparation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>

#include <xcb/xcb.h>

KeyCompositionPreparation::KeyCompositionPreparation(QObject* parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

KeyCompositionPreparation::~KeyCompositionPreparation()
{
    finish();
}

void KeyCompositionPreparation::prepareWhenIdle()
{
    if (m_done || m_queued)
        return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        prepare();
    });
}

bool KeyCompositionPreparation::isDone() const
{
    return m_done;
}

bool KeyCompositionPreparation::nativeEventFilter(const QByteArray& eventType, void* message, long*)
{
    if (eventType == "xcb_generic_event_t"
        && (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f) == XCB_KEY_PRESS)
        finish();
    return false;
}

void KeyCompositionPreparation::prepare()
{
    if (m_done)
        return;
    QPlatformInputContext* context = QGuiApplicationPrivate::platformIntegration()->inputContext();
    // Another input method would be handed the empty key.
    if (!context || context->objectName() != QLatin1String("QComposeInputContext")) {
        finish();
        return;
    }
    // The context reads the table only for a field that takes keys.
    if (!context->inputMethodAccepted()) {
        connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &KeyCompositionPreparation::prepareWhenIdle,
                Qt::UniqueConnection);
        return;
    }
    // A key of no symbol composes nothing and leaves no composition begun.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, 0, 0, 0);
    context->filterEvent(&key);
    finish();
}

void KeyCompositionPreparation::finish()
{
    if (m_done)
        return;
    m_done = true;
    // Also when the application object goes first, as it deletes its children.
    if (qGuiApp) {
        disconnect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &KeyCompositionPreparation::prepareWhenIdle);
        qGuiApp->removeNativeEventFilter(this);
    }
}
