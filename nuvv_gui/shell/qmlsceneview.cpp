#include "shell/qmlsceneview.h"

#include "shell/mediamodule.h"

QmlSceneView* QmlSceneView::create(QWidget* parent, QString* error)
{
    return MediaModule::create<QmlSceneView>("nuvvCreateQmlSceneView", parent, error);
}
