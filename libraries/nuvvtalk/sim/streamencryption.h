#pragma once

#include "nuvv/istreamencryption.h"
#include "sim/object.h"

#include <QByteArray>

#include <vector>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace nuvv::sim {

// AES-128-CTR over one private session's key. Unusable until the session sets it up;
// update and finish then fail.
class StreamEncryption : public IStreamEncryption, public Object
{
public:
    StreamEncryption();
    ~StreamEncryption() override;
    StreamEncryption(const StreamEncryption&) = delete;
    StreamEncryption& operator=(const StreamEncryption&) = delete;

    bool update(const unsigned char* input, int length, const unsigned char** output, int* outputLength) override;
    bool finish(const unsigned char** output, int* outputLength) override;
    void release() override;

    // A 16-byte key and a 16-byte initial counter; false for other sizes.
    bool setUp(const QByteArray& key, const QByteArray& counter, bool encrypt);
    bool isSetUp() const { return m_context; }
    // Makes the next update, or the update after `updates` good ones, or the finish
    // fail, for error paths.
    void failNextUpdate() { failUpdateAfter(0); }
    void failUpdateAfter(int updates) { m_updatesBeforeFailure = updates; }
    void failFinish() { m_failFinish = true; }

    QVariantMap describe() const override;

private:
    EVP_CIPHER_CTX* m_context = nullptr;
    bool m_encrypt = true;
    int m_updatesBeforeFailure = -1;
    bool m_failFinish = false;
    std::vector<unsigned char> m_output;
};

} // namespace nuvv::sim
