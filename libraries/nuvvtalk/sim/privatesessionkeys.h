#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace nuvv::sim {

class StreamEncryption;

// The stream-cipher keys of the private sessions between two parties, and the
// failures forced on the next stream cipher set up. Both parties of a session get the
// same key, so what one side encrypts the other decrypts.
class PrivateSessionKeys
{
public:
    // Sets `encryption` up with the key of the session between the two bare JIDs,
    // made on first use; false when a JID is empty or the cipher refuses the key.
    bool setUp(StreamEncryption* encryption, const QString& ownJid, const QString& peerJid, bool encrypt);
    // A session between the two accepted: it gets a key of its own, returned. An ended
    // one's key goes, so that what it protected cannot be read with the next session's
    // ciphers.
    QByteArray renew(const QString& ownJid, const QString& peerJid);
    void forget(const QString& ownJid, const QString& peerJid);
    // The key the service sent with the pair's accepted session.
    void adopt(const QString& ownJid, const QString& peerJid, const QByteArray& key);

    // The same name for the pair, whichever side asks.
    static QString pairName(const QString& ownJid, const QString& peerJid);

    // For the next cipher set up: its update fails after `updates` good ones; its
    // finish fails.
    void failNextUpdate(int updates) { m_updatesBeforeFailure = updates; }
    void failNextFinish() { m_failFinish = true; }

    void clear();

private:
    QByteArray keyFor(const QString& ownJid, const QString& peerJid);

    QHash<QString, QByteArray> m_keys;
    int m_updatesBeforeFailure = -1;
    bool m_failFinish = false;
};

} // namespace nuvv::sim
