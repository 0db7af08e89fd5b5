/*
 * Lays out one search match as a row and lights it up while the pointer is over it. The
 * constructor builds the labels and the grid once; after that the setters change just the content
 * of a label, in no required order. event() swaps the background and the cursor on entering and
 * leaving, and goes back to the same colour the constructor set.
 */
#include "phoneentry/searchresultitemwidget.h"

#include "util/fonts.h"
#include "widgets/elidedlabel.h"
#include "widgets/widgetutils.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QtMath>

namespace {

const QColor background(0x31, 0x35, 0x3F);

ElidedLabel* makeText(const QColor& color, QWidget* parent)
{
    auto* label = new ElidedLabel(parent);
    label->setFont(Fonts::normal10());
    WidgetUtils::setForegroundColor(label, color);
    return label;
}

} // namespace

SearchResultItemWidget::SearchResultItemWidget(QWidget* parent)
    : QWidget(parent)
    , m_avatar(new QLabel(this))
    , m_name(makeText(Qt::white, this))
    , m_flag(new QLabel(this))
    , m_phone(makeText(Qt::white, this))
    , m_rate(makeText(QColor(0xA7, 0xA9, 0xAD), this))
{
    setObjectName(QStringLiteral("SearchResultItemWidget"));
    setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(this, background);
    // Cuts from the left when space runs out, so the end of the rate stays readable.
    m_rate->setElideMode(Qt::ElideLeft);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setSpacing(8);
    grid->addWidget(m_avatar, 0, 0, Qt::AlignLeft);
    grid->addWidget(m_name, 0, 1, Qt::AlignLeft);
    grid->addWidget(m_flag, 0, 2, Qt::AlignRight);
    grid->addWidget(m_phone, 0, 3, Qt::AlignLeft);
    grid->addWidget(m_rate, 0, 4, Qt::AlignRight);
    // Name, phone and rate share the spare width equally; the avatar and flag columns have stretch
    // 0 and keep their own width.
    for (int column : {1, 3, 4})
        grid->setColumnStretch(column, 10);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(grid);
    outer->addWidget(WidgetUtils::createHorizontalLine(QColor(0x23, 0x25, 0x2A), this, 2));
}

void SearchResultItemWidget::setAvatar(const QPixmap& avatar)
{
    WidgetUtils::setLabelPixmap(m_avatar, avatar);
}

void SearchResultItemWidget::setName(const QString& name)
{
    m_name->setText(name);
}

void SearchResultItemWidget::setFlag(const QPixmap& flag)
{
    WidgetUtils::setLabelPixmap(m_flag, flag);
}

void SearchResultItemWidget::setPhone(const QString& phone)
{
    m_phone->setText(phone);
    // The number shows whole: a long name beside it gives way.
    m_phone->setMinimumWidth(qCeil(QFontMetricsF(m_phone->font()).horizontalAdvance(phone)));
}

void SearchResultItemWidget::setRate(const QString& rate)
{
    m_rate->setText(rate);
}

bool SearchResultItemWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        // lighter(150) multiplies the HSV value by 1.5: 0x3F, which is 63, becomes about 94.
        WidgetUtils::setBackgroundColor(this, background.lighter(150));
        setCursor(Qt::PointingHandCursor);
        break;
    case QEvent::Leave:
    // A FocusOut also drops the highlight, even if no Leave has come.
    case QEvent::FocusOut:
        WidgetUtils::setBackgroundColor(this, background);
        unsetCursor();
        break;
    default:
        break;
    }
    // The base class still handles the events, those treated above included.
    return QWidget::event(event);
}
