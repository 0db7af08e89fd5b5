#pragma once

#include "sim/latin1literal.h"

#include <QJsonObject>

// What an item a person posts may hold: the rules the service checks before it keeps one.
namespace nuvv::sim::itemshape {

inline constexpr QLatin1String htmlBody = "htmlBody"_L1;

// What the recipients read as texts is kept only as texts.
bool textsOnly(const QJsonObject& item);

// What a kind holds besides texts has the kind's own shape: a message has a text, a
// shared contact names someone, a place lies on the globe, a sticker is named by numbers
// and its attributes are pairs of texts, a file's counts are counts.
bool hasItsShape(const QJsonObject& item);

} // namespace nuvv::sim::itemshape
