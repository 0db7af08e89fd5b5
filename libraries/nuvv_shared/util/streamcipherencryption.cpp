#include "util/streamcipherencryption.h"

#include "util/logging.h"
#include "util/programcipherkey.h"

#include <QHash>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <future>

namespace {

// Files and records written earlier were made with this IV; it must never change.
const unsigned char kInitialisationVector[16] = {0x6c, 0x04, 0x6f, 0x23, 0x2a, 0xb8, 0x11, 0x3d,
                                                 0xc1, 0x0a, 0x43, 0x16, 0x4f, 0x45, 0xf4, 0x59};

struct CipherEntry
{
    const EVP_CIPHER* (*cipher)();
    int keyBytes;
    int ivBytes;
};

// OpenSSL 3 keeps Blowfish, DES and RC4 in its legacy provider. Loading any provider
// explicitly stops the default one from loading on its own, so both are loaded here. A missing
// provider is a warning: the self-test's verdict is the one critical line.
void loadProviders()
{
    if (!OSSL_PROVIDER_load(nullptr, "default"))
        qCWarning(lcShared) << "OpenSSL default provider could not be loaded: no cipher will work";
    if (!OSSL_PROVIDER_load(nullptr, "legacy"))
        qCWarning(lcShared) << "OpenSSL legacy provider could not be loaded: Blowfish, DES and RC4 will not work";
}

QHash<int, CipherEntry> buildCipherTable()
{
    loadProviders();
    return {
        {StreamCipherEncryption::BlowfishCbc, {EVP_bf_cbc, 16, 8}},
        {StreamCipherEncryption::BlowfishEcb, {EVP_bf_ecb, 16, 0}},
        {StreamCipherEncryption::Aes128Cbc, {EVP_aes_128_cbc, 16, 16}},
        {StreamCipherEncryption::Aes128Ecb, {EVP_aes_128_ecb, 16, 0}},
        {StreamCipherEncryption::Aes192Cbc, {EVP_aes_192_cbc, 24, 16}},
        {StreamCipherEncryption::Aes192Ecb, {EVP_aes_192_ecb, 24, 0}},
        {StreamCipherEncryption::Aes256Cbc, {EVP_aes_256_cbc, 32, 16}},
        {StreamCipherEncryption::Aes256Ecb, {EVP_aes_256_ecb, 32, 0}},
        {StreamCipherEncryption::DesCbc, {EVP_des_cbc, 8, 8}},
        {StreamCipherEncryption::DesEcb, {EVP_des_ecb, 8, 0}},
        {StreamCipherEncryption::DesEde, {EVP_des_ede, 16, 0}},
        {StreamCipherEncryption::Rc4, {EVP_rc4, 16, 0}},
    };
}

const QHash<int, CipherEntry>& cipherTable()
{
    static const QHash<int, CipherEntry> table = buildCipherTable();
    return table;
}

// The preparation started by prepareInBackground(), until selfTest() took its end.
std::future<void>& preparation()
{
    static std::future<void> task;
    return task;
}

// OpenSSL builds the table of every provider's ciphers on the first fetch of any.
void prepareCiphers()
{
    cipherTable();
    EVP_CIPHER_free(EVP_CIPHER_fetch(nullptr, "BF-CBC", nullptr));
}

// The program key cut or repeated to the length the cipher takes: DES uses its first
// 8 bytes, AES-192 and AES-256 the key repeated to 24 or 32 bytes.
QByteArray keyOfLength(int length)
{
    const QByteArray& key = programCipherKey();
    QByteArray result;
    while (result.size() < length)
        result += key;
    result.truncate(length);
    return result;
}

} // namespace

class StreamCipherEncryptionPrivate
{
public:
    StreamCipherEncryptionPrivate(StreamCipherEncryption::Mode mode, StreamCipherEncryption::Type type);
    ~StreamCipherEncryptionPrivate();

    bool initialise();
    bool update(StreamCipherEncryption::Mode expected, const QByteArray& in, QByteArray* out);
    bool finish(StreamCipherEncryption::Mode expected, QByteArray* out);
    bool whole(StreamCipherEncryption::Mode expected, const QByteArray& in, QByteArray* out);
    QByteArray wholeMessage(StreamCipherEncryption::Mode expected, const QByteArray& in, bool* ok)
    {
        QByteArray out;
        const bool done = whole(expected, in, &out);
        if (ok)
            *ok = done;
        return out;
    }
    void reset();

    bool initialised = false;
    EVP_CIPHER_CTX* context = nullptr;
    // Keyed once; each later message only starts again from the fixed IV, since the key
    // schedule (Blowfish's above all) costs far more than enciphering a short message.
    // A stream cipher's key stream restarts only by keying again.
    bool keyed = false;
    bool keyedPerMessage = false;
    int blockSize = 0;
    StreamCipherEncryption::Type type;
    StreamCipherEncryption::Mode mode;
    const EVP_CIPHER* cipher = nullptr;
    QByteArray key;
    QByteArray iv;
};

StreamCipherEncryptionPrivate::StreamCipherEncryptionPrivate(StreamCipherEncryption::Mode mode,
                                                             StreamCipherEncryption::Type type)
    : context(EVP_CIPHER_CTX_new())
    , type(cipherTable().contains(type) ? type : StreamCipherEncryption::BlowfishCbc)
    , mode(mode)
{
    const CipherEntry entry = cipherTable().value(this->type);
    cipher = entry.cipher();
    keyedPerMessage = EVP_CIPHER_get_mode(cipher) == EVP_CIPH_STREAM_CIPHER;
    key = keyOfLength(entry.keyBytes);
    iv = QByteArray(reinterpret_cast<const char*>(kInitialisationVector), entry.ivBytes);
    initialise();
}

StreamCipherEncryptionPrivate::~StreamCipherEncryptionPrivate()
{
    EVP_CIPHER_CTX_free(context);
}

bool StreamCipherEncryptionPrivate::initialise()
{
    if (!context)
        return false;
    const auto* keyBytes =
        keyed && !keyedPerMessage ? nullptr : reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes = iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.constData());
    // Without a cipher the context keeps its own and, without a key, its key schedule.
    const int done = EVP_CipherInit_ex(context, keyed ? nullptr : cipher, nullptr, keyBytes, ivBytes,
                                       mode == StreamCipherEncryption::Encrypt ? 1 : 0);
    if (done != 1) {
        EVP_CIPHER_CTX_reset(context);
        keyed = false;
        return false;
    }
    keyed = true;
    blockSize = EVP_CIPHER_CTX_get_block_size(context);
    initialised = true;
    return true;
}

void StreamCipherEncryptionPrivate::reset()
{
    // The next message starts from the fixed IV again.
    initialised = false;
}

bool StreamCipherEncryptionPrivate::update(StreamCipherEncryption::Mode expected, const QByteArray& in,
                                           QByteArray* out)
{
    if (mode != expected || !out)
        return false;
    if (!initialised && !initialise())
        return false;
    if (out->size() < in.size() + blockSize)
        out->resize(in.size() + blockSize);
    int produced = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out->data());
    const auto* inBytes = reinterpret_cast<const unsigned char*>(in.constData());
    if (EVP_CipherUpdate(context, outBytes, &produced, inBytes, in.size()) != 1)
        return false;
    out->resize(produced);
    return true;
}

bool StreamCipherEncryptionPrivate::finish(StreamCipherEncryption::Mode expected, QByteArray* out)
{
    if (mode != expected || !out)
        return false;
    // A final without an update ends an empty message.
    if (!initialised)
        initialise();
    out->resize(qMax(blockSize, 1));
    int produced = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out->data());
    const int done = initialised ? EVP_CipherFinal_ex(context, outBytes, &produced) : 0;
    reset();
    if (done != 1) {
        qCWarning(lcShared) << (mode == StreamCipherEncryption::Encrypt ? "Encrypt final error" : "Decrypt final error");
        return false;
    }
    out->resize(produced);
    return true;
}

bool StreamCipherEncryptionPrivate::whole(StreamCipherEncryption::Mode expected, const QByteArray& in, QByteArray* out)
{
    if (mode != expected || !out)
        return false;
    bool done = initialised || initialise();
    // The body and the last block go into one buffer; a reused one keeps its memory.
    out->resize(in.size() + 2 * qMax(blockSize, 1));
    auto* outBytes = reinterpret_cast<unsigned char*>(out->data());
    int produced = 0;
    int last = 0;
    done = done
        && EVP_CipherUpdate(context, outBytes, &produced, reinterpret_cast<const unsigned char*>(in.constData()),
                            in.size()) == 1;
    if (done && EVP_CipherFinal_ex(context, outBytes + produced, &last) != 1) {
        qCWarning(lcShared) << (mode == StreamCipherEncryption::Encrypt ? "Encrypt final error" : "Decrypt final error");
        done = false;
    }
    // The next message starts from the fixed IV, after a broken one too.
    reset();
    if (!done) {
        out->clear();
        return false;
    }
    out->resize(produced + last);
    return true;
}

StreamCipherEncryption::StreamCipherEncryption(Mode mode, Type type)
    : d_ptr(new StreamCipherEncryptionPrivate(mode, type))
{
}

StreamCipherEncryption::~StreamCipherEncryption() = default;

bool StreamCipherEncryption::encryptUpdate(const QByteArray& in, QByteArray* out)
{
    Q_D(StreamCipherEncryption);
    return d->update(Encrypt, in, out);
}

bool StreamCipherEncryption::encryptFinal(QByteArray* out)
{
    Q_D(StreamCipherEncryption);
    return d->finish(Encrypt, out);
}

bool StreamCipherEncryption::decryptUpdate(const QByteArray& in, QByteArray* out)
{
    Q_D(StreamCipherEncryption);
    return d->update(Decrypt, in, out);
}

bool StreamCipherEncryption::decryptFinal(QByteArray* out)
{
    Q_D(StreamCipherEncryption);
    return d->finish(Decrypt, out);
}

bool StreamCipherEncryption::decryptFinalUnpadded(QByteArray* out)
{
    Q_D(StreamCipherEncryption);
    // The block held back for the padding check is given whole; the next message pads again.
    if (!d->context)
        return false;
    EVP_CIPHER_CTX_set_padding(d->context, 0);
    const bool done = d->finish(Decrypt, out);
    EVP_CIPHER_CTX_set_padding(d->context, 1);
    return done;
}

QByteArray StreamCipherEncryption::encrypt(const QByteArray& in, bool* ok)
{
    Q_D(StreamCipherEncryption);
    return d->wholeMessage(Encrypt, in, ok);
}

QByteArray StreamCipherEncryption::decrypt(const QByteArray& in, bool* ok)
{
    Q_D(StreamCipherEncryption);
    return d->wholeMessage(Decrypt, in, ok);
}

bool StreamCipherEncryption::decryptInto(const QByteArray& in, QByteArray* out)
{
    Q_D(StreamCipherEncryption);
    return d->whole(Decrypt, in, out);
}

void StreamCipherEncryption::prepareInBackground()
{
    std::future<void>& task = preparation();
    if (!task.valid())
        task = std::async(std::launch::async, prepareCiphers);
}

bool StreamCipherEncryption::selfTest()
{
    if (preparation().valid())
        preparation().get();
    const QByteArray probe = QByteArrayLiteral("cipher self-test: one Blowfish-CBC round trip");
    bool encrypted = false;
    bool decrypted = false;
    const QByteArray ciphertext = StreamCipherEncryption(Encrypt, BlowfishCbc).encrypt(probe, &encrypted);
    const QByteArray plaintext =
        encrypted ? StreamCipherEncryption(Decrypt, BlowfishCbc).decrypt(ciphertext, &decrypted) : QByteArray();
    if (encrypted && decrypted && plaintext == probe && ciphertext != probe)
        return true;
    qCCritical(lcShared) << "Cipher self-test failed: Blowfish-CBC does not work, stored data cannot be encrypted";
    return false;
}
