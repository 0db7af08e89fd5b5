#pragma once

#include "chat_v2/abstractcallareawidget.h"

class QLabel;
class QmlSceneView;
class QVBoxLayout;
class SingleCallAreaController;

// The one-to-one call area: the QML scene "callarea.qml" over a SingleCallAreaController,
// which the scene sees as "qml_callAreaController". The scene is loaded anew for every
// conversation and unloaded by clear().
class SingleCallAreaWidget : public AbstractCallAreaWidget
{
    Q_OBJECT

public:
    explicit SingleCallAreaWidget(QWidget* parent = nullptr);
    ~SingleCallAreaWidget() override;

    SingleCallAreaController* controller() const { return m_controller; }
    // Null until the first call, and when the scene cannot be shown: then a message says so.
    QmlSceneView* view() const { return m_view; }

    void setCallPopupVisible(bool visible) override;
    bool isCallAreaExpanded() const override;
    bool isFullScreenState() const override;

public slots:
    void setCallAreaExpanded(bool expanded) override;
    void setFullScreenState(bool fullscreen) override;
    void setCall(const QString& conferenceJid) override;
    void clear() override;

private:
    void createView();

    QmlSceneView* m_view = nullptr;
    QLabel* m_viewMissing = nullptr;
    SingleCallAreaController* m_controller;
    QVBoxLayout* m_layout;
};
