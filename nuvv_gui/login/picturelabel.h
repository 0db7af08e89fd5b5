#pragma once

#include "widgets/widgetutils.h"

#include <QIcon>
#include <QLabel>

namespace LoginPictures {

// A label showing the picture resource rendered at `size`, as the login window's logos are.
inline QLabel* label(const QString& resource, const QSize& size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    WidgetUtils::setLabelPixmap(label, QIcon(resource).pixmap(size));
    return label;
}

} // namespace LoginPictures
