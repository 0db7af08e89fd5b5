/*
 * Paints a section heading from a QStaticText that is laid out ahead of painting. Each text change
 * prepares the layout again and schedules a repaint, and paintEvent places the text by its
 * measured size. Preparing and painting must use the same font for that size to fit.
 */
#include "settings/settingssectionwidget.h"

#include "util/fonts.h"

#include <QPainter>

namespace {

const QColor lineColor(0xE9, 0xE9, 0xE9);
const QColor textColor(0x2C, 0x2F, 0x38);
const int sectionHeight = 34;
// Half of the section height, so the line runs through the middle of the band.
const int lineY = 17;
const int bandLeft = 10;
const int bandPadding = 20;

} // namespace

SettingsSectionWidget::SettingsSectionWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsSectionWidget"));
    setFixedHeight(sectionHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(0, 0, 0, 0);
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::NoWrap);
    m_text.setTextOption(option);
    // Characters that look like markup are shown as they are.
    m_text.setTextFormat(Qt::PlainText);
    m_text.prepare(QTransform(), Fonts::normal11());
}

// Delegates first, so the text options are set before the text is laid out.
SettingsSectionWidget::SettingsSectionWidget(const QString& text, QWidget* parent)
    : SettingsSectionWidget(parent)
{
    setText(text);
}

void SettingsSectionWidget::setText(const QString& text)
{
    m_text.setText(text);
    m_text.prepare(QTransform(), Fonts::normal11());
    update();
}

void SettingsSectionWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(lineColor);
    painter.setBrush(lineColor);
    painter.drawLine(0, lineY, width(), lineY);
    const QSizeF textSize = m_text.size();
    // A text 80 pixels wide gets a band from 10 to 110 and starts at 20, with 10 pixels free on
    // either side.
    const QRectF band(bandLeft, 0, textSize.width() + bandPadding, height());
    painter.drawRect(band);
    painter.setFont(Fonts::normal11());
    painter.setPen(textColor);
    painter.drawStaticText(QPointF(band.left() + (band.width() - textSize.width()) / 2.0,
                                   (band.height() - textSize.height()) / 2.0),
                           m_text);
}
