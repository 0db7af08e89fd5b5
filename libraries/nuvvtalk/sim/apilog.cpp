/*
 * Turns calls and service messages into single time-stamped lines and appends them to two files,
 * sealing each line when a key is set. Calls go straight from logCall to write; traffic first
 * passes tallyTransfer, which only counts file pieces and acknowledgements, and the counts are
 * written before the next other message, before the traffic file is changed and on destruction.
 * write is the one place that seals, applies the size limit and flushes. Reading goes the other
 * way: readLines splits the file at line breaks, then decodes and unseals each line by itself.
 */
#include "sim/apilog.h"

#include "nuvv/sim.h"

#include "sim/logging.h"
#include "sim/mediaprotocol.h"
#include "sim/protocol.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <utility>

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
    // SHA-256 gives 32 bytes whatever the input's length; the first 16 are the key.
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
    // GCM must not use an IV twice with the same key, so a line is given up when no random bytes
    // can be had.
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
    // The tag exists only once encryption is finished, so it is fetched last. The key must be 16
    // bytes long, as cipherKey makes it.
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
    // IV and tag alone take 28 bytes; anything shorter cannot be a sealed line, and the sizes
    // below would go negative.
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
    // The tag has to be set before the final step, which compares it. Until that succeeds the
    // output is unverified, so on failure it is dropped and an empty array returned.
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

// The size of what a Base64 text holds, without decoding it.
qint64 decodedSize(const QString& base64)
{
    int padding = 0;
    while (padding < 2 && base64.size() > padding && base64.at(base64.size() - 1 - padding) == QLatin1Char('='))
        ++padding;
    // Four characters hold three bytes, less one for each padding sign: "TQ==" gives 4 / 4 * 3 - 2
    // = 1.
    return qint64(base64.size()) / 4 * 3 - padding;
}

} // namespace

ApiLog::ApiLog() = default;

ApiLog::~ApiLog()
{
    // The counts live only in memory and would be lost if not written while the file is still
    // open.
    writeTransfers();
}

void ApiLog::setKey(const QByteArray& key)
{
    m_key = key.isEmpty() ? QByteArray() : cipherKey(key);
}

void ApiLog::setFile(File file, const QString& path, quint64 sizeLimit)
{
    // Counts gathered so far belong to the old file and must be written before it is closed.
    if (file == Traffic)
        writeTransfers();
    m_files[file].reset();
    m_limits[file] = sizeLimit;
    // One flag serves both files, so setting either lets the handler be called again.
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
    if (m_leftOut[file] > 0) {
        // The count outlasts closing and failed opens, and is reported in the next file that
        // opens. It is zeroed before the write because write itself counts this line if it does
        // not fit.
        const int leftOut = std::exchange(m_leftOut[file], 0);
        write(file, QStringLiteral("%1 lines left out: the log was full").arg(leftOut));
    }
}

void ApiLog::logCall(const QString& operation, const QVariantList& arguments)
{
    if (!m_files[Calls])
        return;
    QJsonArray shown;
    for (int i = 0; i < arguments.size(); ++i)
        shown.append(isSecretArgument(operation, i) ? QJsonValue(hidden) : QJsonValue::fromVariant(arguments.at(i)));
    // Compact JSON escapes line breaks inside strings, so the arguments stay on one line.
    write(Calls, operation + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)));
}

void ApiLog::logTraffic(bool outgoing, const QJsonObject& message)
{
    if (!m_files[Traffic])
        return;
    if (tallyTransfer(outgoing, message))
        return;
    // Writing the counts first keeps the file in order of events. A transfer interrupted by other
    // messages therefore gets several lines, each with the counts since the last one.
    writeTransfers();
    QJsonObject shown = message;
    for (const QLatin1String secret : {protocol::password, protocol::streamKey}) {
        if (shown.contains(secret))
            shown.insert(secret, hidden);
    }
    write(Traffic, QLatin1String(outgoing ? "SEND " : "RECV ")
                       + QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)));
}

bool ApiLog::tallyTransfer(bool outgoing, const QJsonObject& message)
{
    const QString op = message.value(protocol::op).toString();
    const bool piece = op == mediaprotocol::filePiece;
    if (!piece && op != mediaprotocol::fileAck)
        return false;
    QJsonObject about;
    for (const QLatin1String field : {mediaprotocol::id, mediaprotocol::origin}) {
        if (message.contains(field))
            about.insert(field, message.value(field));
    }
    // The id and origin fields as JSON text are the key, so pieces and acknowledgements in both
    // directions meet in one tally. A new key starts with all counts at zero.
    TransferTally& tally = m_transfers[QString::fromUtf8(QJsonDocument(about).toJson(QJsonDocument::Compact))];
    tally.about = about;
    // Index 0 counts what was sent, 1 what was received; writeTransfers relies on the same order.
    const int way = outgoing ? 0 : 1;
    if (piece) {
        ++tally.pieces[way];
        tally.bytes[way] += decodedSize(message.value(mediaprotocol::data).toString());
    } else {
        ++tally.acks[way];
    }
    return true;
}

void ApiLog::writeTransfers()
{
    if (!m_files[Traffic]) {
        m_transfers.clear();
        return;
    }
    for (const TransferTally& tally : qAsConst(m_transfers)) {
        write(Traffic, QStringLiteral("FILE %1 sent %2 pieces (%3 bytes) and %4 acknowledgements, "
                                      "received %5 pieces (%6 bytes) and %7 acknowledgements")
                           .arg(QString::fromUtf8(QJsonDocument(tally.about).toJson(QJsonDocument::Compact)))
                           .arg(tally.pieces[0])
                           .arg(tally.bytes[0])
                           .arg(tally.acks[0])
                           .arg(tally.pieces[1])
                           .arg(tally.bytes[1])
                           .arg(tally.acks[1]));
    }
    m_transfers.clear();
}

// The file must be open: callers check this first, and there is no check here.
void ApiLog::write(File file, const QString& text)
{
    QFile* out = m_files[file].get();
    QByteArray line = (timestamp() + QLatin1Char(' ') + text).toUtf8();
    if (!m_key.isEmpty()) {
        const QByteArray sealed = seal(m_key, line);
        // A line that cannot be sealed is dropped rather than written as plain text.
        if (sealed.isEmpty())
            return;
        line = sealed.toBase64();
    }
    line += '\n';
    // The size includes what the file held before it was opened, and the line its Base64 growth
    // and line break. With a limit of 100 and 90 bytes in the file, a line of 10 still fits and
    // one of 11 does not. A shorter line may fit after a longer one was left out.
    if (m_limits[file] > 0 && quint64(out->size()) + quint64(line.size()) > m_limits[file]) {
        ++m_leftOut[file];
        if (!m_limitReported) {
            // Set before the call, so a handler that causes further logging is not called again
            // from within itself.
            m_limitReported = true;
            if (m_limitReached)
                m_limitReached();
        }
        return;
    }
    out->write(line);
    // Flushed line by line so that a crash of the process does not lose lines already logged.
    out->flush();
}

QStringList ApiLog::read(const QString& path, const QByteArray& key)
{
    QStringList lines;
    for (const ApiLogLine& line : readLines(path, key)) {
        // Null marks a line that did not decrypt.
        if (!line.text.isNull())
            lines.append(line.text);
    }
    return lines;
}

QList<ApiLogLine> ApiLog::readLines(const QString& path, const QByteArray& key)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty list as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray aesKey = key.isEmpty() ? QByteArray() : cipherKey(key);
    const QByteArray bytes = file.readAll();
    QList<ApiLogLine> lines;
    for (int offset = 0; offset < bytes.size();) {
        const int end = bytes.indexOf('\n', offset);
        const QByteArray line = bytes.mid(offset, (end < 0 ? bytes.size() : end) - offset);
        ApiLogLine read;
        read.offset = offset;
        // The size counts the line break, the text does not. "ab\ncd" gives offset 0 with size 3,
        // then offset 3 with size 2 for the unfinished last line.
        read.size = (end < 0 ? bytes.size() : end + 1) - offset;
        offset += int(read.size);
        if (aesKey.isEmpty()) {
            // Empty lines are skipped only in plain text; with a key they are listed with a null
            // text, like other lines that do not unseal.
            if (line.isEmpty())
                continue;
            read.text = QString::fromUtf8(line);
        } else {
            // A line holds Base64 alone: any other byte is damage, not a character to skip.
            const auto decoded = QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
            const QByteArray plain = decoded ? unseal(aesKey, decoded.decoded) : QByteArray();
            if (!plain.isEmpty())
                read.text = QString::fromUtf8(plain);
        }
        lines.append(read);
    }
    return lines;
}

} // namespace nuvv::sim
