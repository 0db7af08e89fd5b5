#include "chat_v2/callwidget.h"

#include "widgets/paidcallchatareawidget.h"
#include "widgets/widgetutils.h"

#include <QStackedLayout>
#include <QWindow>

namespace {

QWidget* createCallAreaPage(const QString& objectName, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(objectName);
    WidgetUtils::setBackgroundColor(page, QColor(QStringLiteral("#2B2F36")));
    return page;
}

} // namespace

CallWidget::CallWidget(QWidget* parent)
    : QWidget(parent)
    , m_pages(new QStackedLayout)
    , m_paidCallArea(new PaidCallChatAreaWidget(this))
{
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(createCallAreaPage(QStringLiteral("singleCallArea"), this));
    m_pages->addWidget(createCallAreaPage(QStringLiteral("conferenceCallArea"), this));
    connect(m_paidCallArea, &PaidCallChatAreaWidget::paidCallRequest, this, &CallWidget::paidCallRequest);
    m_pages->addWidget(m_paidCallArea);
    setLayout(m_pages);
    m_pages->setCurrentIndex(SingleCallPage);
}

int CallWidget::currentIndex() const
{
    return m_pages->currentIndex();
}

void CallWidget::setCurrentIndex(int index)
{
    if (index >= SingleCallPage && index <= PaidCallPage)
        m_pages->setCurrentIndex(index);
}

CallWidget::CallArea* CallWidget::visibleArea()
{
    switch (m_pages->currentIndex()) {
    case SingleCallPage:
        return &m_singleCallArea;
    case ConferenceCallPage:
        return &m_conferenceCallArea;
    default:
        return nullptr;
    }
}

const CallWidget::CallArea* CallWidget::visibleArea() const
{
    return const_cast<CallWidget*>(this)->visibleArea();
}

void CallWidget::setCall(const QString& jid)
{
    CallArea* area = visibleArea();
    if (!area)
        return;
    area->jid = jid;
    // An area shown while the window is already full screen starts in full-screen state.
    const QWindow* window = this->window()->windowHandle();
    const bool windowFullScreen = window && window->windowState() == Qt::WindowFullScreen;
    if (windowFullScreen != area->fullScreen)
        setFullScreenState(windowFullScreen);
}

void CallWidget::clear()
{
    if (CallArea* area = visibleArea())
        *area = CallArea();
}

QString CallWidget::conversationJid() const
{
    const CallArea* area = visibleArea();
    return area ? area->jid : QString();
}

bool CallWidget::isCallAreaExpanded() const
{
    const CallArea* area = visibleArea();
    return area && area->expanded;
}

bool CallWidget::isFullScreenState() const
{
    const CallArea* area = visibleArea();
    return area && area->fullScreen;
}

void CallWidget::setCallAreaExpanded(bool expanded)
{
    CallArea* area = visibleArea();
    if (!area)
        return;
    area->expanded = expanded;
    emit toggleChat(expanded);
}

void CallWidget::setFullScreenState(bool fullscreen)
{
    CallArea* area = visibleArea();
    if (!area || area->fullScreen == fullscreen)
        return;
    area->fullScreen = fullscreen;
    // Full screen expands the area; leaving it keeps the area as it was.
    if (fullscreen)
        setCallAreaExpanded(true);
    emit toggleFullScreen(fullscreen);
}

void CallWidget::setCallPopupVisible(bool visible)
{
    m_callPopupVisible = visible;
}

void CallWidget::setPaidCallEnabled(bool enabled)
{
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
