/*
 * Turns the engine's notice of a private session into an event's fields, and runs media bytes
 * through the stream cipher of the conversation. The constructor fills the private data once from
 * the notification; the public class reads and changes it from then on. encrypt() and decrypt()
 * share one routine and differ only in the direction flag. That routine asks the engine wrapper
 * for a cipher on each call and keeps none afterwards.
 */
#include "storage/privatesessionevent.h"

#include "clientservices.h"
#include "storage/eventprivate.h"
#include "talk/enginevalue.h"
#include "talk/recordtype.h"
#include "talk/talk.h"
#include "util/logging.h"

#include "nuvv/iprivatesessionnotification.h"
#include "nuvv/istreamencryption.h"

#include <memory>

namespace EventStorage {

namespace {

constexpr int protectsMediaMode = 14;
constexpr int chunkSize = 8192;

struct StreamEncryptionRelease
{
    // The engine's object is given back through its own release(), not deleted.
    void operator()(nuvv::IStreamEncryption* encryption) const { encryption->release(); }
};

talk::Talk* engineWrapper()
{
    return ClientServices::talk();
}

} // namespace

class PrivateSessionEventPrivate : public EventPrivate
{
public:
    explicit PrivateSessionEventPrivate(const nuvv::IPrivateSessionNotification* notification = nullptr)
        : EventPrivate(talk::PrivateSessionEventRecord, engineFields(notification))
    {
        if (!notification)
            return;
        authorFullJid = talk::fullJid(notification->author());
        recipientFullJid = talk::fullJid(notification->recipient());
        // A full JID begins with the bare one, so the side whose JID starts with the conversation
        // id is the contact's. When the contact is the author, that is authorFullJid; when this
        // user is the author, the test fails and the recipient is taken.
        peerFullJid = authorFullJid.startsWith(conversationId) ? authorFullJid : recipientFullJid;
        state = notification->state();
        protectsMedia = notification->mode() == protectsMediaMode;
        if (const talk::Talk* talk = engineWrapper()) {
            // The bare JID tells which side is this user's; the full JID then tells this client
            // from the user's other ones. Without an engine wrapper the flag stays false.
            const QString ownSide = authorId == talk->ownJid() ? authorFullJid : recipientFullJid;
            onThisDevice = ownSide == talk->ownFullJid();
        }
    }

    talk::SharedDataPrivate* clone() const override { return new PrivateSessionEventPrivate(*this); }

    bool streamEncryption(const QByteArray& input, QByteArray& output, bool encrypt) const
    {
        talk::Talk* talk = engineWrapper();
        if (!talk)
            return false;
        // Held by a smart pointer so that release() runs on each way out below, the failing ones
        // too.
        const std::unique_ptr<nuvv::IStreamEncryption, StreamEncryptionRelease> cipher(
            talk->createPrivateSessionStreamEncryption(conversationId, encrypt));
        if (!cipher)
            return false;
        const unsigned char* produced = nullptr;
        int producedLength = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(input.constData());
        // 20000 bytes go in as 8192, 8192 and 3616. Empty input skips the loop, yet finish() still
        // runs.
        for (int at = 0; at < input.size(); at += chunkSize) {
            const int length = qMin(chunkSize, input.size() - at);
            if (!cipher->update(bytes + at, length, &produced, &producedLength)) {
                qCDebug(lcCore).noquote() << "Failed" << (encrypt ? "encrypting" : "decrypting") << "input data!";
                return failedCompleting(encrypt);
            }
            // Copied at once, since the next call sets the pointer and the length anew.
            output.append(reinterpret_cast<const char*>(produced), producedLength);
        }
        // A cipher may hold back bytes until the end; without this step the output could lack its
        // tail.
        if (!cipher->finish(&produced, &producedLength))
            return failedCompleting(encrypt);
        output.append(reinterpret_cast<const char*>(produced), producedLength);
        return true;
    }

    QString authorFullJid;
    QString peerFullJid;
    QString recipientFullJid;
    int state = PrivateSessionEvent::NoSession;
    // Not read from the notification: 0 until setReason() changes it.
    int reason = 0;
    bool protectsMedia = false;
    bool onThisDevice = false;

private:
    static bool failedCompleting(bool encrypt)
    {
        qCDebug(lcCore).noquote() << "Failed completing" << (encrypt ? "encryption" : "decryption")
                                  << "of the input data!";
        return false;
    }
};

PrivateSessionEvent::PrivateSessionEvent(const nuvv::IPrivateSessionNotification* notification)
    : Event(new PrivateSessionEventPrivate(notification))
{
}

PrivateSessionEvent::PrivateSessionEvent(const Event& event)
    : Event(privateAs<PrivateSessionEventPrivate>(event))
{
}

int PrivateSessionEvent::state() const { return d_func<PrivateSessionEventPrivate>()->state; }
void PrivateSessionEvent::setState(int state) { setField(&PrivateSessionEventPrivate::state, state); }
int PrivateSessionEvent::reason() const { return d_func<PrivateSessionEventPrivate>()->reason; }
void PrivateSessionEvent::setReason(int reason) { setField(&PrivateSessionEventPrivate::reason, reason); }
QString PrivateSessionEvent::peerJid() const { return d_func<PrivateSessionEventPrivate>()->peerFullJid; }
void PrivateSessionEvent::setPeerJid(const QString& peerJid)
{
    setField(&PrivateSessionEventPrivate::peerFullJid, peerJid);
}

bool PrivateSessionEvent::hasSession() const { return state() != NoSession; }
bool PrivateSessionEvent::isStarting() const { return state() == Requested; }
bool PrivateSessionEvent::isActive() const { return state() != NoSession && state() != Requested; }
bool PrivateSessionEvent::isOnThisDevice() const { return d_func<PrivateSessionEventPrivate>()->onThisDevice; }
bool PrivateSessionEvent::usesPrivateStorage() const
{
    // Both must hold: with the state set back to NoSession the media flag alone gives false. A
    // session that is only Requested already counts.
    return hasSession() && d_func<PrivateSessionEventPrivate>()->protectsMedia;
}

bool PrivateSessionEvent::encrypt(const QByteArray& input, QByteArray& output) const
{
    return d_func<PrivateSessionEventPrivate>()->streamEncryption(input, output, true);
}

bool PrivateSessionEvent::decrypt(const QByteArray& input, QByteArray& output) const
{
    return d_func<PrivateSessionEventPrivate>()->streamEncryption(input, output, false);
}

} // namespace EventStorage
