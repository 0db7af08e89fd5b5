/*
 * Qt Test suite that sends bug reports and call quality feedback to a test HTTP service and checks
 * the multipart body and headers that arrive. Before a test function or data row runs, a fresh
 * signed-in session is made and the service's log is cleared and its answers scripted. A test then
 * fills in a request, passes it to upload(), which sends it and hands back the logged copy, and
 * looks up parts by name in that copy. The main themes are the exact JSON, the placeholders for
 * unset fields, and which files still fit beside the JSON under a size limit.
 */
#include "requests/bugreportrequest.h"
#include "requests/callqualityfeedbackrequest.h"
#include "support/network/signedinsession.h"
#include "testmain.h"
#include "testservice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using NuvvTest::LoggedPart;
using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

// Answers are scripted and logged requests are looked up under these paths, so a request that
// posts elsewhere makes upload() return an empty result.
const QString bugReportPath = QStringLiteral("/v3/feedback/bug-report");
const QString callQualityPath = QStringLiteral("/v3/feedback/call-quality");
// Handed to the session in init() and expected back in the Authorization header, after the
// "NUVVAUTH: " prefix.
const QByteArray token = "feedback-token";

// The result points into the given request, so it is valid only as long as that request lives.
// Callers keep the request in a local variable, or finish with the part inside the same full
// expression when they pass a temporary.
const LoggedPart* partNamed(const LoggedRequest& request, const QByteArray& name)
{
    for (const LoggedPart& part : request.parts) {
        if (part.name == name)
            return &part;
    }
    // Null means that the part was not sent; the budget and archive tests compare against it to
    // see whether a file was dropped.
    return nullptr;
}

// Sorting makes comparisons independent of the order of the parts in the body, so the lists that
// tests expect must be written in sorted order too.
QStringList partNames(const LoggedRequest& request)
{
    QStringList names;
    for (const LoggedPart& part : request.parts)
        names << QString::fromUtf8(part.name);
    names.sort();
    return names;
}

// A missing part and unparsable JSON both give an empty object, so such a failure shows up in the
// caller's value checks instead of as a crash.
QJsonObject jsonPart(const LoggedRequest& request, const QByteArray& name)
{
    const LoggedPart* part = partNamed(request, name);
    return part ? QJsonDocument::fromJson(part->content).object() : QJsonObject();
}

// Leaves communications, multimedia and webcam unset. bugReportJson() fills them in afterwards,
// while callQualityJson() relies on them being unset to see their placeholders.
FeedbackEnvironment environment()
{
    FeedbackEnvironment details;
    details.deviceModel = QStringLiteral("Example Book 13");
    details.processor = QStringLiteral("8 x 2.4 GHz");
    details.memory = QStringLiteral("16 GB");
    details.network = QStringLiteral("eth0");
    details.mainCircuitBoard = QStringLiteral("Board 7");
    return details;
}

} // namespace

// Qt Test runs the private slots as tests, feeds a slot from the one with the same name plus
// "_data", and calls init() and cleanup() around each data row as well. Rows therefore never share
// a session, but they do share the service and the temporary directory.
class TestFeedbackRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bugReportJson();
    void bugReportTextsNotAvailable();
    void bugReportHeaders();
    void bugReportBudget_data();
    void bugReportBudget();
    void skippedAttachmentsLeaveGapsInTheNumbering();
    void attachmentPartsCarryTheirMimeType();
    void quotesInFileNamesStayInsideTheHeader();
    void feedbackWithoutSessionFails();

    void callQualityJson();
    void callQualityConnections_data();
    void callQualityConnections();
    void callQualityEmptyFields();
    void callQualityArchiveLimit_data();
    void callQualityArchiveLimit();

private:
    // Sends and returns what the service received.
    LoggedRequest upload(AbstractHttpRequest* request, const QString& path);

    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
    // Lives for the whole suite, so files from earlier tests stay in it. Tests use file names of
    // their own, and a file that is written again for each row is opened with Truncate.
    QTemporaryDir m_files;
};

void TestFeedbackRequests::initTestCase()
{
    QVERIFY(m_service.start());
    QVERIFY(m_files.isValid());
    // Points the environment variable at the test service before init() creates the first session.
    qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
    // The JSON tests expect this version back as "applicationVersion".
    QCoreApplication::setApplicationVersion(QStringLiteral("15.0.0-test"));
}

// The log has to start empty because upload() accepts exactly one request per path and
// feedbackWithoutSessionFails() expects none at all, which also means that making the session here
// must not leave an entry in the log.
void TestFeedbackRequests::init()
{
    m_service.clearLog();
    m_session = NuvvTest::signedInSession(m_service, token);
    QVERIFY(m_session);
    m_service.script("POST", bugReportPath, {TestAnswer::withStatus(201, "{}")});
    m_service.script("POST", callQualityPath, {TestAnswer::withStatus(201, "{}")});
}

// Requests hold the session as a raw pointer. They are local to the test functions, so they are
// already gone when the session is destroyed here.
void TestFeedbackRequests::cleanup()
{
    m_session.reset();
}

// Waits up to five seconds for replyReady and then requires exactly one logged request for the
// path. A test that sends twice to one path, as the probes do, must clear the log in between. The
// request is returned by value, so the result survives a later clearLog().
LoggedRequest TestFeedbackRequests::upload(AbstractHttpRequest* request, const QString& path)
{
    QSignalSpy ready(request, &AbstractHttpRequest::replyReady);
    request->sendRequest();
    // An empty request stands for failure because QVERIFY contains a plain return and cannot be
    // used in a function that returns a value. The caller then fails on the missing part or
    // header.
    if (!ready.wait(5000) || m_service.requestCount(path) != 1)
        return LoggedRequest();
    return m_service.requests(path).first();
}

void TestFeedbackRequests::bugReportJson()
{
    BugReportRequest request(m_session.get());
    QCOMPARE(request.requestType(), int(AbstractHttpRequest::BugReport));
    request.setAccountId(QStringLiteral("4711"));
    request.setAdditionalInfo(QStringLiteral("info"));
    request.setDescription(QStringLiteral("It crashed."));
    request.setStepsToReproduce(QStringLiteral("Open, close"));
    request.setEmail(QStringLiteral("alice@mail.example"));
    request.setExpectedBehavior(QStringLiteral("No crash"));
    request.setRealName(QStringLiteral("Alice Example"));
    request.setSummary(QStringLiteral("Crash"));
    request.setUserName(QStringLiteral("alice"));
    request.setBugProbability(BugReportRequest::BugProbability::P2);
    request.setBugSeverity(BugReportRequest::BugSeverity::S1);
    request.setPriority(BugReportRequest::BugPriority::MAJOR);
    // Adds the three fields that environment() leaves out, so that here only virusProtection keeps
    // the "N/A" placeholder.
    FeedbackEnvironment details = environment();
    details.communications = QStringLiteral("wifi");
    details.multimedia = QStringLiteral("HDA");
    details.webcam = QStringLiteral("UVC");
    request.setEnvironment(details);

    const LoggedRequest sent = upload(&request, bugReportPath);
    QCOMPARE(request.httpStatusCode(), 201);
    // QJsonObject keeps its keys sorted, so the order written here does not matter, but spelling
    // and case do, since the serialized bytes are compared. Note that "component" is lower case
    // here, while callQualityJson() expects it in upper case.
    const QJsonObject expected{
        {"accountId", "4711"},
        {"additionalInfo", "info"},
        {"description", "It crashed."},
        {"stepsToReproduce", "Open, close"},
        {"email", "alice@mail.example"},
        {"expectedBehavior", "No crash"},
        {"realName", "Alice Example"},
        {"summary", "Crash"},
        {"userName", "alice"},
        {"applicationVersion", "15.0.0-test"},
        {"bugProbability", "P2"},
        {"bugSeverity", "S1"},
        {"priority", "MAJOR"},
        {"component", "linux"},
        {"reciveNotifications", false},
        {"environment",
         QJsonObject{{"communications", "wifi"},
                     {"deviceModel", "Example Book 13"},
                     {"mainCircuitBoard", "Board 7"},
                     {"memory", "16 GB"},
                     {"multimedia", "HDA"},
                     {"network", "eth0"},
                     {"processor", "8 x 2.4 GHz"},
                     {"virusProtection", "N/A"},
                     {"webcam", "UVC"},
                     {"operatingSystem", "LINUX"}}},
    };
    const LoggedPart* part = partNamed(sent, "bug-report");
    QVERIFY(part);
    // Compact JSON in a part without a file name or a type of its own.
    QCOMPARE(part->content, QJsonDocument(expected).toJson(QJsonDocument::Compact));
    QCOMPARE(part->fileName, QByteArray());
    QCOMPARE(part->contentType, QByteArray());
}

// An untouched report still carries its keys: texts become "N/A" and the three enumerations become
// "UNKNOWN".
void TestFeedbackRequests::bugReportTextsNotAvailable()
{
    BugReportRequest request(m_session.get());
    const LoggedRequest sent = upload(&request, bugReportPath);
    const QJsonObject json = jsonPart(sent, "bug-report");
    for (const char* key : {"accountId", "additionalInfo", "description", "email", "expectedBehavior", "realName",
                            "stepsToReproduce", "summary", "userName"})
        QCOMPARE(json.value(QLatin1String(key)).toString(), QStringLiteral("N/A"));
    QCOMPARE(json.value("bugProbability").toString(), QStringLiteral("UNKNOWN"));
    QCOMPARE(json.value("bugSeverity").toString(), QStringLiteral("UNKNOWN"));
    QCOMPARE(json.value("priority").toString(), QStringLiteral("UNKNOWN"));

    const QJsonObject environment = json.value("environment").toObject();
    // These fields are sent as empty strings, unlike the "N/A" group below. Comparing QJsonValue
    // objects matters: a missing key gives an undefined value, which differs from an empty string,
    // whereas toString() would return an empty string for both.
    for (const char* key : {"communications", "deviceModel", "mainCircuitBoard", "memory", "network", "processor"})
        QCOMPARE(environment.value(QLatin1String(key)), QJsonValue(QString()));
    for (const char* key : {"multimedia", "webcam", "virusProtection"})
        QCOMPARE(environment.value(QLatin1String(key)).toString(), QStringLiteral("N/A"));
}

void TestFeedbackRequests::bugReportHeaders()
{
    BugReportRequest request(m_session.get());
    const LoggedRequest sent = upload(&request, bugReportPath);
    QCOMPARE(sent.method, QByteArray("POST"));
    QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
    QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
    QCOMPARE(sent.header("Authorization"), QByteArray("NUVVAUTH: ") + token);
    // With no size limit set, the JSON is the only part; not even an empty archive is sent.
    QCOMPARE(partNames(sent), QStringList{QStringLiteral("bug-report")});
}

// The two limits differ at the edge. An archive must be strictly smaller than its budget, so slack
// 1 is sent and slack 0 is dropped, while an attachment may use up the rest exactly, so 1000 bytes
// fit into 1000 and 1001 do not.
void TestFeedbackRequests::bugReportBudget_data()
{
    // The archive is the budget that the JSON leaves (the size limit minus the JSON's
    // size) less archiveSlack; the attachment is what the archive leaves less
    // attachmentSlack, or empty.
    QTest::addColumn<int>("archiveSlack");
    QTest::addColumn<int>("attachmentSlack");
    QTest::addColumn<bool>("archiveSent");
    QTest::addColumn<bool>("attachmentSent");
    QTest::addColumn<bool>("noLimit");

    QTest::newRow("archive fits with a byte to spare") << 1 << -1 << true << false << false;
    // The archive is dropped for lack of one byte, and the attachment, which is an empty file
    // here, still gets its part.
    QTest::newRow("archive exactly fills the budget") << 0 << 0 << false << true << false;
    QTest::newRow("attachment exactly fills the rest") << 1000 << 0 << true << true << false;
    QTest::newRow("attachment a byte too large") << 1000 << -1 << true << false << false;
    // A limit of 0 keeps both files out, even the empty attachment, and leaves just the JSON.
    QTest::newRow("limit 0") << 0 << 0 << false << false << true;
}

void TestFeedbackRequests::bugReportBudget()
{
    QFETCH(int, archiveSlack);
    QFETCH(int, attachmentSlack);
    QFETCH(bool, noLimit);

    // The JSON is the same for every row; measure it once with an empty report.
    BugReportRequest probe(m_session.get());
    probe.setSummary(QStringLiteral("budget"));
    // The temporary returned by upload() lives until the end of this statement, so the part
    // pointer is still valid when the size is read.
    const qint64 jsonSize = partNamed(upload(&probe, bugReportPath), "bug-report")->content.size();
    // Without this the second upload() would count two requests for the path and return an empty
    // result.
    m_service.clearLog();

    const qint64 limit = 20000;
    // Both requests carry the same summary, so the measured JSON size also holds for the second
    // one. If the JSON took 700 bytes, for example, the budget would be 19300 and an archive with
    // slack 1000 would be 18300 bytes long.
    const qint64 budget = limit - jsonSize;
    const QByteArray archive(int(budget - archiveSlack), 'z');
    const qint64 remaining = archiveSlack > 0 ? archiveSlack : 0;
    const QString attachmentPath = m_files.filePath(QStringLiteral("budget.txt"));
    QFile attachment(attachmentPath);
    QVERIFY(attachment.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A negative slack makes the file larger than the rest: slack -1 with 1000 bytes remaining
    // writes 1001. The lower bound of 0 keeps the size from going negative.
    attachment.write(QByteArray(int(qMax<qint64>(0, remaining - attachmentSlack)), 'a'));
    attachment.close();

    BugReportRequest request(m_session.get());
    request.setSummary(QStringLiteral("budget"));
    request.setArchive(archive);
    request.setAttachments({attachmentPath});
    request.setSizeLimit(noLimit ? 0 : limit);
    const LoggedRequest sent = upload(&request, bugReportPath);

    const LoggedPart* archivePart = partNamed(sent, "file");
    // QTEST compares with the named column of the current row, which is why archiveSent and
    // attachmentSent are not fetched above.
    QTEST(archivePart != nullptr, "archiveSent");
    if (archivePart) {
        QCOMPARE(archivePart->fileName, QByteArray("report.zip"));
        QCOMPARE(archivePart->contentType, QByteArray("application/zip"));
        QCOMPARE(archivePart->content, archive);
    }
    QTEST(partNamed(sent, "file_1") != nullptr, "attachmentSent");
    // The JSON part is sent in every row, whichever files were dropped.
    QVERIFY(partNamed(sent, "bug-report"));
}

void TestFeedbackRequests::skippedAttachmentsLeaveGapsInTheNumbering()
{
    const QString missing = m_files.filePath(QStringLiteral("missing.txt"));
    const QString b = m_files.filePath(QStringLiteral("b.txt"));
    const QString c = m_files.filePath(QStringLiteral("c.log"));
    const QString unreadable = m_files.filePath(QStringLiteral("secret.txt"));
    for (const QString& path : {b, c, unreadable}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each file names itself in its content, so the checks below can tell whether a part
        // number belongs to the right file.
        file.write("content of " + QFileInfo(path).fileName().toUtf8());
    }
    // Leaves only write permission for the owner, so that the file exists but normally cannot be
    // opened for reading.
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    // A superuser reads it all the same.
    const bool readable = QFile(unreadable).open(QIODevice::ReadOnly);

    BugReportRequest request(m_session.get());
    // Part numbers follow the position in this list, counted from 1, and a skipped entry still
    // uses up its number. The missing file takes 1, b.txt is file_2, c.log is file_3, the
    // unreadable file takes 4 and the directory, which is never sent, takes 5.
    request.setAttachments({missing, b, c, unreadable, m_files.path()});
    request.setSizeLimit(1 << 20);
    const LoggedRequest sent = upload(&request, bugReportPath);
    // Restored only after upload() has returned, so the file stays unreadable for the whole
    // upload.
    QFile::setPermissions(unreadable, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The empty archive fits the budget too.
    QStringList expected{QStringLiteral("bug-report"), QStringLiteral("file"), QStringLiteral("file_2"),
                         QStringLiteral("file_3")};
    // file_4 sorts last, so appending it keeps the expected list in the order that partNames()
    // produces.
    if (readable)
        expected << QStringLiteral("file_4");
    QCOMPARE(partNames(sent), expected);
    QCOMPARE(partNamed(sent, "file_2")->fileName, QByteArray("b.txt"));
    QCOMPARE(partNamed(sent, "file_2")->content, QByteArray("content of b.txt"));
    QCOMPARE(partNamed(sent, "file_3")->fileName, QByteArray("c.log"));
}

void TestFeedbackRequests::attachmentPartsCarryTheirMimeType()
{
    QFile png(m_files.filePath(QStringLiteral("shot.png")));
    QVERIFY(png.open(QIODevice::WriteOnly));
    // These eight bytes are the standard PNG signature, so name and content agree on the type.
    png.write("\x89PNG\r\n\x1a\n");
    png.close();
    QFile text(m_files.filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("plain words\n");
    text.close();
    QFile json(m_files.filePath(QStringLiteral("state.json")));
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write("{}");
    json.close();

    BugReportRequest request(m_session.get());
    request.setAttachments({png.fileName(), text.fileName(), json.fileName()});
    request.setSizeLimit(1 << 20);
    const LoggedRequest sent = upload(&request, bugReportPath);
    // The comparison is exact, so a parameter such as a charset after the type would fail the
    // test.
    QCOMPARE(partNamed(sent, "file_1")->contentType, QByteArray("image/png"));
    QCOMPARE(partNamed(sent, "file_2")->contentType, QByteArray("text/plain"));
    QCOMPARE(partNamed(sent, "file_3")->contentType, QByteArray("application/json"));
    QCOMPARE(partNamed(sent, "file_1")->content.left(4), QByteArray("\x89PNG"));
}

// A raw quote would end the quoted file name in the part's header early. Each one is expected as
// %22, so the name with "hi" in quotes arrives as say %22hi%22.txt and the content is untouched.
void TestFeedbackRequests::quotesInFileNamesStayInsideTheHeader()
{
    const QString path = m_files.filePath(QStringLiteral("say \"hi\".txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hi");
    file.close();

    BugReportRequest request(m_session.get());
    request.setAttachments({path});
    request.setSizeLimit(1 << 20);
    const LoggedRequest sent = upload(&request, bugReportPath);
    QCOMPARE(partNames(sent),
             (QStringList{QStringLiteral("bug-report"), QStringLiteral("file"), QStringLiteral("file_1")}));
    QCOMPARE(partNamed(sent, "file_1")->fileName, QByteArray("say %22hi%22.txt"));
    QCOMPARE(partNamed(sent, "file_1")->content, QByteArray("hi"));
}

// A request built without a session must fail during sendRequest() itself: the signal is counted
// right after the call, with no event loop running in between. Nothing may reach the service, and
// the attachment must still be on disk.
void TestFeedbackRequests::feedbackWithoutSessionFails()
{
    const QString path = m_files.filePath(QStringLiteral("kept.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();

    BugReportRequest bugReport(nullptr);
    bugReport.setAttachments({path});
    bugReport.setArchive("PK");
    bugReport.setSizeLimit(1 << 20);
    CallQualityFeedbackRequest callQuality(nullptr);
    // The casts give both list elements the same pointer type, without which the list in the loop
    // would have no common type to deduce.
    for (AbstractHttpRequest* request : {static_cast<AbstractHttpRequest*>(&bugReport),
                                         static_cast<AbstractHttpRequest*>(&callQuality)}) {
        QSignalSpy failed(request, &AbstractHttpRequest::replyFailed);
        request->sendRequest();
        QCOMPARE(failed.count(), 1);
    }
    QCOMPARE(m_service.requests().size(), 0);
    QVERIFY(QFile::exists(path));
}

void TestFeedbackRequests::callQualityJson()
{
    CallQualityFeedbackRequest request(m_session.get());
    QCOMPARE(request.requestType(), int(AbstractHttpRequest::CallQualityFeedback));
    request.setAccountId(QStringLiteral("4711"));
    request.setRealName(QStringLiteral("Alice Example"));
    request.setUserName(QStringLiteral("alice"));
    request.setInitiator(QStringLiteral("alice"));
    request.setOtherAudioIssues(QStringLiteral("hum"));
    request.setOtherVideoIssues(QStringLiteral("frozen"));
    // Two participants make this a one-to-one call, hence "p2P" is true in the expected
    // connection. The order of the names is kept in the JSON.
    request.setParticipants({QStringLiteral("bob"), QStringLiteral("alice")});
    request.setAudioIssues({QStringLiteral("ECHO"), QStringLiteral("NOISE")});
    request.setVideoIssues({QStringLiteral("BLURRY")});
    request.setRating(CallQualityFeedbackRequest::RatingType::BAD);
    request.setCallType(CallQualityFeedbackRequest::CallType::VIDEO);
    request.setCallStartTime(1537370000);
    request.setCallEndTime(1537370600);
    request.setEnvironment(environment());
    // The hex escape ends at the "l" because that is not a hex digit; text starting with a to f or
    // a digit would be swallowed into the escape.
    request.setArchive("PK\x03\x04logs");

    const LoggedRequest sent = upload(&request, callQualityPath);
    QCOMPARE(sent.method, QByteArray("POST"));
    QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
    QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
    QCOMPARE(sent.header("Authorization"), QByteArray("NUVVAUTH: ") + token);

    // Both ends of the connection are expected with these placeholders, since the test sets no
    // connection details.
    const QJsonObject candidate{{"address", "N/A"}, {"name", "N/A"}, {"networkName", "N/A"}, {"protocol", "N/A"},
                                {"type", "N/A"}};
    const QJsonObject expected{
        {"accountId", "4711"},
        {"realName", "Alice Example"},
        {"userName", "alice"},
        {"initiator", "alice"},
        {"otherAudioIssues", "hum"},
        {"otherVideoIssues", "frozen"},
        {"applicationVersion", "15.0.0-test"},
        {"component", "LINUX"},
        {"environment",
         QJsonObject{{"communications", ""},
                     {"deviceModel", "Example Book 13"},
                     {"mainCircuitBoard", "Board 7"},
                     {"memory", "16 GB"},
                     {"multimedia", "N/A"},
                     {"network", "eth0"},
                     {"processor", "8 x 2.4 GHz"},
                     {"virusProtection", "N/A"},
                     {"webcam", "N/A"},
                     {"operatingSystem", "LINUX"}}},
        {"callStartTime", 1537370000},
        {"callEndTime", 1537370600},
        {"rating", "BAD"},
        {"callType", "VIDEO"},
        {"participants", QJsonArray{"bob", "alice"}},
        {"audioIssues", QJsonArray{"ECHO", "NOISE"}},
        {"videoIssues", QJsonArray{"BLURRY"}},
        {"connections", QJsonArray{QJsonObject{{"localCandidate", candidate},
                                               {"remoteCandidate", candidate},
                                               {"received", 0},
                                               {"sent", 0},
                                               {"p2P", true}}}},
    };
    const LoggedPart* part = partNamed(sent, "call-quality-feedback");
    QVERIFY(part);
    QCOMPARE(part->content, QJsonDocument(expected).toJson(QJsonDocument::Compact));
    QCOMPARE(part->contentType, QByteArray());

    const LoggedPart* archive = partNamed(sent, "file");
    QVERIFY(archive);
    QCOMPARE(archive->fileName, QByteArray("logs.zip"));
    QCOMPARE(archive->contentType, QByteArray("application/zip"));
    QCOMPARE(archive->content, QByteArray("PK\x03\x04logs"));
}

// Only the row with exactly two participants expects "p2P" to be true; one, three or none give
// false. An empty list is sent as a single "N/A" entry instead of an empty array.
void TestFeedbackRequests::callQualityConnections_data()
{
    QTest::addColumn<QStringList>("participants");
    QTest::addColumn<QJsonArray>("sentParticipants");
    QTest::addColumn<bool>("p2P");

    QTest::newRow("one-to-one") << QStringList{"bob", "alice"} << QJsonArray{"bob", "alice"} << true;
    QTest::newRow("conference") << QStringList{"bob", "carl", "alice"} << QJsonArray{"bob", "carl", "alice"} << false;
    QTest::newRow("alone") << QStringList{"alice"} << QJsonArray{"alice"} << false;
    QTest::newRow("nobody") << QStringList() << QJsonArray{"N/A"} << false;
}

void TestFeedbackRequests::callQualityConnections()
{
    QFETCH(QStringList, participants);
    CallQualityFeedbackRequest request(m_session.get());
    request.setParticipants(participants);
    const QJsonObject json = jsonPart(upload(&request, callQualityPath), "call-quality-feedback");
    QTEST(json.value("participants").toArray(), "sentParticipants");
    const QJsonArray connections = json.value("connections").toArray();
    // There is one connection entry whatever the number of participants, even when there are none.
    QCOMPARE(connections.size(), 1);
    QTEST(connections.first().toObject().value("p2P").toBool(), "p2P");
}

// Unset texts become "N/A", unset lists become an array holding a single "N/A", and the
// enumerations become "UNKNOWN".
void TestFeedbackRequests::callQualityEmptyFields()
{
    CallQualityFeedbackRequest request(m_session.get());
    const QJsonObject json = jsonPart(upload(&request, callQualityPath), "call-quality-feedback");
    for (const char* key : {"accountId", "realName", "userName", "initiator", "otherAudioIssues", "otherVideoIssues"})
        QCOMPARE(json.value(QLatin1String(key)).toString(), QStringLiteral("N/A"));
    for (const char* key : {"participants", "audioIssues", "videoIssues"})
        QCOMPARE(json.value(QLatin1String(key)).toArray(), QJsonArray{"N/A"});
    QCOMPARE(json.value("rating").toString(), QStringLiteral("UNKNOWN"));
    QCOMPARE(json.value("callType").toString(), QStringLiteral("UNKNOWN"));
    // Compared as a QJsonValue so that a missing key, which is undefined, does not pass for a time
    // of 0.
    QCOMPARE(json.value("callStartTime"), QJsonValue(0));
    QCOMPARE(json.value("environment").toObject().value("processor"), QJsonValue(QString()));
}

// The slack is the number of bytes by which JSON and archive together stay below 20 MiB. As with
// bug reports, the archive must stay strictly below the limit, so filling it exactly already drops
// the archive.
void TestFeedbackRequests::callQualityArchiveLimit_data()
{
    QTest::addColumn<int>("slack");
    QTest::addColumn<bool>("archiveSent");
    QTest::newRow("a byte under 20 MiB") << 1 << true;
    QTest::newRow("exactly 20 MiB") << 0 << false;
    QTest::newRow("over 20 MiB") << -100 << false;
}

void TestFeedbackRequests::callQualityArchiveLimit()
{
    QFETCH(int, slack);
    CallQualityFeedbackRequest probe(m_session.get());
    // An empty request yields the same JSON as the one sent below, because the archive travels in
    // a part of its own.
    const qint64 jsonSize = partNamed(upload(&probe, callQualityPath), "call-quality-feedback")->content.size();
    m_service.clearLog();

    CallQualityFeedbackRequest request(m_session.get());
    // 20971520 is 20 x 1024 x 1024. With slack 1 the JSON and the archive add up to 20971519 bytes
    // and the archive is sent; with slack -100 they add up to 20971620 and it is not.
    request.setArchive(QByteArray(int(20971520 - jsonSize - slack), 'z'));
    request.setTimeout(60000);
    const LoggedRequest sent = upload(&request, callQualityPath);
    // Dropping the archive must not hold back the feedback itself.
    QVERIFY(partNamed(sent, "call-quality-feedback"));
    QTEST(partNamed(sent, "file") != nullptr, "archiveSent");
}

// The test class is declared in a .cpp file, so the generated moc code has to be included after
// it; without that include the Q_OBJECT members would be undefined at link time.
NUVV_TEST_GUILESS_MAIN(TestFeedbackRequests)
#include "tst_feedbackrequests.moc"
