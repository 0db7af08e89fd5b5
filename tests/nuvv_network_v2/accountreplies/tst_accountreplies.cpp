/*
 * Runs the roster, profile, picture and user-log requests against a scripted HTTP service and
 * checks what they make of good, odd and broken replies. A test builds a request on the signed-in
 * session, scripts an answer for its path, sends it and waits for replyReady or replyFailed before
 * reading the parsed results. Pictures are checked from two sides: the path in the record and the
 * files found below the temporary folder. The service is shared by the whole run, while the
 * session and the folder are made anew around each test.
 */
#include "backend/avatar.h"
#include "declaredpicture.h"
#include "peakmemory.h"
#include "requests/accountsrequest.h"
#include "requests/avatarsrequest.h"
#include "requests/rosterrequest.h"
#include "requests/userlogrequest.h"
#include "support/network/jpegpicture.h"
#include "support/network/signedinsession.h"
#include "talk/jid.h"
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;
using EntryType = UserLogEntry::EntryType;
using OperationType = UserLogEntry::OperationType;

namespace {

const QString rosterPath = QStringLiteral("/v3/account/roster/get-full-roster");
const QString profilesPath = QStringLiteral("/v3/account/profile/fetch");
const QString picturesPath = QStringLiteral("/v3/avatar/get-avatars");
const QString logPath = QStringLiteral("/v3/user-log/get-log");

QString base64Jpeg(const QColor& colour)
{
    return QString::fromLatin1(jpegPicture(colour).toBase64());
}

// A JSON document holds an array or an object at its top, so the value's kind picks the
// constructor. A plain number or string would come out as an empty object.
QByteArray json(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson();
}

// A missing or unreadable file gives the same empty result as an empty one, so compare against
// non-empty bytes when the file has to exist.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below `root`, relative to it.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    // Hidden and system entries are listed too, so a dot file left behind by a write would also
    // show up. Folders are not listed, so an empty cache/avatars still gives an empty list.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // QDirIterator promises no order; sorting makes the list comparable with a fixed one.
    files.sort();
    return files;
}

// One element of a user-log reply, with the changed data nested under details.jsonContent. The
// time is a double because JSON numbers are, which also lets a test send a fraction of a
// millisecond.
QJsonObject logEntry(const QString& user, const QString& eventType, const QString& operation,
                     const QJsonObject& content, double time = 1544000000123.0)
{
    return QJsonObject{
        {"actualUser", user},
        {"time", time},
        {"eventType", eventType},
        {"details", QJsonObject{{"operationType", operation}, {"jsonContent", content}}},
    };
}

} // namespace

class TestAccountReplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row as well, so rows of one table don't
    // see each other's files.
    void init();
    void cleanup();

    // Qt Test finds a table by the test's name plus _data and runs the test once per row. Renaming
    // one slot of a pair without the other breaks the link.
    void profilesKeepTheLaterOfTwoEntries_data();
    void profilesKeepTheLaterOfTwoEntries();
    void picturesForRequestedUsers();
    void emptyPictureReplyGivesPlaceholders();
    void unsafePictureNamesWriteNothing_data();
    void unsafePictureNamesWriteNothing();
    void undecodablePictureKeepsTheOlderFile_data();
    void undecodablePictureKeepsTheOlderFile();
    void declaredHugePictureIsStoredWithinTheBound_data();
    void declaredHugePictureIsStoredWithinTheBound();
    void userLogEntries();
    void userLogRefusalAsksForTheFullRoster();
    void userLogOtherFailuresAreRetried();
    void badRepliesGiveEmptyResults_data();
    void badRepliesGiveEmptyResults();
    void malformedPictureRepliesFail_data();
    void malformedPictureRepliesFail();

private:
    // Sends `request` against `path` answering `answer` and waits for its end.
    bool fetch(AbstractHttpRequest& request, const QString& path, const TestAnswer& answer, int timeout = 5000);
    // The caller owns the result. The tests hold it in a unique_ptr, so it is gone before
    // cleanup() drops the session it was built on.
    AvatarsRequest* picturesRequest(const QStringList& names);
    UserLogRequest* logRequest();
    // Alice's picture `encoded` as a picture reply or a user-log entry; the stored path.
    QString storedPicture(bool userLog, const QString& encoded);

    // Started once in initTestCase() and kept for the whole run; init() clears its request log.
    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<QTemporaryDir> m_root;
    // Lies below m_root but is not created by init(), so a test that needs an older file there has
    // to make the folder itself.
    QString m_avatars;
};

void TestAccountReplies::initTestCase()
{
    // If this check fails, Qt Test runs none of the test functions.
    QVERIFY(startServiceForRequests(m_service));
}

void TestAccountReplies::init()
{
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
    // Not there yet: the parses create it.
    m_avatars = m_root->filePath(QStringLiteral("cache/avatars"));
    m_session = newSignedInSession(m_service, "token");
    QVERIFY(m_session);
    // Comes after the session is made, so that requestCount() covers what the test itself sends.
    m_service.clearLog();
}

void TestAccountReplies::cleanup()
{
    m_session.reset();
    // Destroying the QTemporaryDir deletes the folder together with the pictures stored in it.
    m_root.reset();
}

// Scripts one answer, sends the request and waits for success. The roster path is scripted as GET,
// the other paths as POST. Only replyReady is watched, so a request that fails makes this wait out
// the timeout and return false; tests that expect a failure set up their own spies instead.
bool TestAccountReplies::fetch(AbstractHttpRequest& request, const QString& path, const TestAnswer& answer, int timeout)
{
    m_service.script(path == rosterPath ? "GET" : "POST", path, {answer});
    // The spy has to exist before the request is sent, or it could miss the signal. wait() runs
    // the event loop and returns true only when the signal arrives during the wait.
    QSignalSpy ended(&request, &AbstractHttpRequest::replyReady);
    request.sendRequest();
    return ended.wait(timeout);
}

AvatarsRequest* TestAccountReplies::picturesRequest(const QStringList& names)
{
    auto* request = new AvatarsRequest(m_session.get());
    request->setUsernames(names);
    request->setDownloadPath(m_avatars);
    return request;
}

UserLogRequest* TestAccountReplies::logRequest()
{
    auto* request = new UserLogRequest(m_session.get());
    request->setDownloadPath(m_avatars);
    // Earlier than the default time in logEntry(), 1544000000123, so the scripted entries are
    // newer than the start asked for.
    request->setStartTime(1543000000000);
    return request;
}

void TestAccountReplies::profilesKeepTheLaterOfTwoEntries_data()
{
    QTest::addColumn<bool>("roster");
    QTest::newRow("roster") << true;
    QTest::newRow("profiles") << false;
}

void TestAccountReplies::profilesKeepTheLaterOfTwoEntries()
{
    QFETCH(bool, roster);
    // Three objects but two users. The later alice has to replace the earlier one, and bob's full
    // address with its /desk resource has to end up under the same key as plain bob.
    const QJsonArray reply{
        QJsonObject{{"username", "alice"}, {"firstName", "Old"}},
        QJsonObject{{"username", "bob@talk.zubbapp.example/desk"}, {"firstName", "Bob"}},
        QJsonObject{{"username", "alice"}, {"firstName", "New"}},
    };
    const TestAnswer answer = TestAnswer::withStatus(200, json(reply));

    QHash<QString, Backend::Account> accounts;
    if (roster) {
        RosterRequest request(m_session.get());
        QVERIFY(fetch(request, rosterPath, answer));
        accounts = request.accounts();
    } else {
        AccountsRequest request(m_session.get());
        request.setUsernames({QStringLiteral("alice"), QStringLiteral("bob")});
        QVERIFY(fetch(request, profilesPath, answer));
        accounts = request.accounts();
    }
    QCOMPARE(accounts.size(), 2);
    QCOMPARE(accounts.value(talk::userJid("alice")).firstName(), QStringLiteral("New"));
    QCOMPARE(accounts.value(talk::userJid("bob")).firstName(), QStringLiteral("Bob"));
    QCOMPARE(accounts.value(talk::userJid("bob")).username(), talk::userJid("bob"));
}

// Two users are asked for and only alice is answered: she gets a stored file, bob a placeholder
// with his name but no path and no etag.
void TestAccountReplies::picturesForRequestedUsers()
{
    std::unique_ptr<AvatarsRequest> request(picturesRequest({"alice", "bob"}));
    const QJsonObject reply{{"alice", QJsonObject{{"avatar", base64Jpeg(Qt::red)}, {"etag", "a1"}}}};
    QVERIFY(fetch(*request, picturesPath, TestAnswer::withStatus(200, json(reply))));

    const QHash<QString, Backend::Avatar> avatars = request->avatars();
    QCOMPARE(avatars.size(), 2);
    const Backend::Avatar alice = avatars.value(talk::userJid("alice"));
    QCOMPARE(alice.userName(), talk::userJid("alice"));
    QCOMPARE(alice.etag(), QStringLiteral("a1"));
    QCOMPARE(alice.path(), QDir(m_avatars).absoluteFilePath("alice.jpg"));
    // A null QImage would mean that the file exists but does not decode as a picture.
    QVERIFY(!QImage(alice.path()).isNull());

    // Checked before value(), which returns a default avatar for a missing key; the empty path and
    // etag below would then pass without any record for bob.
    QVERIFY(avatars.contains(talk::userJid("bob")));
    const Backend::Avatar bob = avatars.value(talk::userJid("bob"));
    QCOMPARE(bob.userName(), talk::userJid("bob"));
    QCOMPARE(bob.path(), QString());
    QCOMPARE(bob.etag(), QString());
    // The exact list also shows that nothing was written for bob and that no temporary file stayed
    // behind.
    QCOMPARE(filesBelow(m_root->path()), QStringList{"cache/avatars/alice.jpg"});
}

// An empty object is a valid reply, unlike the bodies in malformedPictureRepliesFail(): the
// request succeeds and both users get placeholders. Bob is asked for by full address and still
// found under his normal key.
void TestAccountReplies::emptyPictureReplyGivesPlaceholders()
{
    std::unique_ptr<AvatarsRequest> request(picturesRequest({"alice", "bob@talk.zubbapp.example"}));
    QVERIFY(fetch(*request, picturesPath, TestAnswer::withStatus(200, "{}")));
    const QHash<QString, Backend::Avatar> avatars = request->avatars();
    QCOMPARE(avatars.keys().size(), 2);
    for (const QString& jid : {talk::userJid("alice"), talk::userJid("bob")}) {
        QVERIFY2(avatars.contains(jid), qPrintable(jid));
        QCOMPARE(avatars.value(jid).path(), QString());
    }
    // The folder is there for the pictures to come.
    QVERIFY(QDir(m_avatars).exists());
}

void TestAccountReplies::unsafePictureNamesWriteNothing_data()
{
    QTest::addColumn<bool>("userLog");
    QTest::addColumn<QString>("name");

    // Names that would climb out of the folder, reach into a subfolder with either kind of slash,
    // break a line or replace the folder by an absolute path if used as a file name unchanged.
    const QStringList names{"../x", "a/b", "..\\c", "new\nline", "/tmp/abs"};
    for (const QString& name : names) {
        // The line break is spelled out so that the row's title stays on one line.
        QTest::addRow("pictures %s", qPrintable(QString(name).replace('\n', "\\n"))) << false << name;
        QTest::addRow("user log %s", qPrintable(QString(name).replace('\n', "\\n"))) << true << name;
    }
}

void TestAccountReplies::unsafePictureNamesWriteNothing()
{
    QFETCH(bool, userLog);
    QFETCH(QString, name);

    QHash<QString, Backend::Avatar> avatars;
    if (userLog) {
        std::unique_ptr<UserLogRequest> request(logRequest());
        const QJsonArray reply{logEntry(name, "AVATAR", "ADDED", {{"image", base64Jpeg(Qt::red)}, {"etag", "e"}})};
        QVERIFY(fetch(*request, logPath, TestAnswer::withStatus(200, json(reply))));
        QCOMPARE(request->entries().size(), 1);
        // Put into a hash keyed by user name, so that both kinds of reply go through the same
        // checks below.
        avatars.insert(request->entries().first().username, request->entries().first().avatar);
    } else {
        // Nobody is asked for, so no placeholders are added and the single result can only come
        // from the name in the reply.
        std::unique_ptr<AvatarsRequest> request(picturesRequest({}));
        const QJsonObject reply{{name, QJsonObject{{"avatar", base64Jpeg(Qt::red)}, {"etag", "e"}}}};
        QVERIFY(fetch(*request, picturesPath, TestAnswer::withStatus(200, json(reply))));
        avatars = request->avatars();
    }
    // The record is kept, only without a file.
    QCOMPARE(avatars.size(), 1);
    QCOMPARE(avatars.cbegin().key(), talk::userJid(name));
    QCOMPARE(avatars.cbegin()->etag(), QStringLiteral("e"));
    QCOMPARE(avatars.cbegin()->path(), QString());
    // The list starts at the temporary root, not at the picture folder. A file for "../x" would
    // land in cache/x.jpg and still be seen here.
    QCOMPARE(filesBelow(m_root->path()), QStringList());
    // An absolute name would lead outside the temporary root, where the list above cannot see it.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/abs.jpg")));
}

void TestAccountReplies::undecodablePictureKeepsTheOlderFile_data()
{
    QTest::addColumn<bool>("userLog");
    QTest::addColumn<QString>("encoded");

    // Valid Base64 whose bytes are no picture, so decoding gets past the text and fails at the
    // image. The other rows use characters outside the Base64 alphabet.
    const QString noImage = QString::fromLatin1(QByteArray("no picture at all").toBase64());
    QTest::newRow("pictures, no image") << false << noImage;
    QTest::newRow("pictures, invalid Base64") << false << "@@@!!!";
    QTest::newRow("user log, no image") << true << noImage;
    QTest::newRow("user log, invalid Base64") << true << "@@@!!!";
}

void TestAccountReplies::undecodablePictureKeepsTheOlderFile()
{
    QFETCH(bool, userLog);
    QFETCH(QString, encoded);

    // No parse has run yet, so the folder has to be made before the older file can be written.
    QVERIFY(QDir().mkpath(m_avatars));
    const QString older = QDir(m_avatars).absoluteFilePath("alice.jpg");
    const QByteArray olderBytes = jpegPicture(Qt::yellow);
    {
        // The block ends the file's life here, which flushes and closes it before the request
        // runs.
        QFile file(older);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(olderBytes);
    }

    const QString path = storedPicture(userLog, encoded);
    QCOMPARE(path, QString());
    // Comparing the bytes shows that the older file was neither truncated nor written again; that
    // it still exists would not be enough.
    QCOMPARE(fileBytes(older), olderBytes);
    QCOMPARE(filesBelow(m_root->path()), QStringList{"cache/avatars/alice.jpg"});
}

// Returns "no reply" instead of an empty string when the request does not succeed. An empty path
// is a valid result for a picture that was refused, so the two must stay apart.
QString TestAccountReplies::storedPicture(bool userLog, const QString& encoded)
{
    if (userLog) {
        std::unique_ptr<UserLogRequest> request(logRequest());
        const QJsonArray reply{logEntry("alice", "AVATAR", "UPDATED", {{"image", encoded}})};
        // Sixty seconds instead of the default five leave room for the very large pictures that
        // come through here.
        if (!fetch(*request, logPath, TestAnswer::withStatus(200, json(reply)), 60000))
            return QStringLiteral("no reply");
        // value(0) gives a default entry when the list is empty, where first() would not be
        // allowed.
        return request->entries().value(0).avatar.path();
    }
    std::unique_ptr<AvatarsRequest> request(picturesRequest({"alice"}));
    const QJsonObject reply{{"alice", QJsonObject{{"avatar", encoded}}}};
    if (!fetch(*request, picturesPath, TestAnswer::withStatus(200, json(reply)), 60000))
        return QStringLiteral("no reply");
    return request->avatars().value(talk::userJid("alice")).path();
}

void TestAccountReplies::declaredHugePictureIsStoredWithinTheBound_data()
{
    QTest::addColumn<bool>("userLog");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QColor>("colour");

    // About 75 KB declaring 8000 × 8000 pixels: 256 MB when decoded as it declares.
    const QByteArray bomb = NuvvTest::declaredPng(8000, 8000, 0x80);
    // Makes sure the input itself is small, so that a high memory peak can only come from decoding
    // it.
    QVERIFY(bomb.size() < 1024 * 1024);
    // Kept at the largest side an avatar shows.
    const int side = Backend::Avatar::maxStoredSide;
    QTest::newRow("pictures, 8000 square") << false << bomb << QSize(side, side) << QColor(0x80, 0x80, 0x80);
    QTest::newRow("user log, 8000 square") << true << bomb << QSize(side, side) << QColor(0x80, 0x80, 0x80);
    const QByteArray tall = NuvvTest::declaredPng(100, 20000, 0x20);
    // The height is cut to the bound and the width follows in proportion, rounded down by integer
    // division. With a bound of 1000, for example, the width would be 100 * 1000 / 20000 = 5.
    QTest::newRow("pictures, tall") << false << tall << QSize(100 * side / 20000, side) << QColor(0x20, 0x20, 0x20);
    // Pictures already within the bound keep their 16 × 16 pixels; they are not enlarged to it.
    QTest::newRow("pictures, normal") << false << jpegPicture(Qt::red) << QSize(16, 16) << QColor(Qt::red);
    QTest::newRow("user log, normal") << true << jpegPicture(Qt::blue) << QSize(16, 16) << QColor(Qt::blue);
}

void TestAccountReplies::declaredHugePictureIsStoredWithinTheBound()
{
    QFETCH(bool, userLog);
    QFETCH(QByteArray, picture);
    QFETCH(QSize, stored);
    QFETCH(QColor, colour);

    // Created right before the request, and the rise is read right after it, so that reading the
    // stored file further down is not counted.
    const NuvvTest::PeakMemory memory;
    const QString path = storedPicture(userLog, QString::fromLatin1(picture.toBase64()));
    const qint64 rise = memory.rise();
    QCOMPARE(path, QDir(m_avatars).absoluteFilePath("alice.jpg"));
    // The limit lies well below the 256 MB that the square picture needs at its declared size. A
    // full decode followed by scaling down would store the right size and still fail here.
    QVERIFY2(rise >= 0 && rise < 100 * 1024 * 1024, qPrintable(QString::number(rise / 1024 / 1024) + " MB"));

    // size() comes from the file's header without decoding the picture. For the scaled read, a
    // very narrow picture fitted into 64 × 64 can round to a width of zero, as 5 × 1000 would (64
    // * 5 / 1000 = 0), so expandedTo() keeps each side at one pixel or more.
    QImageReader reader(path);
    QCOMPARE(reader.size(), stored);
    // Read back scaled: the middle of the picture keeps the colour that was sent.
    reader.setScaledSize(stored.scaled(64, 64, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    // The stored file is a JPEG, which is lossy, so each channel may differ by up to 8.
    QVERIFY2(qAbs(middle.red() - colour.red()) <= 8 && qAbs(middle.green() - colour.green()) <= 8
                 && qAbs(middle.blue() - colour.blue()) <= 8,
             qPrintable(middle.name()));
}

void TestAccountReplies::userLogEntries()
{
    std::unique_ptr<UserLogRequest> request(logRequest());
    // One entry for each case: a deletion that still carries an image, an added picture, a profile
    // change, an unknown event type and an unknown operation. The entries after the first use the
    // default time.
    const QJsonArray reply{
        logEntry("alice", "AVATAR", "DELETED", {{"etag", "gone"}, {"image", base64Jpeg(Qt::red)}}, 1544000000123.9),
        logEntry("bob", "AVATAR", "ADDED", {{"etag", "b2"}, {"image", base64Jpeg(Qt::blue)}}),
        logEntry("carol", "PROFILE", "UPDATED", {{"username", "carol"}, {"firstName", "Carol"}}),
        logEntry("dave", "BADGE", "ADDED", {{"username", "dave"}, {"image", base64Jpeg(Qt::red)}}),
        logEntry("erin", "PROFILE", "MOVED", {{"username", "erin"}}),
    };
    TestAnswer answer = TestAnswer::withStatus(200, json(reply));
    answer.header("X-Timestamp", "1544000009999");
    QVERIFY(fetch(*request, logPath, answer));
    // The value does not fit into 32 bits, hence toLongLong().
    QCOMPARE(request->rawHeader("X-Timestamp").toLongLong(), 1544000009999);

    const QList<UserLogEntry> entries = request->entries();
    QCOMPARE(entries.size(), 5);

    const UserLogEntry& deleted = entries.at(0);
    QCOMPARE(deleted.username, talk::userJid("alice"));
    // The fraction is cut off, not rounded: 1544000000123.9 becomes 1544000000123.
    QCOMPARE(deleted.time, QDateTime::fromMSecsSinceEpoch(1544000000123, Qt::UTC));
    QCOMPARE(deleted.time.timeSpec(), Qt::UTC);
    QCOMPARE(deleted.entryType, EntryType::AVATAR);
    QCOMPARE(deleted.operationType, OperationType::DELETED);
    QCOMPARE(deleted.avatar.userName(), talk::userJid("alice"));
    QCOMPARE(deleted.avatar.etag(), QStringLiteral("gone"));
    // The entry came with a valid image, but a deletion keeps only the user and the etag.
    QCOMPARE(deleted.avatar.path(), QString());
    QCOMPARE(deleted.account.username(), QString());

    const UserLogEntry& added = entries.at(1);
    QCOMPARE(added.entryType, EntryType::AVATAR);
    QCOMPARE(added.operationType, OperationType::ADDED);
    QCOMPARE(added.avatar.etag(), QStringLiteral("b2"));
    QCOMPARE(added.avatar.path(), QDir(m_avatars).absoluteFilePath("bob.jpg"));
    // Pixel (8, 8) is near the middle of the 16 × 16 picture; the loose bound allows for JPEG
    // loss.
    QCOMPARE(QImage(added.avatar.path()).pixelColor(8, 8).blue() > 200, true);

    const UserLogEntry& profile = entries.at(2);
    QCOMPARE(profile.entryType, EntryType::PROFILE);
    QCOMPARE(profile.account.username(), talk::userJid("carol"));
    QCOMPARE(profile.account.firstName(), QStringLiteral("Carol"));
    // A profile entry leaves its avatar at the default, just as the deleted picture above leaves
    // its account empty.
    QCOMPARE(profile.avatar.userName(), QString());
    QCOMPARE(profile.avatar.path(), QString());

    // An unknown type reads as -1 and fills neither account nor avatar, although the content names
    // a user and holds an image. The operation is still read.
    const UserLogEntry& unknownType = entries.at(3);
    QCOMPARE(int(unknownType.entryType), -1);
    QCOMPARE(unknownType.operationType, OperationType::ADDED);
    QCOMPARE(unknownType.account.username(), QString());
    QCOMPARE(unknownType.avatar.userName(), QString());

    // The reverse case: an unknown operation reads as -1 while the type and the account are still
    // filled.
    const UserLogEntry& unknownOperation = entries.at(4);
    QCOMPARE(unknownOperation.entryType, EntryType::PROFILE);
    QCOMPARE(int(unknownOperation.operationType), -1);
    QCOMPARE(unknownOperation.account.username(), talk::userJid("erin"));

    // Only the added picture was written; the deleted one and the unknown type wrote nothing.
    QCOMPARE(filesBelow(m_root->path()), QStringList{"cache/avatars/bob.jpg"});
}

// Status 422 has to end the request at once, with the flag for a full roster set and no second
// attempt. The request first succeeds with one entry, so that the test can also see what the
// refusal does to results already held.
void TestAccountReplies::userLogRefusalAsksForTheFullRoster()
{
    std::unique_ptr<UserLogRequest> request(logRequest());
    QVERIFY(fetch(*request, logPath,
                  TestAnswer::withStatus(200, json(QJsonArray{logEntry("bob", "PROFILE", "UPDATED", {})}))));
    QCOMPARE(request->entries().size(), 1);

    // Drops the first, successful request from the log, so the count below covers only the refused
    // one.
    m_service.clearLog();
    m_service.script("POST", logPath, {TestAnswer::withStatus(422, "{\"message\": \"too old\"}")});
    // The spies are made after the first fetch; otherwise its replyReady would be counted too.
    QSignalSpy failed(request.get(), &AbstractHttpRequest::replyFailed);
    QSignalSpy ready(request.get(), &AbstractHttpRequest::replyReady);
    QSignalSpy unauthorised(request.get(), &AbstractHttpRequest::replyUnauthorized);
    request->sendRequest();
    QVERIFY(failed.wait(5000));
    QVERIFY(request->fullRosterFetchRequired());
    // Leaves time for an unwanted retry or a second signal to show up; without the pause the
    // counts below could pass too early.
    QTest::qWait(300);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ready.count(), 0);
    QCOMPARE(unauthorised.count(), 0);
    QCOMPARE(m_service.requestCount(logPath), 1);
    // The entry from the earlier reply is still there: a refusal does not clear the results.
    QCOMPARE(request->entries().size(), 1);
}

void TestAccountReplies::userLogOtherFailuresAreRetried()
{
    std::unique_ptr<UserLogRequest> request(logRequest());
    request->setRetryCount(1);
    m_service.script("POST", logPath, {TestAnswer::withStatus(500)});
    QSignalSpy failed(request.get(), &AbstractHttpRequest::replyFailed);
    request->sendRequest();
    QVERIFY(failed.wait(5000));
    // The first attempt plus the one retry allowed by setRetryCount(1).
    QCOMPARE(m_service.requestCount(logPath), 2);
    // A server error must not be taken for the refusal that asks for a full roster.
    QVERIFY(!request->fullRosterFetchRequired());
    QCOMPARE(request->errorMessage(), QString());
}

void TestAccountReplies::badRepliesGiveEmptyResults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("body");
    // Number of results; the picture request asked for alice and bob.
    QTest::addColumn<int>("results");

    const QByteArray notJson("<html>Service Unavailable</html>");
    for (const char* kind : {"roster", "profiles", "user log"})
        QTest::addRow("%s, not JSON", kind) << QString(kind) << notJson << 0;

    QTest::newRow("roster, object") << "roster" << QByteArray("{\"username\": \"alice\"}") << 0;
    QTest::newRow("profiles, object") << "profiles" << QByteArray("{\"alice\": {}}") << 0;
    QTest::newRow("user log, object") << "user log" << QByteArray("{\"actualUser\": \"alice\"}") << 0;
    QTest::newRow("empty body") << "roster" << QByteArray() << 0;

    // Elements that are not objects become empty records under the empty key.
    QTest::newRow("roster, numbers") << "roster" << QByteArray("[1, \"x\", null]") << 1;
    // Accounts are kept in a hash by user name, so the three roster elements above share the empty
    // key and count as one. The user log is a list, so its two elements stay two entries.
    QTest::newRow("user log, numbers") << "user log" << QByteArray("[1, 2]") << 2;

    // Numbers where texts are expected read as empty texts.
    QTest::newRow("roster, numeric name") << "roster" << QByteArray("[{\"username\": 5, \"firstName\": 6}]") << 1;
    // Two results: alice without path or etag, and the placeholder for bob. An entry that is an
    // object with wrong value types is accepted; one that is no object at all makes the reply
    // fail, as malformedPictureRepliesFail() shows.
    QTest::newRow("pictures, numeric picture")
        << "pictures" << QByteArray("{\"alice\": {\"avatar\": 5, \"etag\": 6}}") << 2;
    QTest::newRow("user log, numbers for texts")
        << "user log"
        << QByteArray("[{\"actualUser\": 5, \"time\": \"soon\", \"eventType\": 2, \"details\": "
                      "{\"operationType\": 1, \"jsonContent\": {\"image\": 3}}}]")
        << 1;
}

void TestAccountReplies::badRepliesGiveEmptyResults()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, body);
    QFETCH(int, results);

    const TestAnswer answer = TestAnswer::withStatus(200, body);
    // Stays -1 for a kind that matches no branch, so a misspelt row fails instead of passing with
    // zero results.
    int count = -1;
    if (kind == "roster") {
        RosterRequest request(m_session.get());
        QVERIFY(fetch(request, rosterPath, answer));
        count = request.accounts().size();
        // Guards cbegin(), which must not be read on an empty hash. The check itself is that the
        // record is filed under its own user name.
        if (results == 1)
            QVERIFY(request.accounts().contains(request.accounts().cbegin()->username()));
    } else if (kind == "profiles") {
        AccountsRequest request(m_session.get());
        QVERIFY(fetch(request, profilesPath, answer));
        count = request.accounts().size();
    } else if (kind == "pictures") {
        std::unique_ptr<AvatarsRequest> request(picturesRequest({"alice", "bob"}));
        QVERIFY(fetch(*request, picturesPath, answer));
        count = request->avatars().size();
        for (const Backend::Avatar& avatar : request->avatars()) {
            QCOMPARE(avatar.path(), QString());
            QCOMPARE(avatar.etag(), QString());
        }
    } else if (kind == "user log") {
        std::unique_ptr<UserLogRequest> request(logRequest());
        QVERIFY(fetch(*request, logPath, answer));
        count = request->entries().size();
        for (const UserLogEntry& entry : request->entries()) {
            QCOMPARE(int(entry.entryType), -1);
            QCOMPARE(int(entry.operationType), -1);
            QCOMPARE(entry.time, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        }
    }
    QCOMPARE(count, results);
    // Nothing was written for any of them.
    QCOMPARE(filesBelow(m_root->path()), QStringList());
}

void TestAccountReplies::malformedPictureRepliesFail_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not JSON") << QByteArray("<html>Service Unavailable</html>");
    QTest::newRow("empty body") << QByteArray();
    QTest::newRow("array") << QByteArray("[{\"alice\": {}}]");
    QTest::newRow("entry not an object") << QByteArray("{\"alice\": 5}");
    // Alice's entry is good and comes before bob's, since QJsonObject keeps its keys sorted. The
    // test still expects no file and no avatar for her, so a picture must not be left on disk once
    // a later entry turns out bad.
    QTest::newRow("one good entry beside a bad one")
        << json(QJsonObject{{"alice", QJsonObject{{"avatar", base64Jpeg(Qt::red)}, {"etag", "a1"}}}, {"bob", "x"}});
}

// No requested user may lose a picture to a placeholder made from a reply that did not parse.
void TestAccountReplies::malformedPictureRepliesFail()
{
    QFETCH(QByteArray, body);
    std::unique_ptr<AvatarsRequest> request(picturesRequest({"alice", "bob"}));
    // Scripted here and not through fetch(), which waits for the replyReady that must not come.
    m_service.script("POST", picturesPath, {TestAnswer::withStatus(200, body)});
    QSignalSpy ready(request.get(), &AbstractHttpRequest::replyReady);
    QSignalSpy failed(request.get(), &AbstractHttpRequest::replyFailed);
    request->sendRequest();
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ready.count(), 0);
    QVERIFY(request->avatars().isEmpty());
    QCOMPARE(filesBelow(m_root->path()), QStringList());
    // A malformed body with status 200 counts as final at this point: it was asked for once and
    // not again before the failure was reported.
    QCOMPARE(m_service.requestCount(picturesPath), 1);
}

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file; without
// it the class's meta-object code would be missing when linking.
NUVV_TEST_GUILESS_MAIN(TestAccountReplies)
#include "tst_accountreplies.moc"
