#pragma once

#include "storage/event.h"
#include "talk/conversation.h"

#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QWidget>

class AccountsController;
class Button;
class CallHistoryModel;
class ConversationView;
class PaidCallAreaWidget;
class SessionManager;

namespace talk {
class Talk;
} // namespace talk

// The main window's page of the Call row: calls to telephone numbers paid with the
// user's credit. On the left the add-credit button and the history of paid calls, on
// the right the dial pad with the bar of the running call. A history row puts its
// number into the dial pad; its menu is built by the conversations page.
class PaidCallPage : public QWidget
{
    Q_OBJECT

public:
    // The context the history rows' menus are asked for.
    static constexpr int historyMenuContext = 4;

    // The call area may come made beforehand and parentless (the main window makes it in a
    // part of its own); the page takes it. Otherwise it makes its own.
    PaidCallPage(talk::Talk* talk, AccountsController* accounts, SessionManager* sessionManager,
                 QWidget* parent = nullptr, PaidCallAreaWidget* callArea = nullptr);

    PaidCallAreaWidget* callArea() const { return m_callArea; }
    CallHistoryModel* historyModel() const { return m_historyModel; }
    ConversationView* historyView() const { return m_historyView; }
    Button* addCreditButton() const { return m_addCreditButton; }

signals:
    void contextMenuRequested(QPoint globalPoint, QModelIndex index, int context, QRect itemRect);

public slots:
    void selectHistoryItem(const QModelIndex& index);
    void addToContact(const QString& phoneNumber);
    void saveToPhoneBook(const QString& phoneNumber);
    void removeConversationCalls(const talk::Conversation& conversation);
    void removeCallEvent(const EventStorage::Event& event);
    void clearHistory();
    void closePopups();
    void callNumber(const QString& number);
    void showCurrentCall();

private:
    void historyMenuRequested(const QPoint& globalPos, const QModelIndex& index);

    PaidCallAreaWidget* m_callArea;
    CallHistoryModel* m_historyModel;
    ConversationView* m_historyView;
    Button* m_addCreditButton;
};
