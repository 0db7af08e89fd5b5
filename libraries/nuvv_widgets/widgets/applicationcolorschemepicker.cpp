/*
 * Builds a radio button and a colour swatch for each scheme and keeps them in step with the
 * application style. A click reaches the toggle handler, which records the scheme and emits the
 * signal; a change from code goes through setColorScheme, which records it first and then moves
 * the button. Events from the style take that second path with the picker's own signals blocked.
 */
#include "widgets/applicationcolorschemepicker.h"

#include "widgets/applicationstyle.h"
#include "widgets/colorschemeevent.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>

namespace {

const QSize swatchSize(32, 16);
const int schemeCount = 2;

QPixmap swatch(ApplicationStyle::ColorScheme scheme)
{
    QPixmap pixmap(swatchSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(ApplicationStyle::colorSchemeColor(scheme, QPalette::Window));
    painter.setPen(ApplicationStyle::colorSchemeColor(scheme, QPalette::Highlight));
    painter.drawRect(QRectF(QPointF(0, 0), swatchSize).adjusted(0.5, 0.5, -0.5, -0.5));
    return pixmap;
}

} // namespace

ApplicationColorSchemePicker::ApplicationColorSchemePicker(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout;
    layout->setSpacing(0);
    for (int scheme = 0; scheme < schemeCount; ++scheme) {
        const auto colorScheme = ApplicationStyle::ColorScheme(scheme);
        auto* button = new QRadioButton(ApplicationStyle::colorSchemeName(colorScheme), this);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The position in this list is the scheme number, which setColorScheme uses to find the
        // button.
        m_buttons.append(button);
        // Both directions of every toggle are announced, so listeners see the scheme left
        // first and the chosen one last.
        connect(button, &QRadioButton::toggled, this, [this, scheme](bool checked) {
            if (checked)
                m_colorScheme = scheme;
            emit colorSchemeChanged(scheme);
        });

        auto* label = new QLabel(this);
        label->setFixedSize(swatchSize);
        label->setPixmap(swatch(colorScheme));

        auto* inner = new QHBoxLayout;
        inner->addWidget(button);
        inner->addWidget(label);
        layout->addLayout(inner);
        layout->addSpacing(50);
    }
    setLayout(layout);
}

void ApplicationColorSchemePicker::setColorScheme(int scheme)
{
    if (scheme == m_colorScheme)
        return;
    m_colorScheme = scheme;
    if (scheme >= 0 && scheme < m_buttons.size() && m_buttons.at(scheme)) {
        QRadioButton* button = m_buttons.at(scheme);
        // Only the button being checked is silenced. The one it unchecks still toggles and
        // announces the old scheme, and the emit below adds the new one.
        const bool wasBlocked = button->blockSignals(true);
        button->setChecked(true);
        button->blockSignals(wasBlocked);
    }
    emit colorSchemeChanged(scheme);
}

bool ApplicationColorSchemePicker::event(QEvent* event)
{
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType) {
        if (const auto* style = qobject_cast<const ApplicationStyle*>(this->style())) {
            const bool wasBlocked = blockSignals(true);
            // The style stores its scheme before it sends the event, so this reads the new value.
            setColorScheme(style->colorScheme());
            blockSignals(wasBlocked);
        }
    }
    return QWidget::event(event);
}
