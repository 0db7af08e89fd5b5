#pragma once

#include "devdatabase.h"

#include <QDir>
#include <QJsonObject>
#include <QStringList>

// The world's GIFs, as the GIF endpoints list them.
namespace DevGifs {

// Stores one entry of the world's "gifs": {"id" (letters, digits, "-" and "_"), "title",
// "tags": [texts], "rating", "original": file, "downsampled": file (the original when
// absent)}, the files relative to `worldFolder`; `position` orders the trending list.
// A bad entry raises a 400 RestError that names the problem.
// The content ratings, mildest first: "y", "g", "pg", "pg-13", "r".
const QStringList& ratings();

void seed(DevDatabase::Transaction& db, const QJsonObject& entry, int position, const QDir& worldFolder);

} // namespace DevGifs
