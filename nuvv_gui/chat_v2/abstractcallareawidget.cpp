/*
 * Runs the add-participant steps of a call area and remembers per conversation whether the area
 * was expanded. The menu opens a contact picker or a dial pad; a number from the pad goes to
 * addPaidCallRequest for the device checks and reaches addPaidCall directly or once the user
 * confirms. m_telephoneNumber carries the number across that wait, and m_conversationJid names the
 * call in each step. The pop-ups are held by QPointer, which becomes null when a closed window
 * deletes itself.
 */
#include "chat_v2/abstractcallareawidget.h"

#include "activity_v2/createconversationpopup.h"
#include "factory.h"
#include "paidcalls/dialpadwidget.h"
#include "shell/application.h"
#include "statuscontroller.h"
#include "talk/callinstance.h"
#include "talk/device.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/participant.h"
#include "talk/talk.h"
#include "util/phonenumber.h"
#include "util/singleinstance.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"
#include "widgets/popupwindow.h"
#include "widgets/widgetutils.h"

#include <QVBoxLayout>

namespace {

constexpr int addPeopleLimit = 50;

talk::MediaEngine* callMediaEngine()
{
    Factory* factory = Factory::instance();
    return factory ? factory->mediaEngine() : nullptr;
}

// Null while there is no application or single-instance object; the message boxes are then given
// no parent.
QWidget* activationWindow()
{
    Application* application = Application::instance();
    SingleInstance* instance = application ? application->singleInstance() : nullptr;
    return instance ? instance->activationWindow() : nullptr;
}

Button* menuButton(const QString& text, QWidget* parent)
{
    auto* button = new Button(text, Button::Grey, parent);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    for (Button::State state : {Button::Normal, Button::Hover, Button::Disabled, Button::Pressed,
                                Button::CheckedHover, Button::CheckedDisabled})
        button->setBackgroundColor(state, Qt::transparent);
    // Has to follow the loop, which makes the hover state transparent along with the others.
    button->setBackgroundColor(Button::Hover, Qt::lightGray);
    button->setBorderColor(Qt::transparent);
    return button;
}

PopupWindow* bottomArrowPopup(QWidget* content)
{
    auto* popup = new PopupWindow;
    // Closing is what frees the window and its content, so a caller should hold it only through a
    // QPointer.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setArrowPosition(PopupWindow::ArrowBottom);
    popup->setCentralWidget(content);
    popup->titleBar()->hide();
    return popup;
}

} // namespace

AbstractCallAreaWidget::AbstractCallAreaWidget(QWidget* parent)
    : QWidget(parent)
{
    // Entering full screen expands the area, leaving it collapses it.
    connect(this, &AbstractCallAreaWidget::toggleFullScreen, this, &AbstractCallAreaWidget::setCallAreaExpanded);
    // An open pop-up was placed by a screen rectangle taken earlier, which may no longer match the
    // button once the area changes size.
    connect(this, &AbstractCallAreaWidget::toggleFullScreen, this, &AbstractCallAreaWidget::closePopups);
}

AbstractCallAreaWidget::~AbstractCallAreaWidget()
{
    // The menu and the dial pad are windows without a parent, so they would outlive the area if
    // they were not closed here.
    closePopups();
}

PopupWindow* AbstractCallAreaWidget::addParticipantMenu() const
{
    return m_addParticipantMenu;
}

PopupWindow* AbstractCallAreaWidget::dialpadPopup() const
{
    return m_dialpadPopup;
}

CreateConversationPopup* AbstractCallAreaWidget::addPeoplePopup() const
{
    return m_addPeoplePopup;
}

void AbstractCallAreaWidget::setCallPopupVisible(bool visible)
{
    Q_UNUSED(visible)
}

void AbstractCallAreaWidget::setCall(const QString& conversationJid)
{
    // The outgoing conversation's state is stored before the JID changes. If A is expanded and B
    // is new, setCall(B) stores true for A and collapses the area, and a later setCall(A) expands
    // it again.
    if (!m_conversationJid.isEmpty())
        m_expandedStates.insert(m_conversationJid, isCallAreaExpanded());
    m_conversationJid = conversationJid;
    setCallAreaExpanded(m_expandedStates.value(conversationJid, false));
}

void AbstractCallAreaWidget::clear()
{
    closePopups();
    m_telephoneNumber.clear();
    // Stored before the collapse below; afterwards it would be false each time, and the next
    // setCall for this conversation would lose the expanded state.
    m_expandedStates.insert(m_conversationJid, isCallAreaExpanded());
    m_conversationJid.clear();
    if (isCallAreaExpanded())
        setCallAreaExpanded(false);
    emit toggleFullScreen(false);
}

void AbstractCallAreaWidget::closePopups()
{
    // The pop-ups have no parent: closing deletes them.
    if (m_addParticipantMenu)
        m_addParticipantMenu->close();
    if (m_dialpadPopup)
        m_dialpadPopup->close();
    if (m_addPeoplePopup)
        m_addPeoplePopup->close();
}

void AbstractCallAreaWidget::showAddParticipantMenu(const QRect& globalRect)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(0);
    layout->setContentsMargins(3, 3, 3, 3);
    m_addParticipantMenu = bottomArrowPopup(content);
    m_addParticipantMenu->setObjectName(QStringLiteral("AddParticipantMenu"));

    Button* fromContacts = menuButton(tr("Add from contacts list"), content);
    fromContacts->setObjectName(QStringLiteral("addFromContactsButton"));
    // The rectangle is captured by value because the click comes after this method has returned;
    // the next pop-up then points at the same button as the menu.
    connect(fromContacts, &Button::clicked, this, [this, globalRect] { addFromContacts(globalRect); });
    layout->addWidget(fromContacts);
    layout->addWidget(WidgetUtils::createHorizontalLine(QColor(QStringLiteral("#EEEEEE")), content, 2));
    Button* phoneNumber = menuButton(tr("Call phone number"), content);
    phoneNumber->setObjectName(QStringLiteral("callPhoneNumberButton"));
    connect(phoneNumber, &Button::clicked, this, [this, globalRect] { callPhoneNumber(globalRect); });
    layout->addWidget(phoneNumber);

    m_addParticipantMenu->showAt(globalRect, -1);
}

void AbstractCallAreaWidget::addFromContacts(const QRect& globalRect)
{
    Factory* factory = Factory::instance();
    if (!factory)
        return;
    m_addPeoplePopup = new CreateConversationPopup(addPeopleLimit, m_conversationJid, factory->talk(),
                                                   factory->accountsController(), factory->statusController(), this);
    m_addPeoplePopup->setAttribute(Qt::WA_DeleteOnClose);
    m_addPeoplePopup->setArrowPosition(PopupWindow::ArrowBottom);
    m_addPeoplePopup->showAt(globalRect, -1);
    // This runs inside the click of one of the menu's own buttons. WA_DeleteOnClose defers the
    // deletion to the event loop, so the button stays valid until its click is handled.
    if (m_addParticipantMenu)
        m_addParticipantMenu->close();
}

void AbstractCallAreaWidget::callPhoneNumber(const QRect& globalRect)
{
    Factory* factory = Factory::instance();
    if (!factory || !factory->accountsController())
        return;
    auto* dialpad = new DialpadWidget(factory->accountsController());
    dialpad->setMode(DialpadWidget::PopupMode);
    dialpad->setCallAvailable(true);
    m_dialpadPopup = bottomArrowPopup(dialpad);
    m_dialpadPopup->setObjectName(QStringLiteral("DialpadWidgetPopup"));
    connect(dialpad, &DialpadWidget::startCallRequest, this, &AbstractCallAreaWidget::addPaidCallRequest);
    // Connected after addPaidCallRequest, so the pad closes once that slot has returned, whether
    // or not the number was accepted.
    connect(dialpad, &DialpadWidget::startCallRequest, m_dialpadPopup.data(), &QWidget::close);
    connect(dialpad, &DialpadWidget::digitPressed, this, &AbstractCallAreaWidget::digitPressed);
    m_dialpadPopup->showAt(globalRect, -1);
    if (m_addParticipantMenu)
        m_addParticipantMenu->close();
}

void AbstractCallAreaWidget::addPaidCallRequest(const QString& phoneNumber)
{
    talk::MediaEngine* media = callMediaEngine();
    // A microphone is required, while a missing speaker only leads to a question further down. On
    // this refusal m_telephoneNumber keeps its former value.
    if (!media || !media->microphoneDevice().isUsable()) {
        MessageBox::critical(activationWindow(), tr("No device found"),
                             tr("No microphone detected. Please ensure your microphone is working properly in order "
                                "to place a call."),
                             QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    m_telephoneNumber = phoneNumber;
    if (media->speakerDevice().isUsable()) {
        addPaidCall();
        return;
    }
    MessageBox* box = MessageBox::warning(activationWindow(), tr("No headphones"),
                                          tr("You have no headphones configured and you will not be able to "
                                             "communicate. We recommend to set up your headphones before making a "
                                             "call."),
                                          QMessageBox::NoButton);
    auto* callAnyway = new Button(tr("Call anyway"), Button::Green);
    callAnyway->setObjectName(QStringLiteral("callButton"));
    box->addButton(callAnyway, QMessageBox::AcceptRole);
    auto* settings = new Button(tr("Go to the settings"), Button::Grey);
    settings->setObjectName(QStringLiteral("settingsButton"));
    box->addButton(settings, QMessageBox::RejectRole);
    // The box picks its escape button when it is shown, before these buttons were added.
    box->setEscapeButton(settings);
    box->hide();
    box->show();
    // The box is not waited for: the answer arrives later, and addPaidCall takes the number from
    // m_telephoneNumber. Dismissing the box with its escape button counts as choosing the
    // settings.
    connect(box, &QMessageBox::accepted, this, &AbstractCallAreaWidget::addPaidCall);
    connect(box, &QMessageBox::rejected, this, &AbstractCallAreaWidget::openSettings);
}

void AbstractCallAreaWidget::addPaidCall()
{
    Factory* factory = Factory::instance();
    talk::MediaEngine* media = callMediaEngine();
    // Everything is looked up again, since the call may have ended while the warning was open.
    // Without a call for this conversation nothing is added.
    if (!factory || !media || !factory->talk() || !media->callInstance(m_conversationJid))
        return;
    const PhoneNumber number(m_telephoneNumber);
    if (!number.isValid())
        return;
    // The telephone joins as a participant whose address is the number in E.164 form, an "@" and
    // the media engine's SIP domain.
    const QString participant = QStringLiteral("%1@%2").arg(number.toE164(), media->sipDomain());
    const QString conversation = factory->talk()->createConversation(
        m_conversationJid, {talk::Participant(participant, 2)}, QString());
    // A result that is not a service JID is taken as failure.
    if (!talk::isServiceJid(conversation))
        MessageBox::warning(nullptr, tr("Warning"), tr("Error starting paid call"), QMessageBox::Ok);
}

void AbstractCallAreaWidget::digitPressed(QChar digit)
{
    talk::MediaEngine* media = callMediaEngine();
    if (m_conversationJid.isEmpty() || !media)
        return;
    talk::CallInstance* call = media->callInstance(m_conversationJid);
    // Tones are sent only into an outgoing paid call in progress; in other cases a key press on
    // the pad has no effect here.
    if (!call || call->isIncoming() || !call->isInProgress() || !call->isPaidCall())
        return;
    const int index = PhoneNumber::dialCharacterIndex(digit);
    // A negative index marks a character that has no dial tone, and it is dropped.
    if (index >= 0)
        call->sendDtmf(index);
}
