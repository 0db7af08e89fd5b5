/*
 * Keeps one random key per pair of accounts and sets stream ciphers up with it. Lookups go through
 * pairName(), so both sides reach the same key, and keyFor() makes a missing one on demand.
 */
#include "sim/privatesessionkeys.h"

#include "sim/streamencryption.h"

#include <openssl/rand.h>

namespace nuvv::sim {

namespace {

constexpr int keySize = 16;

} // namespace

bool PrivateSessionKeys::setUp(StreamEncryption* encryption, const QString& ownJid, const QString& peerJid,
                               bool encrypt)
{
    if (!encryption || ownJid.isEmpty() || peerJid.isEmpty())
        return false;
    const QByteArray key = keyFor(ownJid, peerJid);
    if (key.isEmpty() || !encryption->setUp(key, QByteArray(keySize, '\0'), encrypt))
        return false;
    // Forced failures are armed only on a cipher that was set up, then reset so that they hit that
    // one alone; a failed set-up leaves them waiting. Zero is a valid count, hence -1 for none.
    if (m_updatesBeforeFailure >= 0)
        encryption->failUpdateAfter(m_updatesBeforeFailure);
    if (m_failFinish)
        encryption->failFinish();
    m_updatesBeforeFailure = -1;
    m_failFinish = false;
    return true;
}

void PrivateSessionKeys::clear()
{
    m_keys.clear();
    m_updatesBeforeFailure = -1;
    m_failFinish = false;
}

QByteArray PrivateSessionKeys::renew(const QString& ownJid, const QString& peerJid)
{
    forget(ownJid, peerJid);
    return keyFor(ownJid, peerJid);
}

void PrivateSessionKeys::adopt(const QString& ownJid, const QString& peerJid, const QByteArray& key)
{
    if (key.size() == keySize)
        m_keys.insert(pairName(ownJid, peerJid), key);
}

void PrivateSessionKeys::forget(const QString& ownJid, const QString& peerJid)
{
    m_keys.remove(pairName(ownJid, peerJid));
}

QString PrivateSessionKeys::pairName(const QString& ownJid, const QString& peerJid)
{
    // The smaller name goes first: "b@x" with "a@x" and "a@x" with "b@x" both give "a@x b@x".
    return ownJid < peerJid ? ownJid + QLatin1Char(' ') + peerJid : peerJid + QLatin1Char(' ') + ownJid;
}

QByteArray PrivateSessionKeys::keyFor(const QString& ownJid, const QString& peerJid)
{
    const QString pair = pairName(ownJid, peerJid);
    auto it = m_keys.find(pair);
    if (it == m_keys.end()) {
        QByteArray key(keySize, '\0');
        // RAND_bytes returns 1 on success. On failure nothing is stored, so the next call tries
        // again.
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), keySize) != 1)
            return QByteArray();
        it = m_keys.insert(pair, key);
    }
    return *it;
}

} // namespace nuvv::sim
