#pragma once

#include <QObject>

namespace EmoticonV2 {

Q_NAMESPACE

// The categories of the emoticon catalogue. The value names are the category texts of the
// catalogue files.
enum class Category {
    Invalid = 0,
    Recent = 1,
    Emoticons = 2,
    People = 3,
    Nature = 4,
    Food = 5,
    Activity = 6,
    Travel = 7,
    Objects = 8,
    Symbols = 9,
    Flags = 10,
    Regional = 11,
    Modifier = 12,
};
Q_ENUM_NS(Category)

} // namespace EmoticonV2
