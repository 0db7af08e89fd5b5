/*
 * Stacks three call areas and shows one at a time. State changes from the owner go to the visible
 * area, while signals from the areas are re-emitted under the same names. The caller picks the
 * page with setCurrentIndex first and then calls setCall, because setCall acts on whichever page
 * is current. The paid-call setters bypass this and reach their area directly, shown or not.
 */
#include "chat_v2/callwidget.h"

#include "chat_v2/conferencecallareawidget.h"
#include "chat_v2/singlecallareawidget.h"
#include "paidcalls/paidcallchatareawidget.h"
#include "widgets/widgetutils.h"

#include <QStackedLayout>
#include <QWindow>

CallWidget::CallWidget(QWidget* parent)
    : QWidget(parent)
    , m_pages(new QStackedLayout)
    , m_singleCallArea(new SingleCallAreaWidget(this))
    , m_conferenceCallArea(new ConferenceCallAreaWidget(this))
    , m_paidCallArea(new PaidCallChatAreaWidget(this))
{
    m_pages->setContentsMargins(0, 0, 0, 0);
    connect(m_singleCallArea, &AbstractCallAreaWidget::toggleFullScreen, this, &CallWidget::toggleFullScreen);
    connect(m_singleCallArea, &AbstractCallAreaWidget::toggleChat, this, &CallWidget::toggleChat);
    connect(m_singleCallArea, &AbstractCallAreaWidget::openSettings, this, &CallWidget::openSettings);
    // The order of the addWidget calls fixes the page indices, so it must match the Page enum:
    // single 0, conference 1, paid 2.
    m_pages->addWidget(m_singleCallArea);
    connect(m_conferenceCallArea, &AbstractCallAreaWidget::toggleFullScreen, this, &CallWidget::toggleFullScreen);
    connect(m_conferenceCallArea, &AbstractCallAreaWidget::toggleChat, this, &CallWidget::toggleChat);
    connect(m_conferenceCallArea, &AbstractCallAreaWidget::openSettings, this, &CallWidget::openSettings);
    connect(m_conferenceCallArea, &ConferenceCallAreaWidget::showParticipantMenu, this,
            &CallWidget::showParticipantMenu);
    m_pages->addWidget(m_conferenceCallArea);
    connect(m_paidCallArea, &PaidCallChatAreaWidget::paidCallRequest, this, &CallWidget::paidCallRequest);
    m_pages->addWidget(m_paidCallArea);
    // The layout was created without a parent; installing it makes this widget its owner.
    setLayout(m_pages);
    m_pages->setCurrentIndex(SingleCallPage);
    // The conference strip's height must not hold a one-to-one call's area tall.
    WidgetUtils::sizeOnlyTheShownPage(m_pages);
}

int CallWidget::currentIndex() const
{
    return m_pages->currentIndex();
}

void CallWidget::setCurrentIndex(int index)
{
    // An index outside 0 to 2, such as -1 or 3, is ignored and the current page stays.
    if (index >= SingleCallPage && index <= PaidCallPage)
        m_pages->setCurrentIndex(index);
}

AbstractCallAreaWidget* CallWidget::visibleArea() const
{
    return qobject_cast<AbstractCallAreaWidget*>(m_pages->currentWidget());
}

void CallWidget::setCall(const QString& jid)
{
    AbstractCallAreaWidget* area = visibleArea();
    if (!area)
        return;
    area->setCall(jid);
    // setCallPopupVisible reaches just the area visible at that moment, so the remembered flag is
    // handed on here to an area shown later.
    area->setCallPopupVisible(m_callPopupVisible);
    // An area shown while the window is already full screen starts in full-screen state,
    // one shown in a normal window leaves it.
    const QWindow* window = this->window()->windowHandle();
    // A window that has no native handle yet counts as not full screen.
    const bool windowFullScreen = window && window->windowState() == Qt::WindowFullScreen;
    // The area is told only when its state differs, so an unchanged state does not run the switch
    // again.
    if (windowFullScreen != area->isFullScreenState())
        area->setFullScreenState(windowFullScreen);
}

void CallWidget::clear()
{
    // Clears the visible area alone; the other pages keep what they hold.
    if (AbstractCallAreaWidget* area = visibleArea())
        area->clear();
}

QString CallWidget::conversationJid() const
{
    const AbstractCallAreaWidget* area = visibleArea();
    return area ? area->conversationJid() : QString();
}

bool CallWidget::isCallAreaExpanded() const
{
    const AbstractCallAreaWidget* area = visibleArea();
    return area && area->isCallAreaExpanded();
}

bool CallWidget::isFullScreenState() const
{
    const AbstractCallAreaWidget* area = visibleArea();
    return area && area->isFullScreenState();
}

void CallWidget::setCallAreaExpanded(bool expanded)
{
    if (AbstractCallAreaWidget* area = visibleArea())
        area->setCallAreaExpanded(expanded);
}

void CallWidget::setFullScreenState(bool fullscreen)
{
    AbstractCallAreaWidget* area = visibleArea();
    if (area && area->isFullScreenState() != fullscreen)
        area->setFullScreenState(fullscreen);
}

void CallWidget::setCallPopupVisible(bool visible)
{
    if (AbstractCallAreaWidget* area = visibleArea())
        area->setCallPopupVisible(visible);
    // Remembered even while no call area is visible, so that the next setCall can apply it.
    m_callPopupVisible = visible;
}

void CallWidget::setPaidCallEnabled(bool enabled)
{
    // Works on the paid area whichever page is shown, so it can be prepared before its page comes
    // up.
    m_paidCallArea->setCallEnabled(enabled);
}

void CallWidget::setPaidCallPhoneInfo(const QString& name, const talk::PhoneInfo& info)
{
    m_paidCallArea->setPhoneInfo(name, info);
}

void CallWidget::setPaidCallEvent(const QString& name, const EventStorage::CallEvent& callEvent)
{
    m_paidCallArea->setCallEvent(name, callEvent);
}

void CallWidget::clearPaidCallDetails()
{
    m_paidCallArea->clearDetails();
}
