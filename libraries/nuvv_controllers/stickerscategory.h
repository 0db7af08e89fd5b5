#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// One category of the built-in sticker sets. A default-constructed one is the invalid
// category.
struct StickersCategory
{
    Q_GADGET

public:
    enum class Category {
        Invalid = -2,
        Recent = -1,
        RobinNuvv = 0,
        Cats = 1,
        Dogs = 2,
        BabyAnimals = 3,
        CatAndMouse = 4,
        Words = 5,
        BestFriends = 6,
        Tigers = 7,
        Gods = 8,
        Christmas = 9,
        Animated = 10,
    };
    Q_ENUM(Category)

    QString name;
    QString description;
    // Button icons: normal, selected and under the pointer.
    QString url;
    QString activeUrl;
    QString hoverUrl;
    int id = -2;
    Category category = Category::Invalid;
    bool visible = false;
    // Its stickers are GIFs.
    bool animated = false;

    bool operator==(const StickersCategory& other) const { return category == other.category; }
    bool operator!=(const StickersCategory& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(StickersCategory)
