#pragma once

#include <QString>

namespace talk {

// The domains a JID can belong to; each is derived from the chat service domain.
enum class JidDomain {
    Service = 0,
    Conference = 1,
    CallForward = 2,
};

// The chat service domain built into the program.
QString chatServiceDomain();

QString jidDomain(JidDomain kind);
// A text without '@' gets the kind's domain; a JID loses its resource.
QString makeJid(const QString& text, JidDomain kind);
QString userJid(const QString& text);
QString callForwardJid(const QString& text);
QString jidNode(const QString& jid);
QString jidResource(const QString& jid);
bool isConferenceJid(const QString& jid);
bool isCallForwardJid(const QString& jid);
bool isPhoneNumber(const QString& text);
bool isPhoneNumberJid(const QString& jid);
bool isServiceJid(const QString& jid);
bool isUserJid(const QString& jid);

} // namespace talk
