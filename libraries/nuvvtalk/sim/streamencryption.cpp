/*
 * Encrypts or decrypts a byte stream through an OpenSSL cipher context. setUp() must succeed
 * first; update() and finish() then hand out pointers into the shared buffer m_output, so a result
 * must be used or copied before the next call of either.
 */
#include "sim/streamencryption.h"

#include <openssl/evp.h>

namespace nuvv::sim {

StreamEncryption::StreamEncryption() = default;

StreamEncryption::~StreamEncryption()
{
    EVP_CIPHER_CTX_free(m_context);
}

bool StreamEncryption::setUp(const QByteArray& key, const QByteArray& counter, bool encrypt)
{
    if (key.size() != 16 || counter.size() != 16)
        return false;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return false;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* counterBytes = reinterpret_cast<const unsigned char*>(counter.constData());
    // The new context is prepared completely before the old one is replaced, so a failed setUp()
    // leaves an earlier setup working.
    if (EVP_CipherInit_ex(context, EVP_aes_128_ctr(), nullptr, keyBytes, counterBytes, encrypt ? 1 : 0) != 1) {
        EVP_CIPHER_CTX_free(context);
        return false;
    }
    EVP_CIPHER_CTX_free(m_context);
    m_context = context;
    m_encrypt = encrypt;
    return true;
}

bool StreamEncryption::update(const unsigned char* input, int length, const unsigned char** output, int* outputLength)
{
    if (!m_context || !output || !outputLength || length < 0 || (length > 0 && !input))
        return false;
    // A negative count means no planned failure. With 2, two updates pass while the count falls to
    // 0, the third fails and leaves -1, and later updates work again.
    if (m_updatesBeforeFailure >= 0 && m_updatesBeforeFailure-- == 0)
        return false;
    // OpenSSL may write up to a block more than the input in general; the extra 16 bytes also keep
    // the buffer non-empty for a zero length.
    m_output.resize(std::size_t(length) + 16);
    int written = 0;
    if (EVP_CipherUpdate(m_context, m_output.data(), &written, input, length) != 1)
        return false;
    *output = m_output.data();
    *outputLength = written;
    return true;
}

bool StreamEncryption::finish(const unsigned char** output, int* outputLength)
{
    // Unlike the update countdown, this flag is not cleared by the failure, so later calls fail as
    // well.
    if (!m_context || !output || !outputLength || m_failFinish)
        return false;
    m_output.resize(16);
    int written = 0;
    if (EVP_CipherFinal_ex(m_context, m_output.data(), &written) != 1)
        return false;
    *output = m_output.data();
    *outputLength = written;
    return true;
}

void StreamEncryption::release()
{
    delete this;
}

QVariantMap StreamEncryption::describe() const
{
    return {{QStringLiteral("setUp"), isSetUp()}, {QStringLiteral("encrypt"), m_encrypt}};
}

} // namespace nuvv::sim
