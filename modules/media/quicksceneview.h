/*
 * Declares a QML scene view whose QQuickWidget does the loading and drawing, while the class
 * remembers which context names it must clear on release.
 */
#pragma once

#include "shell/qmlsceneview.h"

#include <QStringList>

class QQuickWidget;

// QmlSceneView on a QQuickWidget.
class QuickSceneView : public QmlSceneView
{
    Q_OBJECT

public:
    explicit QuickSceneView(QWidget* parent = nullptr);
    ~QuickSceneView() override;

    void setContextObject(const QString& name, QObject* object) override;
    void setSource(const QUrl& url) override;
    void release() override;

private:
    QQuickWidget* m_view;
    QStringList m_contextNames;
};
