/*
 * Imitates form-based uploads to cloud storage, with the rules of an upload carried by the form
 * itself. The form step writes expiry, key prefix and size limit into a policy and signs its
 * base64 text; the store step recomputes that signature, then applies the policy and hands the
 * file to a CloudObjectStore; the read step fetches the bytes and applies the fault set for their
 * key. CloudStorage only forwards to a Private that the installed handlers share. One mutex there
 * guards the settings, while the objects in memory have a lock of their own.
 */
#include "cloudstorage.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <mutex>

namespace NuvvTest {

namespace {

// Serves as route prefix and as part of the URLs. Its length is also what the GET handler cuts off
// to get the key: "/storage/7/c1/a.png" leaves "7/c1/a.png".
const QString storageFolder = QStringLiteral("/storage/");
// Goes into both the policy condition and the acl field of the form; the two must agree or a post
// that echoes the form is refused.
const QString privateAcl = QStringLiteral("private");
// Pauses long enough that a busy client still reads the pieces apart.
constexpr int tricklePiece = 2000;
// At 2000 bytes a piece, an object of 100,000 bytes goes out in 50 pieces and takes about two
// seconds.
constexpr int tricklePauseMs = 40;
constexpr int secretBytes = 32;

// The count must be a multiple of four: fillRange() writes whole 32-bit words, and the buffer
// starts uninitialized. The callers ask for 32 and 8 bytes, which are eight words and two.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / int(sizeof(quint32)));
    return bytes;
}

// Compares in a time that does not depend on where the texts differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    // This early return gives away the length alone, which is no secret: a base64 SHA-256
    // signature has 44 characters. It also keeps b.at(i) in range.
    if (a.size() != b.size())
        return false;
    // Differing bits pile up and are never cleared, so one unequal pair anywhere leaves the result
    // nonzero.
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

// The message is escaped because it can quote policy text, such as the quotation marks of a broken
// condition. The code goes in unescaped and must be plain text.
TestAnswer refusal(int status, const char* code, const QString& message)
{
    TestAnswer answer = TestAnswer::withStatus(
        status, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + QByteArray(code) + "</Code><Message>"
                    + message.toHtmlEscaped().toUtf8() + "</Message></Error>");
    answer.contentType = "application/xml";
    return answer;
}

} // namespace

// Objects in memory, for tests. Outside the anonymous namespace: the storage's private part
// holds one, and GCC warns of a member whose type is local to its file when the build
// compiles this file within another.
class MemoryObjects : public CloudObjectStore
{
public:
    // The content type is dropped, since objectAnswer() sends one fixed type. A second put under a
    // key replaces the first.
    void put(const QString& key, const QByteArray& bytes, const QString&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        objects.insert(key, bytes);
    }

    bool get(const QString& key, QByteArray* bytes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = objects.constFind(key);
        // A miss leaves *bytes untouched, which CloudStorage::object() relies on to return an
        // empty array.
        if (found == objects.constEnd())
            return false;
        *bytes = *found;
        return true;
    }

private:
    // Never held together with Private::mutex: storeAnswer() releases that one before put(), and
    // objectAnswer() takes it after get(). Keep it so, and the two cannot deadlock.
    std::mutex mutex;
    QHash<QString, QByteArray> objects;
};

namespace {

// The fields of a form post, by name.
QHash<QByteArray, QByteArray> formFields(const LoggedRequest& post, bool* hasFile)
{
    // When a name occurs twice the last part wins. The policy check and the storing both read this
    // table, so they see the same value.
    QHash<QByteArray, QByteArray> fields;
    *hasFile = false;
    for (const LoggedPart& part : post.parts) {
        // The flag tells a missing file from an empty one. An empty file is admitted, as the size
        // range that form() writes begins at 0.
        if (part.name == "file")
            *hasFile = true;
        fields.insert(part.name, part.content);
    }
    return fields;
}

} // namespace

CloudObjectStore::~CloudObjectStore() = default;

// A store overrides this only if its uploads can end; the one in memory keeps this default.
bool CloudObjectStore::takesUploadOf(const QString&)
{
    return true;
}

class CloudStorage::Private
{
public:
    // HMAC-SHA256 over the base64 text and not the decoded JSON, so a check never depends on
    // writing the JSON again in the same way. It needs no lock, as the secret is set once, in the
    // constructor.
    QByteArray sign(const QByteArray& policy) const
    {
        return QMessageAuthenticationCode::hash(policy, secret, QCryptographicHash::Sha256).toBase64();
    }

    // The first condition of the policy that the post breaks, or an empty text.
    QString brokenCondition(const QJsonArray& conditions, const QHash<QByteArray, QByteArray>& fields,
                            qint64 fileSize, bool* tooLarge) const;

    // These three lock the mutex themselves. It is not recursive, so a caller must not hold it.
    QJsonObject form(const QString& accountId, const QString& conversationId, const QString& fileName);
    TestAnswer storeAnswer(const LoggedRequest& post, CloudObjectStore& objects);
    TestAnswer objectAnswer(const QString& key, CloudObjectStore& objects);

    QByteArray secret;
    std::mutex mutex;
    QUrl origin;
    qint64 formLifetimeMs = 3600 * 1000;
    qint64 largestObject = 64 * 1024 * 1024;
    // Used by the installed handlers, putObject() and object(). The answer methods work on
    // whichever store they are given.
    MemoryObjects memory;
    QHash<QString, Fault> faults;
    QStringList refusedSuffixes;
};

QString CloudStorage::Private::brokenCondition(const QJsonArray& conditions, const QHash<QByteArray, QByteArray>& fields,
                                               qint64 fileSize, bool* tooLarge) const
{
    // Rules write "$key" where object conditions write "key"; one leading dollar sign is cut, so
    // both find the same field. A field the post lacks reads as empty text.
    const auto field = [&](const QString& name) {
        return QString::fromUtf8(fields.value(name.mid(name.startsWith(QLatin1Char('$')) ? 1 : 0).toUtf8()));
    };
    // The first broken condition decides the answer: a file that is too large and also has a wrong
    // key prefix is refused for the prefix, because form() lists that rule first.
    for (const QJsonValue& condition : conditions) {
        if (condition.isObject()) {
            // The short form of "eq": {"acl": "private"} demands that the acl field be exactly
            // "private", so a post without that field fails.
            const QJsonObject equal = condition.toObject();
            for (auto it = equal.begin(); it != equal.end(); ++it) {
                if (field(it.key()) != it.value().toString())
                    return QStringLiteral("[\"eq\", \"$%1\", \"%2\"]").arg(it.key(), it.value().toString());
            }
            continue;
        }
        // A value that is neither object nor array turns into an empty array here. Its kind is
        // then empty, and it ends in the unknown branch.
        const QJsonArray rule = condition.toArray();
        const QString kind = rule.at(0).toString();
        if (kind == QLatin1String("starts-with")) {
            if (!field(rule.at(1).toString()).startsWith(rule.at(2).toString()))
                return QStringLiteral("[\"starts-with\", \"%1\", \"%2\"]").arg(rule.at(1).toString(), rule.at(2).toString());
        } else if (kind == QLatin1String("eq")) {
            if (field(rule.at(1).toString()) != rule.at(2).toString())
                return QStringLiteral("[\"eq\", \"%1\", \"%2\"]").arg(rule.at(1).toString(), rule.at(2).toString());
        } else if (kind == QLatin1String("content-length-range")) {
            // Both bounds are inclusive: with a limit of 100, a file of 100 bytes passes and one
            // of 101 sets tooLarge. A file below the lower bound breaks the condition but leaves
            // the flag false.
            if (fileSize < qint64(rule.at(1).toDouble()) || fileSize > qint64(rule.at(2).toDouble())) {
                *tooLarge = fileSize > qint64(rule.at(2).toDouble());
                return QStringLiteral("[\"content-length-range\", %1, %2]")
                    .arg(qint64(rule.at(1).toDouble()))
                    .arg(qint64(rule.at(2).toDouble()));
            }
        } else {
            // A rule that is not understood refuses the post; skipping it would admit more than
            // the policy says.
            return QStringLiteral("unknown condition \"%1\"").arg(kind);
        }
    }
    return QString();
}

CloudStorage::CloudStorage(const QByteArray& secret)
    : d(std::make_shared<Private>())
{
    // With a random secret, forms are good only for this instance. Storages that must accept each
    // other's forms need the same secret.
    d->secret = secret.isEmpty() ? randomBytes(secretBytes) : secret;
}

CloudStorage::~CloudStorage() = default;

void CloudStorage::install(TestService& service)
{
    // Replaces an origin set earlier, so a different one has to be set after install().
    setOrigin(service.origin());
    // The handlers share the state, so they stay valid after the storage object is gone.
    const std::shared_ptr<Private> state = d;
    service.handle("POST", QStringLiteral("/mediashare/accounts/"), [state](const LoggedRequest& request) {
        // A body that is not a JSON object parses to an empty one, so both names come out empty
        // and the answer is 400.
        const QJsonObject asked = QJsonDocument::fromJson(request.body).object();
        const QString conversation = asked.value(QLatin1String("conversationId")).toString();
        const QString fileName = asked.value(QLatin1String("fileName")).toString();
        if (conversation.isEmpty() || fileName.isEmpty())
            return TestAnswer::withStatus(400, "{\"error\": \"conversationId and fileName are required\"}");
        // /mediashare/accounts/<id>/s3/upload
        const QString account = request.path.section(QLatin1Char('/'), 3, 3);
        return TestAnswer::withStatus(
            200, QJsonDocument(state->form(account, conversation, fileName)).toJson(QJsonDocument::Compact));
    });
    service.handle("POST", storageFolder,
                   [state](const LoggedRequest& request) { return state->storeAnswer(request, state->memory); });
    service.handle("GET", storageFolder, [state](const LoggedRequest& request) {
        return state->objectAnswer(request.path.mid(storageFolder.size()), state->memory);
    });
}

QString CloudStorage::formPath(const QString& accountId)
{
    return QStringLiteral("/mediashare/accounts/%1/s3/upload").arg(accountId);
}

QString CloudStorage::storagePath()
{
    return storageFolder;
}

QString CloudStorage::accessKeyId()
{
    return QStringLiteral("ZUBBLOCALSTORAGE");
}

void CloudStorage::setOrigin(const QUrl& origin)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->origin = origin;
}

void CloudStorage::setFormLifetime(qint64 milliseconds)
{
    // Only later forms are affected, because the expiry is fixed in the signed policy. A negative
    // lifetime makes forms that have already expired.
    std::lock_guard<std::mutex> lock(d->mutex);
    d->formLifetimeMs = milliseconds;
}

void CloudStorage::setLargestObject(qint64 bytes)
{
    // Forms already handed out keep the limit signed into them.
    std::lock_guard<std::mutex> lock(d->mutex);
    d->largestObject = bytes;
}

qint64 CloudStorage::largestObject() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->largestObject;
}

QUrl CloudStorage::objectUrl(const QString& key) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The slashes of the key are encoded too: "7/c1/a b.png" becomes "7%2Fc1%2Fa%20b.png".
    return QUrl(d->origin.toString() + storageFolder + QString::fromUtf8(QUrl::toPercentEncoding(key)));
}

QJsonObject CloudStorage::form(const QString& accountId, const QString& conversationId, const QString& fileName) const
{
    return d->form(accountId, conversationId, fileName);
}

TestAnswer CloudStorage::storeAnswer(const LoggedRequest& post, CloudObjectStore& objects) const
{
    return d->storeAnswer(post, objects);
}

TestAnswer CloudStorage::objectAnswer(const QString& key, CloudObjectStore& objects) const
{
    return d->objectAnswer(key, objects);
}

QJsonObject CloudStorage::Private::form(const QString& accountId, const QString& conversationId, const QString& fileName)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The closing slash separates accounts: "70/x" does not start with "7/". A whole key looks
    // like "7/c1/0123456789abcdef-photo.png", the middle being eight random bytes in hex.
    const QString prefix = accountId + QLatin1Char('/');
    // The random part keeps keys from being guessed: objects are read without credentials.
    const QString key = prefix + conversationId + QLatin1Char('/') + QString::fromLatin1(randomBytes(8).toHex())
        + QLatin1Char('-') + fileName;
    // Kept in UTC and written with milliseconds, the same format storeAnswer() parses.
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addMSecs(formLifetimeMs);
    const QJsonObject policy{
        {QStringLiteral("expiration"), expiry.toString(Qt::ISODateWithMs)},
        {QStringLiteral("conditions"),
         QJsonArray{QJsonObject{{QStringLiteral("acl"), privateAcl}},
                    QJsonArray{QStringLiteral("starts-with"), QStringLiteral("$key"), prefix},
                    QJsonArray{QStringLiteral("content-length-range"), 0, double(largestObject)}}}};
    // The policy field and the signature must come from these very bytes, since the check signs
    // the posted text as it stands.
    const QByteArray encoded = QJsonDocument(policy).toJson(QJsonDocument::Compact).toBase64();
    // The poster sends these back as form fields, with one change of spelling: awsAccessKeyId here
    // is the field "AWSAccessKeyId" in the post. The acl must be sent as well, or its condition
    // fails.
    return QJsonObject{{QStringLiteral("url"), origin.toString() + storageFolder},
                       {QStringLiteral("key"), key},
                       {QStringLiteral("acl"), privateAcl},
                       {QStringLiteral("awsAccessKeyId"), accessKeyId()},
                       {QStringLiteral("policy"), QString::fromLatin1(encoded)},
                       {QStringLiteral("signature"), QString::fromLatin1(sign(encoded))}};
}

TestAnswer CloudStorage::Private::storeAnswer(const LoggedRequest& post, CloudObjectStore& objects)
{
    bool hasFile = false;
    const QHash<QByteArray, QByteArray> fields = formFields(post, &hasFile);
    for (const QByteArray name : {"key", "AWSAccessKeyId", "policy", "signature"}) {
        if (!fields.contains(name))
            return refusal(400, "InvalidArgument", QStringLiteral("missing form field \"%1\"").arg(QLatin1String(name)));
    }
    if (!hasFile)
        return refusal(400, "InvalidArgument", QStringLiteral("missing form field \"file\""));
    if (fields.value("AWSAccessKeyId") != accessKeyId().toLatin1())
        return refusal(403, "InvalidAccessKeyId", QStringLiteral("the access key id is not this storage's"));
    const QByteArray policyText = fields.value("policy");
    // Comes before the policy is decoded, so that expiry and conditions are read only from text
    // signed with this storage's secret.
    if (!sameBytes(sign(policyText), fields.value("signature")))
        return refusal(403, "SignatureDoesNotMatch", QStringLiteral("the signature does not match the policy"));

    const QJsonObject policy = QJsonDocument::fromJson(QByteArray::fromBase64(policyText)).object();
    const QDateTime expiry = QDateTime::fromString(policy.value(QLatin1String("expiration")).toString(), Qt::ISODateWithMs);
    if (!expiry.isValid() || !policy.value(QLatin1String("conditions")).isArray())
        return refusal(400, "InvalidPolicyDocument", QStringLiteral("the policy has no expiration or conditions"));
    // Judged when the post is checked; a form whose expiry equals the present millisecond still
    // passes.
    if (expiry < QDateTime::currentDateTimeUtc())
        return refusal(403, "AccessDenied", QStringLiteral("Invalid according to Policy: Policy expired."));
    const QByteArray file = fields.value("file");
    bool tooLarge = false;
    const QString broken =
        brokenCondition(policy.value(QLatin1String("conditions")).toArray(), fields, file.size(), &tooLarge);
    // Must be tested before the general case: broken is filled for an oversized file too, which
    // would then get 403 in place of 400.
    if (tooLarge)
        return refusal(400, "EntityTooLarge", QStringLiteral("the file is larger than the policy admits: %1").arg(broken));
    if (!broken.isEmpty())
        return refusal(403, "AccessDenied", QStringLiteral("Invalid according to Policy: Policy Condition failed: %1").arg(broken));

    const QString key = QString::fromUtf8(fields.value("key"));
    {
        // The lock covers the suffix scan alone, so the calls into the store below run without it
        // and may block or lock for themselves.
        std::lock_guard<std::mutex> lock(mutex);
        for (const QString& suffix : qAsConst(refusedSuffixes)) {
            if (key.endsWith(suffix))
                return refusal(403, "AccessDenied", QStringLiteral("uploads of this key are refused"));
        }
    }
    if (!objects.takesUploadOf(key))
        return refusal(403, "AccessDenied", QStringLiteral("this form takes no upload any more"));
    // The posted content type is handed on for stores that keep it; it is empty when the field is
    // missing.
    objects.put(key, file, QString::fromUtf8(fields.value("Content-Type")));
    TestAnswer stored = TestAnswer::withStatus(204);
    // A 204 has no body, so it names no content type.
    stored.contentType.clear();
    return stored;
}

TestAnswer CloudStorage::Private::objectAnswer(const QString& key, CloudObjectStore& objects)
{
    TestAnswer answer = TestAnswer::withStatus(200);
    if (!objects.get(key, &answer.body))
        return refusal(404, "NoSuchKey", QStringLiteral("no object has this key"));
    // Bytes only: a posted content type never makes the service's origin render a page.
    answer.contentType = "application/octet-stream";
    answer.header("X-Content-Type-Options", "nosniff");
    // Integer division: a body of 5 bytes breaks off after 2.
    const int half = answer.body.size() / 2;
    // Lookup and removal share one lock, so of two GETs at the same time just one uses up a
    // DropOnce.
    std::lock_guard<std::mutex> lock(mutex);
    switch (faults.value(key, Fault::None)) {
    case Fault::None:
        break;
    // Inverting changes each byte for certain (0x00 becomes 0xFF) and keeps the length. Only the
    // answer's copy changes, as writing detaches it from the stored array.
    case Fault::Corrupt:
        for (char& byte : answer.body)
            byte = char(~byte);
        break;
    case Fault::Trickle:
        answer.chunkSize = tricklePiece;
        answer.chunkDelayMs = tricklePauseMs;
        break;
    case Fault::Stall:
        answer.stallAfter = half;
        break;
    case Fault::DropOnce:
        answer.dropAfter = half;
        faults.remove(key);
        break;
    }
    return answer;
}

void CloudStorage::putObject(const QString& key, const QByteArray& bytes)
{
    // Goes straight to memory, past signature, policy and refused suffixes.
    d->memory.put(key, bytes, QString());
}

// An unknown key and an empty object look the same here: both give an empty array.
QByteArray CloudStorage::object(const QString& key) const
{
    QByteArray bytes;
    d->memory.get(key, &bytes);
    return bytes;
}

void CloudStorage::setFault(const QString& key, Fault fault)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Replaces an earlier fault of the key, and Fault::None lifts it. The object need not exist
    // yet.
    d->faults.insert(key, fault);
}

void CloudStorage::refuseUploads(const QString& keySuffix)
{
    // Matching the end works before the key is known, because the file name closes it after the
    // random part. Suffixes add up, and an empty one refuses every key.
    std::lock_guard<std::mutex> lock(d->mutex);
    d->refusedSuffixes.append(keySuffix);
}

} // namespace NuvvTest
