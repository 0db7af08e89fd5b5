/*
 * Shows a conference call as a view of participants above a bar of call buttons, and keeps the bar
 * in step with the call. setCall() wires the call's signals to the widget and the buttons to the
 * call; disconnectCall() undoes this before another call is taken or the area is cleared. State
 * changes run through updateButtons(), which sets visibility and then lets balanceSpacers() centre
 * the middle buttons. m_call is the call that was wired up, while shownCall() looks one up by the
 * current JID, so the two can differ.
 */
#include "chat_v2/conferencecallareawidget.h"

#include "chat_v2/callareaview.h"
#include "factory.h"
#include "models/callareamodel.h"
#include "statuscontroller.h"
#include "talk/callinstance.h"
#include "talk/device.h"
#include "talk/mediaengine.h"
#include "util/fonts.h"
#include "util/formatting.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr int barHeight = 42;
const QString resources = QStringLiteral(":/nuvv_gui/chat_v2/resources/");

talk::MediaEngine* conferenceMediaEngine()
{
    Factory* factory = Factory::instance();
    return factory ? factory->mediaEngine() : nullptr;
}

// The radius of 14 is half of the 28 pixels the callers give as the button size, which makes the
// button a circle.
Button* roundButton(const QString& icon, const QString& name, Button::ColorType type, QWidget* parent)
{
    auto* button = new Button(QIcon(resources + icon), type, parent);
    button->setObjectName(name);
    button->setIconSize(QSize(20, 20));
    button->setRadius(14);
    return button;
}

} // namespace

ConferenceCallAreaWidget::ConferenceCallAreaWidget(QWidget* parent)
    : AbstractCallAreaWidget(parent)
    , m_durationLabel(new QLabel(this))
    , m_view(new CallAreaView(this))
{
    setObjectName(QStringLiteral("ConferenceCallAreaWidget"));
    setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(this, QColor(QStringLiteral("#31353F")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Factory* factory = Factory::instance();
    // The model is created even without a factory and then gets null for all three sources.
    m_model = new CallAreaModel(factory ? factory->talk() : nullptr, factory ? factory->accountsController() : nullptr,
                                factory ? factory->statusController() : nullptr, this);
    m_view->setModel(m_model);
    connect(m_view, &CallAreaView::showParticipantsMenu, this, &ConferenceCallAreaWidget::showParticipantMenu);
    connect(m_model, &CallAreaModel::setRootIndex, m_view, &CallAreaView::setRootIndex);
    layout->addWidget(m_view);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("conferenceBottomBar"));
    bar->setFixedHeight(barHeight);
    bar->setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(bar, QColor(QStringLiteral("#2C2F38")));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(5);

    m_answerButton = roundButton(QStringLiteral("call.svg"), QStringLiteral("btnAnswerWithAudio"), Button::Grey, bar);
    m_answerButton->setMaximumSize(28, 28);
    m_answerButton->setBorderWidth(0);
    m_answerButton->setBackgroundColor(QColor(QStringLiteral("#74C31A")));
    m_endCallButton = roundButton(QStringLiteral("end_call.svg"), QStringLiteral("btnEndCall"), Button::Red, bar);
    m_endCallButton->setFixedSize(28, 28);
    // Both spacers start with no width and are resized by balanceSpacers(). The row layout owns
    // them once they are added, so the pointers are good only as long as the bar's layout.
    m_leftSpacer = new QSpacerItem(0, barHeight, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_addParticipantsButton =
        roundButton(QStringLiteral("addPeople.svg"), QStringLiteral("btnAddParticiapnts"), Button::Grey, bar);
    m_addParticipantsButton->setMaximumSize(28, 28);
    m_addParticipantsButton->setBorderWidth(0);
    m_addParticipantsButton->setBackgroundColor(Qt::white);
    m_fullScreenButton =
        roundButton(QStringLiteral("fullScreen.svg"), QStringLiteral("toggleFullScreenButton"), Button::Grey, bar);
    m_fullScreenButton->setFixedSize(28, 28);
    m_fullScreenButton->setBorderWidth(0);
    m_fullScreenButton->setBackgroundColor(Qt::white);
    m_fullScreenButton->setCheckable(true);
    for (Button::State state : {Button::Pressed, Button::CheckedHover, Button::CheckedDisabled})
        m_fullScreenButton->setIcon(state, QIcon(resources + QStringLiteral("shrink.svg")));
    m_chatButton = roundButton(QStringLiteral("show_chat.svg"), QStringLiteral("btnToggleChat"), Button::Grey, bar);
    m_chatButton->setFixedSize(28, 28);
    m_chatButton->setCheckable(true);
    m_chatButton->setChecked(false);
    m_chatButton->setBackgroundColor(QColor(QStringLiteral("#FFFFFF")));
    for (Button::State state : {Button::Pressed, Button::CheckedHover})
        m_chatButton->setIcon(state, QIcon(resources + QStringLiteral("hide_chat.svg")));
    m_microphoneButton =
        roundButton(QStringLiteral("allowed_headphone.svg"), QStringLiteral("btnToggleMuteMic"), Button::Grey, bar);
    m_microphoneButton->setFixedSize(28, 28);
    m_microphoneButton->setCheckable(true);
    // Checked means muted: the checked state is what clicked() hands to setMuted(). The button
    // stays checked until updateButtons() reads the real state from a call.
    m_microphoneButton->setChecked(true);
    m_microphoneButton->setBackgroundColor(QColor(QStringLiteral("#FFFFFF")));
    for (Button::State state : {Button::Pressed, Button::CheckedHover})
        m_microphoneButton->setIcon(state, QIcon(resources + QStringLiteral("muted_headphone.svg")));
    for (Button::State state : {Button::CheckedDisabled, Button::Disabled})
        m_microphoneButton->setIcon(state, QIcon(resources + QStringLiteral("microphone_inactive.svg")));
    m_resumeButton = roundButton(QStringLiteral("play.svg"), QStringLiteral("btnResumeCall"), Button::Grey, bar);
    m_resumeButton->setFixedSize(28, 28);
    m_resumeButton->setBorderWidth(0);
    m_resumeButton->setBackgroundColor(QColor(QStringLiteral("#74C31A")));
    m_rightSpacer = new QSpacerItem(0, barHeight, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_onHoldLabel = new Button(tr("Call is on hold."), Button::Red, bar);
    m_onHoldLabel->setObjectName(QStringLiteral("OnHoldLabel"));
    m_durationLabel->setObjectName(QStringLiteral("labelCallDuration"));
    // The label was created as a child of the whole area, before the bar existed, and moves to the
    // bar here.
    m_durationLabel->setParent(bar);
    m_durationLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_durationLabel->setFont(Fonts::bold10());
    WidgetUtils::setForegroundColor(m_durationLabel, Qt::white);

    row->addWidget(m_answerButton);
    row->addWidget(m_endCallButton);
    row->addSpacerItem(m_leftSpacer);
    // The two stretches are equal, so the middle buttons sit in the centre only if the groups
    // outside them are equally wide. balanceSpacers() sees to that.
    row->addStretch(2);
    row->addWidget(m_addParticipantsButton);
    row->addWidget(m_fullScreenButton);
    row->addWidget(m_chatButton);
    row->addWidget(m_microphoneButton);
    row->addWidget(m_resumeButton);
    row->addStretch(2);
    row->addSpacerItem(m_rightSpacer);
    row->addWidget(m_onHoldLabel);
    row->addWidget(m_durationLabel);
    layout->addWidget(bar);

    // Runs when the user toggles the button; setFullScreenState() blocks this signal and does the
    // same work itself.
    connect(m_fullScreenButton, &Button::toggled, this, [this](bool checked) {
        emit toggleFullScreen(checked);
        updateAnswerButton();
    });
    connect(m_chatButton, &Button::toggled, this, &AbstractCallAreaWidget::toggleChat);
    connect(m_addParticipantsButton, &Button::clicked, this, [this] {
        showAddParticipantMenu(
            QRect(m_addParticipantsButton->mapToGlobal(QPoint(0, 0)), m_addParticipantsButton->size()));
    });
    // Plugging in or removing a microphone changes whether the mute button can be used. The engine
    // is looked up once, so the connection is made only if it exists by now.
    if (talk::MediaEngine* media = conferenceMediaEngine())
        connect(media, &talk::MediaEngine::audioInputDeviceListChanged, this, &ConferenceCallAreaWidget::updateButtons);
    // There is no call yet, so this hides the answer button.
    updateAnswerButton();
}

// The chat button's checked state is the only record of this, as the full screen button's is for
// isFullScreenState().
bool ConferenceCallAreaWidget::isCallAreaExpanded() const
{
    return m_chatButton->isChecked();
}

bool ConferenceCallAreaWidget::isFullScreenState() const
{
    return m_fullScreenButton->isChecked();
}

talk::CallInstance* ConferenceCallAreaWidget::shownCall() const
{
    talk::MediaEngine* media = conferenceMediaEngine();
    return media && !conversationJid().isEmpty() ? media->callInstance(conversationJid()) : nullptr;
}

// Connections run both ways and each direction has to be cut: from the call to this widget, from
// the buttons to the call, and from the call to the microphone button. A connection left behind
// would let a click mute, end or answer the previous call.
void ConferenceCallAreaWidget::disconnectCall()
{
    // The call connected last, which need not be the one the JID finds now.
    if (!m_call)
        return;
    disconnect(m_call, nullptr, this, nullptr);
    for (Button* button : {m_microphoneButton, m_endCallButton, m_resumeButton, m_answerButton})
        disconnect(button, nullptr, m_call, nullptr);
    disconnect(m_call, nullptr, m_microphoneButton, nullptr);
    m_call = nullptr;
}

void ConferenceCallAreaWidget::setCall(const QString& conferenceJid)
{
    // Setting the same JID again does nothing, which avoids connecting the signals twice.
    if (conferenceJid == conversationJid())
        return;
    disconnectCall();
    talk::MediaEngine* media = conferenceMediaEngine();
    talk::CallInstance* call = media ? media->callInstance(conferenceJid) : nullptr;
    if (!call) {
        clear();
        return;
    }
    // The base class gets the JID before updateButtons() runs, because shownCall() finds the call
    // through conversationJid().
    AbstractCallAreaWidget::setCall(conferenceJid);
    m_model->setCall(conferenceJid);
    m_call = call;
    connect(call, &talk::CallInstance::callDurationChanged, this, [this](qint64 msec) {
        m_durationLabel->setText(Util::formatDuration(msec));
        balanceSpacers();
    });
    connect(call, &talk::CallInstance::stateChanged, this, &ConferenceCallAreaWidget::updateButtons);
    connect(call, &talk::CallInstance::sessionStateChanged, this, &ConferenceCallAreaWidget::updateButtons);
    // setChecked() does not emit clicked(), so a mute change coming from the call updates the
    // button without being sent back to the call.
    connect(call, &talk::CallInstance::mutedChanged, m_microphoneButton, &Button::setChecked);
    connect(m_microphoneButton, &Button::clicked, call, &talk::CallInstance::setMuted);
    connect(m_endCallButton, &Button::clicked, call, &talk::CallInstance::endCall);
    connect(m_resumeButton, &Button::clicked, call, &talk::CallInstance::resumeCall);
    // With the call as context object, the connection ends with the call and is also found by
    // disconnectCall().
    connect(m_answerButton, &Button::clicked, call, [call] { call->accept(false); });
    connect(call, &talk::CallInstance::callDestroyed, this, &ConferenceCallAreaWidget::clear);
    // Stays until the first callDurationChanged() replaces it with a time.
    m_durationLabel->setText(tr("Calling..."));
    updateButtons();
}

// Also runs on callDestroyed(). The connections are cut first, so no signal from the old call
// reaches the area while it is being emptied.
void ConferenceCallAreaWidget::clear()
{
    disconnectCall();
    AbstractCallAreaWidget::clear();
    m_model->setCall(QString());
}

void ConferenceCallAreaWidget::setCallAreaExpanded(bool expanded)
{
    {
        // Blocking the button keeps its toggled() from also emitting toggleChat(). The explicit
        // emit below then goes out exactly once, even when the button already had this state and
        // toggled() would not have fired.
        const QSignalBlocker blocker(m_chatButton);
        m_chatButton->setChecked(expanded);
    }
    emit toggleChat(expanded);
}

void ConferenceCallAreaWidget::setFullScreenState(bool fullscreen)
{
    {
        const QSignalBlocker blocker(m_fullScreenButton);
        m_fullScreenButton->setChecked(fullscreen);
    }
    // The button's own handler was blocked, so the answer button is refreshed here.
    updateAnswerButton();
    emit toggleFullScreen(fullscreen);
}

// The answer button shows only for an incoming call that is still being set up. With no call it is
// hidden, whereas updateButtons() returns early and changes nothing.
void ConferenceCallAreaWidget::updateAnswerButton()
{
    const talk::CallInstance* call = shownCall();
    m_answerButton->setVisible(call && call->isIncoming() && call->isInitiating());
    balanceSpacers();
}

void ConferenceCallAreaWidget::updateButtons()
{
    talk::CallInstance* call = shownCall();
    if (!call)
        return;
    // Either the mixer or all the remote sessions being on hold counts as a hold from the other
    // side.
    const bool remoteHold = call->isMixerOnHold() || call->allSessionsRemoteOnHold();
    talk::MediaEngine* media = conferenceMediaEngine();
    const bool microphoneUsable = media && media->microphoneDevice().isUsable();
    m_microphoneButton->setVisible(call->isInitiating() || call->isInProgress());
    // With no usable microphone the button looks muted and is disabled, but the call's own mute
    // setting is not touched. Remote hold disables the button without changing how it is checked.
    m_microphoneButton->setChecked(call->isMuted() || !microphoneUsable);
    m_microphoneButton->setEnabled(microphoneUsable && !remoteHold);
    m_resumeButton->setVisible(call->isOnHold() && call->isUnfocused());
    // The hold label and the duration take turns in the same place, so exactly one of them is
    // switched on.
    const bool held = call->isOnHold() || remoteHold;
    m_onHoldLabel->setVisible(held);
    m_durationLabel->setVisible(!held);
    m_answerButton->setVisible(call->isIncoming() && call->isInitiating());
    // Comes last, because the widths it compares depend on the hold and answer states set above.
    balanceSpacers();
}

// Pads the narrower side of the bar so that both outer groups are equally wide. With a duration
// label of 60 and only the 28-pixel end button on the left, the difference is 32 and the left
// spacer gets it. With a 28-pixel answer button as well, the left side is 28 + 5 + 28 = 61, the
// difference is -1 and the right spacer gets 1.
void ConferenceCallAreaWidget::balanceSpacers()
{
    const talk::CallInstance* call = shownCall();
    if (!call)
        return;
    // The labels may have new text that the layout has not handled yet, so their widths are
    // brought up to date before they are read.
    m_onHoldLabel->adjustSize();
    m_durationLabel->adjustSize();
    const bool held = call->isOnHold() || call->isMixerOnHold() || call->allSessionsRemoteOnHold();
    const int right = held ? m_onHoldLabel->width() : m_durationLabel->width();
    const bool answering = call->isIncoming() && call->isInitiating();
    // The 5 is the row's spacing between the answer and end buttons and must change together with
    // it.
    const int left = (answering ? m_answerButton->width() + 5 : 0) + m_endCallButton->width();
    const int difference = right - left;
    m_leftSpacer->changeSize(qMax(difference, 0), barHeight, QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_rightSpacer->changeSize(qMax(-difference, 0), barHeight, QSizePolicy::Minimum, QSizePolicy::Minimum);
    // A spacer resized after it was added takes effect only when its layout is invalidated; the
    // end button's parent is the bar that holds this layout.
    m_endCallButton->parentWidget()->layout()->invalidate();
}
