/*
 * Plays both halves of a form upload. A request for a form gets a fresh key and the storage URL, a
 * post to that URL stores the file under the key, and a GET returns it, altered by the fault set
 * for that key. Handlers and fixture methods work on one shared Private, whose mutex lets a test
 * change objects and faults while requests are being answered. The form's policy and signature are
 * not checked when it comes back.
 */
#include "cloudstoragefixture.h"

#include "testservice.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace NuvvTest {

namespace {

// Both the route of the storage handlers and the prefix cut from a path to get the key:
// "/storage/c1/1-a.png" gives "c1/1-a.png".
const QString storageFolder = QStringLiteral("/storage/");
// A trickled object of 5120 bytes goes out in ten pieces.
constexpr int tricklePiece = 512;
constexpr int tricklePauseMs = 5;

} // namespace

class CloudStorageFixture::Private
{
public:
    TestAnswer formAnswer(const LoggedRequest& request);
    TestAnswer storeAnswer(const LoggedRequest& request);
    TestAnswer objectAnswer(const LoggedRequest& request);

    QUrl origin;
    // Guards the members below it. `origin` needs no lock: it is set before the handlers are
    // installed and only read afterwards.
    mutable std::mutex mutex;
    QHash<QString, QByteArray> objects;
    QHash<QString, Fault> faults;
    QStringList refusedSuffixes;
    int formsGiven = 0;
};

// A body that is not a JSON object reads as an empty one and so ends in the 400 as well.
TestAnswer CloudStorageFixture::Private::formAnswer(const LoggedRequest& request)
{
    const QJsonObject asked = QJsonDocument::fromJson(request.body).object();
    const QString conversation = asked.value(QLatin1String("conversationId")).toString();
    const QString fileName = asked.value(QLatin1String("fileName")).toString();
    if (conversation.isEmpty() || fileName.isEmpty())
        return TestAnswer::withStatus(400, "{\"error\": \"conversationId and fileName are required\"}");
    int number = 0;
    {
        // Held just for the count. The number keeps keys apart when one file is sent twice:
        // "a.png" in "c1" gets "c1/1-a.png", then "c1/2-a.png".
        std::lock_guard<std::mutex> lock(mutex);
        number = ++formsGiven;
    }
    const QJsonObject form{{QStringLiteral("url"), origin.toString() + storageFolder},
                           {QStringLiteral("key"), QStringLiteral("%1/%2-%3").arg(conversation).arg(number).arg(fileName)},
                           {QStringLiteral("acl"), QStringLiteral("private")},
                           {QStringLiteral("awsAccessKeyId"), QStringLiteral("TESTACCESSKEY")},
                           {QStringLiteral("policy"), QStringLiteral("policy-%1").arg(number)},
                           {QStringLiteral("signature"), QStringLiteral("signature-%1").arg(number)}};
    return TestAnswer::withStatus(200, QJsonDocument(form).toJson(QJsonDocument::Compact));
}

TestAnswer CloudStorageFixture::Private::storeAnswer(const LoggedRequest& request)
{
    QString key;
    // Points into the request's parts, and null means no file part came; an empty file is
    // therefore still stored.
    const QByteArray* content = nullptr;
    for (const LoggedPart& part : request.parts) {
        if (part.name == "key")
            key = QString::fromUtf8(part.content);
        else if (part.name == "file")
            content = &part.content;
    }
    if (key.isEmpty() || !content)
        return TestAnswer::withStatus(400);
    std::lock_guard<std::mutex> lock(mutex);
    // Matched by suffix because the number in the key is not known beforehand: "a.png" refuses
    // "c1/7-a.png" too. A refused post leaves the stored objects as they were.
    for (const QString& suffix : qAsConst(refusedSuffixes)) {
        if (key.endsWith(suffix))
            return TestAnswer::withStatus(403, "<Error><Code>AccessDenied</Code></Error>");
    }
    objects.insert(key, *content);
    // A 204 has no body, so it carries no content type either.
    TestAnswer stored = TestAnswer::withStatus(204);
    stored.contentType.clear();
    return stored;
}

TestAnswer CloudStorageFixture::Private::objectAnswer(const LoggedRequest& request)
{
    const QString key = request.path.mid(storageFolder.size());
    std::lock_guard<std::mutex> lock(mutex);
    if (!objects.contains(key))
        return TestAnswer::withStatus(404);
    TestAnswer answer = TestAnswer::withStatus(200, objects.value(key));
    answer.contentType = "application/octet-stream";
    // Rounded down: a body of 5 bytes is cut after 2.
    const int half = answer.body.size() / 2;
    switch (faults.value(key, Fault::None)) {
    case Fault::None:
        break;
    case Fault::Corrupt:
        // Inverting the bits changes each byte (0x00 becomes 0xFF) and keeps the length. The loop
        // detaches the answer's copy, so the stored object stays intact.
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
        // Removed under the same lock that read it, so just one GET is cut even when two come
        // together.
        faults.remove(key);
        break;
    }
    return answer;
}

CloudStorageFixture::CloudStorageFixture(TestService& service)
    : d(std::make_shared<Private>())
{
    d->origin = service.origin();
    // The handlers share the state, so they stay valid after the fixture is gone.
    const std::shared_ptr<Private> state = d;
    service.handle("POST", QStringLiteral("/mediashare/accounts/"),
                   [state](const LoggedRequest& request) { return state->formAnswer(request); });
    service.handle("POST", storageFolder, [state](const LoggedRequest& request) { return state->storeAnswer(request); });
    service.handle("GET", storageFolder, [state](const LoggedRequest& request) { return state->objectAnswer(request); });
}

CloudStorageFixture::~CloudStorageFixture() = default;

// The account only fills the path; formAnswer() does not look at it.
QString CloudStorageFixture::formPath(const QString& accountId)
{
    return QStringLiteral("/mediashare/accounts/%1/s3/upload").arg(accountId);
}

QString CloudStorageFixture::storagePath()
{
    return storageFolder;
}

// The key is encoded whole, slashes included: "c1/1-a.png" becomes "c1%2F1-a.png".
QUrl CloudStorageFixture::objectUrl(const QString& key) const
{
    return QUrl(d->origin.toString() + storageFolder + QString::fromUtf8(QUrl::toPercentEncoding(key)));
}

void CloudStorageFixture::putObject(const QString& key, const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->objects.insert(key, bytes);
}

// Empty for an unknown key as well as for an empty object; keys() tells them apart.
QByteArray CloudStorageFixture::object(const QString& key) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->objects.value(key);
}

// In no particular order, as QHash gives them; sort before comparing with a list.
QStringList CloudStorageFixture::keys() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->objects.keys();
}

// May come before the object exists. A later call replaces the key's fault, and Fault::None lifts
// it.
void CloudStorageFixture::setFault(const QString& key, Fault fault)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->faults.insert(key, fault);
}

// Suffixes add up over the fixture's life; an empty one would refuse each upload.
void CloudStorageFixture::refuseUploads(const QString& keySuffix)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->refusedSuffixes.append(keySuffix);
}

} // namespace NuvvTest
