/*
 * Sets an Onyx and a Misty panel side by side; their equal stretch shares the width, while the
 * line between them gets none.
 */
#include "toolkitpage.h"

#include "schemepanel.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>

ToolkitPage::ToolkitPage(QWidget* parent)
    : QWidget(parent)
{
    auto* panels = new QHBoxLayout(this);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(0);
    panels->addWidget(new SchemePanel(ApplicationStyle::Onyx, this), 1);
    panels->addWidget(WidgetUtils::createVerticalLine(QColor("#22242B"), this, 1));
    panels->addWidget(new SchemePanel(ApplicationStyle::Misty, this), 1);
}
