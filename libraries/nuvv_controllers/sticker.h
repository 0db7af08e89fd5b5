#pragma once

#include <QMetaType>
#include <QString>

// One sticker of the built-in sets. Negative numbers stand for no sticker.
struct Sticker
{
    // Resource path of the picture (":/...").
    QString url;
    QString title;
    int categoryId = -1;
    int stickerId = -1;
    bool animated = false;

    bool operator==(const Sticker& other) const
    {
        return categoryId == other.categoryId && stickerId == other.stickerId;
    }
    bool operator!=(const Sticker& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(Sticker)
