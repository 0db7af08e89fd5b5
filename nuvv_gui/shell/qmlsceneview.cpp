#include "shell/qmlsceneview.h"

#include "shell/mediamodule.h"
#include "util/moduleloader.h"

QmlSceneView* QmlSceneView::create(QWidget* parent, QString* error)
{
    return mediaModule().create<QmlSceneView>("nuvvCreateQmlSceneView", parent, error);
}
