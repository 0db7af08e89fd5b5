/*
 * Shows in the label only as much of m_text as fits above the link button. The full text stays in
 * m_text, so each refit starts from the whole and a card that grows gets its words back. refitText
 * works out the free area and fittedText cuts the text to it. It runs once at construction, then
 * on a resize of the card and on a resize of its content widget, which can come later.
 */
#include "mainwindow/inequalitywidget.h"

#include "factory.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "util/fonts.h"
#include "util/servicehosts.h"
#include "util/serviceorigin.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QEvent>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

InequalityWidget::InequalityWidget(QWidget* parent)
    : HomeScreenItemWidget(parent)
    , m_text(tr("Income inequality historically leads to populism, nationalism and war. Help us put an end to this "
                "vicious cycle. Here is why income inequality is out of control\u2026"))
    , m_textLabel(new QLabel)
    , m_readMoreButton(new Button(tr("Read more\u2026")))
    , m_content(new QWidget)
{
    setObjectName(QStringLiteral("InequalityWidget"));
    setTitle(tr("Inequality"));
    setIcon(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/hat_16x16.svg")));

    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_textLabel->setFont(Fonts::normal10());
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    WidgetUtils::setForegroundColor(m_textLabel, QColor("#22252d"));

    QFont linkFont = m_readMoreButton->font();
    linkFont.setUnderline(true);
    m_readMoreButton->setFont(linkFont);
    m_readMoreButton->setObjectName(QStringLiteral("readMoreButton"));
    m_readMoreButton->setBorderWidth(0);
    m_readMoreButton->setFlat(true);
    m_readMoreButton->setTextColor(QColor("#df0074"));
    m_readMoreButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_readMoreButton->setHandCursorEnabled(true);
    // The factory is looked up at the click, not at construction; without it or its session
    // manager the click does nothing.
    connect(m_readMoreButton, &Button::clicked, this, [] {
        Factory* factory = Factory::instance();
        if (factory && factory->sessionManager())
            factory->sessionManager()->openWebPage(SessionManager::Custom, factory->settings()->language(),
                                                   ServiceOrigin::apply(QLatin1String(ServiceHosts::inequalityPage)));
    });

    auto* layout = new QVBoxLayout(m_content);
    // refitText counts these margins and the spacing again in its own numbers, so a change here
    // needs the same change there.
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(m_textLabel);
    layout->addWidget(m_readMoreButton);
    // The content gets its size from the card's layout after the card's own resize.
    m_content->installEventFilter(this);
    refitText();
    setContentWidget(m_content);
}

bool InequalityWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        refitText();
    return HomeScreenItemWidget::eventFilter(watched, event);
}

QString InequalityWidget::fittedText(const QString& text, const QRect& rect, const QFont& font)
{
    const QFontMetricsF metrics(font);
    // Only whole lines count: a height of 70 with a line spacing of 16 gives int(4.375) = 4 lines.
    const int lines = rect.isValid() ? int(rect.height() / metrics.lineSpacing()) : 0;
    if (text.isEmpty() || lines <= 0)
        return QString();

    QTextLayout layout(text, font);
    layout.beginLayout();
    int lastStart = 0;
    bool ranOut = false;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            ranOut = true;
            break;
        }
        line.setLineWidth(rect.width());
        lastStart = line.textStart();
    }
    // The text may end exactly on the last line that fits.
    if (!ranOut && !layout.createLine().isValid())
        ranOut = true;
    layout.endLayout();
    if (ranOut)
        return text;
    // The lines before the last stay as they are; all the rest is elided as one line. With
    // lastStart at 80 in a text of 150 characters, the first 80 are kept and the other 70 are
    // shortened to the width.
    return text.left(lastStart) + metrics.elidedText(text.mid(lastStart), Qt::ElideRight, rect.width());
}

void InequalityWidget::resizeEvent(QResizeEvent* event)
{
    HomeScreenItemWidget::resizeEvent(event);
    refitText();
}

void InequalityWidget::refitText()
{
    // The bottom takes the button's height, the spacing of 8 and the margin of 16. Content of 200
    // by 150 with a button 20 high leaves 168 by 90 for the text.
    const QRect area = m_content->rect().adjusted(16, 16, -16, -(m_readMoreButton->height() + 24));
    m_textLabel->setText(fittedText(m_text, area, m_textLabel->font()));
}
