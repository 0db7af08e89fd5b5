#pragma once

#include "util/phonenumber.h"

#include <QStringList>
#include <QWidget>

class Button;
class Menu;
class QLabel;

namespace EventStorage {
class CallEvent;
} // namespace EventStorage

namespace talk {
class PhoneInfo;
} // namespace talk

// What a conversation with a telephone number shows in place of a call area: the name,
// the number, the last call's time and length, and "Call", with a menu of the numbers
// when the contact has several.
class PaidCallChatAreaWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PaidCallChatAreaWidget(QWidget* parent = nullptr);

    void setPhoneInfo(const QString& name, const talk::PhoneInfo& info);
    void setCallEvent(const QString& name, const EventStorage::CallEvent& event);
    void clearDetails();
    void setCallEnabled(bool enabled);
    void requestCall();

    QStringList numbers() const { return m_numbers; }
    Menu* numbersMenu() const { return m_menu; }
    Button* callButton() const { return m_callButton; }

signals:
    // The call JID of the chosen number on the SIP domain.
    void paidCallRequest(const QString& phoneNumber);

private:
    void requestNumber(const QString& number);
    void showNumberLine(const QString& name);

    QLabel* m_nameLabel;
    QLabel* m_numberLabel;
    QLabel* m_timeLabel;
    QLabel* m_durationLabel;
    Menu* m_menu;
    Button* m_callButton;
    PhoneNumber m_number;
    QStringList m_numbers;
};
