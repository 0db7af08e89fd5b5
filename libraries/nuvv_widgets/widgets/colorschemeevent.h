#pragma once

#include "widgets/applicationstyle.h"

#include <QEvent>

// Sent synchronously to every widget when the colour scheme changes. Receivers read the new
// scheme from the style; the member is there for convenience.
class ColorSchemeEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + 888);

    explicit ColorSchemeEvent(ApplicationStyle::ColorScheme newScheme)
        : QEvent(EventType)
        , scheme(newScheme)
    {
    }

    ApplicationStyle::ColorScheme scheme;
};
