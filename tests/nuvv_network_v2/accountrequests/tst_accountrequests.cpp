/*
 * Sends account, avatar, roster, privacy and spam-report requests to a local scripted service and
 * checks what arrived there. A test scripts the answer for a method and path, builds the request
 * on the current session, waits for replyReady or replyFailed and then reads the service's log.
 * One table-driven test covers the wire form of thirteen request kinds; the others cover unusual
 * input values, the picture size limits, the failure text and retries. The service lives for the
 * whole run, while session, picture folder and log are renewed before each data row, so a test
 * counts only its own requests.
 */
#include "requests/accountsrequest.h"
#include "requests/avatardeleterequest.h"
#include "requests/avatarsrequest.h"
#include "requests/avataruploadrequest.h"
#include "requests/callratesrequest.h"
#include "requests/countriesrequest.h"
#include "requests/languagesrequest.h"
#include "requests/markasspamrequest.h"
#include "requests/resendvalidateemailrequest.h"
#include "requests/rosterrequest.h"
#include "requests/updateownaccountrequest.h"
#include "requests/updateprivacysettingsrequest.h"
#include "requests/userlogrequest.h"
#include "support/network/jpegpicture.h"
#include "support/network/signedinsession.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;
using Privacy = Backend::OwnAccount;

namespace {

// The '+', '/' and '=' make percent-encoding or trimming of the token visible: the Authorization
// header is compared with these exact bytes.
const QByteArray token("tok+en/1=");
const QString uploadPath = QStringLiteral("/v3/avatar/upload-multipart");
// Compared as a whole, line break included, so a change of wording in the upload request has to be
// repeated here.
const QString noConnectionText =
    QStringLiteral("We could not set up your profile picture due to no internet connection.\n"
                   "Please make sure you have a stable connection and try again.");

// QSaveFile writes to a temporary file and puts it in place on commit(), so the path holds either
// the old bytes or all of the new ones. A short write returns false before commit() and leaves an
// existing file as it was. uploadRetryReopensTheFile depends on this swap, because it replaces a
// picture in the middle of an upload.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Serves both as the input of the "own account" request and, through toJson(), as the expected
// body. That row therefore checks that the request sends the account's own JSON form, not that the
// form has particular keys.
Backend::Account editedAccount()
{
    Backend::Account account;
    account.fromJson(QJsonObject{{QStringLiteral("username"), QStringLiteral("alice")},
                                 {QStringLiteral("firstName"), QStringLiteral("Alice")},
                                 {QStringLiteral("city"), QStringLiteral("Graz")}});
    return account;
}

// The values are repeated by hand in the expected JSON of the "spam report" row, so both places
// must change together.
SpamMessage textMessage()
{
    SpamMessage message;
    message.type = SpamMessage::Text;
    message.author = QStringLiteral("spammer");
    message.id = QStringLiteral("m1");
    message.payload = QStringLiteral("Cheap pills");
    // The last three digits are milliseconds: a timestamp cut to whole seconds would arrive as
    // 1544000000000 and fail the comparison.
    message.timestamp = QDateTime::fromMSecsSinceEpoch(1544000000123, Qt::UTC);
    return message;
}

// Makes the request of one row of the sending table, configured as an owner would.
using RequestMaker = std::function<AbstractHttpRequest*(SessionManager*, const QString& pictureFile)>;

// Looks the kind up in a table of lambdas, each of which creates a request and fills in its input.
// An unknown kind yields an empty std::function, and calling that throws std::bad_function_call,
// so the keys here must match the "kind" column of requestsSendTheirForm_data(). The caller owns
// the request it gets.
RequestMaker makerFor(const QString& kind)
{
    const QHash<QString, RequestMaker> makers{
        {QStringLiteral("roster"), [](SessionManager* s, const QString&) { return new RosterRequest(s); }},
        {QStringLiteral("accounts"),
         [](SessionManager* s, const QString&) {
             auto* request = new AccountsRequest(s);
             request->setUsernames({QStringLiteral("alice"), QStringLiteral("bob")});
             return request;
         }},
        {QStringLiteral("avatars"),
         [](SessionManager* s, const QString&) {
             auto* request = new AvatarsRequest(s);
             request->setUsernames({QStringLiteral("alice")});
             return request;
         }},
        {QStringLiteral("user log"),
         [](SessionManager* s, const QString&) {
             auto* request = new UserLogRequest(s);
             // Needs more than 32 bits, so a narrower integer type on the way would change the
             // number in the body.
             request->setStartTime(1544000000123);
             return request;
         }},
        {QStringLiteral("call rates"), [](SessionManager* s, const QString&) { return new CallRatesRequest(s); }},
        {QStringLiteral("countries"), [](SessionManager* s, const QString&) { return new CountriesRequest(s); }},
        {QStringLiteral("languages"), [](SessionManager* s, const QString&) { return new LanguagesRequest(s); }},
        {QStringLiteral("own account"),
         [](SessionManager* s, const QString&) {
             auto* request = new UpdateOwnAccountRequest(s);
             request->setAccount(editedAccount());
             return request;
         }},
        {QStringLiteral("picture upload"),
         [](SessionManager* s, const QString& pictureFile) {
             auto* request = new AvatarUploadRequest(s);
             // The one maker that uses the picture path; the others ignore that argument.
             request->setFilePath(pictureFile);
             return request;
         }},
        {QStringLiteral("picture delete"), [](SessionManager* s, const QString&) { return new AvatarDeleteRequest(s); }},
        {QStringLiteral("e-mail resend"),
         [](SessionManager* s, const QString&) { return new ResendValidateEmailRequest(QStringLiteral("123"), s); }},
        {QStringLiteral("privacy"),
         [](SessionManager* s, const QString&) {
             auto* request = new UpdatePrivacySettingsRequest(QStringLiteral("123"), s);
             // Given with the e-mail setting first, although the expected body lists
             // avatarSettings first: the test compares after parsing, which sorts the keys.
             request->setPrivacySettings({{Privacy::PrivateSettings::emailSettings, Privacy::FRIENDS},
                                          {Privacy::PrivateSettings::avatarSettings, Privacy::PUBLIC}});
             return request;
         }},
        {QStringLiteral("spam report"),
         [](SessionManager* s, const QString&) {
             auto* request = new MarkAsSpamRequest(s);
             request->setUsername(QStringLiteral("spammer"));
             request->addSpamMessage(textMessage());
             return request;
         }},
    };
    return makers.value(kind);
}

} // namespace

// QTest runs initTestCase() once, then init(), the test and cleanup() for each data row. A slot
// ending in _data is not a test itself; it fills the table for the slot of the same name without
// the suffix.
class TestAccountRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestsSendTheirForm_data();
    void requestsSendTheirForm();
    void spamReportWithoutMessagesNamesOnlyTheUser();
    void privacyValueWithoutKeySendsEmptyText();
    void uploadSizeLimits_data();
    void uploadSizeLimits();
    void uploadFailureLeavesTheNoConnectionText_data();
    void uploadFailureLeavesTheNoConnectionText();
    void uploadRetryReopensTheFile();

private:
    QString pictureFile(const QByteArray& bytes);

    // Declared before the session and therefore destroyed after it, so the service outlives the
    // requests' session even if cleanup() has not run.
    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<QTemporaryDir> m_folder;
};

// A failure here makes QTest skip all tests of the class, which would otherwise time out one after
// the other.
void TestAccountRequests::initTestCase()
{
    QVERIFY(startServiceForRequests(m_service));
}

void TestAccountRequests::init()
{
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
    m_session = newSignedInSession(m_service, token);
    QVERIFY(m_session);
    // Cleared last, so that anything logged while the session was set up cannot disturb exact
    // counts such as seen.size() == 1.
    m_service.clearLog();
}

void TestAccountRequests::cleanup()
{
    // The observer of uploadRetryReopensTheFile captures that test's local variables by reference,
    // and they are gone by now. Removing it here rather than in the test also covers a test that a
    // failed QVERIFY ended early.
    m_service.setRequestObserver(nullptr);
    m_session.reset();
    m_folder.reset();
}

// Returns an empty string if writing fails, since QVERIFY contains a plain return and cannot be
// used in a function with a result. The path is the same on each call, so a second picture in one
// test replaces the first. The name has spaces and another suffix than the "image.jpg" expected in
// the upload, which shows that the local file name is not sent.
QString TestAccountRequests::pictureFile(const QByteArray& bytes)
{
    const QString path = m_folder->filePath(QStringLiteral("picture of me.jpeg"));
    return writeFile(path, bytes) ? path : QString();
}

// Each row names a maker and the method, path and body that its request must produce.
void TestAccountRequests::requestsSendTheirForm_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    // Null for the multipart upload, empty for an empty body.
    QTest::addColumn<QByteArray>("body");

    // Gives compact text with sorted keys, the same form into which the test brings the received
    // body before comparing.
    const auto json = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    // The timestamp is written as a double because JSON numbers are doubles in Qt; 1544000000123
    // is below 2^53 and so stays exact.
    const QJsonObject spam{
        {QStringLiteral("username"), QStringLiteral("spammer")},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("Text")},
                                {QStringLiteral("author"), QStringLiteral("spammer")},
                                {QStringLiteral("id"), QStringLiteral("m1")},
                                {QStringLiteral("timestamp"), 1544000000123.0},
                                {QStringLiteral("payload"), QStringLiteral("Cheap pills")}}}},
    };

    QTest::newRow("roster") << "roster" << QByteArray("GET") << "/v3/account/roster/get-full-roster" << QByteArray("");
    QTest::newRow("accounts") << "accounts" << QByteArray("POST") << "/v3/account/profile/fetch"
                              << QByteArray("{\"usernames\":[\"alice\",\"bob\"]}");
    QTest::newRow("avatars") << "avatars" << QByteArray("POST") << "/v3/avatar/get-avatars"
                             << QByteArray("{\"usernames\":[\"alice\"]}");
    QTest::newRow("user log") << "user log" << QByteArray("POST") << "/v3/user-log/get-log"
                              << QByteArray("{\"eventTypes\":[\"PROFILE\",\"AVATAR\"],\"startTime\":1544000000123}");
    QTest::newRow("call rates") << "call rates" << QByteArray("GET") << "/v3/talk/call-rates" << QByteArray("");
    QTest::newRow("countries") << "countries" << QByteArray("GET") << "/v1/registration/countries2" << QByteArray("");
    QTest::newRow("languages") << "languages" << QByteArray("GET") << "/v1/registration/languages" << QByteArray("");
    QTest::newRow("own account") << "own account" << QByteArray("POST") << "/v3/account/registration/update-account"
                                 << json(editedAccount().toJson());
    QTest::newRow("picture upload") << "picture upload" << QByteArray("POST") << uploadPath << QByteArray();
    QTest::newRow("picture delete") << "picture delete" << QByteArray("POST") << "/v3/avatar/delete" << QByteArray("");
    QTest::newRow("e-mail resend") << "e-mail resend" << QByteArray("PUT") << "/v1/registration/accounts/123/emails"
                                   << QByteArray("");
    // The keys stand in alphabetical order, as the parsed and rewritten body has them. The id
    // given to the constructor must show up twice, in the path and as accountId.
    QTest::newRow("privacy") << "privacy" << QByteArray("PUT") << "/v1/registration/accounts/123/privacy2"
                             << QByteArray("{\"accountId\":\"123\",\"avatarSettings\":\"PUBLIC\","
                                           "\"emailSettings\":\"FRIENDS\"}");
    QTest::newRow("spam report") << "spam report" << QByteArray("POST") << "/v3/spam-report/report" << json(spam);
}

// Scripts a 200 for the row's method and path, sends the request and compares the single log entry
// with the row. The checks on authorisation and Accept hold for all kinds; after them the body
// column selects the multipart, the empty or the JSON checks.
void TestAccountRequests::requestsSendTheirForm()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);

    const QByteArray picture = jpegPicture(Qt::red);
    m_service.script(method, path, {TestAnswer::withStatus(200, "{}")});
    std::unique_ptr<AbstractHttpRequest> request(makerFor(kind)(m_session.get(), pictureFile(picture)));
    // The spies must be connected before sendRequest(), or an early signal would be missed.
    QSignalSpy ready(request.get(), &AbstractHttpRequest::replyReady);
    QSignalSpy failed(request.get(), &AbstractHttpRequest::replyFailed);
    request->sendRequest();
    QVERIFY(ready.wait(5000));
    QCOMPARE(failed.count(), 0);

    const QList<LoggedRequest> seen = m_service.requests();
    // Counts the whole log, not just the expected path, so an additional request to any other
    // address fails the test too.
    QCOMPARE(seen.size(), 1);
    const LoggedRequest& sent = seen.first();
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.path, path);
    QCOMPARE(sent.header("Authorization"), "NUVVAUTH: " + token);
    QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
    // This header would make the request conditional and allow a 304 answer without a body.
    QVERIFY(!sent.hasHeader("If-None-Match"));

    // isNull() has to be tested before isEmpty(), because a null QByteArray is empty as well: in
    // the other order the upload row would end up in the empty-body branch.
    if (body.isNull()) {
        QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(sent.header("Expect"), QByteArray("100-continue"));
        QCOMPARE(sent.parts.size(), 1);
        QCOMPARE(sent.parts.first().name, QByteArray("avatarFile"));
        QCOMPARE(sent.parts.first().fileName, QByteArray("image.jpg"));
        QCOMPARE(sent.parts.first().contentType, QByteArray("image/jpeg"));
        // Compared byte for byte, so a picture that was re-encoded or cut on the way would not
        // pass.
        QCOMPARE(sent.parts.first().content, picture);
        return;
    }
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!sent.hasHeader("Expect"));
    if (body.isEmpty()) {
        QCOMPARE(sent.body, QByteArray());
        return;
    }
    // Key order aside, the very same JSON, numbers as numbers.
    QCOMPARE(QJsonDocument::fromJson(sent.body).toJson(QJsonDocument::Compact), body);
}

// Sends two reports to the same path: one with two messages, the first of them with unusual
// values, then one without messages. The single scripted 204 has to serve both. The log keeps both
// reports, which is why the first is read with first() and the second with last().
void TestAccountRequests::spamReportWithoutMessagesNamesOnlyTheUser()
{
    const QString path = QStringLiteral("/v3/spam-report/report");
    m_service.script("POST", path, {TestAnswer::withStatus(204)});
    MarkAsSpamRequest request(m_session.get());
    request.setUsername(QStringLiteral("spammer"));
    SpamMessage unknownType = textMessage();
    // 42 stands for a type that has no name to send, and the default-constructed QDateTime below
    // is an invalid time.
    unknownType.type = static_cast<SpamMessage::MessageType>(42);
    unknownType.timestamp = QDateTime();
    request.addSpamMessage(unknownType);
    request.addSpamMessage(textMessage());
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(5000));

    // Messages in the order they were added; a type without a name and an invalid time
    // still give a text and a number.
    const QJsonArray messages =
        QJsonDocument::fromJson(m_service.requests(path).first().body).object().value("messages").toArray();
    QCOMPARE(messages.size(), 2);
    // A missing key would give an undefined QJsonValue, which equals neither an empty string nor
    // 0. These two comparisons therefore also prove that both keys are present.
    QCOMPARE(messages.at(0).toObject().value("type"), QJsonValue(QString()));
    QCOMPARE(messages.at(0).toObject().value("timestamp"), QJsonValue(0));
    QCOMPARE(messages.at(1).toObject().value("type"), QJsonValue(QStringLiteral("Text")));

    MarkAsSpamRequest bare(m_session.get());
    bare.setUsername(QStringLiteral("spammer"));
    QSignalSpy bareReady(&bare, &AbstractHttpRequest::replyReady);
    bare.sendRequest();
    QVERIFY(bareReady.wait(5000));
    // Comparing whole objects demands an empty "messages" array; leaving the key out would fail.
    QCOMPARE(QJsonDocument::fromJson(m_service.requests(path).last().body).object(),
             (QJsonObject{{"username", "spammer"}, {"messages", QJsonArray()}}));
}

// The value 3 has no text to send, so phoneSettings must arrive as "" and not be left out or sent
// as a number. The comparison of the whole object also rules out further keys besides accountId.
void TestAccountRequests::privacyValueWithoutKeySendsEmptyText()
{
    const QString path = QStringLiteral("/v1/registration/accounts/7/privacy2");
    m_service.script("PUT", path, {TestAnswer::withStatus(200)});
    UpdatePrivacySettingsRequest request(QStringLiteral("7"), m_session.get());
    request.setPrivacySettings({{Privacy::PrivateSettings::phoneSettings, static_cast<Privacy::PrivacyType>(3)}});
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(5000));
    QCOMPARE(QJsonDocument::fromJson(m_service.requests(path).first().body).object(),
             (QJsonObject{{"phoneSettings", ""}, {"accountId", "7"}}));
}

// The limit is 10 * 1024 * 1024 = 10485760 bytes, and that size is already refused, so 10485759 is
// the largest that passes. A size of -1 stands for a file that does not exist, and an empty error
// for an accepted upload.
void TestAccountRequests::uploadSizeLimits_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("error");

    QTest::newRow("largest accepted") << qint64(10485759) << QString();
    QTest::newRow("too large") << qint64(10485760) << "The profile picture is too large";
    QTest::newRow("empty") << qint64(0) << "The profile picture is invalid";
    QTest::newRow("missing") << qint64(-1) << "Could not load the profile picture";
}

void TestAccountRequests::uploadSizeLimits()
{
    QFETCH(qint64, size);
    QFETCH(QString, error);

    // A real JPEG, padded up to the size.
    QByteArray picture;
    if (size > 0) {
        picture = jpegPicture(Qt::blue);
        // Zero bytes after the image leave its beginning intact, so the content still starts as a
        // JPEG while the length becomes exactly the size of the row.
        picture.append(QByteArray(int(size) - picture.size(), '\0'));
    }
    // Size 0 gives an existing file without content, size -1 a path that was never written; the
    // two must lead to different error texts.
    const QString file = size < 0 ? m_folder->filePath(QStringLiteral("gone.jpg")) : pictureFile(picture);
    // Scripted for the refused rows as well, so that an upload sent by mistake would succeed and
    // be noticed below.
    m_service.script("POST", uploadPath, {TestAnswer::withStatus(200, "{}")});

    AvatarUploadRequest request(m_session.get());
    request.setFilePath(file);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    request.sendRequest();

    if (error.isEmpty()) {
        // Waits longer than the other tests because about ten megabytes have to go through.
        QVERIFY(ready.wait(20000));
        QCOMPARE(m_service.requests(uploadPath).first().parts.first().content.size(), size);
        QCOMPARE(request.errorMessage(), QString());
        return;
    }
    // At once: no reply exists, nothing reaches the service and no retry is scheduled.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(request.errorMessage(), error);
    QCOMPARE(request.httpStatusCode(), -1);
    // The test sets no count, so 5 is what the request holds by itself, and the refusal must leave
    // it there.
    QCOMPARE(request.retryCount(), 5);
    // Keeps the event loop running, so that a late signal or a delayed request would show up in
    // the counts below.
    QTest::qWait(300);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ready.count(), 0);
    QCOMPARE(m_service.requests().size(), 0);
}

void TestAccountRequests::uploadFailureLeavesTheNoConnectionText_data()
{
    QTest::addColumn<bool>("serviceGone");
    QTest::newRow("network failure") << true;
    QTest::newRow("server error") << false;
}

// Reaches the same text in two ways: by a refused connection and by a service that answers 500
// each time. In both cases replyFailed may come only once, after the retries are used up.
void TestAccountRequests::uploadFailureLeavesTheNoConnectionText()
{
    QFETCH(bool, serviceGone);

    if (serviceGone) {
        // A port that nobody listens on any more.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Has to be read before close(), after which serverPort() returns 0.
        const quint16 port = closed.serverPort();
        closed.close();
        // Points at the dead port only while this session is created and connected. The address of
        // the service is put back right afterwards, so that the sessions of later tests reach it
        // again.
        qputenv("ZUBB_SERVICE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
        m_session.reset(new SessionManager(BackendServerEnvironment::LiveBackend, QStringLiteral("agent")));
        m_session->setSessionState(SessionManager::Connected);
        qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    }
    m_service.script("POST", uploadPath, {TestAnswer::withStatus(500)});

    AvatarUploadRequest request(m_session.get());
    request.setFilePath(pictureFile(jpegPicture(Qt::green)));
    // Two retries on top of the first attempt make the three requests expected below in the
    // "server error" row.
    request.setRetryCount(2);
    QSignalSpy failed(&request, &AbstractHttpRequest::replyFailed);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(failed.wait(10000));
    QCOMPARE(request.errorMessage(), noConnectionText);
    // Compares two truth values, so it also proves that the 500 row did not end in a refused
    // connection.
    QCOMPARE(request.networkError() == QNetworkReply::ConnectionRefusedError, serviceGone);
    QCOMPARE(m_service.requestCount(uploadPath), serviceGone ? 0 : 3);
    QTest::qWait(300);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ready.count(), 0);
}

// Scripts a 503 and then a 200, and swaps the red picture for a white one as soon as the first
// attempt is logged.
void TestAccountRequests::uploadRetryReopensTheFile()
{
    const QString file = pictureFile(jpegPicture(Qt::red));
    const QByteArray second = jpegPicture(Qt::white);
    // The picture changes while the first attempt is answered; the retry must send the
    // new one, so it cannot reuse the first attempt's open file.
    m_service.setRequestObserver([&](const LoggedRequest& logged) {
        // Also runs for the retry, where it writes the same white picture once more and changes
        // nothing.
        if (logged.path == uploadPath)
            writeFile(file, second);
    });
    m_service.script("POST", uploadPath, {TestAnswer::withStatus(503), TestAnswer::withStatus(200, "{}")});

    AvatarUploadRequest request(m_session.get());
    request.setFilePath(file);
    QSignalSpy ready(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    QVERIFY(ready.wait(10000));
    const QList<LoggedRequest> attempts = m_service.requests(uploadPath);
    QCOMPARE(attempts.size(), 2);
    QCOMPARE(attempts.at(1).parts.first().content, second);
    // Confirms that the first attempt still carried the red picture. Had the swap come too early,
    // the check above would pass without proving that the file was opened again.
    QVERIFY(attempts.at(0).parts.first().content != second);
    // The failed first attempt must leave no error text behind once the retry has succeeded.
    QCOMPARE(request.errorMessage(), QString());
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included after
// it, as done below.
NUVV_TEST_GUILESS_MAIN(TestAccountRequests)
#include "tst_accountrequests.moc"
