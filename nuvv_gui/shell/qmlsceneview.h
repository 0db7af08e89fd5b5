#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

// A widget that shows one of the client's QML scenes, with the client's own QML types
// ("zubb.qmlcomponents") and the "avatar" image provider. Qt Quick lives in the media
// module (shell/mediamodule.h), loaded when the first view is made.
class QmlSceneView : public QWidget
{
    Q_OBJECT

public:
    // Null, with `error` set, when the module cannot be loaded.
    static QmlSceneView* create(QWidget* parent, QString* error = nullptr);
    // Runs `ready` on `receiver`'s thread once the module is loaded, at once when it is:
    // the first load, seconds on a busy machine, then holds no window. Nothing runs when
    // the receiver is gone by then; a module that cannot load lets create() say why.
    static void whenLoadable(QObject* receiver, const std::function<void()>& ready);

    // Shows `object` to the scenes under `name`; null withdraws it.
    virtual void setContextObject(const QString& name, QObject* object) = 0;
    // Loads the scene; an empty address unloads it.
    virtual void setSource(const QUrl& url) = 0;
    // Unloads the scene and withdraws what the view showed it: for a view deleted later
    // than the objects its scene saw.
    virtual void release() = 0;

protected:
    using QWidget::QWidget;
};
