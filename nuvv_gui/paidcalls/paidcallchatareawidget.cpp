/*
 * Shows whom a telephone conversation is with and turns a press on the call button into a request
 * that carries a call JID. The page is filled either from a contact's phone info, which may give
 * several numbers, or from a past call event, which gives one. A request looks at the contact's
 * number list first and at the single parsed number only when that list is empty. No call is
 * placed here: the widget emits a signal and leaves the rest to the receiver.
 */
#include "paidcalls/paidcallchatareawidget.h"

#include "factory.h"
#include "storage/callevent.h"
#include "talk/field.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/phoneinfo.h"
#include "util/fonts.h"
#include "util/formatting.h"
#include "widgets/button.h"
#include "widgets/elidedlabel.h"
#include "widgets/menu.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Without a factory or an engine the domain is empty, so "+15550100" becomes "+15550100@". Both
// values go into one arg() call, so a percent sign in the number is not taken for a placeholder.
QString callJid(const QString& number)
{
    Factory* factory = Factory::instance();
    talk::MediaEngine* engine = factory ? factory->mediaEngine() : nullptr;
    return QStringLiteral("%1@%2").arg(number, engine ? engine->sipDomain() : QString());
}

// Hands back the label it was given, so the constructor can create and style each one within its
// initialiser list.
QLabel* centredLabel(const QFont& font, QLabel* label)
{
    // Names come from phone books and profiles: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

PaidCallChatAreaWidget::PaidCallChatAreaWidget(QWidget* parent)
    : QWidget(parent)
    // A peer's name of any length fits the page's width: it never widens the window.
    , m_nameLabel(centredLabel(Fonts::bold10(), new ElidedLabel(this)))
    , m_numberLabel(centredLabel(Fonts::normal10(), new QLabel(this)))
    , m_timeLabel(centredLabel(Fonts::normal10(), new QLabel(this)))
    , m_durationLabel(centredLabel(Fonts::normal10(), new QLabel(this)))
    , m_menu(new Menu(this))
    , m_callButton(new Button(tr("Call"), Button::Green, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    for (QLabel* label : {m_nameLabel, m_numberLabel, m_timeLabel, m_durationLabel})
        layout->addWidget(label);
    layout->addWidget(m_callButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(m_callButton, &Button::clicked, this, &PaidCallChatAreaWidget::requestCall);
    // The arrow and the button body share one handler; the count of numbers decides what happens,
    // not the part that was pressed.
    connect(m_callButton, &Button::menuClicked, this, &PaidCallChatAreaWidget::requestCall);
}

void PaidCallChatAreaWidget::setPhoneInfo(const QString& name, const talk::PhoneInfo& info)
{
    // The list and the menu are emptied and refilled together, so both describe the same contact.
    m_numbers.clear();
    m_menu->clear();
    m_nameLabel->setText(name);
    // An empty id leaves the list empty, which below hides the number line and the menu arrow.
    if (!info.id().isEmpty()) {
        // The service's numbers come before the address book's.
        const QList<talk::Field> fields = info.backendPhones() + info.jabberPhones();
        for (const talk::Field& field : fields) {
            const QString number = Util::addInternationalPrefix(field.value());
            QAction* entry =
                m_menu->addAction(tr("%0 (%1)").arg(number, talk::Field::codeLabel(field.fieldCode())));
            // The number is captured by value because the loop's variable is gone by the time the
            // entry is chosen.
            connect(entry, &QAction::triggered, this, [this, number] { requestNumber(number); });
            m_numbers << number;
        }
    }
    // Only a lone number gets a line of its own; with several, the menu shows them.
    if (m_numbers.size() == 1) {
        m_number = PhoneNumber(m_numbers.first());
        showNumberLine(name);
    } else {
        m_numberLabel->clear();
        m_numberLabel->hide();
    }
    // The same threshold of two as in requestCall(), so the arrow appears exactly when a press
    // opens the menu.
    m_callButton->setMenuArrowVisible(m_numbers.size() >= 2);
    if (layout())
        layout()->invalidate();
}

void PaidCallChatAreaWidget::setCallEvent(const QString& name, const EventStorage::CallEvent& event)
{
    m_nameLabel->setText(name);
    // The number is the part of the conversation id before the "@", where callJid() puts it.
    m_number = PhoneNumber(talk::jidNode(event.conversationId()));
    showNumberLine(name);
    m_durationLabel->setText(Util::formatDuration(event.duration()));
    m_durationLabel->show();
    m_timeLabel->setText(event.timestamp().toLocalTime().toString(Qt::TextDate));
    m_timeLabel->show();
}

// A name that is itself a number needs no second line.
void PaidCallChatAreaWidget::showNumberLine(const QString& name)
{
    m_numberLabel->setText(name.startsWith(QLatin1Char('+')) ? QString() : m_number.formatted());
    // The resulting text is tested, not the name, so a number that formats to nothing hides the
    // line as well.
    m_numberLabel->setVisible(!m_numberLabel->text().isEmpty());
}

// Only hides: the texts, the name and the numbers stay, so a call can still be requested
// afterwards.
void PaidCallChatAreaWidget::clearDetails()
{
    m_durationLabel->hide();
    m_timeLabel->hide();
    m_numberLabel->hide();
}

void PaidCallChatAreaWidget::setCallEnabled(bool enabled)
{
    m_callButton->setEnabled(enabled);
}

// With several numbers this only opens the menu, and the request follows when an entry is
// triggered. An empty list with an invalid parsed number emits nothing.
void PaidCallChatAreaWidget::requestCall()
{
    if (m_numbers.size() >= 2) {
        m_menu->popup(m_callButton->mapToGlobal(m_callButton->rect().bottomLeft()));
        return;
    }
    if (m_numbers.size() == 1) {
        requestNumber(m_numbers.first());
        return;
    }
    if (m_number.isValid())
        requestNumber(m_number.toE164());
}

void PaidCallChatAreaWidget::requestNumber(const QString& number)
{
    emit paidCallRequest(callJid(number));
}
