#pragma once

#include <QDateTime>
#include <QString>

namespace nuvv {
class IDateTime;
class IJid;
} // namespace nuvv

// Reading the engine's plain values. Engine objects are only read during the call
// that hands them over; nothing here keeps one.
namespace talk {

// UTF-8 text of the engine; a null pointer reads as empty text.
QString fromEngineText(const char* text);
// The bare (node@domain) and full (with resource) forms of an engine JID; empty for a
// null JID.
QString bareJid(const nuvv::IJid* jid);
QString fullJid(const nuvv::IJid* jid);
// The engine's time in UTC; invalid (still UTC) for a null pointer or a value the
// engine reports as not valid.
QDateTime fromEngineDateTime(const nuvv::IDateTime* time);

} // namespace talk
