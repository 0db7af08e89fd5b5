#include "shell/openglondemand.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QtCore/private/qcoreapplication_p.h>
#include <QtGui/private/qopenglcontext_p.h>

#include <utility>

namespace {

bool tried = false;

std::function<void()>& beforeFirstContext()
{
    static std::function<void()> action;
    return action;
}

// Stands in as the shared context while the application object is built: the web engine
// then leaves its own out. It never gets a native context.
QOpenGLContext*& standIn()
{
    static QOpenGLContext* context = nullptr;
    return context;
}

void deleteSharedContext()
{
    QOpenGLContext* context = qt_gl_global_share_context();
    qt_gl_set_global_share_context(nullptr);
    delete context;
}

} // namespace

void OpenGlOnDemand::holdBack()
{
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    if (QCoreApplication::instance() || qt_gl_global_share_context())
        return;
    standIn() = new QOpenGLContext;
    qt_gl_set_global_share_context(standIn());
}

void OpenGlOnDemand::applicationCreated()
{
    if (!standIn())
        return;
    if (qt_gl_global_share_context() == standIn())
        qt_gl_set_global_share_context(nullptr);
    delete std::exchange(standIn(), nullptr);
}

bool OpenGlOnDemand::ensure()
{
    if (const QOpenGLContext* shared = qt_gl_global_share_context(); shared && shared != standIn())
        return shared->isValid();
    if (std::exchange(tried, true) || !QCoreApplication::instance())
        return false;
    applicationCreated();
    if (beforeFirstContext())
        beforeFirstContext()();
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, false);
    auto* context = new QOpenGLContext;
    if (!context->create()) {
        delete context;
        return false;
    }
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(deleteSharedContext);
    return true;
}

void OpenGlOnDemand::useSoftwareOpenGl()
{
    // On xcb Qt itself ignores the attribute: Mesa is told directly.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    if (!QCoreApplication::instance()) {
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
        return;
    }
    // The public setter warns once the application object exists, for the attributes the
    // object reads when it is built; this one is read later, by the web engine.
    QCoreApplicationPrivate::attribs |= 1u << Qt::AA_UseSoftwareOpenGL;
}

void OpenGlOnDemand::setBeforeFirstContext(std::function<void()> action)
{
    beforeFirstContext() = std::move(action);
}
