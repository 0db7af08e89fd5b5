#pragma once

#include "shell/qmlsceneview.h"

#include <QQuickWidget>

namespace NuvvTest {

// The Qt Quick widget that shows the scene of one of the client's scene views; null without
// a view.
inline QQuickWidget* quickWidget(const QmlSceneView* sceneView)
{
    return sceneView ? sceneView->findChild<QQuickWidget*>() : nullptr;
}

} // namespace NuvvTest
