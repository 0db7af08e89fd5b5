/*
 * Runs the development service on the accounts of world.json and checks its REST answers, through
 * the client's own request classes where possible and with raw HTTP where headers, bodies or
 * timing must be chosen freely. The test functions share one process, its database and Alice's
 * session, and Qt Test runs them in the order of their declaration, so a change made by one is
 * seen by those after it. Tests that need other accounts, slow password hashing or a restart start
 * a process of their own in a temporary folder. Refusals are checked by comparing a dump of the
 * service's state before and after the request.
 */
#include "declaredjpeg.h"
#include "declaredpicture.h"
#include "peakmemory.h"
#include "nuvv/signinbounds.h"
#include "requests/accountsrequest.h"
#include "requests/adclickrequest.h"
#include "requests/adimpressionrequest.h"
#include "requests/adlistrequest.h"
#include "requests/analyticsclienteventrequest.h"
#include "requests/analyticspersonalprofileeventrequest.h"
#include "requests/authenticationrequest.h"
#include "requests/avatardeleterequest.h"
#include "requests/avatarsrequest.h"
#include "requests/avataruploadrequest.h"
#include "requests/balancerequest.h"
#include "requests/bugreportrequest.h"
#include "requests/callqualityfeedbackrequest.h"
#include "requests/callratesrequest.h"
#include "requests/combinedearningsrequest.h"
#include "requests/consentconfirmationrequest.h"
#include "requests/countriesrequest.h"
#include "requests/dogoodhistoryrequest.h"
#include "requests/dogoodstatusrequest.h"
#include "requests/earningsbalancerequest.h"
#include "requests/earningshistoryrequest.h"
#include "requests/languagesrequest.h"
#include "requests/markasspamrequest.h"
#include "requests/myzubbdeletenotificationsrequest.h"
#include "requests/myzubbnewnotificationscountrequest.h"
#include "requests/myzubbnotificationssearchrequest.h"
#include "requests/networksizerequest.h"
#include "requests/resendvalidateemailrequest.h"
#include "requests/resetearningsdeltarequest.h"
#include "requests/resetnetworkdeltarequest.h"
#include "requests/rosterrequest.h"
#include "requests/unifiedaccountssearchrequest.h"
#include "requests/updateownaccountrequest.h"
#include "requests/updateprivacysettingsrequest.h"
#include "requests/userlogrequest.h"
#include "requests/webpingrequest.h"
#include "sessionmanager.h"
#include "support/devservice/devserviceclient.h"
#include "support/devservice/feedbackuploads.h"
#include "support/devservice/devserviceprocess.h"
#include "support/talk/engineaccount.h"
#include "support/talk/sessionlistener.h"
#include "testenvironment.h"
#include "testmain.h"
#include "backend/avatar.h"
#include "util/devconfig.h"
#include "util/formatting.h"

#include <KZip>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using DevServiceClient::RawAnswer;
using DevServiceClient::finished;
using DevServiceClient::signedInSession;
using Item = Backend::MyZubbNotificationItem;

namespace {

// The ids and names here have to agree with world.json. The refusal table also writes 1000001 and
// 1000002 out in its paths and bodies, so a change here has to be made there as well.
const QString aliceId = QStringLiteral("1000001");
const QString bobId = QStringLiteral("1000002");
const QString aliceJid = QStringLiteral("alice@talk.zubbapp.example");
const QString bobJid = QStringLiteral("bob@talk.zubbapp.example");
const QString signInPath = QStringLiteral("/v3/authentication/signin4");

QByteArray jpegPicture()
{
    // Eight by eight pixels: accountRequestsGetTheirAnswers compares the downloaded picture with
    // this size, so the two must change together.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return bytes;
}

// Uploads a small JPEG written into `folder` as the session's picture; true once it was stored.
bool uploadPicture(SessionManager* session, const QTemporaryDir& folder, const QByteArray& picture = jpegPicture())
{
    // The name ends in .jpg whatever the bytes are; hugePictureIsKeptWithinTheBound passes a PNG
    // through here. An empty picture returns false before anything is sent, because write() then
    // gives 0.
    const QString pictureFile = folder.filePath(QStringLiteral("picture.jpg"));
    QFile file(pictureFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) <= 0)
        return false;
    // Closing writes out what QFile still buffers. The upload opens the file by its path and could
    // otherwise read it short.
    file.close();
    auto* upload = new AvatarUploadRequest(session);
    upload->setFilePath(pictureFile);
    return finished(upload);
}

// What the service's data folder keeps as its port.
QByteArray keptPort(const QString& data)
{
    QFile file(QDir(data).filePath(QStringLiteral("port")));
    // A missing or unreadable file gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDevRestService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void connectivityCheckIs204();
    void signInAnswers_data();
    // Expects Alice's first name as the world gives it, so it must stay ahead of
    // userLogFollowsChanges, which renames her to Alicia.
    void signInAnswers();
    void gdprConsentIsAskedUntilConfirmed();
    void firstProfileUpdateEnablesAnInitializedAccount();
    void accountRequestsGetTheirAnswers();
    void userLogFollowsChanges();
    void othersSeeWhatPrivacyLets_data();
    // Relies on Bob's seeded profile, and therefore runs before
    // userLogKeepsPrivateFieldsFromContacts, which sends a new profile for him.
    void othersSeeWhatPrivacyLets();
    void userLogKeepsPrivateFieldsFromContacts();
    void pictureForFriendsOnlyIsKeptFromOthers();
    void friendsOnlyFieldsFollowTheEnginesRelations();
    void referenceDataAnswersByEntityTag();
    void walletRequestsGetTheirAnswers();
    void doGoodRequestsGetTheirAnswers();
    void feedRequestsGetTheirAnswers();
    void adsAnalyticsAndSearchGetTheirAnswers();
    void feedbackIsKeptWithItsFiles();
    void refusalsNameTheProblemAndChangeNothing_data();
    void refusalsNameTheProblemAndChangeNothing();
    void oversizedBodyIs413();
    void chunkedSignInPastTheLimitIsRefusedWhileItArrives();
    void logHidesTokensAndKeys();
    void pictureThatDoesNotDecodeIsRefused_data();
    void pictureThatDoesNotDecodeIsRefused();
    void hugePictureIsKeptWithinTheBound();
    void otherRequestsAreAnsweredWhileAPictureIsDecoded();
    void otherRequestsAreAnsweredWhileAPasswordIsChecked();
    void signInsPastTheWaitingOnesAreRefusedAtOnce();
    void expiredTokenIsExchangedOnce();
    void badWorldStopsTheStart();
    void httpsIsServedUnderItsOwnAuthority();
    void portIsKeptAcrossRestarts();
    void quitLineIsAnsweredOnceStopped();
    void keptPortThatIsTakenStopsTheStart_data();
    void keptPortThatIsTakenStopsTheStart();
    void damagedKeptPortStopsTheStart_data();
    void damagedKeptPortStopsTheStart();

private:
    QStringList smallWorldArguments(const QString& data) const;

    // Sends one request to the shared service and gives back status and body, without the retry a
    // client session makes on a run-out token. That lets a test see the first answer as it is.
    RawAnswer send(const QByteArray& method, const QString& path, const QByteArray& body, const QByteArray& token);
    QByteArray rawToken(const QString& username, const QString& password);
    // Posts `picture` as the token's account's avatar; the reply runs on.
    std::unique_ptr<QNetworkReply> postAvatar(const QByteArray& token, const QByteArray& picture);
    QByteArray dump();

    // Declared before the process, so it is destroyed after it: the folder is not removed while
    // the service could still be writing there.
    QTemporaryDir m_data;
    DevServiceProcess m_service;
    QNetworkAccessManager m_network;
    // Alice's signed-in session, used by most tests. The control command "expire-tokens" ends its
    // token as well; a request sent afterwards gets a new one by signing in again, as
    // expiredTokenIsExchangedOnce shows.
    std::unique_ptr<SessionManager> m_alice;
};

void TestDevRestService::initTestCase()
{
    // Set first, since the requests made from here on run with a scaled timeout.
    qputenv("ZUBB_TIME_SCALE", "20");
    QVERIFY(m_data.isValid());
    const QString world = NuvvTest::TestEnvironment::sourceDir() + QStringLiteral("/world.json");
    // Few hashing rounds keep sign-ins inside the scaled request timeout on a busy machine.
    QVERIFY(m_service.start({QStringLiteral("--data"), m_data.path(), QStringLiteral("--world"), world,
                             QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--ad-limit"),
                             QStringLiteral("4")}));
    QCOMPARE(m_service.origin().host(), QStringLiteral("127.0.0.1"));
    // Client sessions find the service through this variable, so it must be set before the first
    // sign-in on the next line. The port is known only now, after the start.
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    m_alice = signedInSession(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    QVERIFY(m_alice);
    // The mask holds the read and write bits of group and others, and the result must be empty. A
    // file of mode 0600 passes; one of mode 0644 would leave the two read bits standing and fail.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther;
    QCOMPARE(QFileInfo(m_data.filePath(QStringLiteral("service.sqlite"))).permissions() & others,
             QFileDevice::Permissions());
}

void TestDevRestService::cleanupTestCase()
{
    // The session goes before its service does, so it is not left talking to a stopped process.
    m_alice.reset();
    m_service.stop();
}

RawAnswer TestDevRestService::send(const QByteArray& method, const QString& path, const QByteArray& body,
                                   const QByteArray& token)
{
    return DevServiceClient::send(m_network, m_service.origin(), method, path, body, token);
}

QByteArray TestDevRestService::rawToken(const QString& username, const QString& password)
{
    return DevServiceClient::rawToken(m_network, m_service.origin(), username, password);
}

std::unique_ptr<QNetworkReply> TestDevRestService::postAvatar(const QByteArray& token, const QByteArray& picture)
{
    QUrl url = m_service.origin();
    url.setPath(QStringLiteral("/v3/avatar/upload-multipart"));
    QNetworkRequest request(url);
    // The scheme word and the token share one header value. The raw requests of this file build it
    // by hand, because no client session is involved.
    request.setRawHeader("Authorization", "NUVVAUTH: " + token);
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    // The type and the file name say JPEG for every body, also for the PNG and the SVG that tests
    // post. A refusal or an acceptance therefore comes from the bytes and not from what the form
    // claims.
    part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("image/jpeg"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArrayLiteral("form-data; name=\"avatarFile\"; filename=\"image.jpg\""));
    part.setBody(picture);
    form->append(part);
    std::unique_ptr<QNetworkReply> reply(m_network.post(request, form));
    // The form has to live as long as the request reads from it. As a child of the reply it is
    // deleted together with it, and the caller has one object to own.
    form->setParent(reply.get());
    return reply;
}

QByteArray TestDevRestService::dump()
{
    // Compact text that can be compared byte for byte: QJsonObject keeps its keys sorted, so equal
    // states give equal bytes. The answer still has its outer "dump" key, which callers take off
    // before they read the tables.
    return QJsonDocument(m_service.control("dump", QStringLiteral("dump"))).toJson(QJsonDocument::Compact);
}

void TestDevRestService::connectivityCheckIs204()
{
    // A session that has not signed in is enough, as this check needs no token.
    SessionManager session(BackendServerEnvironment::LiveBackend, QStringLiteral("agent"));
    std::unique_ptr<WebPingRequest> ping(new WebPingRequest(&session));
    QVERIFY(finished(ping.get()));
    QCOMPARE(ping->httpStatusCode(), 204);
}

void TestDevRestService::signInAnswers_data()
{
    using Refusal = AuthenticationRequest::Refusal;
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("country");
    // None: signed in.
    QTest::addColumn<Refusal>("refusal");
    // The first three rows name one account in three ways; signInAnswers then expects the same JID
    // and id back for each.
    QTest::newRow("user name") << "alice" << "alice-secret" << QString() << Refusal::None;
    QTest::newRow("JID") << aliceJid << "alice-secret" << QString() << Refusal::None;
    QTest::newRow("telephone number") << "+436601234567" << "alice-secret" << QString() << Refusal::None;
    // Written as the profile shows it, or as people group it.
    QTest::newRow("number with spaces") << "+43 660 1234567" << "alice-secret" << QString() << Refusal::None;
    // The leading 00 counts as the plus sign, and spaces and hyphens are dropped: "0043 660
    // 123-45-67" becomes 436601234567, the number of the row with "+43".
    QTest::newRow("number dialled with 00") << "0043 660 123-45-67" << "alice-secret" << QString() << Refusal::None;
    QTest::newRow("national number with spaces") << "0660 1234567" << "alice-secret" << QString()
                                                 << Refusal::PhoneNumberLoginPartiallyMatched;
    // The country supplies the prefix and the leading zero goes: (0660) 123 4567 with AT, whose
    // prefix is 43, becomes 436601234567. The same number without a country is matched only in
    // part and refused.
    QTest::newRow("national number in brackets, country chosen") << "(0660) 123 4567" << "alice-secret" << "AT"
                                                                 << Refusal::None;
    // Bob's password is a valid one, but not for Alice, so this row shows that the password is
    // checked against the named account.
    QTest::newRow("wrong password") << "alice" << "bob-secret" << QString() << Refusal::InvalidCredentials;
    // The same refusal as for a wrong password, so the answer does not tell which user names
    // exist.
    QTest::newRow("unknown user") << "nobody" << "alice-secret" << QString() << Refusal::InvalidCredentials;
    QTest::newRow("number without its country") << "6601234567" << "alice-secret" << QString()
                                                << Refusal::PhoneNumberLoginPartiallyMatched;
    // The country chosen on the sign-in page completes the number.
    QTest::newRow("number with its country chosen") << "06601234567" << "alice-secret" << "at" << Refusal::None;
    // A country that does not lead to the stored number ends like no country at all: the digits
    // match in part, and the sign-in is refused with that reason.
    QTest::newRow("number with another country") << "6601234567" << "alice-secret" << "DE"
                                                 << Refusal::PhoneNumberLoginPartiallyMatched;
    // Here no stored number matches even in part, which gives a refusal of its own.
    QTest::newRow("unknown number") << "+1555000111" << "alice-secret" << QString()
                                    << Refusal::PhoneNumberLoginFailed;
}

void TestDevRestService::signInAnswers()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, country);
    QFETCH(AuthenticationRequest::Refusal, refusal);

    SessionManager session(BackendServerEnvironment::LiveBackend, QStringLiteral("agent"));
    // The state is set by hand, as no connectivity check is run for this session.
    session.setSessionState(SessionManager::Reachable);
    auto* request = new AuthenticationRequest(&session);
    request->setCredentials(username, password, country);
    if (refusal == AuthenticationRequest::Refusal::None) {
        QVERIFY(finished(request));
        const Backend::OwnAccount account = request->ownAccount();
        // The answer carries the full JID whichever of the names was typed. Later requests can
        // therefore use it without knowing how the user signed in.
        QCOMPARE(account.account().username(), aliceJid);
        QCOMPARE(account.account().id(), aliceId);
        QCOMPARE(account.account().firstName(), QStringLiteral("Alice"));
        QCOMPARE(account.token().size(), 64);
        // The same 37 that walletRequestsGetTheirAnswers reads from the network size endpoint;
        // both come from the world's figures for Alice.
        QCOMPARE(account.networkSize(), qint64(37));
        QVERIFY(!account.isUnderGdpr());
        // The world's privacy settings; a field it leaves out is public, and said so.
        QCOMPARE(account.privacySettings().value(Backend::OwnAccount::PrivateSettings::phoneSettings),
                 Backend::OwnAccount::FRIENDS);
        QCOMPARE(account.privacySettings().value(Backend::OwnAccount::PrivateSettings::birthdayYearSettings),
                 Backend::OwnAccount::PRIVATE);
        QCOMPARE(account.privacySettings().value(Backend::OwnAccount::PrivateSettings::avatarSettings),
                 Backend::OwnAccount::PUBLIC);
    } else {
        // The spy is attached before the request is sent, so a quick answer is not missed. The
        // request is kept until afterwards, because the reason is read from it.
        QSignalSpy failed(request, &AbstractHttpRequest::replyFailed);
        QMetaObject::invokeMethod(request, "sendRequest");
        QVERIFY(failed.wait(10000));
        QCOMPARE(request->refusal(), refusal);
    }
    delete request;
}

void TestDevRestService::gdprConsentIsAskedUntilConfirmed()
{
    SessionManager anonymous(BackendServerEnvironment::LiveBackend, QStringLiteral("agent"));
    anonymous.setSessionState(SessionManager::Reachable);
    // Each call makes a new request, since the consent flags come with the sign-in answer and are
    // not refreshed otherwise. A failed sign-in yields a default-constructed account.
    const auto signIn = [&] {
        std::unique_ptr<AuthenticationRequest> request(new AuthenticationRequest(&anonymous));
        request->setCredentials(QStringLiteral("bob"), QStringLiteral("bob-secret"), QString());
        return finished(request.get()) ? request->ownAccount() : Backend::OwnAccount();
    };
    Backend::OwnAccount bob = signIn();
    QVERIFY(bob.isUnderGdpr());
    QVERIFY(bob.isGdprConsentRequired());

    // Confirming needs a token, so Bob gets a full session here; the anonymous one above can only
    // ask to sign in.
    std::unique_ptr<SessionManager> session = signedInSession(QStringLiteral("bob"), QStringLiteral("bob-secret"));
    QVERIFY(session);
    QVERIFY(finished(new ConsentConfirmationRequest(session.get())));
    bob = signIn();
    // Confirming ends the question and not the status: the account stays under GDPR, and only the
    // required consent is gone.
    QVERIFY(bob.isUnderGdpr());
    QVERIFY(!bob.isGdprConsentRequired());
}

void TestDevRestService::firstProfileUpdateEnablesAnInitializedAccount()
{
    using Status = Backend::OwnAccount::AccountStatus;
    SessionManager anonymous(BackendServerEnvironment::LiveBackend, QStringLiteral("agent"));
    anonymous.setSessionState(SessionManager::Reachable);
    // A failed sign-in gives UNKNOWN, which differs from both states compared below, so it cannot
    // pass for either of them.
    const auto statusOf = [&](const QString& name, const QString& password) {
        std::unique_ptr<AuthenticationRequest> request(new AuthenticationRequest(&anonymous));
        request->setCredentials(name, password, QString());
        return finished(request.get()) ? request->ownAccount().status() : Status::UNKNOWN;
    };
    // Alice is already enabled and shows that the sign-in answer tells the two states apart before
    // Dora's is looked at.
    QCOMPARE(statusOf(QStringLiteral("alice"), QStringLiteral("alice-secret")), Status::ENABLED);
    QCOMPARE(statusOf(QStringLiteral("dora"), QStringLiteral("dora-secret")), Status::INITIALIZED);

    std::unique_ptr<SessionManager> dora = signedInSession(QStringLiteral("dora"), QStringLiteral("dora-secret"));
    QVERIFY(dora);
    // The profile is sent under Dora's own JID; an update that names somebody else is refused with
    // 403, as the refusal table shows. This one update is all that moves her from INITIALIZED to
    // ENABLED.
    Backend::Account profile(QStringLiteral("dora@talk.zubbapp.example"));
    profile.setFirstName(QStringLiteral("Dora"));
    profile.setLastName(QStringLiteral("Dach"));
    auto* update = new UpdateOwnAccountRequest(dora.get());
    update->setAccount(profile);
    QVERIFY(finished(update));
    QCOMPARE(statusOf(QStringLiteral("dora"), QStringLiteral("dora-secret")), Status::ENABLED);
}

void TestDevRestService::accountRequestsGetTheirAnswers()
{
    auto* roster = new RosterRequest(m_alice.get());
    QVERIFY(finished(roster));
    // Bob is Alice's one contact in the world. The map is keyed by the full JID.
    QCOMPARE(roster->accounts().keys(), QStringList{bobJid});
    QCOMPARE(roster->accounts().value(bobJid).city(), QStringLiteral("Bonn"));

    auto* accounts = new AccountsRequest(m_alice.get());
    // One known and one unknown name: the unknown one is left out of the answer and does not make
    // the whole request fail.
    accounts->setUsernames({QStringLiteral("carol"), QStringLiteral("nobody")});
    QVERIFY(finished(accounts));
    QCOMPARE(accounts->accounts().size(), 1);
    QCOMPARE(accounts->accounts().value(QStringLiteral("carol@talk.zubbapp.example")).lastName(), QStringLiteral("Anders"));

    QTemporaryDir folder;
    QVERIFY(uploadPicture(m_alice.get(), folder));

    auto* avatars = new AvatarsRequest(m_alice.get());
    avatars->setUsernames({QStringLiteral("alice"), QStringLiteral("bob")});
    // The pictures are written into this folder, and each Avatar carries the path of its file. A
    // user without a picture is still answered for, with an empty path.
    avatars->setDownloadPath(folder.filePath(QStringLiteral("avatars")));
    QVERIFY(finished(avatars));
    const Backend::Avatar picture = avatars->avatars().value(aliceJid);
    QVERIFY(!picture.etag().isEmpty());
    // Loading the file shows that real picture data was stored and sent back, and the size shows
    // that a picture this small is not scaled.
    QCOMPARE(QImage(picture.path()).size(), QSize(8, 8));
    QVERIFY(avatars->avatars().value(bobJid).path().isEmpty());

    // Takes the picture away again and asks a second time, so the empty path below is the
    // service's present answer. Later tests also find Alice without a picture.
    QVERIFY(finished(new AvatarDeleteRequest(m_alice.get())));
    auto* emptied = new AvatarsRequest(m_alice.get());
    emptied->setUsernames({QStringLiteral("alice")});
    emptied->setDownloadPath(folder.filePath(QStringLiteral("avatars")));
    QVERIFY(finished(emptied));
    QVERIFY(emptied->avatars().value(aliceJid).path().isEmpty());

    auto* privacy = new UpdatePrivacySettingsRequest(aliceId, m_alice.get());
    privacy->setPrivacySettings({{Backend::OwnAccount::PrivateSettings::emailSettings, Backend::OwnAccount::FRIENDS}});
    QVERIFY(finished(privacy));
    // Leaves an "email-validation" row in the service's list of received items, which is checked
    // at the end together with the spam report.
    QVERIFY(finished(new ResendValidateEmailRequest(aliceId, m_alice.get())));

    auto* spam = new MarkAsSpamRequest(m_alice.get());
    spam->setUsername(QStringLiteral("carol"));
    SpamMessage message;
    message.type = SpamMessage::Text;
    message.author = QStringLiteral("carol");
    message.id = QStringLiteral("m1");
    message.payload = QStringLiteral("Cheap pills");
    message.timestamp = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    spam->addSpamMessage(message);
    QVERIFY(finished(spam));

    // The answer to "dump" has the state under a key of the same name, hence the two steps.
    const QJsonObject state = QJsonDocument::fromJson(dump()).object().value(QStringLiteral("dump")).toObject();
    const QJsonArray received = state.value(QStringLiteral("received")).toArray();
    QStringList kinds;
    // Each row is an array whose column 2 holds the kind of item. Only the presence of a kind is
    // checked, so further rows from other tests do no harm.
    for (const QJsonValue& row : received)
        kinds.append(row.toArray().at(2).toString());
    QVERIFY(kinds.contains(QStringLiteral("spam-report")));
    QVERIFY(kinds.contains(QStringLiteral("email-validation")));
}

void TestDevRestService::userLogFollowsChanges()
{
    std::unique_ptr<SessionManager> bob = signedInSession(QStringLiteral("bob"), QStringLiteral("bob-secret"));
    QVERIFY(bob);
    auto* start = new UserLogRequest(bob.get());
    // A start far before anything the log can vouch for. The service refuses it in a way that
    // tells the client to fetch the full roster instead.
    start->setStartTime(1);
    QSignalSpy failed(start, &AbstractHttpRequest::replyFailed);
    QMetaObject::invokeMethod(start, "sendRequest");
    QVERIFY(failed.wait(10000));
    QVERIFY(start->fullRosterFetchRequired());
    delete start;

    // A client starts from the full roster; the log takes over at its time stamp.
    auto* first = new RosterRequest(bob.get());
    QVERIFY(finished(first));
    // The roster answer carries the service's own time, and the log is read from there. Taking the
    // service's time and not the client's leaves no gap between the roster and the log.
    const qint64 since = first->rawHeader("X-Timestamp").toLongLong();
    QVERIFY(since > 0);

    // Alice changes her name and city after Bob's time stamp was taken, so the edit falls into the
    // span he asks for. She keeps the name Alicia for the tests that follow.
    Backend::Account edited;
    edited.fromJson(QJsonObject{{QStringLiteral("username"), QStringLiteral("alice")},
                                {QStringLiteral("firstName"), QStringLiteral("Alicia")},
                                {QStringLiteral("city"), QStringLiteral("Wien")}});
    auto* update = new UpdateOwnAccountRequest(m_alice.get());
    update->setAccount(edited);
    QVERIFY(finished(update));

    auto* log = new UserLogRequest(bob.get());
    log->setStartTime(since);
    QTemporaryDir folder;
    log->setDownloadPath(folder.path());
    QVERIFY(finished(log));
    // One entry for one update, although two fields changed. The entry brings the new profile with
    // it, so the client need not fetch it again.
    QCOMPARE(log->entries().size(), 1);
    const UserLogEntry entry = log->entries().first();
    QCOMPARE(entry.username, aliceJid);
    QCOMPARE(entry.entryType, UserLogEntry::EntryType::PROFILE);
    QCOMPARE(entry.operationType, UserLogEntry::OperationType::UPDATED);
    QCOMPARE(entry.account.firstName(), QStringLiteral("Alicia"));
    // The new time stamp must not lie before the old one, since the client uses it as the start of
    // its next request.
    QVERIFY(log->rawHeader("X-Timestamp").toLongLong() >= since);
}

void TestDevRestService::othersSeeWhatPrivacyLets_data()
{
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<bool>("phones");
    QTest::addColumn<bool>("aboutMe");
    // The year of birth as the viewer sees it; 0 stands for a hidden one, because toInt() gives 0
    // for a missing key.
    QTest::addColumn<int>("year");
    // bob keeps his numbers for friends (those he holds as contacts), his about text for
    // himself and his year of birth too; his web site has no setting and is public.
    QTest::newRow("bob himself") << QStringLiteral("bob") << true << true << 1979;
    QTest::newRow("alice, his contact") << QStringLiteral("alice") << true << false << 0;
    QTest::newRow("carol, a stranger") << QStringLiteral("carol") << false << false << 0;
}

void TestDevRestService::othersSeeWhatPrivacyLets()
{
    QFETCH(QString, viewer);
    QFETCH(bool, phones);
    QFETCH(bool, aboutMe);
    QFETCH(int, year);
    // The passwords in the world follow the user names: "bob" signs in with "bob-secret".
    const QByteArray token = rawToken(viewer, viewer + QStringLiteral("-secret"));
    QVERIFY(!token.isEmpty());

    // Raw requests are used so that the JSON itself can be checked: a hidden field has to be
    // missing, which an account object made from the answer could not tell from an empty one.
    const RawAnswer fetched =
        send("POST", QStringLiteral("/v3/account/profile/fetch"), R"({"usernames": ["bob"]})", token);
    QCOMPARE(fetched.status, 200);
    const RawAnswer found = send("POST", QStringLiteral("/v3/accounts/free-search"),
                                 R"({"userInput": "Berg", "pageSize": 10, "pageNumber": 0})", token);
    QCOMPARE(found.status, 200);
    // Collects the same profile from each endpoint that shows it, so one loop can hold them all to
    // the same rules. Bob ends up with one entry, Carol with two and Alice with three.
    QList<QJsonObject> seen{QJsonDocument::fromJson(fetched.body).array().at(0).toObject()};
    // For Bob himself the search is checked for its status only.
    if (viewer != QLatin1String("bob"))
        seen.append(QJsonDocument::fromJson(found.body).array().at(0).toObject());
    if (viewer == QLatin1String("alice")) {
        const RawAnswer roster = send("GET", QStringLiteral("/v3/account/roster/get-full-roster"), QByteArray(), token);
        for (const QJsonValue& account : QJsonDocument::fromJson(roster.body).array()) {
            if (account.toObject().value(QStringLiteral("username")) == QLatin1String("bob"))
                seen.append(account.toObject());
        }
        // Without this count a roster that lacks Bob would pass unnoticed, because the loop below
        // would have one entry fewer to check.
        QCOMPARE(seen.size(), 3);
    }
    for (const QJsonObject& bob : seen) {
        QCOMPARE(bob.value(QStringLiteral("username")).toString(), QStringLiteral("bob"));
        QCOMPARE(bob.contains(QStringLiteral("phones")), phones);
        QCOMPARE(bob.contains(QStringLiteral("aboutMe")), aboutMe);
        QCOMPARE(bob.value(QStringLiteral("website")).toString(), QStringLiteral("bob.example"));
        const QJsonObject birthday = bob.value(QStringLiteral("birthday2")).toObject();
        // The month is shown to all three viewers, while the year depends on who asks. Hiding the
        // year must not take the whole birthday away.
        QCOMPARE(birthday.value(QStringLiteral("month")).toInt(), 11);
        QCOMPARE(birthday.value(QStringLiteral("year")).toInt(), year);
    }
}

void TestDevRestService::userLogKeepsPrivateFieldsFromContacts()
{
    auto* start = new RosterRequest(m_alice.get());
    QVERIFY(finished(start));
    // The log is read from the time of this roster answer, so the changes made by earlier tests
    // stay out of it.
    const qint64 since = start->rawHeader("X-Timestamp").toLongLong();

    std::unique_ptr<SessionManager> bob = signedInSession(QStringLiteral("bob"), QStringLiteral("bob-secret"));
    QVERIFY(bob);
    Backend::Account edited;
    // The edit touches one field of each sort: a public name, an about text that Bob keeps to
    // himself and a number for his friends. A single log entry can then show all three rules at
    // work.
    edited.fromJson(QJsonObject{{QStringLiteral("username"), QStringLiteral("bob")},
                                {QStringLiteral("firstName"), QStringLiteral("Robert")},
                                {QStringLiteral("aboutMe"), QStringLiteral("Found the umbrella.")},
                                {QStringLiteral("phones"), QJsonArray{QJsonObject{{QStringLiteral("number"),
                                                                                   QStringLiteral("491511000002")},
                                                                                  {QStringLiteral("type"),
                                                                                   QStringLiteral("MOBILE")}}}}});
    auto* update = new UpdateOwnAccountRequest(bob.get());
    update->setAccount(edited);
    QVERIFY(finished(update));

    auto* log = new UserLogRequest(m_alice.get());
    log->setStartTime(since);
    QTemporaryDir folder;
    log->setDownloadPath(folder.path());
    QVERIFY(finished(log));
    QCOMPARE(log->entries().size(), 1);
    const Backend::Account seen = log->entries().first().account;
    QCOMPARE(seen.firstName(), QStringLiteral("Robert"));
    // Alice is Bob's contact, so the number reaches her, while the about text is cut from the
    // entry although it was part of the same update.
    QCOMPARE(seen.phones().size(), 1);
    QVERIFY(seen.aboutMe().isEmpty());
}

void TestDevRestService::pictureForFriendsOnlyIsKeptFromOthers()
{
    // carol shows her picture to friends only and holds nobody as a contact.
    std::unique_ptr<SessionManager> carol = signedInSession(QStringLiteral("carol"), QStringLiteral("carol-secret"));
    QVERIFY(carol);
    QTemporaryDir folder;
    // Carol has to have a picture first; without one the empty path that Alice gets would prove
    // nothing.
    QVERIFY(uploadPicture(carol.get(), folder));

    const QString carolJid = QStringLiteral("carol@talk.zubbapp.example");
    for (SessionManager* session : {carol.get(), m_alice.get()}) {
        auto* avatars = new AvatarsRequest(session);
        avatars->setUsernames({QStringLiteral("carol")});
        // Each viewer downloads into a folder of its own, so the file Carol fetched cannot be
        // taken for one that Alice received.
        avatars->setDownloadPath(folder.filePath(session == carol.get() ? QStringLiteral("own") : QStringLiteral("alice")));
        QVERIFY(finished(avatars));
        // One comparison for both viewers: the path must be empty exactly when the viewer is not
        // Carol.
        QCOMPARE(avatars->avatars().value(carolJid).path().isEmpty(), session != carol.get());
    }
}

namespace {

const QString erinJid = QStringLiteral("erin@talk.zubbapp.example");
const QString frankJid = QStringLiteral("frank@talk.zubbapp.example");

// Frank's view of Erin through every door of the REST side: her fetched profile, her search
// hit, her entry in his full roster (empty when she is not there) and the user-log entries of
// hers he reads since `since`.
struct ErinSeen
{
    QJsonObject fetched;
    QJsonObject found;
    QJsonObject inRoster;
    QJsonArray logged;
};

ErinSeen erinSeenByFrank(QNetworkAccessManager& network, const QUrl& origin, qint64 since)
{
    // Signs in anew on each call, so the helper also works after the service was restarted and
    // needs no token from its caller.
    const QByteArray token = DevServiceClient::rawToken(network, origin, QStringLiteral("frank"), QStringLiteral("frank-secret"));
    // The status is not looked at. A refused or unreadable answer turns into an empty document and
    // then into empty objects, which the checks for Friends-only fields treat as not shown.
    const auto post = [&](const QString& path, const QByteArray& body) {
        return QJsonDocument::fromJson(DevServiceClient::send(network, origin, "POST", path, body, token).body);
    };
    ErinSeen seen;
    seen.fetched = post(QStringLiteral("/v3/account/profile/fetch"), R"({"usernames": ["erin"]})").array().at(0).toObject();
    // The search goes by Erin's last name, which stays public. She is therefore found as a
    // stranger too, and only the fields of the hit differ.
    seen.found = post(QStringLiteral("/v3/accounts/free-search"), R"({"userInput": "Eck", "pageSize": 10, "pageNumber": 0})")
                     .array().at(0).toObject();
    const RawAnswer roster =
        DevServiceClient::send(network, origin, "GET", QStringLiteral("/v3/account/roster/get-full-roster"), QByteArray(), token);
    for (const QJsonValue& account : QJsonDocument::fromJson(roster.body).array()) {
        if (account.toObject().value(QStringLiteral("username")) == QLatin1String("erin"))
            seen.inRoster = account.toObject();
    }
    // A double holds the milliseconds since 1970 exactly, since they lie far below 2 to the power
    // of 53.
    const QJsonObject logRequest{{QStringLiteral("startTime"), double(since)},
                                 {QStringLiteral("eventTypes"), QJsonArray{QStringLiteral("PROFILE")}}};
    // Keeps the entries about Erin alone, as Frank's log may tell of other people too.
    for (const QJsonValue& entry : post(QStringLiteral("/v3/user-log/get-log"), QJsonDocument(logRequest).toJson()).array()) {
        if (entry.toObject().value(QStringLiteral("actualUser")) == QLatin1String("erin"))
            seen.logged.append(entry);
    }
    return seen;
}

// Whether the profile shows what Erin keeps for friends: her e-mail and her whole birthday.
bool showsFriendsFields(const QJsonObject& profile)
{
    // All three values must be right. A false result therefore does not prove that every field is
    // hidden, which is why the test also checks that the keys themselves are missing.
    const QJsonObject birthday = profile.value(QStringLiteral("birthday2")).toObject();
    return profile.value(QStringLiteral("email")) == QLatin1String("erin@mail.example")
        && birthday.value(QStringLiteral("day")).toInt() == 5 && birthday.value(QStringLiteral("year")).toInt() == 1990;
}

// Erin and Frank signed in to the engine of the service named by ZUBB_ENGINE_SOCKET, with
// the notices Frank's session hears.
struct EngineSessions
{
    NuvvTest::EngineAccount erin;
    NuvvTest::EngineAccount frank;
    // Built from Frank's talk object, so it must stay declared after `frank`. Members are
    // destroyed in reverse order, which also ends the listener before the account it listens to.
    NuvvTest::SessionListener frankListener{frank.talk()};

    bool signedIn()
    {
        // Frank is not signed in when Erin's sign-in fails; either failure gives false.
        return erin.signIn(erinJid, QStringLiteral("erin-secret")) == nuvv::NUVV_TALK_ERROR_NONE
            && frank.signIn(frankJid, QStringLiteral("frank-secret")) == nuvv::NUVV_TALK_ERROR_NONE;
    }
};

} // namespace

// The engine's contact lists are the one record of who is whose friend: a friendship ended
// or made through the engine changes at once, and after restarts, what every REST door gives
// of Friends-only fields and whom a profile change is told to.
void TestDevRestService::friendsOnlyFieldsFollowTheEnginesRelations()
{
    QTemporaryDir folder;
    const QString world = NuvvTest::TestEnvironment::sourceDir() + QStringLiteral("/world.json");
    // The same arguments serve all three starts. The world is named each time, yet a friendship
    // changed in between stays changed, so it seeds the folder on the first start and does not
    // reset it later.
    const QStringList arguments = {QStringLiteral("--data"), folder.path(), QStringLiteral("--world"), world,
                                   QStringLiteral("--hash-iterations"), QStringLiteral("1000")};
    DevServiceProcess service;
    QVERIFY(service.start(arguments));
    const QByteArray socketBefore = qgetenv("ZUBB_ENGINE_SOCKET");
    // Puts the variable back on every way out, a failed QVERIFY included. Later tests would
    // otherwise be pointed at the socket of a service that is gone.
    const auto restoreSocket = qScopeGuard([&socketBefore] { qputenv("ZUBB_ENGINE_SOCKET", socketBefore); });
    qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(service.started().value(QStringLiteral("socket")).toString()));
    // Taken before any change, so a log read from here would show each change that Frank was told
    // of.
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    const auto changeErin = [&](const QString& city) {
        const QByteArray token =
            DevServiceClient::rawToken(m_network, service.origin(), QStringLiteral("erin"), QStringLiteral("erin-secret"));
        // Sends the whole profile each time and varies the city only. Erin's e-mail and birthday
        // stay in place, so their absence in an answer comes from privacy and not from the update.
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("username"), QStringLiteral("erin")},
                                                          {QStringLiteral("firstName"), QStringLiteral("Erin")},
                                                          {QStringLiteral("lastName"), QStringLiteral("Eck")},
                                                          {QStringLiteral("email"), QStringLiteral("erin@mail.example")},
                                                          {QStringLiteral("birthday2"),
                                                           QJsonObject{{QStringLiteral("day"), 5},
                                                                       {QStringLiteral("month"), 6},
                                                                       {QStringLiteral("year"), 1990}}},
                                                          {QStringLiteral("city"), city}})
                                    .toJson();
        return DevServiceClient::send(m_network, service.origin(), "POST",
                                      QStringLiteral("/v3/account/registration/update-account"), body, token)
            .status;
    };

    // Friends from the world on: every door shows her Friends-only fields.
    ErinSeen seen = erinSeenByFrank(m_network, service.origin(), start);
    QVERIFY(showsFriendsFields(seen.fetched));
    QVERIFY(showsFriendsFields(seen.found));
    QVERIFY(showsFriendsFields(seen.inRoster));
    {
        // The inner block signs both out before the service is stopped below.
        EngineSessions sessions;
        QVERIFY(sessions.signedIn());
        NuvvTest::EngineAccount& erin = sessions.erin;
        NuvvTest::EngineAccount& frank = sessions.frank;
        QSignalSpy frankNotices(&sessions.frankListener, &NuvvTest::SessionListener::notification);

        // Erin removes Frank: as soon as his session hears of it, he is a stranger to her.
        NuvvTest::removeContact(erin.talk(), frankJid);
        // Waits until Frank's engine session has heard of the removal. From then on the REST
        // answers must agree with it, with no further delay allowed.
        QTRY_VERIFY_WITH_TIMEOUT(!frank.rosterChanges.isEmpty(), 10000);
        seen = erinSeenByFrank(m_network, service.origin(), start);
        QVERIFY(!showsFriendsFields(seen.fetched));
        // The keys themselves must be gone; showsFriendsFields() would already be false with a
        // single wrong value.
        QVERIFY(!seen.fetched.contains(QStringLiteral("email")));
        QVERIFY(!seen.fetched.contains(QStringLiteral("birthday2")));
        // Public fields stay, so this is a profile with parts left out and not an empty answer.
        QCOMPARE(seen.fetched.value(QStringLiteral("firstName")).toString(), QStringLiteral("Erin"));
        QVERIFY(!showsFriendsFields(seen.found));
        QVERIFY(seen.inRoster.isEmpty());
        // Her profile change is not told to him, and his log does not carry it.
        QCOMPARE(changeErin(QStringLiteral("Ulm")), 200);
        // Waits for something that must not come: wait() returns false after a full second without
        // a notice.
        QVERIFY(!frankNotices.wait(1000));
        // Read from the very start of the test, so an entry for the change to Ulm would show up
        // here.
        QVERIFY(erinSeenByFrank(m_network, service.origin(), start).logged.isEmpty());
    }

    // Still strangers after a restart.
    service.stop();
    QVERIFY(service.start(arguments));
    // Read again from the new process's own start message, since the sessions below have to reach
    // this process.
    qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(service.started().value(QStringLiteral("socket")).toString()));
    QVERIFY(!showsFriendsFields(erinSeenByFrank(m_network, service.origin(), start).fetched));
    {
        EngineSessions sessions;
        QVERIFY(sessions.signedIn());
        NuvvTest::EngineAccount& erin = sessions.erin;
        NuvvTest::EngineAccount& frank = sessions.frank;
        QSignalSpy frankNotices(&sessions.frankListener, &NuvvTest::SessionListener::notification);

        // Frank asks, Erin accepts: friends again, and every door shows it at once.
        NuvvTest::sendRequest(frank.talk(), erinJid, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!frank.rosterChanges.isEmpty(), 10000);
        // Erin's own request to Frank is what accepts his. The roster change it causes comes after
        // the one already seen, so the test polls the latest change and not the first.
        NuvvTest::sendRequest(erin.talk(), frankJid, 2);
        QTRY_VERIFY_WITH_TIMEOUT(frank.rosterChanges.last().value.toMap().value(QStringLiteral("subscriptionState")).toInt() == 3,
                                 10000);
        // Taken once they are friends again. The log read from here can hold the change to Graz
        // alone, and the one to Ulm, made while they were strangers, stays out.
        const qint64 beforeChange = QDateTime::currentMSecsSinceEpoch();
        seen = erinSeenByFrank(m_network, service.origin(), beforeChange);
        QVERIFY(showsFriendsFields(seen.fetched));
        QVERIFY(showsFriendsFields(seen.found));
        QVERIFY(showsFriendsFields(seen.inRoster));
        // Her next change reaches him, with what friends see.
        QCOMPARE(changeErin(QStringLiteral("Graz")), 200);
        QTRY_COMPARE_WITH_TIMEOUT(frankNotices.count(), 1, 10000);
        QCOMPARE(frankNotices.at(0).at(0).toString(), QStringLiteral("user_log_updated"));
        seen = erinSeenByFrank(m_network, service.origin(), beforeChange);
        QCOMPARE(seen.logged.size(), 1);
        // The profile lies two levels down in a log entry, under "details" and then "jsonContent".
        const QJsonObject logged =
            seen.logged.at(0).toObject().value(QStringLiteral("details")).toObject().value(QStringLiteral("jsonContent")).toObject();
        QCOMPARE(logged.value(QStringLiteral("city")).toString(), QStringLiteral("Graz"));
        QVERIFY(showsFriendsFields(logged));
    }

    // Still friends after a restart.
    service.stop();
    QVERIFY(service.start(arguments));
    // REST alone is used after this restart, so the engine variable need not be set again.
    QVERIFY(showsFriendsFields(erinSeenByFrank(m_network, service.origin(), start).fetched));
}

void TestDevRestService::referenceDataAnswersByEntityTag()
{
    auto* countries = new CountriesRequest(m_alice.get());
    QVERIFY(finished(countries));
    QCOMPARE(countries->countries().value(QStringLiteral("AT")).name(), QStringLiteral("Austria"));
    QCOMPARE(countries->countries().value(QStringLiteral("AT")).parentPrefix(), QStringLiteral("43"));
    const QByteArray tag = countries->rawHeader("ETag");
    QVERIFY(!tag.isEmpty());

    auto* again = new CountriesRequest(m_alice.get());
    // The tag is sent back as a weak one, with W/ in front, and must still match the strong tag
    // the service gave. A 304 follows, and the list is not sent again.
    again->setETag("W/" + tag);
    QVERIFY(finished(again));
    QCOMPARE(again->httpStatusCode(), 304);
    QVERIFY(again->isETagEqual(tag));

    auto* languages = new LanguagesRequest(m_alice.get());
    QVERIFY(finished(languages));
    QCOMPARE(languages->languages().value(QStringLiteral("de")).name(), QStringLiteral("Deutsch"));

    auto* rates = new CallRatesRequest(m_alice.get());
    QVERIFY(finished(rates));
    // Rates are grouped by country code, and Austria has a single one here.
    QCOMPARE(rates->callRates().value(QStringLiteral("AT")).rates().size(), 1);
    QCOMPARE(rates->callRates().value(QStringLiteral("AT")).firstRate().rateZoneName, QStringLiteral("Austria mobile"));
}

void TestDevRestService::walletRequestsGetTheirAnswers()
{
    auto* balance = new BalanceRequest(aliceId, m_alice.get());
    QVERIFY(finished(balance));
    QCOMPARE(balance->walletBalance(), 12.5);

    auto* earnings = new EarningsBalanceRequest(aliceId, m_alice.get());
    QVERIFY(finished(earnings));
    QCOMPARE(earnings->balance(), 3.25);
    QCOMPARE(earnings->delta(), 0.75);
    QCOMPARE(earnings->onHoldBalance(), 1.0);

    auto* history = new EarningsHistoryRequest(aliceId, m_alice.get());
    // Pages count from 0. Three entries at two a page make two pages, so page 1 holds the one left
    // over. The two totals describe the whole history and not this page.
    history->setPage(1, 2);
    QVERIFY(finished(history));
    QCOMPARE(history->history().totalElementsNr(), 3);
    QCOMPARE(history->history().totalPagesNr(), 2);
    QCOMPARE(history->history().earnings().size(), 1);
    QCOMPARE(history->history().earnings().first().amount(), 0.1);
    // Without setPage() the whole history comes back in one answer.
    auto* unpaged = new EarningsHistoryRequest(aliceId, m_alice.get());
    QVERIFY(finished(unpaged));
    QCOMPARE(unpaged->history().earnings().size(), 3);

    // The reset is confirmed by a new request; the earlier object keeps the 0.75 it was answered
    // with.
    QVERIFY(finished(new ResetEarningsDeltaRequest(aliceId, m_alice.get())));
    auto* reset = new EarningsBalanceRequest(aliceId, m_alice.get());
    QVERIFY(finished(reset));
    QCOMPARE(reset->delta(), 0.0);

    auto* own = new NetworkSizeRequest(m_alice.get());
    QVERIFY(finished(own));
    QCOMPARE(own->totalNumber(), 37);
    QCOMPARE(own->delta(), 4);
    // Given an account id, the request asks for that account's network. Bob's size may be read by
    // Alice, unlike his wallet, which the refusal table expects to be closed to her.
    auto* other = new NetworkSizeRequest(bobId, m_alice.get());
    QVERIFY(finished(other));
    QCOMPARE(other->totalNumber(), 5);
    QVERIFY(finished(new ResetNetworkDeltaRequest(m_alice.get())));
    auto* afterReset = new NetworkSizeRequest(m_alice.get());
    QVERIFY(finished(afterReset));
    QCOMPARE(afterReset->delta(), 0);

    // The figures are dated by the answer, so the client's date label shows today.
    const qint64 asked = QDateTime::currentMSecsSinceEpoch();
    auto* combined = new CombinedEarningsRequest(m_alice.get());
    QVERIFY(finished(combined));
    const Backend::CombinedEarnings answer = combined->combinedEarnings();
    QVERIFY(answer.isValid());
    QCOMPARE(answer.items().size(), 1);
    // The date must lie between the moment before the request and the moment after it, which a
    // date stored with the figures would not.
    QVERIFY(answer.date() >= asked && answer.date() <= QDateTime::currentMSecsSinceEpoch());
    // Valid for one hour, 3,600,000 milliseconds, counted from the date in the same answer.
    QCOMPARE(answer.expireTime(), answer.date() + 60 * 60 * 1000);
}

void TestDevRestService::doGoodRequestsGetTheirAnswers()
{
    // Reduces a list to its ids, so order and length are compared in one step and a failure shows
    // the whole list.
    const auto ids = [](const QList<Backend::DoGoodItem>& items) {
        QStringList list;
        for (const Backend::DoGoodItem& item : items)
            list.append(item.id());
        return list;
    };

    auto* status = new DoGoodStatusRequest(m_alice.get());
    QVERIFY(finished(status));
    const Backend::DoGood state = status->doGood();
    QCOMPARE(state.counter(), 3);
    QCOMPARE(state.highscore(), 8);
    // The newest entries; of two at one time, the one stored last comes first.
    QCOMPARE(ids(state.items()), QStringList({"g5", "g4", "g3"}));
    QCOMPARE(state.items().first().amount(), QStringLiteral("0.20"));
    QCOMPARE(state.items().first().status(), Backend::DoGoodItem::INCREASED);
    QCOMPARE(state.items().last().status(), Backend::DoGoodItem::NONE);
    QCOMPARE(state.items().last().time(), qint64(1700000200000));
    // Valid until the next midnight: later than now, at most a day ahead, on a whole day.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Midnight here is that of UTC: a day has 86,400,000 milliseconds, and a time since 1970 that
    // divides by it without a rest is the start of a UTC day.
    const qint64 day = 24 * 60 * 60 * 1000;
    QVERIFY(state.expireTime() > now);
    QVERIFY(state.expireTime() <= now + day);
    QCOMPARE(state.expireTime() % day, qint64(0));

    // With no id set, the history starts at the newest entry and gives all five, where the status
    // answer stops at three.
    auto* newest = new DoGoodHistoryRequest(m_alice.get());
    QVERIFY(finished(newest));
    QCOMPARE(ids(newest->items()), QStringList({"g5", "g4", "g3", "g2", "g1"}));
    auto* older = new DoGoodHistoryRequest(m_alice.get());
    // The named entry is left out: older than g4 begins with g3. The last id of one page can thus
    // be used to ask for the next without repeating an entry.
    older->setOlderThanId(QStringLiteral("g4"));
    QVERIFY(finished(older));
    QCOMPARE(ids(older->items()), QStringList({"g3", "g2", "g1"}));
    QCOMPARE(older->items().at(1).status(), Backend::DoGoodItem::DECREASED);
    auto* oldest = new DoGoodHistoryRequest(m_alice.get());
    oldest->setOlderThanId(QStringLiteral("g1"));
    QVERIFY(finished(oldest));
    // Nothing lies behind the oldest entry, and that is an empty list and not an error. An id the
    // account does not have gives 404 instead.
    QVERIFY(oldest->items().isEmpty());

    // Another account sees its own state.
    const std::unique_ptr<SessionManager> bob = signedInSession(QStringLiteral("bob"), QStringLiteral("bob-secret"));
    QVERIFY(bob);
    auto* bobs = new DoGoodStatusRequest(bob.get());
    QVERIFY(finished(bobs));
    QCOMPARE(bobs->doGood().counter(), 0);
    // Bob's item g1 has an id of its own, bob-g1, which the refusal table later uses to ask for it
    // as Alice.
    QCOMPARE(ids(bobs->doGood().items()), QStringList({"bob-g1"}));
}

void TestDevRestService::feedRequestsGetTheirAnswers()
{
    auto* count = new MyZubbNewNotificationsCountRequest(aliceId, m_alice.get());
    count->setStatus(Item::NEW);
    QVERIFY(finished(count));
    QCOMPARE(count->count(), qint64(2));

    auto* search = new MyZubbNotificationsSearchRequest(aliceId, m_alice.get());
    // The groups are flags joined with a bitwise or, so one search covers both.
    search->setGroups(int(Item::Group::System) | int(Item::Group::Talk));
    search->setPageNumber(0);
    search->setPageSize(10);
    QVERIFY(finished(search));
    const Backend::MyZubbNotification page = search->notification();
    QCOMPARE(page.globalCount(), 2);
    QCOMPARE(page.notifications().size(), 2);
    QCOMPARE(page.notifications().first().type(), Item::Type::TalkNewFriends);

    auto* viewed = new MyZubbNewNotificationsCountRequest(aliceId, m_alice.get());
    viewed->setStatus(Item::NEW);
    // Reading the page marked its entries as viewed, and so the count of new ones falls from 2 to
    // 0 without a request of its own.
    QVERIFY(finished(viewed));
    QCOMPARE(viewed->count(), qint64(0));

    // The client dismisses a notification by its creation time, and it stays gone.
    const qint64 dismissed = page.notifications().first().created();
    // The time of creation serves as the notification's id in the path, so it has to be sent
    // exactly as the search gave it.
    QVERIFY(finished(new MyZubbDeleteNotificationsRequest(aliceId, QString::number(dismissed), m_alice.get())));
    // No status and no groups are set, so everything left is counted. Of the two found above one
    // is gone, and the other entry counted here lies outside the two groups searched.
    auto* all = new MyZubbNewNotificationsCountRequest(aliceId, m_alice.get());
    QVERIFY(finished(all));
    QCOMPARE(all->count(), qint64(2));
    auto* again = new MyZubbNotificationsSearchRequest(aliceId, m_alice.get());
    again->setPageNumber(0);
    again->setPageSize(10);
    QVERIFY(finished(again));
    QCOMPARE(again->notification().notifications().size(), 2);
    for (const Item& left : again->notification().notifications())
        QVERIFY(left.created() != dismissed);
    auto* twice = new MyZubbDeleteNotificationsRequest(aliceId, QString::number(dismissed), m_alice.get());
    // A second dismissal finds nothing and is a failure with 404, not a silent success.
    QVERIFY(!finished(twice));
    QCOMPARE(twice->httpStatusCode(), 404);
}

void TestDevRestService::adsAnalyticsAndSearchGetTheirAnswers()
{
    // The service was started with --ad-limit 4, and each advertising request counts against it:
    // this list, the impression, the click and the second list make four. A further advertising
    // call added to this test, or to an earlier one within the minute, would shift the refusal.
    auto* ads = new AdListRequest(m_alice.get());
    QVERIFY(finished(ads));
    QCOMPARE(ads->leaderboard(), QStringLiteral("<div>banner</div>"));
    QCOMPARE(ads->header(), QStringLiteral("<style></style>"));
    QVERIFY(finished(new AdImpressionRequest(m_alice.get())));
    auto* click = new AdClickRequest(m_alice.get());
    QVERIFY(finished(click));
    QCOMPARE(click->httpStatusCode(), 200);
    // The fifth advertising request of the minute is throttled; the client takes it as done.
    auto* throttled = new AdClickRequest(m_alice.get());
    QVERIFY(finished(new AdListRequest(m_alice.get())));
    // The 429 still counts as finished for the client, so the status code is what tells it from an
    // accepted click.
    QVERIFY(finished(throttled));
    QCOMPARE(throttled->httpStatusCode(), 429);

    auto* events = new AnalyticsClientEventRequest(m_alice.get());
    // The events go out as a JSON array; the endpoint refuses an object, as the refusal table
    // shows.
    events->setEvents({QJsonObject{{QStringLiteral("eventType"), QStringLiteral("start")},
                                   {QStringLiteral("globalAttributes"), QJsonObject()}}});
    QVERIFY(finished(events));
    auto* profile = new AnalyticsPersonalProfileEventRequest(m_alice.get());
    profile->setProfile({{QStringLiteral("rosterSize"), 2}});
    QVERIFY(finished(profile));

    auto* search = new UnifiedAccountsSearchRequest(m_alice.get());
    // Four letters in lower case find Carol by her last name Anders, so a part of the name is
    // enough and case does not matter.
    search->setUserInput(QStringLiteral("ande"));
    QVERIFY(finished(search));
    QCOMPARE(search->results().size(), 1);
    QCOMPARE(search->results().first().username, QStringLiteral("carol@talk.zubbapp.example"));
    QCOMPARE(search->results().first().city, QStringLiteral("Linz"));
    // Compared as integers, so a failure prints the two numbers.
    QCOMPARE(int(search->results().first().gender), int(Backend::Account::Gender::NOT_DEFINED));
}

void TestDevRestService::feedbackIsKeptWithItsFiles()
{
    auto* bug = new BugReportRequest(m_alice.get());
    bug->setSummary(QStringLiteral("Crash on start"));
    bug->setDescription(QStringLiteral("It stops"));
    QByteArray reportZip;
    {
        // The block ends the zip and its buffer before reportZip is read: an archive gets its
        // directory on closing and is incomplete until then.
        QBuffer buffer(&reportZip);
        KZip zip(&buffer);
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.writeFile(QStringLiteral("system_info.txt"), "Linux machine");
        QVERIFY(zip.close());
    }
    bug->setArchive(reportZip);
    // One MiB, far more than this small archive needs, so the limit does not come into play.
    bug->setSizeLimit(1024 * 1024);
    QVERIFY(finished(bug));

    auto* call = new CallQualityFeedbackRequest(m_alice.get());
    call->setRating(CallQualityFeedbackRequest::RatingType::GOODENOUGH);
    call->setCallType(CallQualityFeedbackRequest::CallType::AUDIO);
    call->setParticipants({aliceJid, bobJid});
    call->setCallStartTime(1700000000);
    call->setCallEndTime(1700000060);
    QVERIFY(finished(call));

    QHash<QString, QJsonObject> kept;
    const QJsonArray received =
        QJsonDocument::fromJson(dump()).object().value(QStringLiteral("dump")).toObject().value(QStringLiteral("received")).toArray();
    // Column 2 is the kind and column 4 the item as JSON text, which is parsed a second time. A
    // later row of the same kind replaces an earlier one, so the newest of each is kept.
    for (const QJsonValue& row : received)
        kept.insert(row.toArray().at(2).toString(), QJsonDocument::fromJson(row.toArray().at(4).toString().toUtf8()).object());
    const QJsonObject report = kept.value(QStringLiteral("bug-report"));
    QCOMPARE(report.value(QStringLiteral("report")).toObject().value(QStringLiteral("summary")).toString(),
             QStringLiteral("Crash on start"));
    const QJsonObject archive = report.value(QStringLiteral("files")).toArray().first().toObject();
    QCOMPARE(archive.value(QStringLiteral("fileName")).toString(), QStringLiteral("report.zip"));
    // The digest is taken here over the very bytes that were sent, so equal values show that the
    // archive arrived whole.
    QCOMPARE(archive.value(QStringLiteral("md5")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(reportZip, QCryptographicHash::Md5).toHex()));
    QCOMPARE(kept.value(QStringLiteral("call-quality")).value(QStringLiteral("report")).toObject().value(QStringLiteral("rating")).toString(),
             QStringLiteral("GOODENOUGH"));
}

void TestDevRestService::refusalsNameTheProblemAndChangeNothing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // "alice", "none", "wrong" or "expired"
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    // %1 takes the account id, so the same templates serve Alice's own paths and those of Bob.
    const QString wallet = QStringLiteral("/v1/wallet/accounts/%1");
    const QString feed = QStringLiteral("/notifications/accounts/%1");
    // The body names Alice while the path names Bob. The refusal must therefore come from the
    // path, before the fields of the body are looked at.
    const QByteArray search = R"({"accountId": "1000001", "pageNumber": 0, "pageSize": 10})";

    // Every route behind a token, without one, with a made-up one and with a run-out one.
    const QList<QPair<QByteArray, QString>> routes = {
        {"GET", QStringLiteral("/v3/account/roster/get-full-roster")},
        {"POST", QStringLiteral("/v3/account/profile/fetch")},
        {"POST", QStringLiteral("/v3/avatar/get-avatars")},
        {"POST", QStringLiteral("/v3/user-log/get-log")},
        {"POST", QStringLiteral("/v3/account/registration/update-account")},
        {"POST", QStringLiteral("/v3/avatar/upload-multipart")},
        {"POST", QStringLiteral("/v3/avatar/delete")},
        {"PUT", QStringLiteral("/v1/registration/accounts/1000001/emails")},
        {"PUT", QStringLiteral("/v1/registration/accounts/1000001/privacy2")},
        {"POST", QStringLiteral("/v3/spam-report/report")},
        {"GET", QStringLiteral("/v3/talk/call-rates")},
        {"GET", QStringLiteral("/v1/registration/languages")},
        {"GET", wallet.arg(aliceId) + QStringLiteral("/balance")},
        {"GET", wallet.arg(aliceId) + QStringLiteral("/earnings/balance")},
        {"POST", wallet.arg(aliceId) + QStringLiteral("/earnings/search")},
        {"DELETE", wallet.arg(aliceId) + QStringLiteral("/earnings/delta")},
        {"GET", QStringLiteral("/v3/network/size")},
        {"GET", QStringLiteral("/v3/network/1000002/size")},
        {"DELETE", QStringLiteral("/v3/network/delta")},
        {"GET", QStringLiteral("/v3/fivetabs/combined-earnings")},
        {"GET", QStringLiteral("/v3/do-good/status")},
        {"POST", QStringLiteral("/v3/do-good/history")},
        {"POST", feed.arg(aliceId) + QStringLiteral("/search/notifications3")},
        {"POST", feed.arg(aliceId) + QStringLiteral("/new-notifications-count3")},
        {"DELETE", feed.arg(aliceId) + QStringLiteral("/notifications2/1")},
        {"GET", QStringLiteral("/v3/ads/computer/list")},
        {"POST", QStringLiteral("/v3/ads/iinc")},
        {"GET", QStringLiteral("/v3/ads/desktop/click/register/COMP")},
        {"POST", QStringLiteral("/v3/info/ce")},
        {"POST", QStringLiteral("/v3/info/ppe")},
        {"POST", QStringLiteral("/v3/gdpr/confirm")},
        {"POST", QStringLiteral("/v3/accounts/free-search")},
        {"POST", QStringLiteral("/v3/feedback/bug-report")},
        {"POST", QStringLiteral("/v3/feedback/call-quality")},
        {"POST", QStringLiteral("/mediashare/accounts/1000001/s3/upload")},
    };
    // Each kind of token has a message of its own, which lets a client tell a run-out token from
    // one that was not issued.
    const QList<QPair<QString, QString>> tokens = {{QStringLiteral("none"), QStringLiteral("missing token")},
                                                   {QStringLiteral("wrong"), QStringLiteral("unknown token")},
                                                   {QStringLiteral("expired"), QStringLiteral("expired token")}};
    // 35 routes with three tokens each make 105 rows. The body is "{}" throughout, which is wrong
    // for several of these routes, so the 401 also shows that the token is checked before the
    // body.
    for (const auto& route : routes) {
        for (const auto& token : tokens) {
            QTest::addRow("%s %s, %s token", route.first.constData(), qPrintable(route.second), qPrintable(token.first))
                << route.first << route.second << QByteArray("{}") << token.first << 401 << token.second;
        }
    }

    // Another account's id in the path.
    const QList<QPair<QByteArray, QString>> ownPaths = {
        {"PUT", QStringLiteral("/v1/registration/accounts/1000002/emails")},
        {"PUT", QStringLiteral("/v1/registration/accounts/1000002/privacy2")},
        {"GET", wallet.arg(bobId) + QStringLiteral("/balance")},
        {"GET", wallet.arg(bobId) + QStringLiteral("/earnings/balance")},
        {"POST", wallet.arg(bobId) + QStringLiteral("/earnings/search")},
        {"DELETE", wallet.arg(bobId) + QStringLiteral("/earnings/delta")},
        {"POST", feed.arg(bobId) + QStringLiteral("/search/notifications3")},
        {"POST", feed.arg(bobId) + QStringLiteral("/new-notifications-count3")},
        {"DELETE", feed.arg(bobId) + QStringLiteral("/notifications2/1")},
        {"POST", QStringLiteral("/mediashare/accounts/1000002/s3/upload")},
    };
    // The method and the path make up the row's name, so each pair may appear once in the list.
    for (const auto& route : ownPaths) {
        QTest::addRow("%s %s, another account", route.first.constData(), qPrintable(route.second))
            << route.first << route.second << search << "alice" << 403 << "is not the signed-in account";
    }

    // Every route that reads a body refuses malformed JSON and a body of the other kind.
    const QList<QPair<QByteArray, QString>> bodyRoutes = {
        {"POST", signInPath},
        {"POST", QStringLiteral("/v3/account/profile/fetch")},
        {"POST", QStringLiteral("/v3/avatar/get-avatars")},
        {"POST", QStringLiteral("/v3/user-log/get-log")},
        {"POST", QStringLiteral("/v3/account/registration/update-account")},
        {"PUT", QStringLiteral("/v1/registration/accounts/1000001/privacy2")},
        {"POST", QStringLiteral("/v3/spam-report/report")},
        {"POST", wallet.arg(aliceId) + QStringLiteral("/earnings/search")},
        {"POST", QStringLiteral("/v3/do-good/history")},
        {"POST", feed.arg(aliceId) + QStringLiteral("/search/notifications3")},
        {"POST", feed.arg(aliceId) + QStringLiteral("/new-notifications-count3")},
        {"POST", QStringLiteral("/v3/ads/iinc")},
        {"POST", QStringLiteral("/v3/info/ce")},
        {"POST", QStringLiteral("/v3/info/ppe")},
        {"POST", QStringLiteral("/v3/accounts/free-search")},
        {"POST", QStringLiteral("/mediashare/accounts/1000001/s3/upload")},
    };
    for (const auto& route : bodyRoutes) {
        // Of the routes listed above, this one takes an array, so it is sent an object where the
        // others are sent an array. A new route that takes an array has to be added to this
        // condition.
        const bool wantsArray = route.second == QLatin1String("/v3/info/ce");
        // The text breaks off inside an array, so no reader can complete it.
        QTest::addRow("%s %s, malformed", route.first.constData(), qPrintable(route.second))
            << route.first << route.second << QByteArray("{\"a\": [1,") << "alice" << 400 << "malformed JSON";
        QTest::addRow("%s %s, other kind", route.first.constData(), qPrintable(route.second))
            << route.first << route.second << QByteArray(wantsArray ? "{}" : "[]") << "alice" << 400
            << (wantsArray ? "must be a JSON array" : "must be a JSON object");
    }

    // Bodies of the wrong form, route by route.
    const QString alice = QStringLiteral("alice");
    // Sends every row with Alice's valid token and for her own account where the path names one,
    // so the refusal comes from the one thing the row's name mentions.
    const auto body = [&](const char* name, const QByteArray& method, const QString& path, const QByteArray& sent,
                          int status, const char* error) {
        QTest::newRow(name) << method << path << sent << alice << status << QString::fromLatin1(error);
    };
    body("sign-in, no password", "POST", signInPath, R"({"username": "alice"})", 400, "missing field \"password\"");
    body("sign-in, numeric user", "POST", signInPath, R"({"username": 7, "password": "x"})", 400,
         "field \"username\" must be a text");
    // A number's matching once took seconds of the database's lock for a name of megabytes.
    body("sign-in, name too long", "POST", signInPath,
         "{\"username\": \"" + QByteArray(257, '1') + "\", \"password\": \"x\"}", 400,
         "field \"username\" is longer than 256 characters");
    body("profiles, no names", "POST", QStringLiteral("/v3/account/profile/fetch"), "{}", 400, "missing field \"usernames\"");
    // The array is there but holds a number: each entry is checked, not just the field around
    // them.
    body("profiles, names not texts", "POST", QStringLiteral("/v3/account/profile/fetch"), R"({"usernames": [1]})", 400,
         "every entry of \"usernames\" must be a text");
    body("pictures, names a text", "POST", QStringLiteral("/v3/avatar/get-avatars"), R"({"usernames": "bob"})", 400,
         "field \"usernames\" must be an array");
    body("user log, time a text", "POST", QStringLiteral("/v3/user-log/get-log"),
         R"({"startTime": "1", "eventTypes": ["PROFILE"]})", 400, "field \"startTime\" must be an integer");
    body("user log, unknown event", "POST", QStringLiteral("/v3/user-log/get-log"),
         R"({"startTime": 1, "eventTypes": ["CHAT"]})", 400, "unknown event type \"CHAT\"");
    // Well-formed and signed in, yet naming Bob: an update is held to the token's account by the
    // body too, since this path carries no id.
    body("profile, someone else's", "POST", QStringLiteral("/v3/account/registration/update-account"),
         R"({"username": "bob", "firstName": "Eve"})", 403, "is not the signed-in account's");
    body("profile, name a number", "POST", QStringLiteral("/v3/account/registration/update-account"),
         R"({"username": "alice", "firstName": 3})", 400, "field \"firstName\" must be a text");
    // One character more than the client's own limits. The expected messages below spell those
    // limits out as 256 and 5000, so a change of either constant needs a change of the text.
    const QByteArray longName = QByteArray(Util::maxPeerNameLength + 1, 'n');
    const QByteArray longText = QByteArray(Util::maxPeerTextLength + 1, 't');
    body("profile, name too long", "POST", QStringLiteral("/v3/account/registration/update-account"),
         R"({"username": "alice", "lastName": ")" + longName + R"("})", 400,
         "field \"lastName\" is longer than 256 characters");
    body("profile, about text too long", "POST", QStringLiteral("/v3/account/registration/update-account"),
         R"({"username": "alice", "aboutMe": ")" + longText + R"("})", 400,
         "field \"aboutMe\" is longer than 5000 characters");
    // The e-mail alone has 65536 characters, and the names and quotes around it take the whole
    // past the limit.
    body("profile, too large as a whole", "POST", QStringLiteral("/v3/account/registration/update-account"),
         R"({"username": "alice", "email": ")" + QByteArray(64 * 1024, 'e') + R"("})", 400,
         "the profile is larger than 65536 bytes");
    body("profile, time zone outside the list", "POST", QStringLiteral("/v3/account/registration/update-account"),
         R"({"username": "alice", "timezone": "Europe/Vienna"})", 400,
         "field \"timezone\" must be a profile time zone, \"GMT -12\" to \"GMT +14\"");
    body("picture, no part", "POST", QStringLiteral("/v3/avatar/upload-multipart"), "", 400,
         "missing form part \"avatarFile\"");
    body("privacy, unknown field", "PUT", QStringLiteral("/v1/registration/accounts/1000001/privacy2"),
         R"({"accountId": "1000001", "shoeSettings": "PUBLIC"})", 400, "unknown privacy field \"shoeSettings\"");
    body("privacy, unknown value", "PUT", QStringLiteral("/v1/registration/accounts/1000001/privacy2"),
         R"({"accountId": "1000001", "emailSettings": "SOMETIMES"})", 400, "must be PUBLIC, PRIVATE or FRIENDS");
    // The id is asked for in the body even though the path already has it.
    body("privacy, no account id", "PUT", QStringLiteral("/v1/registration/accounts/1000001/privacy2"),
         R"({"emailSettings": "PUBLIC"})", 400, "missing field \"accountId\"");
    body("spam, messages an object", "POST", QStringLiteral("/v3/spam-report/report"),
         R"({"username": "bob", "messages": {}})", 400, "field \"messages\" must be an array");
    body("spam, time a text", "POST", QStringLiteral("/v3/spam-report/report"),
         R"({"username": "bob", "messages": [{"type": "Text", "author": "bob", "id": "1", "payload": "x", "timestamp": "1"}]})",
         400, "field \"timestamp\" must be an integer");
    body("spam, unknown user", "POST", QStringLiteral("/v3/spam-report/report"),
         R"({"username": "nobody", "messages": []})", 404, "no user nobody");
    // This endpoint takes its page numbers as texts and refuses a plain number, while the feed
    // search below takes plain numbers. The two forms must not be made alike on one side only.
    body("earnings page a number", "POST", wallet.arg(aliceId) + QStringLiteral("/earnings/search"),
         R"({"accountId": "1000001", "pageNumber": 0, "pageSize": "10"})", 400,
         "field \"pageNumber\" must be a decimal number in a text");
    // Page "0" is the first page and allowed, a size of "0" is not: the size starts at 1.
    body("earnings page size zero", "POST", wallet.arg(aliceId) + QStringLiteral("/earnings/search"),
         R"({"accountId": "1000001", "pageNumber": "0", "pageSize": "0"})", 400, "field \"pageSize\" must be 1 to 1000");
    // The path is Alice's own and passes; the body names Bob and is refused with 403. Both places
    // are checked.
    body("earnings of another body account", "POST", wallet.arg(aliceId) + QStringLiteral("/earnings/search"),
         R"({"accountId": "1000002", "pageNumber": "0", "pageSize": "10"})", 403, "field \"accountId\" is not");
    const QString doGoodHistory = QStringLiteral("/v3/do-good/history");
    body("do-good history, no id", "POST", doGoodHistory, "{}", 400, "missing field \"olderThanId\"");
    body("do-good history, id a number", "POST", doGoodHistory, R"({"olderThanId": 4})", 400,
         "field \"olderThanId\" must be a text");
    body("do-good history, unknown item", "POST", doGoodHistory, R"({"olderThanId": "g9"})", 404, "no do-good item g9");
    // The item exists, but for Bob. The answer is the same 404 as for an id nobody has, so it
    // gives away nothing about his items.
    body("do-good history, another account's item", "POST", doGoodHistory, R"({"olderThanId": "bob-g1"})", 404,
         "no do-good item bob-g1");
    body("network of nobody", "GET", QStringLiteral("/v3/network/999/size"), "", 404, "no account 999");
    body("feed, no page", "POST", feed.arg(aliceId) + QStringLiteral("/search/notifications3"),
         R"({"accountId": "1000001"})", 400, "missing field \"pageNumber\"");
    body("feed, unknown status", "POST", feed.arg(aliceId) + QStringLiteral("/new-notifications-count3"),
         R"({"accountId": "1000001", "status": "READ"})", 400, "field \"status\" must be NEW, VIEWED or UNKNOWN");
    body("feed, groups a text", "POST", feed.arg(aliceId) + QStringLiteral("/new-notifications-count3"),
         R"({"accountId": "1000001", "groupNames": "TALK"})", 400, "field \"groupNames\" must be an array");
    body("feed, skip a text", "POST", feed.arg(aliceId) + QStringLiteral("/search/notifications3"),
         R"({"accountId": "1000001", "pageNumber": 0, "pageSize": 1, "skipMarkViewed": "yes"})", 400,
         "field \"skipMarkViewed\" must be true or false");
    body("feed, unknown notification", "DELETE", feed.arg(aliceId) + QStringLiteral("/notifications2/77"), "", 404,
         "no notification 77");
    // As with the do-good items, a notification of somebody else is answered like one that does
    // not exist.
    body("feed, another account's notification", "DELETE", feed.arg(aliceId) + QStringLiteral("/notifications2/4"), "",
         404, "no notification 4");
    body("impression, count a text", "POST", QStringLiteral("/v3/ads/iinc"),
         R"({"feature": "COMP", "type": "COMP", "impression": "1"})", 400, "field \"impression\" must be an integer");
    body("client events, no type", "POST", QStringLiteral("/v3/info/ce"), "[{}]", 400, "missing field \"eventType\"");
    body("search, no input", "POST", QStringLiteral("/v3/accounts/free-search"), R"({"pageSize": 1, "pageNumber": 0})",
         400, "missing field \"userInput\"");
    body("search, size a text", "POST", QStringLiteral("/v3/accounts/free-search"),
         R"({"userInput": "a", "pageSize": "1", "pageNumber": 0})", 400, "field \"pageSize\" must be an integer");
    body("bug report, no report part", "POST", QStringLiteral("/v3/feedback/bug-report"), "{}", 400,
         "missing form part \"bug-report\"");
    body("call quality, no feedback part", "POST", QStringLiteral("/v3/feedback/call-quality"), "{}", 400,
         "missing form part \"call-quality-feedback\"");
    const QString form = QStringLiteral("/mediashare/accounts/1000001/s3/upload");
    body("upload form, no file name", "POST", form, R"({"conversationId": "bob@talk.zubbapp.example", "contentType": "x"})",
         400, "missing field \"fileName\"");
    // A field that is present but empty has a message of its own, apart from the one for a missing
    // field.
    body("upload form, empty file name", "POST", form,
         R"({"conversationId": "bob@talk.zubbapp.example", "fileName": "", "contentType": "x"})", 400, "must not be empty");
    body("upload form, incognito a text", "POST", form,
         R"({"conversationId": "c", "fileName": "f", "contentType": "x", "incognito": "no"})", 400,
         "field \"incognito\" must be true or false");
    body("unknown path", "GET", QStringLiteral("/v3/nothing"), "", 404, "no such endpoint");
    // The path is known and the method is not, so the answer is 405, where an unknown path gives
    // 404.
    body("wrong method", "GET", signInPath, "", 405, "GET is not allowed");
}

void TestDevRestService::refusalsNameTheProblemAndChangeNothing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, token);
    QFETCH(int, status);
    QFETCH(QString, error);

    // Stays empty for "none". The made-up token has 64 characters, the length of a real one, so it
    // is refused for being unknown and not for its form.
    QByteArray sent;
    if (token == QLatin1String("wrong"))
        sent = QByteArray(64, 'a');
    else if (token != QLatin1String("none"))
        sent = rawToken(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    // The token must exist before it can run out, so the sign-in comes first. The command ends the
    // shared session's token as well; that session signs in again by itself when it is next used.
    if (token == QLatin1String("expired"))
        QVERIFY(!m_service.control("expire-tokens", QStringLiteral("done")).isEmpty());

    // Taken after the sign-in and the expiry, because both change the stored state. From here to
    // the second dump the refused request is the only thing sent by this test.
    const QByteArray before = dump();
    const RawAnswer answer = send(method, path, body, sent);
    QCOMPARE(answer.status, status);
    // The expected text is a part of the message, so a row may leave out names and ids. The second
    // argument prints the whole message when it does not match.
    QVERIFY2(answer.json().value(QStringLiteral("error")).toString().contains(error),
             qPrintable(answer.json().value(QStringLiteral("error")).toString()));
    QCOMPARE(dump(), before);
}

void TestDevRestService::oversizedBodyIs413()
{
    const QByteArray token = rawToken(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    const QByteArray before = dump();
    // Valid JSON and an array, as this route wants, so nothing but the 13 MiB can be the reason
    // for the refusal.
    const QByteArray huge = "[\"" + QByteArray(13 * 1024 * 1024, 'x') + "\"]";
    const RawAnswer answer = send("POST", QStringLiteral("/v3/info/ce"), huge, token);
    QCOMPARE(answer.status, 413);
    QVERIFY(answer.json().value(QStringLiteral("error")).toString().contains(QStringLiteral("larger than")));
    QCOMPARE(dump(), before);
}

// The sign-in route takes 64 KiB at most: 200 MiB offered in chunks are refused soon
// after the limit, and the service's peak memory grows by little more than a chunk.
void TestDevRestService::chunkedSignInPastTheLimitIsRefusedWhileItArrives()
{
    const qint64 service = m_service.processId();
    // The peak of a process does not fall by itself. Without the reset, a larger picture or body
    // from an earlier test could hide what this request adds.
    QVERIFY(NuvvTest::PeakMemory::reset(service));
    const qint64 before = NuvvTest::PeakMemory::kib(service);
    QVERIFY(before > 0);

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_service.origin().port()));
    QVERIFY(socket.waitForConnected(5000));
    // Written by hand to announce no length: with chunked transfer the service cannot refuse from
    // a Content-Length and has to count what arrives.
    socket.write("POST " + signInPath.toUtf8()
                 + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                   "Transfer-Encoding: chunked\r\n\r\n");
    // A chunk is its length in hexadecimal, a line end, the data and another line end. 256 KiB are
    // 262144 bytes, written as 40000.
    const QByteArray chunk = QByteArray::number(256 * 1024, 16) + "\r\n" + QByteArray(256 * 1024, 'x') + "\r\n";
    // 800 chunks of 256 KiB are the 200 MiB. The loop stops as soon as an answer has arrived or
    // the connection is closed, so normally only a small part of them is sent.
    for (int i = 0; i < 800 && socket.state() == QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0; ++i) {
        socket.write(chunk);
        socket.waitForBytesWritten(5000);
        // Does not wait, but lets the socket notice input, without which bytesAvailable() would
        // stay 0 in a loop that does not return to the event loop.
        socket.waitForReadyRead(0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(socket.bytesAvailable() > 0 || socket.waitForReadyRead(100), 10000);
    QVERIFY2(socket.readLine().startsWith("HTTP/1.1 413"), "no 413");
    const qint64 grownKiB = NuvvTest::PeakMemory::kib(service) - before;
    // Allows 2 MiB of growth, eight chunks, against the 200 MiB on offer. A service that collected
    // the body before refusing it would go far beyond that.
    QVERIFY2(grownKiB < 2 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(grownKiB)));
}

// Its output names paths, never the values that sign in or unlock the GIF service.
void TestDevRestService::logHidesTokensAndKeys()
{
    const QByteArray token = rawToken(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    const QByteArray key = DevConfig::gifApiKey().toUtf8();
    QVERIFY(!token.isEmpty());
    // The lines already there, so that mid(seen) below begins with the first of the two requests.
    const int seen = m_service.requestLines().size();
    QCOMPARE(send("GET", QStringLiteral("/v1/gifs/search?api_key=%1&q=cat").arg(QString::fromUtf8(key)), {}, {}).status, 200);
    QCOMPARE(send("GET", QStringLiteral("/smartweb?token=%1").arg(QString::fromUtf8(token)), {}, {}).status, 200);
    // The lines reach the test through the output of another process and can come later than the
    // HTTP answers, so their number is polled.
    QTRY_COMPARE(m_service.requestLines().size(), seen + 2);
    const QList<QJsonObject> lines = m_service.requestLines().mid(seen);
    QCOMPARE(lines.at(0).value(QStringLiteral("request")).toString(),
             QStringLiteral("GET /v1/gifs/search?api_key=(hidden)&q=cat"));
    QCOMPARE(lines.at(1).value(QStringLiteral("request")).toString(),
             QStringLiteral("GET /smartweb?token=(hidden)"));
    // Goes through every line since the start and not just the two new ones. The failing line is
    // printed whole.
    for (const QJsonObject& line : m_service.requestLines()) {
        const QByteArray text = QJsonDocument(line).toJson();
        QVERIFY2(!text.contains(token) && !text.contains(key), text.constData());
    }
}

// 8000 × 8000 pixels in a small file: read row by row within the client's bound.
void TestDevRestService::hugePictureIsKeptWithinTheBound()
{
    QTemporaryDir folder;
    // Decoded in one piece, 8000 by 8000 pixels at four bytes each would take 256 million bytes.
    QVERIFY(uploadPicture(m_alice.get(), folder, NuvvTest::declaredPng(8000, 8000)));
    auto* avatars = new AvatarsRequest(m_alice.get());
    avatars->setUsernames({QStringLiteral("alice")});
    avatars->setDownloadPath(folder.filePath(QStringLiteral("avatars")));
    QVERIFY(finished(avatars));
    // QImageReader takes the size from the file's header, so the test need not decode the picture
    // itself.
    const QSize kept = QImageReader(avatars->avatars().value(aliceJid).path()).size();
    QCOMPARE(kept, QSize(Backend::Avatar::maxStoredSide, Backend::Avatar::maxStoredSide));
    // Leaves Alice without a picture for the tests that follow.
    QVERIFY(finished(new AvatarDeleteRequest(m_alice.get())));
}

// An allowed large picture is decoded and scaled before the database is taken: a request
// sent once the picture is on its way is answered while the picture is still decoded,
// and the picture is kept after all.
void TestDevRestService::otherRequestsAreAnsweredWhileAPictureIsDecoded()
{
    const QByteArray token = rawToken(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    // The CPU time of the service is the sign that it is at work. A fixed pause would be too short
    // on a busy machine and too long on a fast one.
    const qint64 before = FeedbackUploads::cpuMs(m_service.processId());
    QVERIFY(before >= 0);
    const std::unique_ptr<QNetworkReply> upload = postAvatar(token, NuvvTest::declaredPng(8000, 8000));
    // The service is at the picture once it has spent a tenth of a second on it; the
    // picture takes it several times that.
    QVERIFY(QTest::qWaitFor(
        [&] { return upload->isFinished() || FeedbackUploads::cpuMs(m_service.processId()) - before >= 100; }, 10000));

    QUrl url = m_service.origin();
    url.setPath(QStringLiteral("/v3/account/roster/get-full-roster"));
    QNetworkRequest rosterRequest(url);
    rosterRequest.setRawHeader("Authorization", "NUVVAUTH: " + token);
    const std::unique_ptr<QNetworkReply> roster(m_network.get(rosterRequest));
    QSignalSpy rosterDone(roster.get(), &QNetworkReply::finished);
    QVERIFY(rosterDone.wait(10000));
    QCOMPARE(roster->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // This is what the test is about: the roster has been answered and the picture has not. Were
    // the upload already done, the quick answer would prove nothing, so that fails the test too.
    QVERIFY2(!upload->isFinished(), "the picture was answered before the roster");
    QSignalSpy uploadDone(upload.get(), &QNetworkReply::finished);
    // The upload may have ended before the spy was attached, which would leave the wait without a
    // signal; isFinished() is asked first for that reason.
    QVERIFY(upload->isFinished() || uploadDone.wait(30000));
    qInfo("the picture took the service %lld ms of CPU time", FeedbackUploads::cpuMs(m_service.processId()) - before);
    QCOMPARE(upload->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // A new entity tag shows that the picture was stored, and not merely accepted.
    QVERIFY(!QJsonDocument::fromJson(upload->readAll()).object().value(QStringLiteral("etag")).toString().isEmpty());
}

// A sign-in's hash rounds once held the database, and with it every other request and the
// engine's saves, for as long as they took.
void TestDevRestService::otherRequestsAreAnsweredWhileAPasswordIsChecked()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A process of its own, because the shared one hashes with 1000 rounds and would be done
    // before another request could be sent.
    DevServiceProcess service;
    // Rounds that take a second or more of one core.
    QVERIFY(service.startWithWorld(folder.path(), QJsonArray{QJsonObject{{"jid", "ann"}, {"password", "a"}}}, 2000000));

    QUrl url = service.origin();
    url.setPath(signInPath);
    QNetworkRequest signInRequest(url);
    signInRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const qint64 before = FeedbackUploads::cpuMs(service.processId());
    QVERIFY(before >= 0);
    // The password is wrong on purpose, and still has to go through the full rounds before it can
    // be refused.
    const std::unique_ptr<QNetworkReply> signIn(
        m_network.post(signInRequest, QByteArrayLiteral(R"({"username": "ann", "password": "not a"})")));
    QVERIFY(QTest::qWaitFor(
        [&] { return signIn->isFinished() || FeedbackUploads::cpuMs(service.processId()) - before >= 100; }, 10000));

    // Every request opens the database, the connectivity check too.
    url.setPath(QStringLiteral("/conectivitiycheck"));
    const std::unique_ptr<QNetworkReply> check(m_network.get(QNetworkRequest(url)));
    QSignalSpy checkDone(check.get(), &QNetworkReply::finished);
    QVERIFY(checkDone.wait(10000));
    QCOMPARE(check->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
    // If the sign-in were already answered, the check would not have run beside it. The rounds
    // given at the start have to be enough to keep it busy that long.
    QVERIFY2(!signIn->isFinished(), "the sign-in was answered before the connectivity check");
    QSignalSpy signInDone(signIn.get(), &QNetworkReply::finished);
    QVERIFY(signIn->isFinished() || signInDone.wait(60000));
    qInfo("the password check took the service %lld ms of CPU time", FeedbackUploads::cpuMs(service.processId()) - before);
    QCOMPARE(signIn->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    service.stop();
}

namespace {

// Sends each body as a sign-in on a connection of its own, all at once; the status lines
// of the answers, counted.
QMap<QByteArray, int> signInsAtOnce(const QUrl& origin, const QList<QByteArray>& bodies)
{
    // Plain sockets, since QNetworkAccessManager keeps only a few connections to one host open at
    // a time and would queue the rest on the client's side.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const QByteArray& body : bodies) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(origin.port()));
        // write() before the connection stands is buffered by the socket and sent once it does, so
        // the loop does not wait for any of them. "Connection: close" makes the service hang up
        // after its answer, which is how the end is noticed below.
        sockets.back()->write("POST " + signInPath.toUtf8()
                              + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: "
                                "application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    QMap<QByteArray, int> statuses;
    // A socket back in the unconnected state has its whole answer in the buffer, where it can
    // still be read.
    const bool ended = QTest::qWaitFor(
        [&] {
            return std::all_of(sockets.begin(), sockets.end(), [](const std::unique_ptr<QTcpSocket>& socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        },
        120000);
    // An empty map makes the callers' totals fail, so a hanging sign-in is not overlooked.
    if (!ended)
        return statuses;
    for (const std::unique_ptr<QTcpSocket>& socket : sockets) {
        const QByteArray answer = socket->readAll();
        const QByteArray status = answer.left(answer.indexOf("\r\n"));
        // A 503 counts as one only with its message and the Retry-After header. Otherwise it goes
        // under a key of its own, and the callers' sums of 401 and 503 then fall short of 60.
        const bool busy = status.startsWith("HTTP/1.1 503");
        ++statuses[busy && !(answer.contains("too many sign-ins at once; try again shortly")
                             && answer.contains("\r\nRetry-After: 1\r\n"))
                       ? "503 without its reason"
                       : status];
    }
    qInfo() << statuses;
    return statuses;
}

QByteArray wrongSignIn(const QString& username)
{
    return QJsonDocument(QJsonObject{{"username", username}, {"password", "wrong"}}).toJson(QJsonDocument::Compact);
}

} // namespace

// Each connection has a thread of its own: without a queue, a flood of wrong sign-ins
// hashed on every one of them at once and took every core; with one queue for all, a
// flood guessing at one account kept everyone else from signing in.
void TestDevRestService::signInsPastTheWaitingOnesAreRefusedAtOnce()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QJsonArray accounts;
    for (int i = 0; i < 12; ++i)
        accounts.append(QJsonObject{{"jid", QStringLiteral("user%1").arg(i)}, {"password", "p"}});
    DevServiceProcess service;
    // With 300000 rounds one check takes long enough for the other connections to arrive
    // meanwhile. With quick checks the queue would not fill and nobody would be refused.
    QVERIFY(service.startWithWorld(folder.path(), accounts, 300000));
    const QByteArray ok = "HTTP/1.1 200 OK";
    const QByteArray wrong = "HTTP/1.1 401 Unauthorized";
    const QByteArray busy = "HTTP/1.1 503 Service Unavailable";

    // Five each for twelve accounts: two are checked at once and 32 wait or are checked
    // together, as at the engine; the rest are refused.
    QList<QByteArray> bodies;
    // The remainder spreads the sign-ins evenly: user0 gets numbers 0, 12, 24, 36 and 48.
    for (int i = 0; i < 60; ++i)
        bodies.append(wrongSignIn(QStringLiteral("user%1").arg(i % 12)));
    QMap<QByteArray, int> statuses = signInsAtOnce(service.origin(), bodies);
    QVERIFY(statuses.value(busy) > 0);
    // A lower bound, since places become free while the last connections arrive, and how many do
    // depends on the machine.
    QVERIFY(statuses.value(wrong) >= nuvv::sim::signin::maxChecks);
    // Each of the sixty gets one of the two answers; none is dropped, and none signs in.
    QCOMPARE(statuses.value(wrong) + statuses.value(busy), 60);

    // Sixty at one account take four places: another account signs in meanwhile.
    bodies.clear();
    for (int i = 0; i < 60; ++i)
        bodies.append(wrongSignIn(QStringLiteral("user0")));
    // Sent last and with the right password, when the flood for user0 is already on its way. It
    // must be let through and not be refused with the rest.
    bodies.append(QByteArrayLiteral(R"({"username": "user1", "password": "p"})"));
    statuses = signInsAtOnce(service.origin(), bodies);
    QCOMPARE(statuses.value(ok), 1);
    // One account cannot fill the places by itself, so fewer of its sign-ins are checked than in
    // the first round, where twelve accounts shared them.
    QVERIFY(statuses.value(wrong) < nuvv::sim::signin::maxChecks);
    QCOMPARE(statuses.value(wrong) + statuses.value(busy), 60);
    service.stop();
}

// A picture beyond what the readers take is refused by what it declares: read row by row,
// 20000 × 20000 pixels held the service for seconds while other requests waited.
void TestDevRestService::pictureThatDoesNotDecodeIsRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no picture") << QByteArray("<script>not a picture</script>");
    QFile bomb(NuvvTest::pictureCorpusFile(QStringLiteral("png_20000_square_one_bit.png")));
    // A missing file fails here, where the rows are made, instead of posting an empty body later.
    QVERIFY(bomb.open(QIODevice::ReadOnly));
    QTest::newRow("20000 square") << bomb.readAll();
    // Half a minute of a decoder's time before JPEG scans were counted.
    QTest::newRow("20000 empty scans") << NuvvFuzz::declaredJpeg(4096, 4096, 20000);
    // A drawing renders for as long as it likes: ten million gradients over 4096 square.
    QFile drawing(NuvvTest::pictureCorpusFile(QStringLiteral("svg_4096_square_ten_million_gradients.svg")));
    QVERIFY(drawing.open(QIODevice::ReadOnly));
    QTest::newRow("svg named as a jpeg") << drawing.readAll();
}

void TestDevRestService::pictureThatDoesNotDecodeIsRefused()
{
    QFETCH(QByteArray, body);
    const QByteArray token = rawToken(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    // Taken after the sign-in, which stores a token and would otherwise make the dumps differ.
    const QByteArray before = dump();

    const std::unique_ptr<QNetworkReply> reply = postAvatar(token, body);
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    // Ten seconds are also a bound on the work: a service that tried to decode such a body to its
    // end could run past them.
    QVERIFY(done.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    // The same message for every row, so the answer does not depend on the way in which the
    // picture was unusable.
    QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("error")).toString(),
             QStringLiteral("the picture cannot be decoded"));
    QCOMPARE(dump(), before);
}

void TestDevRestService::expiredTokenIsExchangedOnce()
{
    std::unique_ptr<SessionManager> session = signedInSession(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    QVERIFY(session);
    const QString oldToken = session->authToken();
    // Ends the token on the service's side only. The session still holds the old one and learns of
    // it from the 401.
    QVERIFY(!m_service.control("expire-tokens", QStringLiteral("done")).isEmpty());
    // Counted after the sign-in above, so the lines from here on belong to the balance request.
    const int seen = m_service.requestLines().size();

    auto* balance = new BalanceRequest(aliceId, session.get());
    // The test sends one request and sees it succeed; the refused first try and the new sign-in
    // happen inside the session.
    QVERIFY(finished(balance));
    QCOMPARE(balance->walletBalance(), 12.5);
    QVERIFY(session->authToken() != oldToken);
    // The database keeps digests of the tokens only.
    QVERIFY(!dump().contains(session->authToken().toUtf8()));

    const QList<QJsonObject> lines = m_service.requestLines().mid(seen);
    QStringList told;
    // Each line becomes "method path status", so the comparison shows the order of the requests as
    // well as their outcome.
    for (const QJsonObject& line : lines)
        told.append(QStringLiteral("%1 %2").arg(line.value(QStringLiteral("request")).toString()).arg(line.value(QStringLiteral("status")).toInt()));
    const QString balancePath = QStringLiteral("GET /v1/wallet/accounts/1000001/balance");
    // Exactly three lines: refused, signed in, repeated with success. A second sign-in or a
    // further try would lengthen the list and fail.
    QCOMPARE(told, QStringList({balancePath + QStringLiteral(" 401"), QStringLiteral("POST ") + signInPath + QStringLiteral(" 200"),
                                balancePath + QStringLiteral(" 200")}));
}

void TestDevRestService::badWorldStopsTheStart()
{
    QTemporaryDir folder;
    const QString world = folder.filePath(QStringLiteral("world.json"));
    QFile file(world);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first account is complete and the second lacks its password, so the error has to name
    // the index 1. It also means that a valid entry stood before the faulty one.
    file.write(R"({"accounts": [{"jid": "ann", "password": "a"}, {"jid": "ben"}]})");
    file.close();
    // Every run below uses this one data folder, so anything a refused world left there would show
    // in the last part of the test.
    const QString data = folder.filePath(QStringLiteral("data"));
    QByteArray error;
    // The process ends by itself with code 2, the code for input it cannot use; a port that is
    // taken ends with 1 instead.
    QCOMPARE(DevServiceProcess::runToEnd({QStringLiteral("--data"), data, QStringLiteral("--world"), world}, &error), 2);
    QVERIFY2(error.contains("accounts[1]: missing field \"password\""), error.constData());
    // The engine's chats are checked with the rest.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The error names the place level by level. Ann's chat is valid with no messages; in Ben's,
    // message 0 is from Ann and passes, and message 1 is from "cid", who is not part of the chat.
    file.write(R"({"accounts": [{"jid": "ann", "password": "a", "chats": [{"with": "ben", "messages": []}]},
                                {"jid": "ben", "password": "b", "chats": [{"with": "ann", "messages": [
                                    {"from": "ann", "text": "hi"}, {"from": "cid", "text": "?"}]}]}]})");
    file.close();
    QCOMPARE(DevServiceProcess::runToEnd({QStringLiteral("--data"), data, QStringLiteral("--world"), world}, &error), 2);
    QVERIFY2(error.contains("accounts[1]: chats[0]: messages[1]: field \"from\" must name one of the chat's two "
                            "accounts"),
             error.constData());
    // Truncating matters here: each world replaces the last one, and the rest of a longer text
    // would otherwise stay behind it and spoil the JSON.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"accounts": [{"jid": "ann", "password": "a", "doGood": {"items": [
                                    {"id": "g1", "time": 1, "amount": "0.10", "status": "UP"}]}}]})");
    file.close();
    QCOMPARE(DevServiceProcess::runToEnd({QStringLiteral("--data"), data, QStringLiteral("--world"), world}, &error), 2);
    QVERIFY2(error.contains("accounts[0]: doGood: field \"status\" must be NONE, DECREASED or INCREASED"),
             error.constData());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The right word in lower case is refused, so the status is compared exactly as written.
    file.write(R"({"accounts": [{"jid": "ann", "password": "a", "status": "enabled"}]})");
    file.close();
    QCOMPARE(DevServiceProcess::runToEnd({QStringLiteral("--data"), data, QStringLiteral("--world"), world}, &error), 2);
    QVERIFY2(error.contains("accounts[0]: field \"status\" must be one of ENABLED,"), error.constData());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"accounts": [{"jid": "ann", "password": "a", "privacy": {"phoneSettings": "SECRET"}}]})");
    file.close();
    QCOMPARE(DevServiceProcess::runToEnd({QStringLiteral("--data"), data, QStringLiteral("--world"), world}, &error), 2);
    QVERIFY2(error.contains("accounts[0]: field \"phoneSettings\" must be PUBLIC, PRIVATE or FRIENDS"),
             error.constData());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The same rule as for a profile update over REST: a zone named by region is not on the list
    // of profile time zones.
    file.write(R"({"accounts": [{"jid": "ann", "password": "a", "profile": {"timezone": "Europe/Vienna"}}]})");
    file.close();
    QCOMPARE(DevServiceProcess::runToEnd({QStringLiteral("--data"), data, QStringLiteral("--world"), world}, &error), 2);
    QVERIFY2(error.contains("accounts[0]: profile: field \"timezone\" must be a profile time zone"), error.constData());

    // Nothing of the first entries stayed behind: a good world seeds the same folder.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"accounts": [{"jid": "ann", "password": "a"}]})");
    file.close();
    DevServiceProcess service;
    QVERIFY(service.start({QStringLiteral("--data"), data, QStringLiteral("--world"), world}));
    const QJsonArray accounts = service.control("dump", QStringLiteral("dump"))
                                    .value(QStringLiteral("dump"))
                                    .toObject()
                                    .value(QStringLiteral("accounts"))
                                    .toArray();
    // One account, and neither a second Ann nor a Ben, although the refused worlds named both in
    // the same folder.
    QCOMPARE(accounts.size(), 1);
    // Only a salted hash of the password is kept.
    QVERIFY(!QJsonDocument(accounts).toJson().contains("\"a\""));
}

void TestDevRestService::httpsIsServedUnderItsOwnAuthority()
{
    QTemporaryDir folder;
    DevServiceProcess service;
    // The certificates get a folder apart from the data. It is empty at first, so the authority
    // read below was made by this start.
    QVERIFY(service.start({QStringLiteral("--data"), folder.filePath(QStringLiteral("data")), QStringLiteral("--https"),
                           folder.filePath(QStringLiteral("certificates"))}));
    QCOMPARE(service.origin().scheme(), QStringLiteral("https"));
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(folder.filePath(QStringLiteral("certificates/ca.pem")));
    QCOMPARE(authority.size(), 1);

    QUrl url = service.origin();
    url.setPath(QStringLiteral("/v3/network/size"));
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the system's list of authorities by this one alone. The connection then succeeds
    // only when the service's certificate was signed by it.
    tls.setCaCertificates(authority);
    request.setSslConfiguration(tls);
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    // A 401 is the good result here: the request carries no token, and the refusal could only
    // arrive over a working TLS connection. After a failed handshake there would be no status,
    // which toInt() turns into 0.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
}

QStringList TestDevRestService::smallWorldArguments(const QString& data) const
{
    // The common arguments for the tests about ports; only the data folder differs. They name
    // neither port nor engine socket, so a test that wants one appends it to the list.
    return {QStringLiteral("--data"), data, QStringLiteral("--world"),
            NuvvTest::TestEnvironment::sourceDir() + QStringLiteral("/world.json"), QStringLiteral("--hash-iterations"),
            QStringLiteral("1000")};
}

void TestDevRestService::portIsKeptAcrossRestarts()
{
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("data"));
    DevServiceProcess first;
    QVERIFY(first.start(smallWorldArguments(data)));
    const int port = first.origin().port();
    const QString socket = first.started().value(QStringLiteral("socket")).toString();
    // The file holds the number in decimal and a line end, and is already written while the
    // service runs.
    QCOMPARE(keptPort(data), QByteArray::number(port) + '\n');
    // The first process has to be gone, or the second could not listen on the same port.
    first.stop();

    // Clients keep both the address and the engine socket named after its port.
    DevServiceProcess second;
    QVERIFY(second.start(smallWorldArguments(data)));
    QCOMPARE(second.origin().port(), port);
    QCOMPARE(second.started().value(QStringLiteral("socket")).toString(), socket);
    second.stop();

    // An explicit port wins and is kept from then on.
    DevServiceProcess anyFree;
    QVERIFY(anyFree.start(smallWorldArguments(data) << QStringLiteral("--port") << QStringLiteral("0")));
    QVERIFY(anyFree.origin().port() != port);
    // What is kept is the port the system gave and not the 0 that was asked for; a kept 0 would be
    // refused at the next start.
    QCOMPARE(keptPort(data), QByteArray::number(anyFree.origin().port()) + '\n');
}

// Every control line gets one line in answer, "quit" too: once the state is stored and
// nothing listens any more.
void TestDevRestService::quitLineIsAnsweredOnceStopped()
{
    QTemporaryDir folder;
    DevServiceProcess service;
    QVERIFY(service.start(smallWorldArguments(folder.filePath(QStringLiteral("data")))));
    // Copied while the service runs, as the address is still needed after it has stopped.
    const QUrl origin = service.origin();
    QCOMPARE(service.control("quit", QStringLiteral("done")).value(QStringLiteral("done")).toString(),
             QStringLiteral("quit"));
    QTcpSocket probe;
    probe.connectToHost(origin.host(), quint16(origin.port()));
    // The answer to "quit" has already arrived, so the very first attempt to connect must fail,
    // with no time allowed for closing down.
    QVERIFY(!probe.waitForConnected(5000));
    service.stop();
}

void TestDevRestService::keptPortThatIsTakenStopsTheStart_data()
{
    QTest::addColumn<bool>("holderIsAService");
    QTest::newRow("another program") << false;
    // A second service on another data folder and engine socket: sharing the port with it
    // would hand each the other's requests.
    QTest::newRow("another service") << true;
}

void TestDevRestService::keptPortThatIsTakenStopsTheStart()
{
    QFETCH(bool, holderIsAService);
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("data"));
    quint16 port = 0;
    {
        // This run is there to choose a port and keep it. The process ends with the block, which
        // frees the port for the holder below.
        DevServiceProcess service;
        QVERIFY(service.start(smallWorldArguments(data)));
        port = quint16(service.origin().port());
    }
    QTcpServer holder;
    DevServiceProcess holdingService;
    // The second service gets its own data folder and engine socket, so the port is the one thing
    // in conflict. Otherwise the start could fail for another reason.
    if (holderIsAService)
        QVERIFY(holdingService.start(smallWorldArguments(folder.filePath(QStringLiteral("other")))
                                     << QStringLiteral("--port") << QString::number(port)
                                     << QStringLiteral("--engine-socket")
                                     << folder.filePath(QStringLiteral("other.socket"))));
    else
        QVERIFY(holder.listen(QHostAddress::LocalHost, port));
    QByteArray error;
    // Code 1 for a port in use, where a damaged port file gives 2: the kept number is fine here
    // and may work again later.
    QCOMPARE(DevServiceProcess::runToEnd(smallWorldArguments(data), &error), 1);
    QVERIFY2(error.contains(QStringLiteral("cannot listen on 127.0.0.1:%1, the port kept in %2: another program "
                                           "holds it")
                                .arg(port)
                                .arg(QDir(data).absoluteFilePath(QStringLiteral("port")))
                                .toUtf8()),
             error.constData());
    // The kept port stays for when the other program is gone.
    QCOMPARE(keptPort(data), QByteArray::number(port) + '\n');
    // Both are ended, whichever of them held the port in this row.
    holder.close();
    holdingService.stop();
    DevServiceProcess service;
    QVERIFY(service.start(smallWorldArguments(data)));
    // With the holder gone, the same arguments lead back to the same port; the failed start in
    // between has cost nothing.
    QCOMPARE(service.origin().port(), int(port));
}

void TestDevRestService::damagedKeptPortStopsTheStart_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << QByteArray("abc\n");
    QTest::newRow("empty") << QByteArray();
    // 0 asks for any free port on the command line, but is not a port that can be kept.
    QTest::newRow("zero") << QByteArray("0\n");
    // One more than 65535, the highest port number.
    QTest::newRow("too large") << QByteArray("65536\n");
    QTest::newRow("negative") << QByteArray("-80\n");
}

void TestDevRestService::damagedKeptPortStopsTheStart()
{
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("data"));
    // No service has run here yet, so the folder is made by hand to put the file in place before
    // the first start.
    QVERIFY(QDir().mkpath(data));
    QFile file(QDir(data).filePath(QStringLiteral("port")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QByteArray error;
    // The service stops and does not choose another port by itself, because clients that know the
    // old address would then lose it without a word.
    QCOMPARE(DevServiceProcess::runToEnd(smallWorldArguments(data), &error), 2);
    QVERIFY2(error.contains(QStringLiteral("%1 holds no port of 1 to 65535; remove it to listen on a new one")
                                .arg(QFileInfo(file).absoluteFilePath())
                                .toUtf8()),
             error.constData());
    // The file is left as it was found; removing it is up to the user, as the message says.
    QCOMPARE(keptPort(data), content);
}

NUVV_TEST_GUILESS_MAIN(TestDevRestService)
#include "tst_devrestservice.moc"
