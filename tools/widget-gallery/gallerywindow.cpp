#include "gallerywindow.h"

#include "schemepanel.h"
#include "widgets/applicationcolorschemepicker.h"
#include "widgets/colorschemeevent.h"
#include "widgets/widgetutils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

GalleryWindow::GalleryWindow(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Widget gallery"));
    setAutoFillBackground(true);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 10, 20, 10);
    headerLayout->addWidget(new QLabel(tr("Application colour scheme:"), header));
    auto* picker = new ApplicationColorSchemePicker(header);
    headerLayout->addWidget(picker);
    headerLayout->addStretch(1);
    connect(picker, &ApplicationColorSchemePicker::colorSchemeChanged, this, [](int scheme) {
        if (auto* style = qobject_cast<ApplicationStyle*>(QApplication::style()))
            style->setColorScheme(ApplicationStyle::ColorScheme(scheme));
    });

    auto* panels = new QHBoxLayout;
    panels->setSpacing(0);
    panels->addWidget(new SchemePanel(ApplicationStyle::Onyx, this), 1);
    panels->addWidget(WidgetUtils::createVerticalLine(QColor("#22242B"), this, 1));
    panels->addWidget(new SchemePanel(ApplicationStyle::Misty, this), 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(WidgetUtils::createHorizontalLine(QColor("#22242B"), this, 1));
    layout->addLayout(panels, 1);
}

bool GalleryWindow::event(QEvent* event)
{
    // The header follows the application's scheme.
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType) {
        if (const auto* style = qobject_cast<const ApplicationStyle*>(this->style())) {
            QPalette palette = this->palette();
            for (auto role : {QPalette::Window, QPalette::WindowText})
                palette.setBrush(QPalette::All, role, ApplicationStyle::colorSchemeColor(style->colorScheme(), role));
            setPalette(palette);
        }
    }
    return QWidget::event(event);
}
