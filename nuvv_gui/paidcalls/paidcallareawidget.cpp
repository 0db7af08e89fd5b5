/*
 * Runs the paid-call page, switching between the keypad and the view of one call. A number from
 * the keypad goes through startCall to the media engine, whose callInitiated signal leads to
 * bindCall; from then on the call's own signals drive updateCallState, which decides what shows.
 * m_call is the call the buttons act on, and m_number is the number shown, called again and used
 * to address tones. Calls that could not be placed have no call object to follow, so startCall
 * draws their end through showEndLayout. Changes of the session or of the number of calls update
 * whether a new call is offered.
 */
#include "paidcalls/paidcallareawidget.h"

#include "factory.h"
#include "models/countryinfolistmodel.h"
#include "paidcalls/callinganimationwidget.h"
#include "paidcalls/dialpad.h"
#include "paidcalls/dialpadwidget.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "sessionmanager.h"
#include "talk/callinstance.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "util/fonts.h"
#include "util/formatting.h"
#include "walletcontroller.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Balances at or below this count as none (the service's figures are floating point).
constexpr double noCredit = 1e-12;
constexpr int largeFlag = 1;

// Compares the whole normalized number, so a longer number that merely contains one of these does
// not match.
bool isEmergencyNumber(const QString& number)
{
    static const QStringList emergency{QStringLiteral("112"), QStringLiteral("911"), QStringLiteral("999")};
    return emergency.contains(PhoneNumber::normalized(number));
}

// The button comes without a parent; the constructor gives it one. A radius of 28 on a side of 56
// makes it a circle.
Button* roundButton(const QString& icon, Button::ColorType type, const char* name, const QSize& iconSize)
{
    auto* button = new Button(QIcon(icon), type);
    button->setFixedSize(56, 56);
    button->setObjectName(QLatin1String(name));
    button->setIconSize(iconSize);
    button->setRadius(28);
    return button;
}

} // namespace

PaidCallAreaWidget::PaidCallAreaWidget(AccountsController* rates, SessionManager* sessionManager, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_dialpad(new DialpadWidget(rates, this))
    , m_animation(new CallingAnimationWidget(this))
    , m_flagLabel(new QLabel(this))
    , m_numberLabel(new QLabel(this))
    , m_statusLabel(new QLabel(this))
    , m_callAgainButton(new Button(tr("Call again"), Button::Green, this))
    , m_backButton(new Button(tr("Back to keypad"), Button::Grey, this))
    , m_hangUpButton(roundButton(QStringLiteral(":/nuvv_gui/chat_v2/resources/endCall.svg"), Button::Red,
                                 "PaidCallBar_HangUpButton", QSize(33, 12)))
    , m_acceptButton(roundButton(QStringLiteral(":/nuvv_gui/chat_v2/resources/call.svg"), Button::Green,
                                 "PaidCallBar_AcceptButton", QSize(40, 40)))
    , m_muteButton(roundButton(QStringLiteral(":/nuvv_gui/chat_v2/resources/allowed_headphone.svg"), Button::Grey,
                               "PaidCallBar_MuteMicButton", QSize(40, 40)))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(20, 5, 20, 20);
    layout->addStretch();
    m_animation->setFixedSize(160, 160);
    layout->addWidget(m_animation, 0, Qt::AlignCenter);

    auto* numberRow = new QHBoxLayout;
    numberRow->addStretch();
    m_flagLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    numberRow->addWidget(m_flagLabel);
    m_numberLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_numberLabel->setFont(Fonts::bold15());
    numberRow->addWidget(m_numberLabel);
    numberRow->addStretch();
    layout->addLayout(numberRow);

    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_statusLabel, 0, Qt::AlignCenter);
    m_dialpad->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_dialpad, 10, Qt::AlignCenter);
    layout->addSpacing(15);

    auto* endRow = new QHBoxLayout;
    endRow->addStretch();
    m_callAgainButton->setMinimumWidth(135);
    m_backButton->setMinimumWidth(135);
    endRow->addWidget(m_callAgainButton);
    endRow->addWidget(m_backButton);
    endRow->addStretch();
    layout->addLayout(endRow);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(15);
    controls->addStretch();
    m_muteButton->setCheckable(true);
    const QIcon muted(QStringLiteral(":/nuvv_gui/chat_v2/resources/muted_headphone.svg"));
    // The crossed states show the muted icon; the remaining states keep the one given at creation.
    for (Button::State state : {Button::Pressed, Button::CheckedHover, Button::CheckedDisabled})
        m_muteButton->setIcon(state, muted);
    for (Button* button : {m_muteButton, m_acceptButton, m_hangUpButton}) {
        button->setParent(this);
        controls->addWidget(button);
    }
    controls->addStretch();
    layout->addLayout(controls);
    layout->addStretch();

    connect(m_callAgainButton, &Button::clicked, this, [this] { startCall(m_number.toString()); });
    connect(m_backButton, &Button::clicked, this, &PaidCallAreaWidget::showDialpad);
    // The controls act on the call bound last; a call that ended no longer takes them.
    connect(m_muteButton, &Button::clicked, this, [this](bool checked) {
        if (m_call)
            m_call->setMuted(checked);
    });
    connect(m_hangUpButton, &Button::clicked, this, [this] {
        if (m_call)
            m_call->endCall();
    });
    connect(m_acceptButton, &Button::clicked, this, [this] {
        if (m_call)
            m_call->accept(false);
    });

    connect(m_dialpad, &DialpadWidget::startCallRequest, this, &PaidCallAreaWidget::startCall);
    connect(m_dialpad, &DialpadWidget::digitPressed, this, &PaidCallAreaWidget::digitPressed);
    // The engine and the session manager are connected just once, here, so both have to exist
    // before this widget for it to follow them.
    if (talk::MediaEngine* engine = mediaEngine()) {
        connect(engine, &talk::MediaEngine::callInitiated, this, &PaidCallAreaWidget::handleCallInitiated);
        connect(engine, &talk::MediaEngine::callsAndActiveConversationCountChanged, this,
                &PaidCallAreaWidget::updateCallAvailable);
    }
    if (sessionManager) {
        connect(sessionManager, &SessionManager::sessionStateChanged, this,
                &PaidCallAreaWidget::updateCallAvailable);
    }
    // The signals above report changes, so the present state has to be read once.
    updateCallAvailable();
    // A call placed before the area was made shows as one placed after it.
    if (talk::MediaEngine* engine = mediaEngine(); engine && engine->paidCall())
        showCurrentCall();
}

// Looked up anew at each use and null without a factory, so callers must test the result.
talk::MediaEngine* PaidCallAreaWidget::mediaEngine() const
{
    Factory* factory = Factory::instance();
    return factory ? factory->mediaEngine() : nullptr;
}

PhoneLineEdit* PaidCallAreaWidget::phoneLineEdit() const
{
    return m_dialpad->phoneLineEdit();
}

void PaidCallAreaWidget::setNumber(const QString& number)
{
    // Numbers handed over (history, address book) are international, whatever country the pad is in.
    m_dialpad->phoneLineEdit()->numberLineEdit()->setText(Util::addInternationalPrefix(number));
}

// The checks run in a fixed order: credit, emergency number, then the engine. Without a wallet or
// credit just toll-free numbers get past the first one, so any other number ends in the message
// box and leaves the page as it was.
void PaidCallAreaWidget::startCall(const QString& number)
{
    const PhoneNumber parsed(number);
    Factory* factory = Factory::instance();
    WalletController* wallet = factory ? factory->walletController() : nullptr;
    // A negative balance is no credit either.
    if ((!wallet || wallet->balance() <= noCredit) && !parsed.isTollFree()) {
        MessageBox* box = MessageBox::information(window(), tr("Insufficient Credit"));
        box->setWindowTitle(tr("Paid call"));
        return;
    }
    if (isEmergencyNumber(number)) {
        m_flagLabel->setPixmap(QPixmap());
        setStatus(tr("Call failed... You can not call emergency number."));
        showEndLayout(false);
        return;
    }
    talk::MediaEngine* engine = mediaEngine();
    // Set before the call is placed, so that bindCall finds the typed form to compare with when
    // the call is announced.
    m_number = parsed;
    // Without an engine the domain is empty, but then the test below does not place the call.
    const QString jid = QStringLiteral("%1@%2").arg(parsed.toE164(), engine ? engine->sipDomain() : QString());
    if (engine && engine->placeCall(jid, false))
        return;
    m_number = PhoneNumber();
    setStatus(tr("Call with %1 has failed.").arg(number));
    m_flagLabel->setPixmap(QPixmap());
    showEndLayout(true);
}

// The end view for an attempt that produced no call. The disc stays as a still picture in place of
// the keypad, and the caller sets the status text.
void PaidCallAreaWidget::showEndLayout(bool withButtons)
{
    m_callAgainButton->setVisible(withButtons);
    m_backButton->setVisible(withButtons);
    m_dialpad->hide();
    m_animation->setAnimating(false);
    m_animation->show();
}

void PaidCallAreaWidget::setStatus(const QString& text)
{
    m_statusLabel->setText(text);
    m_statusLabel->show();
}

// The engine announces calls by address. Those that are not paid calls, or can no longer be found,
// leave the page untouched.
void PaidCallAreaWidget::handleCallInitiated(const QString& callJid)
{
    talk::MediaEngine* engine = mediaEngine();
    talk::CallInstance* call = engine ? engine->callInstance(callJid, QString()) : nullptr;
    if (!call || !call->isPaidCall())
        return;
    bindCall(call);
    updateCallState(call);
}

// Makes `call` the one the page follows. Binding the same call twice must do nothing, or each of
// its signals would be handled twice.
void PaidCallAreaWidget::bindCall(talk::CallInstance* call)
{
    if (m_call == call)
        return;
    // Late signals of the previous call would otherwise overwrite the status and buttons of the
    // new one.
    if (m_call)
        disconnect(m_call, nullptr, this, nullptr);
    m_call = call;
    m_duration = 0;
    // Each call shows its own number; one placed from the pad keeps the form it was typed in.
    const PhoneNumber callee(talk::jidNode(call->jid()));
    // The comparison uses the E.164 form, so differences in how the number was typed do not count
    // and m_number is replaced just when another party is called.
    if (callee.toE164() != m_number.toE164())
        m_number = callee;
    // The duration is kept as well as shown, because updateCallState writes the status text afresh
    // at each change of state.
    connect(call, &talk::CallInstance::callDurationChanged, this, [this](qint64 msec) {
        m_duration = msec;
        m_statusLabel->setText(Util::formatDuration(msec));
    });
    // The handler gets the call it was connected for, so it does not depend on what m_call holds
    // by then.
    connect(call, &talk::CallInstance::stateChanged, this, [this, call] { updateCallState(call); });
    connect(call, &talk::CallInstance::mutedChanged, this, [this](bool muted) { m_muteButton->setChecked(muted); });
}

// Without a paid call the null pointer is passed on, and updateCallState answers it with the
// keypad.
void PaidCallAreaWidget::showCurrentCall()
{
    talk::MediaEngine* engine = mediaEngine();
    talk::CallInstance* call = engine ? engine->paidCall() : nullptr;
    if (call)
        bindCall(call);
    updateCallState(call);
}

// Sets every part of the call view from the call's present state, so it can run at any time and in
// any order of states. An incoming call that has ended goes straight back to the keypad; an
// outgoing one stays on screen with its reason and the two end buttons.
void PaidCallAreaWidget::updateCallState(talk::CallInstance* call)
{
    if (!call || (call->isIncoming() && call->isEnded())) {
        showDialpad();
        return;
    }
    m_numberLabel->setText(m_number.formatted());
    m_flagLabel->setPixmap(CountryInfoListModel::flagPixmap(m_number.regionCode(), largeFlag));
    for (QWidget* widget : std::initializer_list<QWidget*>{m_numberLabel, m_animation, m_statusLabel, m_flagLabel})
        widget->show();
    m_muteButton->setChecked(call->isMuted());

    const bool ended = call->isEnded();
    const bool ringing = call->isInitiating() || call->isRinging() || call->isConnecting();
    // An incoming call that still rings offers accept and hang up but no mute; hang up then turns
    // it down through endCall. An outgoing call that rings has mute and hang up.
    const bool unansweredIncoming = call->isIncoming() && ringing;
    m_acceptButton->setVisible(unansweredIncoming);
    m_muteButton->setVisible(!ended && !unansweredIncoming);
    m_hangUpButton->setVisible(!ended);
    m_callAgainButton->setVisible(ended);
    m_backButton->setVisible(ended);
    // The keypad shows once the call is in progress, when its keys can send tones. InCallMode
    // takes away the number field and rates, and the InCall state the call button.
    m_dialpad->setVisible(call->isInProgress());
    m_dialpad->setMode(DialpadWidget::InCallMode);
    m_dialpad->dialPad()->setDialPadState(ended ? DialPad::Dialing : DialPad::InCall);
    m_animation->setAnimating(ringing);

    // The end is tested first, then the running call; whatever remains is still being set up. A
    // call that has just connected shows the stored duration, zero for a newly bound call, until
    // its next duration signal.
    if (ended)
        m_statusLabel->setText(endedText(call->lastHangupReason()));
    else if (call->isInProgress())
        m_statusLabel->setText(Util::formatDuration(m_duration));
    else
        m_statusLabel->setText(tr("CONNECTING"));
}

// Turns the call's last hang-up reason into a sentence with the formatted number. A reason without
// a case of its own reads as a general failure.
QString PaidCallAreaWidget::endedText(int reason) const
{
    const QString number = m_number.formatted();
    switch (reason) {
    case 0:
        return tr("Call with %1 is finished.").arg(number);
    case 1:
        return tr("Call with %1 was declined.").arg(number);
    case 2:
        return tr("Call ended. %1 is busy.").arg(number);
    case 5:
        return tr("Call ended. %1 is not answering.").arg(number);
    case 8:
        return tr("Call failed. %1 is invalid number.").arg(number);
    case 12:
        return tr("Call ended. You don't have enough money to call to %1.").arg(number);
    default:
        return tr("Call with %1 has failed.").arg(number);
    }
}

// Leaves m_call and m_number as they are. The animation needs no explicit stop: its hide event
// halts the clock, and both paths that show it again set its animating flag themselves.
void PaidCallAreaWidget::showDialpad()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{m_animation, m_statusLabel, m_flagLabel, m_numberLabel,
                                                           m_callAgainButton, m_backButton, m_hangUpButton,
                                                           m_muteButton, m_acceptButton})
        widget->hide();
    m_dialpad->dialPad()->setDialPadState(DialPad::Dialing);
    m_dialpad->setMode(DialpadWidget::PageMode);
    m_dialpad->show();
}

// A new call needs an engine with no active call and a connected session. The keypad also asks for
// enough digits before it enables its button, while the "Call again" button follows this result
// alone.
void PaidCallAreaWidget::updateCallAvailable()
{
    talk::MediaEngine* engine = mediaEngine();
    const bool available = engine && !engine->hasActiveCalls() && m_sessionManager
        && m_sessionManager->sessionState() == SessionManager::Connected;
    m_dialpad->setCallAvailable(available);
    m_callAgainButton->setEnabled(available);
}

// Keys arrive here from the keypad page as well as during a call, so each test below can end in
// silence. While a number is merely being typed, no running call matches and nothing is sent.
void PaidCallAreaWidget::digitPressed(QChar digit)
{
    if (!m_number.isValid())
        return;
    talk::MediaEngine* engine = mediaEngine();
    if (!engine)
        return;
    const QString jid = QStringLiteral("%1@%2").arg(m_number.toE164(), engine->sipDomain());
    if (!talk::isServiceJid(jid))
        return;
    // The call is looked up by the address built from m_number instead of taken from m_call, so
    // tones reach just a running outgoing paid call to the number on display.
    talk::CallInstance* call = engine->callInstance(jid, QString());
    if (!call || call->isIncoming() || !call->isInProgress() || !call->isPaidCall())
        return;
    // A negative index means the character has no tone, and it is dropped.
    const int tone = PhoneNumber::dialCharacterIndex(digit);
    if (tone >= 0)
        call->sendDtmf(tone);
}
