#pragma once

#include <QJsonObject>

// A GIF of the public GIF service as its sticker object (read through GiphyStickersRequest's
// static readers).
using GiphySticker = QJsonObject;
