#include "sim/apilog.h"

#include "sim/logging.h"
#include "sim/protocol.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace nuvv::sim {

namespace {

constexpr int apiLogKeySize = 16;
constexpr int ivSize = 12;
constexpr int tagSize = 16;
const QString hidden = QStringLiteral("********");

// Arguments that carry secrets, by operation: the login password and the log key.
bool isSecretArgument(const QString& operation, int index)
{
    return (operation == QLatin1String("login") && index == 1)
        || (operation == QLatin1String("setApiLogKey") && index == 0);
}

// Any key length gives an AES-128 key.
QByteArray cipherKey(const QByteArray& key)
{
    return QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(apiLogKeySize);
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// One line sealed as IV, ciphertext and tag; a wrong key or a damaged line fails.
QByteArray seal(const QByteArray& key, const QByteArray& plain)
{
    QByteArray iv(ivSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), ivSize) != 1)
        return {};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return {};
    QByteArray output(plain.size(), '\0');
    QByteArray tag(tagSize, '\0');
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    const bool ok = EVP_EncryptInit_ex(context, EVP_aes_128_gcm(), nullptr, bytes(key), bytes(iv)) == 1
        && EVP_EncryptUpdate(context, out, &written, bytes(plain), plain.size()) == 1
        && EVP_EncryptFinal_ex(context, out + written, &finalWritten) == 1
        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return {};
    output.truncate(written + finalWritten);
    return iv + output + tag;
}

QByteArray unseal(const QByteArray& key, const QByteArray& sealed)
{
    if (sealed.size() < ivSize + tagSize)
        return {};
    const QByteArray iv = sealed.left(ivSize);
    const QByteArray cipherText = sealed.mid(ivSize, sealed.size() - ivSize - tagSize);
    QByteArray tag = sealed.right(tagSize);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return {};
    QByteArray output(cipherText.size(), '\0');
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    const bool ok = EVP_DecryptInit_ex(context, EVP_aes_128_gcm(), nullptr, bytes(key), bytes(iv)) == 1
        && EVP_DecryptUpdate(context, out, &written, bytes(cipherText), cipherText.size()) == 1
        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1
        && EVP_DecryptFinal_ex(context, out + written, &finalWritten) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return {};
    output.truncate(written + finalWritten);
    return output;
}

QString timestamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

ApiLog::ApiLog() = default;
ApiLog::~ApiLog() = default;

void ApiLog::setKey(const QByteArray& key)
{
    m_key = key.isEmpty() ? QByteArray() : cipherKey(key);
}

void ApiLog::setFile(File file, const QString& path, quint64 sizeLimit)
{
    m_files[file].reset();
    m_limits[file] = sizeLimit;
    m_limitReported = false;
    if (path.isEmpty())
        return;
    auto opened = std::make_unique<QFile>(path);
    if (!opened->open(QIODevice::Append)) {
        qCWarning(lcEngine) << "API log could not be opened:" << path << opened->errorString();
        return;
    }
    // The calls name accounts and contacts: the log is the user's alone.
    opened->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_files[file] = std::move(opened);
}

void ApiLog::logCall(const QString& operation, const QVariantList& arguments)
{
    if (!m_files[Calls])
        return;
    QJsonArray shown;
    for (int i = 0; i < arguments.size(); ++i)
        shown.append(isSecretArgument(operation, i) ? QJsonValue(hidden) : QJsonValue::fromVariant(arguments.at(i)));
    write(Calls, operation + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)));
}

void ApiLog::logTraffic(bool outgoing, const QJsonObject& message)
{
    if (!m_files[Traffic])
        return;
    QJsonObject shown = message;
    for (const QLatin1String secret : {protocol::password, protocol::streamKey}) {
        if (shown.contains(secret))
            shown.insert(secret, hidden);
    }
    write(Traffic, QLatin1String(outgoing ? "SEND " : "RECV ")
                       + QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)));
}

void ApiLog::write(File file, const QString& text)
{
    QFile* out = m_files[file].get();
    const QByteArray line = (timestamp() + QLatin1Char(' ') + text).toUtf8();
    if (m_key.isEmpty()) {
        out->write(line + '\n');
    } else {
        const QByteArray sealed = seal(m_key, line);
        if (sealed.isEmpty())
            return;
        out->write(sealed.toBase64() + '\n');
    }
    out->flush();
    if (m_limits[file] > 0 && quint64(out->size()) >= m_limits[file] && !m_limitReported) {
        m_limitReported = true;
        if (m_limitReached)
            m_limitReached();
    }
}

QStringList ApiLog::read(const QString& path, const QByteArray& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray aesKey = key.isEmpty() ? QByteArray() : cipherKey(key);
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (aesKey.isEmpty()) {
            lines.append(QString::fromUtf8(line));
            continue;
        }
        const QByteArray plain = unseal(aesKey, QByteArray::fromBase64(line));
        if (!plain.isEmpty())
            lines.append(QString::fromUtf8(plain));
    }
    return lines;
}

} // namespace nuvv::sim
