/*
 * Shows a title and a text as a notice that lets the mouse through to whatever lies beneath. The
 * labels themselves hold the texts, so the getters read back what setTexts wrote.
 */
#include "chat_v2/privatesessionoverlay.h"

#include "widgets/widgetutils.h"

#include <QLabel>
#include <QVBoxLayout>

PrivateSessionOverlay::PrivateSessionOverlay(QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_text(new QLabel(this))
{
    // This covers the labels too: clicks and wheel turns reach the widget behind the notice.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QLabel* label : {m_title, m_text}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    WidgetUtils::setForegroundColor(m_title, QColor(QStringLiteral("#9c4bc1")));
    QFont font = m_title->font();
    font.setWeight(QFont::Bold);
    font.setPointSizeF(font.pointSizeF() + 3);
    m_title->setFont(font);
    WidgetUtils::setForegroundColor(m_text, Qt::gray);

    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below keep both labels in the vertical middle.
    layout->addStretch(1);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addStretch(1);
}

void PrivateSessionOverlay::setTexts(const QString& title, const QString& text)
{
    m_title->setText(title);
    m_text->setText(text);
}

QString PrivateSessionOverlay::title() const
{
    return m_title->text();
}

QString PrivateSessionOverlay::text() const
{
    return m_text->text();
}
