/*
 * Lays out an icon, an eliding text and two buttons in one row and passes the button presses on as
 * signals. It decides nothing itself: the owner sets the text, chooses which buttons show and
 * reacts to acceptClicked and cancelClicked.
 */
#include "privatesessionwidget.h"

#include "widgets/button.h"
#include "widgets/elidedlabel.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

PrivateSessionWidget::PrivateSessionWidget(QWidget* parent)
    : QWidget(parent)
    , m_textLabel(new ElidedLabel(this))
    , m_acceptButton(new Button(tr("Accept"), Button::Green, this))
    , m_cancelButton(new Button(tr("Cancel"), Button::Purple, this))
{
    m_acceptButton->setObjectName(QStringLiteral("acceptButton"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto* icon = new QLabel(this);
    WidgetUtils::setLabelPixmap(icon, QIcon(QStringLiteral(":/nuvv_gui/chat_v2/resources/go_private.svg")).pixmap(20, 20));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon);
    // Only the text has a stretch factor, so it takes the spare width while the icon and buttons
    // keep theirs.
    layout->addWidget(m_textLabel, 10);
    layout->addWidget(m_acceptButton);
    layout->addWidget(m_cancelButton);

    // Signal is joined to signal, so a press leaves the widget without a slot in between.
    connect(m_acceptButton, &Button::clicked, this, &PrivateSessionWidget::acceptClicked);
    connect(m_cancelButton, &Button::clicked, this, &PrivateSessionWidget::cancelClicked);
}

void PrivateSessionWidget::setText(const QString& text)
{
    m_textLabel->setText(text);
}

void PrivateSessionWidget::setAcceptVisible(bool visible)
{
    m_acceptButton->setVisible(visible);
}

void PrivateSessionWidget::setCancelVisible(bool visible)
{
    m_cancelButton->setVisible(visible);
}

void PrivateSessionWidget::setCancelText(const QString& text)
{
    m_cancelButton->setText(text);
}

// Both buttons change together, hidden ones included.
void PrivateSessionWidget::setButtonsEnabled(bool enabled)
{
    m_acceptButton->setEnabled(enabled);
    m_cancelButton->setEnabled(enabled);
}

bool PrivateSessionWidget::acceptHasFocus() const
{
    return m_acceptButton->hasFocus();
}
