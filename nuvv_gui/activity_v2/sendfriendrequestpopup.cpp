/*
 * Collects an optional personal message and passes it on through sendRequest. The button runs
 * send, which takes its text from message, and the default request text serves both as the
 * editor's placeholder and as the answer when nothing was typed.
 */
#include "activity_v2/sendfriendrequestpopup.h"

#include "talk/subscription.h"
#include "widgets/button.h"
#include "widgets/textedit.h"
#include "widgets/widgetutils.h"

#include <QVBoxLayout>

SendFriendRequestPopup::SendFriendRequestPopup(QWidget* parent)
    : PopupWindow(parent)
{
    WidgetUtils::setBackgroundColor(this, QColor(0x27, 0x29, 0x30));
    setTitle(tr("Send a personal message:"));
    setTitleTextColor(Qt::white);
    setFixedSize(350, 150);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    m_editor = new TextEdit(central);
    m_editor->setPlaceholderText(talk::SubscriptionPrivate::defaultMessage());
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_editor->setBackgroundRole(QPalette::Base);
    m_editor->setAcceptRichText(false);
    m_editor->setMaxLength(100);
    m_editor->setProperty("nuvv_plain", true);
    // Without a frame nothing paints the editor's base: its viewport does.
    for (QWidget* surface : {static_cast<QWidget*>(m_editor), m_editor->viewport()})
        WidgetUtils::setBackgroundColor(surface, QColor(0xF6, 0xF6, 0xF6));
    layout->addWidget(m_editor);
    m_sendButton = new Button(tr("Send Request"), Button::Green, central);
    m_sendButton->setObjectName(QStringLiteral("sendFriendRequestButton"));
    layout->addWidget(m_sendButton, 0, Qt::AlignRight);
    setCentralWidget(central);
    connect(m_sendButton, &QAbstractButton::clicked, this, &SendFriendRequestPopup::send);
    m_editor->setFocus(Qt::OtherFocusReason);
}

QString SendFriendRequestPopup::message() const
{
    // Only a truly empty editor falls back to the placeholder: a single space counts as typed text
    // and is returned as it is.
    const QString typed = m_editor->toPlainText();
    return typed.isEmpty() ? m_editor->placeholderText() : typed;
}

void SendFriendRequestPopup::setSendButtonEnabled(bool enabled)
{
    m_sendButton->setEnabled(enabled);
}

void SendFriendRequestPopup::clearMessage()
{
    m_editor->clear();
}

void SendFriendRequestPopup::send()
{
    // The text is read before clearMessage empties the editor; in the other order each request
    // would carry the default text. Clearing also keeps a reopened window from showing the last
    // message.
    emit sendRequest(message());
    clearMessage();
    close();
}
