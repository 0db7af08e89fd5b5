#pragma once

#include "emoticonv2.h"

#include <QMetaType>
#include <QString>

// One entry of the emoticon catalogue: a text emoticon or an emoji. An empty key stands for
// a text that is no emoticon.
struct EmoticonInfo
{
    // A text emoticon's code lower-cased, or the emoji's own text.
    QString key;
    QString name;
    QString shortname;
    // Picture file name inside its set's folder.
    QString image;
    // GIF file name inside the "animated" folder; empty when there is none.
    QString animatedImage;
    EmoticonV2::Category category = EmoticonV2::Category::Invalid;
    int order = 0;
};

Q_DECLARE_METATYPE(EmoticonInfo)
