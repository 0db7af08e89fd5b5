/*
 * Hosts the QML call scene and links it to a controller that holds the call's state. setCall
 * passes the conversation to the controller, creates the view at first need and then loads the
 * scene; clear unloads the scene but keeps the view for the next call. The controller's changes
 * leave the widget as toggleChat and toggleFullScreen, whether they began in the scene or in a
 * setter here.
 */
#include "chat_v2/singlecallareawidget.h"

#include "shell/application.h"
#include "shell/qmlsceneview.h"
#include "singlecallareacontroller.h"
#include "util/logging.h"
#include "util/singleinstance.h"
#include "widgets/messagebox.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The scene looks the controller up by this very name, so both must change together.
const QString controllerProperty = QStringLiteral("qml_callAreaController");
const QUrl sceneUrl(QStringLiteral("qrc:///nuvv_gui/chat_v2/qml/callarea.qml"));

} // namespace

SingleCallAreaWidget::SingleCallAreaWidget(QWidget* parent)
    : AbstractCallAreaWidget(parent)
    , m_controller(new SingleCallAreaController(this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("SingleCallAreaWidget"));
    m_layout->setContentsMargins(0, 0, 0, 0);

    // A change, from the scene or from here, is announced once.
    connect(m_controller, &SingleCallAreaController::callAreaExpanded, this,
            [this] { emit toggleChat(m_controller->isCallAreaExpanded()); });
    connect(m_controller, &SingleCallAreaController::fullScreenStateChanged, this,
            [this] { emit toggleFullScreen(m_controller->isFullScreenState()); });
    connect(m_controller, &SingleCallAreaController::showAddParticipantMenu, this, [this](const QRect& rect) {
        // The scene gives the rectangle in the view's coordinates, while the menu needs screen
        // coordinates; only the corner is mapped, the size stays.
        if (m_view)
            showAddParticipantMenu(QRect(m_view->mapToGlobal(rect.topLeft()), rect.size()));
    });
    connect(m_controller, &SingleCallAreaController::showMicError, this, [] {
        Application* application = Application::instance();
        SingleInstance* instance = application ? application->singleInstance() : nullptr;
        MessageBox::critical(instance ? instance->activationWindow() : nullptr, tr("No device found"),
                             tr("No microphone detected. Please ensure your microphone is working properly in order "
                                "to place a call."));
    });
}

SingleCallAreaWidget::~SingleCallAreaWidget()
{
    if (!m_view)
        return;
    // The view is deleted later: its scene must not reach the controller, which goes now.
    m_layout->removeWidget(m_view);
    // Without a parent the view is not destroyed along with this widget, and deleteLater alone
    // disposes of it.
    m_view->setParent(nullptr);
    m_view->release();
    m_view->deleteLater();
}

void SingleCallAreaWidget::setCallPopupVisible(bool visible)
{
    m_controller->setCallPopupVisible(visible);
}

bool SingleCallAreaWidget::isCallAreaExpanded() const
{
    return m_controller->isCallAreaExpanded();
}

bool SingleCallAreaWidget::isFullScreenState() const
{
    return m_controller->isFullScreenState();
}

// A change is announced through the controller's signal. If the state is already the wanted one,
// toggleChat is emitted directly, so the caller gets an answer either way.
void SingleCallAreaWidget::setCallAreaExpanded(bool expanded)
{
    if (expanded != m_controller->isCallAreaExpanded())
        m_controller->setCallAreaExpanded(expanded);
    else
        emit toggleChat(expanded);
}

// Works as setCallAreaExpanded does: an unchanged state is announced from here.
void SingleCallAreaWidget::setFullScreenState(bool fullscreen)
{
    if (fullscreen != m_controller->isFullScreenState())
        m_controller->setFullScreenState(fullscreen);
    else
        emit toggleFullScreen(fullscreen);
}

void SingleCallAreaWidget::setCall(const QString& conferenceJid)
{
    // A conversation whose call moved to a group it made shows its next call afresh.
    if (conferenceJid == conversationJid() && m_controller->followsCurrentCall())
        return;
    AbstractCallAreaWidget::setCall(conferenceJid);
    // The controller gets the call before the scene loads, so the scene starts with the right
    // data.
    m_controller->setCall(conferenceJid);
    if (!m_view)
        createView();
    if (m_view)
        m_view->setSource(sceneUrl);
}

// Leaves m_view null on failure, so the next setCall tries again; the message label is made only
// once.
void SingleCallAreaWidget::createView()
{
    QString error;
    m_view = QmlSceneView::create(nullptr, &error);
    if (!m_view) {
        qCCritical(lcGui) << "No call scene:" << error;
        if (!m_viewMissing) {
            m_viewMissing = new QLabel(tr("The call cannot be shown: a part of the program is missing or damaged. "
                                          "Installing the program again mends it."),
                                       this);
            m_viewMissing->setObjectName(QStringLiteral("callAreaViewMissing"));
            m_viewMissing->setAlignment(Qt::AlignCenter);
            m_viewMissing->setWordWrap(true);
            m_layout->addWidget(m_viewMissing);
        }
        return;
    }
    m_view->setObjectName(QStringLiteral("callAreaView"));
    // Must precede setSource, since the scene's bindings look for the controller while loading.
    m_view->setContextObject(controllerProperty, m_controller);
    // The view was created without a parent; the layout makes it a child of this widget.
    m_layout->addWidget(m_view);
}

void SingleCallAreaWidget::clear()
{
    // An empty URL unloads the scene first, so it does not react while the controller is being
    // emptied.
    if (m_view)
        m_view->setSource(QUrl());
    m_controller->clear();
    AbstractCallAreaWidget::clear();
}
