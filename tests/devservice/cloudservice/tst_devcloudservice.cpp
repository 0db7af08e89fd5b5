/*
 * Runs the client's upload, download, GIF and link classes, along with hand-made HTTP requests,
 * against one service process that initTestCase starts with a small world of two accounts and
 * three GIFs. The tests share that process, its data folder and alice's session, so what one test
 * stores is still there for the next. State is read back through the service's dump command, as
 * whole bytes to see whether anything changed, or table by table. The file transfer has to run
 * before the form posts, because it expects exactly one stored object. The last test stands apart
 * and runs the service on worlds of its own that must stop it from starting.
 */
#include "filetransfer/cloudmediadownloader.h"
#include "filetransfer/cloudmediauploader.h"
#include "mediafiles.h"
#include "requests/filedownloadrequest.h"
#include "requests/giphystickersrequest.h"
#include "sessionmanager.h"
#include "support/devservice/devserviceclient.h"
#include "support/devservice/devserviceprocess.h"
#include "testmain.h"
#include "util/devconfig.h"
#include "util/servicehosts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using DevServiceClient::RawAnswer;
using DevServiceClient::finished;
using EventStorage::PrivateSessionEvent;

namespace {

// initTestCase compares this with the id of the signed-in session. The request paths, policies and
// page queries below write the same number out, so all of them have to change together.
const QString aliceId = QStringLiteral("1000001");
const QString bobId = QStringLiteral("1000002");
// Names the conversation in upload requests and forms the second part of an object's key, after
// the account id.
const QString bobJid = QStringLiteral("bob@talk.zubbapp.example");
// Handed to the service as --largest-upload and used again to build the file that is too large, so
// the two cannot drift apart. The PDF of about 60000 bytes must stay under it.
constexpr int largestUpload = 100000;

using DevServiceClient::FormFields;


// The base64 text, not the JSON, is what goes into the form and what gets signed. A single changed
// byte, even in spacing, makes the signature differ.
QByteArray policyText(const QJsonObject& policy)
{
    return QJsonDocument(policy).toJson(QJsonDocument::Compact).toBase64();
}

// Reverses policyText. Text that does not decode to a JSON object gives an empty object.
QJsonObject decodedPolicy(const QByteArray& text)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(text)).object();
}

// HMAC-SHA256 over the base64 policy text, itself returned as base64. Qt takes the message first
// and the key second; both are byte arrays, so the compiler would not notice a swap.
QByteArray signature(const QByteArray& policy, const QByteArray& secret)
{
    return QMessageAuthenticationCode::hash(policy, secret, QCryptographicHash::Sha256).toBase64();
}

// The form is an ordered list of pairs, so the name is searched from the front and the first match
// wins. A missing field and an empty one both give an empty array.
QByteArray field(const FormFields& fields, const QByteArray& name)
{
    for (const auto& entry : fields) {
        if (entry.first == name)
            return entry.second;
    }
    return QByteArray();
}

// Changes values in place and so keeps the order of the fields. A name that is not in the form is
// not added: the form then stays as it was.
void setField(FormFields& fields, const QByteArray& name, const QByteArray& value)
{
    for (auto& entry : fields) {
        if (entry.first == name)
            entry.second = value;
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, and a slot ending in _data
// supplies the rows for the test of the same name. Moving a slot can therefore change what an
// earlier test has left in the service.
class TestDevCloudService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fileMovesThroughTheServiceWithItsMd5();
    void formPostsAreCheckedAgainstTheirPolicy_data();
    void formPostsAreCheckedAgainstTheirPolicy();
    void privateFormsBelongToARunningSession();
    void gifListsComeFromTheWorld();
    void gifPicturesDownload();
    void gifRefusals_data();
    void gifRefusals();
    void clientLinksOpenPages_data();
    void clientLinksOpenPages();
    void helpCentreArticles_data();
    void helpCentreArticles();
    void pagesCheckTheirToken_data();
    void pagesCheckTheirToken();
    void badGifEntryStopsTheStart();

private:
    QByteArray dump();
    QJsonArray table(const QString& name);
    QByteArray setting(const QString& name);
    // The fields of a fresh form of alice's, as the client posts them, with the file last.
    FormFields aliceForm(const QByteArray& file);
    RawAnswer post(const FormFields& fields);
    RawAnswer get(const QString& pathAndQuery);
    QList<QJsonObject> stickers(int mode, const QString& text, int offset = 0, const QString& ids = QString());

    // Holds the world, its pictures and the service's data. Members are destroyed in reverse
    // order, so the session and the service go before the folder they use.
    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    QNetworkAccessManager m_network;
    std::unique_ptr<SessionManager> m_alice;
};

void TestDevCloudService::initTestCase()
{
    // The environment is prepared before the service and the session exist, so neither can start
    // under other values. Unsetting the key keeps one from the calling shell out of the run.
    qputenv("ZUBB_TIME_SCALE", "20");
    qunsetenv("ZUBB_GIF_API_KEY");
    QVERIFY(m_folder.isValid());
    // The two wave files differ in size so that a mix-up of original and downsampled picture shows
    // in the tests: 40 by 30 against 20 by 15.
    QVERIFY(NuvvTest::writeTwoFrameGif(m_folder.filePath(QStringLiteral("wave.gif")), 40, 30));
    QVERIFY(NuvvTest::writeTwoFrameGif(m_folder.filePath(QStringLiteral("wave-small.gif")), 20, 15));
    QVERIFY(NuvvTest::writeTwoFrameGif(m_folder.filePath(QStringLiteral("cat.gif")), 30, 30));
    // Each GIF covers a case. wave1 has no rating and a downsampled file of its own, cat2 has a
    // rating but no downsampled file, and r3 is rated r while its title contains a word that a
    // search can hit. The picture names are relative to the folder that holds world.json.
    const QByteArray world = R"({
        "accounts": [
            {"jid": "alice@talk.zubbapp.example", "password": "alice-secret", "contacts": ["bob@talk.zubbapp.example"]},
            {"jid": "bob@talk.zubbapp.example", "password": "bob-secret"}
        ],
        "gifs": [
            {"id": "wave1", "title": "Waving hand", "tags": ["hello", "bye"], "original": "wave.gif",
             "downsampled": "wave-small.gif"},
            {"id": "cat2", "title": "Sleepy cat", "tags": ["cat", "tired"], "rating": "pg", "original": "cat.gif"},
            {"id": "r3", "title": "Rough wave", "rating": "r", "original": "cat.gif"}
        ]
    })";
    QVERIFY(NuvvTest::writeBytes(m_folder.filePath(QStringLiteral("world.json")), world));
    QVERIFY(m_service.start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("data")), QStringLiteral("--world"),
                             m_folder.filePath(QStringLiteral("world.json")), QStringLiteral("--hash-iterations"),
                             QStringLiteral("1000"), QStringLiteral("--largest-upload"), QString::number(largestUpload)}));
    // The origin is asked for once the service runs, and the variable has to be set before the
    // sign-in below, which is given no address of its own.
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    m_alice = DevServiceClient::signedInSession(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    QVERIFY(m_alice);
    // A failure here stops the whole run, since Qt Test skips the tests when initTestCase fails.
    // That is clearer than many wrong paths later.
    QCOMPARE(m_alice->ownAccountId(), aliceId);
}

void TestDevCloudService::cleanupTestCase()
{
    // The session ends while the service still runs. In the other order a live client would be
    // left without its server.
    m_alice.reset();
    m_service.stop();
}

// Compact JSON of everything the dump command answers. Two dumps can be compared as bytes to learn
// whether a request changed the stored state.
QByteArray TestDevCloudService::dump()
{
    return QJsonDocument(m_service.control("dump", QStringLiteral("dump"))).toJson(QJsonDocument::Compact);
}

// Takes a new dump on each call, so the rows are current. A name that the dump does not have gives
// an empty array, just like a table without rows.
QJsonArray TestDevCloudService::table(const QString& name)
{
    return QJsonDocument::fromJson(dump()).object().value(QStringLiteral("dump")).toObject().value(name).toArray();
}

// Rows of the settings table are arrays with the name first and the value second. Without a
// matching row the result is empty, so callers check for that.
QByteArray TestDevCloudService::setting(const QString& name)
{
    for (const QJsonValue& row : table(QStringLiteral("settings"))) {
        if (row.toArray().at(0).toString() == name)
            return row.toArray().at(1).toString().toUtf8();
    }
    return QByteArray();
}

// Signs alice in for a raw token, asks the service for an upload form in the conversation with
// bob, and copies the JSON answer into form fields. Each call asks for a new form, so a test may
// spoil its copy freely.
FormFields TestDevCloudService::aliceForm(const QByteArray& file)
{
    const QByteArray token = DevServiceClient::rawToken(m_network, m_service.origin(), QStringLiteral("alice"),
                                                        QStringLiteral("alice-secret"));
    const QByteArray asked = R"({"conversationId": "bob@talk.zubbapp.example", "fileName": "notes.bin",
                                 "contentType": "application/octet-stream", "incognito": false})";
    const QJsonObject form = DevServiceClient::send(m_network, m_service.origin(), "POST",
                                                    QStringLiteral("/mediashare/accounts/1000001/s3/upload"), asked, token)
                                 .json();
    // A key missing from the answer becomes an empty value, and the post then fails at the service
    // rather than here.
    const auto value = [&](const char* key) { return form.value(QLatin1String(key)).toString().toUtf8(); };
    // The order matters to formPostsAreCheckedAgainstTheirPolicy, which removes the signature by
    // its index 4 and the file as the last entry. The access key's name is spelled differently in
    // the answer and in the form.
    return {{"key", value("key")},
            {"AWSAccessKeyId", value("awsAccessKeyId")},
            {"acl", value("acl")},
            {"policy", value("policy")},
            {"signature", value("signature")},
            {"Content-Type", "application/octet-stream"},
            {"file", file}};
}

// No token goes along: the form's own policy and signature are what the service has to judge the
// post by.
RawAnswer TestDevCloudService::post(const FormFields& fields)
{
    return DevServiceClient::postForm(m_network, m_service.origin(), fields);
}

// The two empty arrays stand for the body and the token, so whatever is fetched this way is
// fetched without signing in.
RawAnswer TestDevCloudService::get(const QString& pathAndQuery)
{
    return DevServiceClient::send(m_network, m_service.origin(), "GET", pathAndQuery, QByteArray(), QByteArray());
}

// Runs one GIF request through the client's class and waits for its end. A failed request and one
// without matches both return an empty list. The offset skips entries at the front, and ids
// matters to the ByIds mode.
QList<QJsonObject> TestDevCloudService::stickers(int mode, const QString& text, int offset, const QString& ids)
{
    auto* request = new GiphyStickersRequest(mode, m_alice.get());
    request->setSearchText(text);
    request->setLanguage(QStringLiteral("en"));
    request->setOffset(offset);
    request->setIds(ids);
    const bool ok = finished(request);
    // The list is copied out before the request that holds it is deleted.
    const QList<QJsonObject> found = ok ? request->stickers() : QList<QJsonObject>();
    delete request;
    return found;
}

// Sends one file through the whole path: the client uploads it, the service's table is checked,
// and a downloader fetches it by the URL that the upload produced. The same URL then serves for a
// download with a wrong checksum and for a plain GET.
void TestDevCloudService::fileMovesThroughTheServiceWithItsMd5()
{
    QTemporaryDir folder;
    const QByteArray content = "%PDF-1.4\n" + NuvvTest::patternBytes(60000) + "\n%%EOF\n";
    const QString source = folder.filePath(QStringLiteral("notes.pdf"));
    QVERIFY(NuvvTest::writeBytes(source, content));

    CloudMediaUploader uploader(m_alice.get());
    // Both spies are in place before the upload starts, so a signal sent early is still counted.
    QSignalSpy completed(&uploader, &CloudMediaUploader::uploadCompleted);
    QSignalSpy failed(&uploader, &CloudMediaUploader::uploadFailed);
    uploader.upload(bobJid, source, PrivateSessionEvent());
    // Waits for either outcome, so a failed upload ends the wait at once instead of using up the
    // 20 seconds. The two checks after it tell which one came.
    QVERIFY(QTest::qWaitFor([&] { return !completed.isEmpty() || !failed.isEmpty(); }, 20000));
    QCOMPARE(completed.count(), 1);
    QVERIFY(failed.isEmpty());
    const S3MediaMetaData form = uploader.mediaMetaData();
    QVERIFY(form.key.startsWith(aliceId + QLatin1Char('/') + bobJid + QLatin1Char('/')));
    QCOMPARE(form.objectUrl.host(), QStringLiteral("127.0.0.1"));

    // The service keeps the object under the poster's account with its checksum.
    const QJsonArray objects = table(QStringLiteral("cloud_objects"));
    // Holds only while no other test has stored an object, so this test must stay ahead of the
    // accepted form post.
    QCOMPARE(objects.size(), 1);
    // Columns are read by position: 0 is the key, 1 the account and 3 the MD5 in hex. A new column
    // in front of these would shift them.
    QCOMPARE(objects.first().toArray().at(0).toString(), form.key);
    QCOMPARE(objects.first().toArray().at(1).toString(), aliceId);
    QCOMPARE(objects.first().toArray().at(3).toString(), NuvvTest::md5Hex(content));

    // The receiver's side fetches it by its URL and checks the checksum.
    const QString target = folder.filePath(QStringLiteral("received/notes.pdf"));
    CloudMediaDownloader downloader(m_alice.get());
    QSignalSpy received(&downloader, &CloudMediaDownloader::mediaReceived);
    downloader.downloadMedia(CloudMediaDownloader::Media, form.objectUrl, QStringLiteral("notes.pdf"), target,
                             NuvvTest::md5Hex(content), PrivateSessionEvent());
    QVERIFY(received.wait(10000));
    // Reads from the path the downloader reports, which is the one the client would go on to use.
    QCOMPARE(NuvvTest::readBytes(downloader.mediaPath()), content);

    // A checksum that does not match fails the download and leaves no file.
    const QString other = folder.filePath(QStringLiteral("other/notes.pdf"));
    CloudMediaDownloader checked(m_alice.get());
    QSignalSpy downloadFailed(&checked, &CloudMediaDownloader::downloadFailed);
    // The URL is the one that has just worked, and only the expected checksum differs, so the
    // failure can be put down to the comparison.
    checked.downloadMedia(CloudMediaDownloader::Media, form.objectUrl, QStringLiteral("notes.pdf"), other,
                          NuvvTest::md5Hex("other bytes"), PrivateSessionEvent());
    QVERIFY(downloadFailed.wait(10000));
    QVERIFY(!QFile::exists(other));

    // Objects are bytes to the browser, whatever type was posted.
    const RawAnswer fetched = get(form.objectUrl.toString(QUrl::FullyEncoded).mid(m_service.origin().toString().size()));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.contentType, QByteArray("application/octet-stream"));
    // The account part is a real one, so the 404 is about the missing object.
    QCOMPARE(get(QStringLiteral("/storage/1000001%2Fnothing")).status, 404);
}

// A form asked for as private belongs to the private session that runs in the
// conversation: with none running there is no form, and nothing is kept of the asking.
void TestDevCloudService::privateFormsBelongToARunningSession()
{
    const QByteArray token = DevServiceClient::rawToken(m_network, m_service.origin(), QStringLiteral("alice"),
                                                        QStringLiteral("alice-secret"));
    const QString path = QStringLiteral("/mediashare/accounts/1000001/s3/upload");
    // Sent by hand with incognito set to true. No test here starts a private session with bob, so
    // the request is well formed and has a valid token, yet has nothing to belong to.
    const RawAnswer refused = DevServiceClient::send(
        m_network, m_service.origin(), "POST", path,
        R"({"conversationId": "bob@talk.zubbapp.example", "fileName": "secret.bin", "contentType": "x", "incognito": true})",
        token);
    QCOMPARE(refused.status, 409);
    QCOMPARE(refused.json().value(QStringLiteral("error")).toString(),
             QStringLiteral("no private session runs with bob@talk.zubbapp.example"));
    // The refusal has to come before a row is written; a row left behind would record that alice
    // had asked.
    QVERIFY(table(QStringLiteral("private_uploads")).isEmpty());
}

// The word under change selects a branch in the test, and code is a piece of the expected error
// body. A word without a branch leaves the form untouched, which is how the row with none posts a
// valid form.
void TestDevCloudService::formPostsAreCheckedAgainstTheirPolicy_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    QTest::newRow("as given") << "none" << 204 << "";
    QTest::newRow("policy widened to another account") << "tampered policy" << 403 << "SignatureDoesNotMatch";
    QTest::newRow("policy signed with another secret") << "other secret" << 403 << "SignatureDoesNotMatch";
    QTest::newRow("signature missing") << "no signature" << 400 << "InvalidArgument";
    QTest::newRow("expired policy") << "expired" << 403 << "Policy expired";
    QTest::newRow("key of another account") << "other key" << 403 << "starts-with";
    QTest::newRow("public access") << "public acl" << 403 << "Policy Condition failed";
    QTest::newRow("file over the limit") << "large file" << 400 << "EntityTooLarge";
    QTest::newRow("other access key") << "access key" << 403 << "InvalidAccessKeyId";
    QTest::newRow("no file") << "no file" << 400 << "InvalidArgument";
}

// Takes a valid form, spoils one thing in it and posts it. An accepted post must change the stored
// state, while a refused one must name its reason and leave the state exactly as it was.
void TestDevCloudService::formPostsAreCheckedAgainstTheirPolicy()
{
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QString, code);

    FormFields fields = aliceForm("small file");
    // Read from the service's own settings table. It lets the test sign a policy that is genuine
    // in all but the part under test.
    const QByteArray secret = setting(QStringLiteral("cloud_secret"));
    QVERIFY(!secret.isEmpty());
    const QJsonObject policy = decodedPolicy(field(fields, "policy"));
    // Another policy under the service's own secret: only the service could have made it.
    const auto resign = [&](const QJsonObject& changed) {
        // Both fields are built from the same text. If just one of them were replaced, the
        // signature check would answer before the check that the row is about.
        setField(fields, "policy", policyText(changed));
        setField(fields, "signature", signature(policyText(changed), secret));
    };
    if (change == QLatin1String("tampered policy")) {
        // Puts bob's account wherever alice's id is followed by a slash and keeps the signature
        // that was issued for the old text. The key is moved to bob's account as well, so the
        // mismatch of policy and signature is what the row expects to be named.
        const QByteArray widened = QJsonDocument(policy).toJson(QJsonDocument::Compact).replace("1000001/", "1000002/");
        setField(fields, "policy", widened.toBase64());
        setField(fields, "key", "1000002/x.bin");
    } else if (change == QLatin1String("other secret")) {
        // The policy stays as issued; only the key used for signing is wrong.
        setField(fields, "signature", signature(field(fields, "policy"), "not the service's"));
    } else if (change == QLatin1String("no signature")) {
        // Index 4 is the signature in the order that aliceForm sets.
        fields.removeAt(4);
    } else if (change == QLatin1String("expired")) {
        QJsonObject expired = policy;
        // Replaces the expiry with a moment one second in the past. The policy is signed again
        // afterwards, so the signature holds and the date alone is at fault.
        expired.insert(QStringLiteral("expiration"),
                       QDateTime::currentDateTimeUtc().addSecs(-1).toString(Qt::ISODateWithMs));
        resign(expired);
    } else if (change == QLatin1String("other key")) {
        // The policy and its signature are untouched, so the key breaks the policy's starts-with
        // condition, and the answer has to mention it.
        setField(fields, "key", "1000002/bob@talk.zubbapp.example/x.bin");
    } else if (change == QLatin1String("public acl")) {
        setField(fields, "acl", "public-read");
    } else if (change == QLatin1String("large file")) {
        // One byte over the limit, 100001 against 100000, which tests the bound itself.
        setField(fields, "file", QByteArray(largestUpload + 1, 'x'));
    } else if (change == QLatin1String("access key")) {
        setField(fields, "AWSAccessKeyId", "SOMEONEELSE");
    } else if (change == QLatin1String("no file")) {
        fields.removeLast();
    }

    // Taken after aliceForm, because signing in and asking for a form may themselves leave rows.
    // The comparison then covers the post alone.
    const QByteArray before = dump();
    const RawAnswer answer = post(fields);
    QCOMPARE(answer.status, status);
    if (status == 204) {
        QVERIFY(dump() != before);
        return;
    }
    // Looks for a part of the body, so the rest of the message may change. The whole body is
    // printed on a mismatch.
    QVERIFY2(answer.body.contains(code.toUtf8()), answer.body.constData());
    QCOMPARE(answer.contentType, QByteArray("application/xml"));
    // A refused post leaves no trace in any dumped table.
    QCOMPARE(dump(), before);
}

// Checks the three ways of asking for GIFs, trending, search and by id, through the client's own
// class, so the service's JSON also has to suit the client's readers of size, URL and id.
void TestDevCloudService::gifListsComeFromTheWorld()
{
    // Trending at the client's rating: the world's GIFs in order, without the one rated r.
    const QList<QJsonObject> trending = stickers(GiphyStickersRequest::Trending, QString());
    QCOMPARE(trending.size(), 2);
    const QJsonObject wave = trending.at(0);
    QCOMPARE(GiphyStickersRequest::stickerId(wave), QStringLiteral("wave1"));
    QCOMPARE(GiphyStickersRequest::stickerId(trending.at(1)), QStringLiteral("cat2"));
    QCOMPARE(GiphyStickersRequest::originalSize(wave), QSize(40, 30));
    QCOMPARE(GiphyStickersRequest::downsampledSize(wave), QSize(20, 15));
    // Compared with the real file on disk, since the size that writeTwoFrameGif produces is not
    // fixed here.
    QCOMPARE(GiphyStickersRequest::originalFileSize(wave),
             int(QFileInfo(m_folder.filePath(QStringLiteral("wave.gif"))).size()));
    QCOMPARE(GiphyStickersRequest::originalUrl(wave).host(), QStringLiteral("127.0.0.1"));
    // The client reads a GIF's id back from its link.
    QCOMPARE(GiphyStickersRequest::originalUrl(wave).toString().section(QLatin1Char('/'), -2, -2), QStringLiteral("wave1"));
    // cat2 names no downsampled file in the world, and the size of its original, 30 by 30, is
    // given in its place.
    QCOMPARE(GiphyStickersRequest::downsampledSize(trending.at(1)), QSize(30, 30));

    // Two GIFs are listed at this rating. Offset 1 skips wave1 and leaves cat2, and offset 2 is
    // already past the end.
    QCOMPARE(stickers(GiphyStickersRequest::Trending, QString(), 1).size(), 1);
    QCOMPARE(stickers(GiphyStickersRequest::Trending, QString(), 2).size(), 0);

    // Both words must match, but they may do so in different places: hello is a tag of wave1 and
    // waving is in its title, in another letter case.
    const QList<QJsonObject> searched = stickers(GiphyStickersRequest::Search, QStringLiteral("hello waving"));
    QCOMPARE(searched.size(), 1);
    QCOMPARE(GiphyStickersRequest::stickerId(searched.first()), QStringLiteral("wave1"));
    QCOMPARE(stickers(GiphyStickersRequest::Search, QStringLiteral("CAT")).size(), 1);
    // The ampersand has to reach the service as part of the text. If it were sent unescaped it
    // would end the search parameter after cat, and cat2 would be found.
    QCOMPARE(stickers(GiphyStickersRequest::Search, QStringLiteral("cat & dog")).size(), 0);
    // The search stays at the client's rating.
    QCOMPARE(stickers(GiphyStickersRequest::Search, QStringLiteral("rough")).size(), 0);

    // The text is left empty here; the ids alone choose the GIF.
    const QList<QJsonObject> byId = stickers(GiphyStickersRequest::ByIds, QString(), 0, QStringLiteral("cat2"));
    QCOMPARE(byId.size(), 1);
    QCOMPARE(GiphyStickersRequest::stickerId(byId.first()), QStringLiteral("cat2"));
}

// Downloads both files of wave1 by the URLs from the list and compares them with the files the
// world was built from. wave1 is used because its two pictures differ, so a URL that led to the
// wrong one would show.
void TestDevCloudService::gifPicturesDownload()
{
    const QList<QJsonObject> trending = stickers(GiphyStickersRequest::Trending, QString());
    QVERIFY(!trending.isEmpty());
    QTemporaryDir folder;
    const QByteArray original = NuvvTest::readBytes(m_folder.filePath(QStringLiteral("wave.gif")));
    const QByteArray small = NuvvTest::readBytes(m_folder.filePath(QStringLiteral("wave-small.gif")));
    const QList<QPair<QUrl, QByteArray>> pictures = {{GiphyStickersRequest::originalUrl(trending.first()), original},
                                                     {GiphyStickersRequest::downsampledUrl(trending.first()), small}};
    for (const auto& picture : pictures) {
        auto* download = new FileDownloadRequest(m_alice.get());
        download->setUrl(picture.first);
        download->setFilePath(folder.filePath(QStringLiteral("gif/%1").arg(picture.first.fileName())));
        // The checksum is taken from the source file, not from the service's answer, so a wrong
        // picture cannot vouch for itself.
        download->setExpectedMd5(NuvvTest::md5Hex(picture.second));
        QVERIFY(finished(download));
        QCOMPARE(NuvvTest::readBytes(folder.filePath(QStringLiteral("gif/%1").arg(picture.first.fileName()))), picture.second);
        delete download;
    }
}

void TestDevCloudService::gifRefusals_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    // The right key, added to the rows that test another parameter. Without it they would get the
    // 403 for the key and not the 400 they are about.
    const QString key = QStringLiteral("api_key=") + DevConfig::gifApiKey();
    QTest::newRow("no key") << "/v1/gifs/trending" << 403 << "\"api_key\"";
    QTest::newRow("other key") << "/v1/gifs/trending?api_key=guessed" << 403 << "\"api_key\"";
    QTest::newRow("limit zero") << "/v1/gifs/trending?limit=0&" + key << 400 << "\"limit\" must be a number from 1 to 50";
    QTest::newRow("limit too high") << "/v1/gifs/trending?limit=51&" + key << 400 << "from 1 to 50";
    QTest::newRow("offset a word") << "/v1/gifs/trending?offset=two&" + key << 400 << "\"offset\"";
    QTest::newRow("unknown rating") << "/v1/gifs/trending?rating=x&" + key << 400 << "\"rating\"";
    QTest::newRow("search without text") << "/v1/gifs/search?" + key << 400 << "\"q\" is missing";
    QTest::newRow("ids without ids") << "/v1/gifs?" + key << 400 << "\"ids\" is missing";
    // The picture paths carry no key and still expect a 404 rather than a 403, so pictures are
    // served without one. An unknown id and an unknown file name are refused with different
    // messages.
    QTest::newRow("unknown picture") << "/gif-media/none/original.gif" << 404 << "no GIF none";
    QTest::newRow("unknown rendition") << "/gif-media/wave1/large.gif" << 404 << "no such endpoint";
}

// Errors of the GIF paths are JSON with an error field. The row holds a fragment of it, so several
// rows can test the same message with more or less of its text.
void TestDevCloudService::gifRefusals()
{
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QString, error);
    const RawAnswer answer = get(target);
    QCOMPARE(answer.status, status);
    QVERIFY2(answer.json().value(QStringLiteral("error")).toString().contains(error), answer.body.constData());
}

// Pairs each page of the client with the heading its link must show. A page added to the client
// needs a row here to be covered.
void TestDevCloudService::clientLinksOpenPages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");
    const QList<QPair<SessionManager::WebPage, QString>> pages = {
        {SessionManager::BuyCredit, QStringLiteral("Buy credit")},
        {SessionManager::Cashout, QStringLiteral("Cash out")},
        {SessionManager::CallingRates, QStringLiteral("Calling rates")},
        {SessionManager::Profile, QStringLiteral("Profile")},
        {SessionManager::EarningsHistory, QStringLiteral("Earnings history")},
        {SessionManager::HelpHowEcho, QStringLiteral("How earning works")},
        {SessionManager::EarningsStatistics, QStringLiteral("Earnings statistics")},
        {SessionManager::InviteEmail, QStringLiteral("Invite a friend by email")},
        {SessionManager::InviteFeathers, QStringLiteral("Invite friends")},
        {SessionManager::AdvertiseMe, QStringLiteral("Advertise me")},
        {SessionManager::ChangeEmail, QStringLiteral("Change email")},
        {SessionManager::MissedEarnings, QStringLiteral("Missed earnings")},
        {SessionManager::Offerwall, QStringLiteral("Combined earnings: offers")},
        {SessionManager::Shop, QStringLiteral("ZubbApp")},
        {SessionManager::Games, QStringLiteral("ZubbApp")},
        {SessionManager::SmartSlide, QStringLiteral("Combined earnings: smart slide")},
        {SessionManager::AppAndWebUse, QStringLiteral("Combined earnings: app and web use")},
        {SessionManager::Charity, QStringLiteral("Charity")},
        {SessionManager::SmartWeb, QStringLiteral("Smart web")},
        {SessionManager::Computer, QStringLiteral("Combined earnings: computer")},
        {SessionManager::Support, QStringLiteral("ZubbApp")},
        {SessionManager::Redirect, QStringLiteral("ZubbApp")},
        {SessionManager::ForgotPassword, QStringLiteral("Forgot password")},
        {SessionManager::Terms, QStringLiteral("Terms of use")},
        {SessionManager::PrivacyPolicy, QStringLiteral("Privacy policy")},
        {SessionManager::CookiesPolicy, QStringLiteral("Cookie policy")},
    };
    for (const auto& entry : pages)
        QTest::newRow(qPrintable(entry.second + QLatin1Char(' ') + QString::number(entry.first))) << int(entry.first) << entry.second;
}

// The link is built by the client, not by the test, so client and service have to agree on the
// address of each page.
void TestDevCloudService::clientLinksOpenPages()
{
    QFETCH(int, page);
    QFETCH(QString, title);
    const QUrl link = m_alice->webPageUrl(SessionManager::WebPage(page), QStringLiteral("en_GB"));
    QCOMPARE(link.host(), QStringLiteral("127.0.0.1"));
    // The link is fetched as it stands, as a browser would open it. The smart pointer deletes the
    // reply even when a check below returns early.
    std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(link)));
    const RawAnswer answer = DevServiceClient::answerOf(reply.get());
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, QByteArray("text/html; charset=utf-8"));
    // The heading is matched with its tags, so the title appearing elsewhere on the page is not
    // enough.
    QVERIFY2(answer.body.contains("<h1>" + title.toUtf8() + "</h1>"), answer.body.constData());
    // Over plain http the link carries no token.
    QVERIFY(answer.body.contains("Not signed in."));
}

// Different locales expect the same English headings, so the locale is checked as part of the
// address while the text does not follow it.
void TestDevCloudService::helpCentreArticles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");

    // The enum value is the index into the id table, so the table's order has to follow the
    // enum's.
    const auto article = [](ServiceHosts::HelpArticle which) {
        return QLatin1String(ServiceHosts::helpArticleIds[int(which)]);
    };
    QTest::newRow("trouble, English") << "/hc/en-us/articles/" + article(ServiceHosts::HelpArticle::TroubleSigningIn)
                                      << 200 << "<h1>Trouble signing in?</h1>";
    QTest::newRow("invite, Portuguese") << "/hc/pt/articles/" + article(ServiceHosts::HelpArticle::UsingAnInvite) << 200
                                        << "<h1>How do I use the invite I received?</h1>";
    QTest::newRow("join, Chinese") << "/hc/zh-cn/articles/" + article(ServiceHosts::HelpArticle::JoiningTheService)
                                   << 200 << "<h1>How can I join ZubbApp?</h1>";
    // The locale is the path segment, never the interface language's own key.
    QTest::newRow("language key as locale") << "/hc/pt_PT/articles/" + article(ServiceHosts::HelpArticle::UsingAnInvite)
                                            << 404 << "The help centre has no locale &quot;pt_PT&quot;.";
    // The id from the address comes back inside the message with its quotes escaped as HTML
    // entities.
    QTest::newRow("unknown article") << QStringLiteral("/hc/de/articles/1") << 404 << "There is no article &quot;1&quot;.";
}

// Refusals are HTML like the articles themselves, so the content type is checked for both kinds of
// answer.
void TestDevCloudService::helpCentreArticles()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, text);
    const RawAnswer answer = get(path);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.contentType, QByteArray("text/html; charset=utf-8"));
    QVERIFY2(answer.body.contains(text.toUtf8()), answer.body.constData());
}

// TOKEN marks the place where the test puts a newly issued token. The rows show that the account
// id may be left out, but if it is given it has to be the token's own account.
void TestDevCloudService::pagesCheckTheirToken_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");

    QTest::newRow("own link") << "userAccountId=1000001&page=account%2Fprofile&token=TOKEN" << 200 << "Signed in as alice.";
    QTest::newRow("without account id") << "page=account%2Fprofile&token=TOKEN" << 200 << "Signed in as alice.";
    QTest::newRow("another account's id") << "userAccountId=1000002&page=account%2Fprofile&token=TOKEN" << 403
                                          << "This link is for another account.";
    QTest::newRow("unknown token") << "userAccountId=1000001&page=account%2Fprofile&token=abc" << 401
                                   << "This link no longer signs you in";
    // The page name is an escaped script tag. The answer repeats the name, so it has to turn the
    // angle brackets into entities.
    QTest::newRow("unknown page") << "page=%3Cscript%3Ealert(1)%3C%2Fscript%3E" << 404
                                  << "There is no page &quot;&lt;script&gt;alert(1)&lt;/script&gt;&quot;.";
}

void TestDevCloudService::pagesCheckTheirToken()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QString, text);
    const QByteArray token = DevServiceClient::rawToken(m_network, m_service.origin(), QStringLiteral("alice"),
                                                        QStringLiteral("alice-secret"));
    // The replacement is case-sensitive, so in token=TOKEN only the value changes and the
    // parameter's name stays. Rows without the mark go out as written.
    const RawAnswer answer = get(QStringLiteral("/redirect?") + query.replace(QStringLiteral("TOKEN"), QString::fromLatin1(token)));
    QCOMPARE(answer.status, status);
    QVERIFY2(answer.body.contains(text.toUtf8()), answer.body.constData());
    // Checked for every row, accepted or refused: no answer may contain a live script tag or give
    // the token back.
    QVERIFY(!answer.body.contains("<script>"));
    QVERIFY(!answer.body.contains(token));
}

// Runs the service with one faulty GIF entry at a time. It has to end by itself with exit code 2
// and name the entry by its index, as in gifs[0].
void TestDevCloudService::badGifEntryStopsTheStart()
{
    QTemporaryDir folder;
    // Begins like a GIF but holds no picture, so looking at the first six bytes would not be
    // enough to refuse it.
    QVERIFY(NuvvTest::writeBytes(folder.filePath(QStringLiteral("fake.gif")), "GIF89a but nothing more"));
    // The last two worlds use the fake picture too but expect a complaint about the id or the
    // rating, so those fields have to be checked before the picture.
    const QList<QPair<QByteArray, QByteArray>> worlds = {
        {R"({"gifs": [{"id": "a", "original": "missing.gif"}]})", "gifs[0]: cannot read missing.gif"},
        {R"({"gifs": [{"id": "a", "original": "fake.gif"}]})", "gifs[0]: fake.gif is no GIF picture"},
        {R"({"gifs": [{"id": "a/b", "original": "fake.gif"}]})", "gifs[0]: field \"id\" may hold only"},
        {R"({"gifs": [{"id": "a", "rating": "nc-17", "original": "fake.gif"}]})", "gifs[0]: field \"rating\""},
    };
    for (const auto& world : worlds) {
        // Each round overwrites world.json, while the data folder stays the same for all rounds.
        QVERIFY(NuvvTest::writeBytes(folder.filePath(QStringLiteral("world.json")), world.first));
        QByteArray error;
        QCOMPARE(DevServiceProcess::runToEnd({QStringLiteral("--data"), folder.filePath(QStringLiteral("data")),
                                              QStringLiteral("--world"), folder.filePath(QStringLiteral("world.json"))},
                                             &error),
                 2);
        QVERIFY2(error.contains(world.second), error.constData());
    }
}

// The class with Q_OBJECT is declared in a source file, so moc's output has to be included after
// it; without that the program does not link.
NUVV_TEST_GUILESS_MAIN(TestDevCloudService)
#include "tst_devcloudservice.moc"
