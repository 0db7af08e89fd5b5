/*
 * Builds the two-panel page and relays between its history list and its call area. A click or a
 * menu request on a history row goes through selectHistoryItem, which fills in the row's number
 * and makes the row current; a menu request is then passed on as a signal with the row's rectangle
 * in screen coordinates. The other slots hand their work to the call area, its phone line edit or
 * the history model. The constructor sets all these members, so the slots use them without null
 * checks.
 */
#include "mainwindow/pages/paidcallpage.h"

#include "activity_v2/conversationitemdelegate.h"
#include "activity_v2/conversationview.h"
#include "factory.h"
#include "models/abstractconversationmodel.h"
#include "models/callhistorymodel.h"
#include "paidcalls/paidcallareawidget.h"
#include "phoneentry/phonelineedit.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "talk/conversation.h"
#include "talk/jid.h"
#include "util/fonts.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// In pixels. The left panel is fixed to this width, so when the page is resized only the call area
// grows or shrinks.
constexpr int historyPanelWidth = 260;
// Avatar, name, details and time of ConversationItemDelegate::PartId.
constexpr int historyParts = 0x8E;

} // namespace

PaidCallPage::PaidCallPage(talk::Talk* talk, AccountsController* accounts, SessionManager* sessionManager,
                           QWidget* parent, PaidCallAreaWidget* callArea)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PaidCallPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_addCreditButton = new Button(tr("Add credit").toUpper(), Button::Green, this);
    m_addCreditButton->setObjectName(QStringLiteral("addCreditButton"));
    m_addCreditButton->setFixedSize(190, 50);
    m_addCreditButton->setIcon(QIcon(QStringLiteral(":/nuvv_gui/chat_v2/resources/dollar.svg")));
    m_addCreditButton->setIconSize(QSize(16, 16));
    // The lambda keeps a QPointer, which turns null when the session manager is destroyed, so a
    // later click does nothing. The language falls back to an empty string when there is no
    // factory or it has no settings.
    const QPointer<SessionManager> session(sessionManager);
    connect(m_addCreditButton, &QAbstractButton::clicked, this, [session] {
        const Factory* factory = Factory::instance();
        if (session)
            session->openWebPage(SessionManager::BuyCredit,
                                 factory && factory->settings() ? factory->settings()->language() : QString());
    });

    // Taken here, one made beforehand joins the focus order where one made here would.
    if (callArea)
        callArea->setParent(this);
    // Either way the page is now the parent of the call area, so Qt deletes it together with the
    // page.
    m_callArea = callArea ? callArea : new PaidCallAreaWidget(accounts, sessionManager, this);
    m_historyModel = new CallHistoryModel(talk, accounts, this);

    m_historyView = new ConversationView(this);
    m_historyView->setObjectName(QStringLiteral("callHistoryView"));
    m_historyView->setEmptyListPixmap(
        QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/make_calls_gray_16x16.svg")).pixmap(QSize(80, 80)));
    m_historyView->setEmptyListText(tr("No calls history"));
    m_historyView->setEmptyListFont(Fonts::normal10());
    m_historyView->setEmptyListTextColor(Qt::gray);
    auto* delegate = new ConversationItemDelegate;
    delegate->partMask = historyParts;
    m_historyView->setItemDelegate(delegate);
    m_historyView->setModel(m_historyModel);
    m_historyView->setMouseTracking(false);
    m_historyView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_historyView, &QAbstractItemView::clicked, this, &PaidCallPage::selectHistoryItem);
    connect(m_historyView, &ConversationView::contextMenuRequested, this, &PaidCallPage::historyMenuRequested);

    auto* leftPanel = new QWidget(this);
    leftPanel->setObjectName(QStringLiteral("paidCallLeftPanel"));
    leftPanel->setFixedWidth(historyPanelWidth);
    auto* leftLayout = new QVBoxLayout(leftPanel);
    leftLayout->setContentsMargins(0, 10, 0, 0);
    leftLayout->setSpacing(10);
    leftLayout->addWidget(m_addCreditButton, 0, Qt::AlignCenter);
    leftLayout->addWidget(m_historyView);

    row->addWidget(leftPanel);
    row->addWidget(WidgetUtils::createVerticalLine(QColor("#e1e3e6"), this, 2));
    row->addWidget(m_callArea);
    outer->addLayout(row);
}

// Also runs for a menu request, so opening a row's menu selects the row just as a click does. The
// row's id is a JID, and its node part is what is dialled: "15550100@host" gives "15550100".
void PaidCallPage::selectHistoryItem(const QModelIndex& index)
{
    m_callArea->showCurrentCall();
    m_callArea->setNumber(talk::jidNode(index.data(AbstractConversationModel::IdRole).toString()));
    m_historyView->setCurrentIndex(index);
}

void PaidCallPage::historyMenuRequested(const QPoint& globalPos, const QModelIndex& index)
{
    // visualRect answers in viewport coordinates, while the signal carries screen ones. Moving the
    // top left corner keeps the size: a row at (0, 80) in a viewport whose origin is at (100, 200)
    // on the screen ends up at (100, 280). The qMin and qMax below move one edge only, and only
    // outwards, so the rectangle never gets narrower than the row.
    QRect rect = m_historyView->visualRect(index);
    rect.moveTopLeft(m_historyView->viewport()->mapToGlobal(rect.topLeft()));
    // The rectangle reaches the view's edge on the side the menu opens.
    if (layoutDirection() == Qt::RightToLeft)
        rect.setLeft(qMin(rect.left(), m_historyView->mapToGlobal(QPoint(0, 0)).x()));
    else
        rect.setRight(qMax(rect.right(), m_historyView->mapToGlobal(m_historyView->rect().topRight()).x()));
    // Selected before the signal goes out, so a directly connected receiver that builds the menu
    // finds the row current and its number already handed to the call area.
    selectHistoryItem(index);
    emit contextMenuRequested(globalPos, index, historyMenuContext, rect);
}

void PaidCallPage::addToContact(const QString& phoneNumber)
{
    m_callArea->phoneLineEdit()->addToContact(phoneNumber);
}

void PaidCallPage::saveToPhoneBook(const QString& phoneNumber)
{
    m_callArea->phoneLineEdit()->saveToPhoneBook(phoneNumber);
}

void PaidCallPage::removeConversationCalls(const talk::Conversation& conversation)
{
    m_historyModel->removeCallFromHistory(conversation);
}

void PaidCallPage::removeCallEvent(const EventStorage::Event& event)
{
    m_historyModel->removeCallFromHistory(event);
}

void PaidCallPage::clearHistory()
{
    // The qualified name calls the base class's clear, whatever CallHistoryModel declares under
    // that name. It removes the items and headers and sets the row and column counts to zero.
    m_historyModel->QStandardItemModel::clear();
}

void PaidCallPage::closePopups()
{
    m_callArea->phoneLineEdit()->closePopups();
}

void PaidCallPage::callNumber(const QString& number)
{
    // The number stays in the dial pad, to be called again or corrected.
    m_callArea->setNumber(number);
    // The call gets the number as an argument, not read back from the dial pad, so it does not
    // depend on how the pad shows it.
    m_callArea->startCall(number);
}

void PaidCallPage::showCurrentCall()
{
    m_callArea->showCurrentCall();
}
