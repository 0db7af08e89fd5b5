/*
 * Keeps the pop-up's visibility and its video in step with the call engine, the session and the
 * chat open in the main window. Call events bind one conversation to the controller through
 * bindTo(), and shouldShowVideo() compares that conversation with the engine's focused call.
 * updateVisibility() is where the state changes meet: it works everything out afresh, so it can be
 * called at any time. The QML scene is made on first need and shown in steps: module loaded, scene
 * created hidden, pop-up painted, scene shown. Dragging by the header and painting the header's
 * background go through eventFilter().
 */
#include "mainwindow/callpopupwidget.h"

#include "activity_v2/callsview.h"
#include "callpopupcontroller.h"
#include "models/abstractconversationmodel.h"
#include "models/callsmodel.h"
#include "sessionmanager.h"
#include "shell/openglondemand.h"
#include "shell/qmlsceneview.h"
#include "talk/callinstance.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "util/logging.h"
#include "widgets/widgetutils.h"
#include "widgets/windowtranslucency.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor backgroundColor("#31353f");
const QColor headerColor("#2C2F38");
constexpr qreal cornerRadius = 8;
const char controllerProperty[] = "qml_popupCallAreaController";

// A call from one of the caller's devices carries the device's resource; the pop-up names
// every call by its conversation, as the engine's call events and the main window do.
QString conversationOf(const talk::CallInstance* call)
{
    return talk::userJid(call->jid());
}

} // namespace

CallPopupWidget::CallPopupWidget(CallsModel* model, talk::MediaEngine* mediaEngine, SessionManager* sessionManager,
                                 QWidget* parent)
    : QWidget(parent)
    , m_mediaEngine(mediaEngine)
    , m_sessionManager(sessionManager)
    , m_callsView(new CallsView(model, mediaEngine, 1, nullptr))
{
    setObjectName(QStringLiteral("CallPopupWidget"));
    setMouseTracking(true);
    WindowTranslucency::apply(this);
    // Together with WindowDoesNotAcceptFocus below, this lets the window appear during a call
    // without taking the keyboard from what the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt::Widget adds no flag of its own, so it is the missing parent that makes this a top-level
    // window.
    setWindowFlags(Qt::Widget | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                   | Qt::CustomizeWindowHint);
    setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(this, backgroundColor);

    m_callsView->setFixedWidth(videoSize.width());
    connect(m_callsView, &CallsView::showProfile, this, &CallPopupWidget::showProfile);
    connect(m_callsView, &CallsView::showConversation, this, &CallPopupWidget::showConversation);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("callPopupHeader"));
    // The header is a plain QWidget, so its mouse and paint events are handled in eventFilter(). A
    // press on the icon or the title gets there too, because a plain QLabel passes mouse events on
    // to its parent.
    m_header->installEventFilter(this);
    m_iconLabel = new QLabel(m_header);
    m_titleLabel = new QLabel(m_header);
    m_titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    WidgetUtils::setForegroundColor(m_titleLabel, Qt::white);
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(10, 5, 10, 0);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(m_iconLabel);
    headerLayout->addWidget(m_titleLabel);

    m_controller = new CallPopupController(this);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_mainLayout->addWidget(m_header);
    // The calls view was created without a parent; adding it to the layout makes it a child of
    // this widget, which then deletes it.
    m_mainLayout->addWidget(m_callsView);
    // Ties the window to its size hint, so that it grows and shrinks by itself when the video is
    // shown or hidden or the calls need another height.
    m_mainLayout->setSizeConstraint(QLayout::SetFixedSize);

    const QPixmap icon = QApplication::windowIcon().pixmap(24, 24);
    setWindowIcon(QIcon(icon));
    m_iconLabel->setPixmap(icon);
    setWindowTitle(tr("Calls"));
    m_titleLabel->setText(tr("Calls"));
}

CallPopupWidget::~CallPopupWidget()
{
    if (m_videoView)
        m_videoView->release();
}

void CallPopupWidget::setVisible(bool visible)
{
    // show() ends in this virtual as well, so the order holds however the pop-up is shown.
    if (visible)
        OpenGlOnDemand::ensure();
    QWidget::setVisible(visible);
}

// The QML engine and its scene cost the process several MiB: they come with the first video.
void CallPopupWidget::createVideoView()
{
    QString error;
    // Stays null on failure, which is why the other methods test the pointer before they use it.
    m_videoView = QmlSceneView::create(this, &error);
    if (!m_videoView) {
        qCCritical(lcGui) << "No call video scene:" << error;
        return;
    }
    m_videoView->setFixedSize(videoSize);
    // The explicit hide keeps the layout from showing the new child on its own. updateVisibility()
    // then finds it hidden and schedules the first showing.
    m_videoView->hide();
    // The controller goes in before the source, so that it is there when the QML loads.
    m_videoView->setContextObject(QLatin1String(controllerProperty), m_controller);
    m_videoView->setSource(QUrl(QStringLiteral("qrc:///nuvv_gui/chat_v2/qml/callpopupvideoarea.qml")));
    // Between the header and the calls.
    m_mainLayout->insertWidget(1, m_videoView);
}

void CallPopupWidget::activeChatChanged(const QString& conversationJid)
{
    // An unchanged chat stops here, since updateVisibility() would emit videoStateChanged() again
    // for nothing.
    if (conversationJid == m_activeChat)
        return;
    m_activeChat = conversationJid;
    updateVisibility();
}

void CallPopupWidget::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    updateVisibility();
}

bool CallPopupWidget::shouldShowVideo() const
{
    // The conversation of the focused call must be the one bound by bindTo() and must not be the
    // one open in the main window. With the controller on A and a focused video call in progress
    // with A, an open chat B gives true and an open chat A gives false. The empty test is needed
    // because an unbound controller has an empty jid too, which would match.
    const talk::CallInstance* call = m_mediaEngine ? m_mediaEngine->focusedCall() : nullptr;
    if (!call)
        return false;
    const QString jid = conversationOf(call);
    return !jid.isEmpty() && m_controller->jid() == jid && jid != m_activeChat && !talk::isConferenceJid(jid)
        && !talk::isPhoneNumberJid(jid) && call->hasVideo() && call->isInProgress();
}

void CallPopupWidget::updateVisibility()
{
    const bool video = shouldShowVideo();
    // The pending flag keeps further updates from asking for the module again while the first
    // request still waits.
    if (video && !m_videoView && !m_videoViewPending) {
        // The answered call shows at once; its picture follows when the module is there.
        m_videoViewPending = true;
        // The condition is tested again in the callback, because the call may have ended, lost the
        // focus or come into view in the main window by then.
        QmlSceneView::whenLoadable(this, [this] {
            m_videoViewPending = false;
            if (!m_videoView && shouldShowVideo()) {
                createVideoView();
                updateVisibility();
            }
        });
    }
    if (m_videoView && !video) {
        m_videoView->hide();
    } else if (m_videoView && m_videoView->isHidden()) {
        // The scene's first frame takes a while: it comes after the pop-up painted the call.
        m_videoAfterPaint = true;
        // Asks for that paint even if nothing else changed. On a pop-up that is still hidden it
        // has no effect, and the flag waits for the first paint after setVisible() below.
        update();
    }

    QAbstractItemModel* model = m_callsView->model();
    // Looks for the open chat among the listed calls. MatchFixedString compares whole strings
    // without regard to case, and one hit is enough.
    const QModelIndexList looked =
        model ? model->match(model->index(0, 0, m_callsView->rootIndex()), AbstractConversationModel::IdRole,
                             m_activeChat, 1, Qt::MatchFixedString)
              : QModelIndexList();
    const bool connected = m_sessionManager && m_sessionManager->sessionState() == SessionManager::Connected;
    // Counted by the calls that have not ended: a call that ends while another one is looked
    // at would leave the pop-up showing nothing.
    const int calls = m_mediaEngine ? m_mediaEngine->activeCallCount() : 0;
    // With one call whose chat is open the pop-up hides; with one call and another chat open it
    // shows; with two calls it shows in both cases. Without a connected session it is hidden
    // whatever the calls are.
    setVisible(connected && calls > 0 && (calls > 1 || looked.isEmpty()));
    // Emitted on each update, changed or not. It tells whether a video is wanted, which can be
    // true while the scene is still loading or waiting for the paint.
    emit videoStateChanged(video);
}

void CallPopupWidget::bindTo(const QString& jid)
{
    // The jid must be set first, because shouldShowVideo() compares it with the focused call.
    m_controller->setJid(jid);
    updateVisibility();
}

void CallPopupWidget::onCallInitiated(const QString& callJid)
{
    talk::CallInstance* call = m_mediaEngine ? m_mediaEngine->callInstance(callJid) : nullptr;
    if (!call)
        return;
    // The lambdas hold the call weakly and test it before use, so they do not keep a pointer to a
    // call that is gone.
    const QPointer<talk::CallInstance> guarded(call);
    connect(call, &talk::CallInstance::remoteVideoMutedChanged, this, [this, guarded] {
        if (guarded && guarded->isFocused() && guarded->isInProgress())
            updateVisibility();
    });
    connect(call, &talk::CallInstance::stateChanged, this, [this, guarded] {
        if (guarded && (guarded->isInProgress() || guarded->isInitiating()) && guarded->isFocused())
            bindTo(conversationOf(guarded));
    });
    // Comes after the connections on purpose: a call that arrives while the user is busy is not
    // bound now, but a later change of its state can still bind it.
    if (m_busy)
        return;
    // A lone call is bound as soon as it is being set up. A second one that starts beside a
    // running call makes the count 2 and is not yet in progress, so the pop-up stays with the
    // first.
    if ((m_mediaEngine->callCount() == 1 && call->isInitiating()) || (call->isFocused() && call->isInProgress()))
        bindTo(callJid);
}

void CallPopupWidget::onCallDestroyed(const QString& callJid)
{
    // The end of a call that is not bound leaves the binding alone and just refreshes the
    // visibility.
    if (!m_controller->jid().isEmpty() && m_controller->jid() == callJid) {
        m_controller->setJid(QString());
        if (m_videoView)
            m_videoView->hide();
    }
    updateVisibility();
}

void CallPopupWidget::onConferenceJidUpdated(const QString& previousJid, const QString& newJid)
{
    // Follows the change just for the bound conversation. The empty test keeps an unbound
    // controller from matching an empty previous jid.
    if (m_controller->jid().isEmpty() || m_controller->jid() != previousJid)
        return;
    bindTo(newJid);
}

void CallPopupWidget::closeEvent(QCloseEvent* event)
{
    // The window system may not close it: it goes when the calls end.
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void CallPopupWidget::paintEvent(QPaintEvent* event)
{
    if (m_videoAfterPaint) {
        // Cleared before the showing is queued, so one request leads to one showing however many
        // paints follow.
        m_videoAfterPaint = false;
        // Queued, because showing the scene changes the layout and the window's size, which must
        // not happen in the middle of a paint. The lambda tests the state again, as it may have
        // changed by that turn.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_videoView && shouldShowVideo())
                    m_videoView->show();
            },
            Qt::QueuedConnection);
    }
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor);
    WidgetUtils::drawRoundedRect(&painter, rect(), cornerRadius);
}

bool CallPopupWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_header)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_dragOrigin = mouse->globalPos();
        m_dragging = true;
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            break;
        const QPoint globalPos = static_cast<QMouseEvent*>(event)->globalPos();
        // The origin moves along with the mouse, so this is the step since the last event and not
        // the whole way. From (100, 100) to (105, 98) the window moves by (5, -2), and the next
        // step counts from (105, 98).
        const QPoint offset = globalPos - m_dragOrigin;
        m_dragOrigin = globalPos;
        move(pos() + offset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        m_dragging = false;
        return true;
    case QEvent::Paint: {
        QPainter painter(m_header);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(headerColor);
        painter.drawPath(WidgetUtils::roundedRectPath(m_header->rect(), cornerRadius,
                                                      WidgetUtils::TopLeft | WidgetUtils::TopRight));
        // Leaves the switch instead of returning true, so the header still gets its own paint
        // event and the labels are drawn on top. The painter has ended with its block by then, as
        // two painters may not be active on one widget.
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
