/*
 * Checks that there is PCM and a usable format, then passes this object and the samples to a
 * function found in the encoder module.
 */
#include "aacaudioencoder.h"

#include "util/logging.h"
#include "util/moduleloader.h"

#include <QDir>

namespace {

// An address in this library: the encoder module lies beside it.
const char aacEncoderModuleAnchor = 0;

} // namespace

void AACAudioEncoder::setFileName(const QString& fileName)
{
    m_fileName = QDir::fromNativeSeparators(fileName);
}

bool AACAudioEncoder::encode(const QByteArray& pcm)
{
    if (pcm.isEmpty() || m_channels <= 0 || m_sampleRate <= 0)
        return false;
    using Encode = bool (*)(const AACAudioEncoder&, const QByteArray&);
    // Constructed by the first call that passes the checks and kept for later ones.
    static const Util::ModuleLoader module(QStringLiteral("nuvv_aacencoder"), &aacEncoderModuleAnchor);
    QString error;
    // The module's function must match the Encode signature exactly; the lookup by name cannot
    // check it.
    const auto encode = module.function<Encode>("nuvvEncodeAac", &error);
    if (!encode) {
        qCWarning(lcShared) << "No voice message encoder:" << error;
        return false;
    }
    return encode(*this, pcm);
}
