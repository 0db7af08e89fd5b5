/*
 * Posts the rating of a call as a multipart form with a JSON part and, if there is room, the log
 * archive. The setters store the values and must run before sendRequest(), which has
 * feedbackJson() turn them into the JSON. Texts and lists that were not set are replaced by the
 * notAvailable() text there, so their keys stay in the JSON.
 */
#include "requests/callqualityfeedbackrequest.h"

#include "talk/jsonvalue.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The service takes at most this much per upload.
constexpr qint64 uploadLimit = 20971520;

// An empty list becomes a list with the one placeholder text, so the service gets a non-empty
// array in either case.
QJsonArray textsOrNotAvailable(const QStringList& texts)
{
    return QJsonArray::fromStringList(texts.isEmpty() ? QStringList{FeedbackRequest::notAvailable()} : texts);
}

// The engine does not tell the client how the call was connected.
QJsonObject unknownCandidate()
{
    const QString unknown = FeedbackRequest::notAvailable();
    // All five keys are sent although none is known, and both ends of the connection use this same
    // object.
    return QJsonObject{{QStringLiteral("address"), unknown},
                       {QStringLiteral("name"), unknown},
                       {QStringLiteral("networkName"), unknown},
                       {QStringLiteral("protocol"), unknown},
                       {QStringLiteral("type"), unknown}};
}

} // namespace

CallQualityFeedbackRequest::CallQualityFeedbackRequest(SessionManager* session)
    : FeedbackRequest(session, QStringLiteral("/call-quality"), CallQualityFeedback)
{
}

void CallQualityFeedbackRequest::setAccountId(const QString& accountId)
{
    m_accountId = accountId;
}

void CallQualityFeedbackRequest::setRealName(const QString& realName)
{
    m_realName = realName;
}

void CallQualityFeedbackRequest::setUserName(const QString& userName)
{
    m_userName = userName;
}

void CallQualityFeedbackRequest::setInitiator(const QString& initiator)
{
    m_initiator = initiator;
}

void CallQualityFeedbackRequest::setOtherAudioIssues(const QString& issues)
{
    m_otherAudioIssues = issues;
}

void CallQualityFeedbackRequest::setOtherVideoIssues(const QString& issues)
{
    m_otherVideoIssues = issues;
}

void CallQualityFeedbackRequest::setParticipants(const QStringList& participants)
{
    m_participants = participants;
}

void CallQualityFeedbackRequest::setAudioIssues(const QStringList& issues)
{
    m_audioIssues = issues;
}

void CallQualityFeedbackRequest::setVideoIssues(const QStringList& issues)
{
    m_videoIssues = issues;
}

void CallQualityFeedbackRequest::setArchive(const QByteArray& archive)
{
    m_archive = archive;
}

void CallQualityFeedbackRequest::setRating(RatingType rating)
{
    m_rating = rating;
}

void CallQualityFeedbackRequest::setCallType(CallType callType)
{
    m_callType = callType;
}

void CallQualityFeedbackRequest::setCallStartTime(qint64 seconds)
{
    m_callStartTime = seconds;
}

void CallQualityFeedbackRequest::setCallEndTime(qint64 seconds)
{
    m_callEndTime = seconds;
}

// Rating and call type go out as UNKNOWN and both times as 0 unless they were set.
QByteArray CallQualityFeedbackRequest::feedbackJson() const
{
    using talk::json::fromEnum;
    // p2P looks at the stored list, not at the one sent: two participants give true, three give
    // false. An empty list gives false too, although the participants array then holds one
    // placeholder.
    const QJsonObject connection{{QStringLiteral("localCandidate"), unknownCandidate()},
                                 {QStringLiteral("remoteCandidate"), unknownCandidate()},
                                 {QStringLiteral("received"), 0},
                                 {QStringLiteral("sent"), 0},
                                 {QStringLiteral("p2P"), m_participants.size() == 2}};
    // This is the enum of this class. BugReportRequest has its own with other numbers (LINUX is 5
    // here and 4 there), so the two are not interchangeable.
    const QString operatingSystem = fromEnum(OperatingSystem::LINUX);
    // The connections array has one entry whatever the number of participants.
    const QJsonObject feedback{
        {QStringLiteral("accountId"), orNotAvailable(m_accountId)},
        {QStringLiteral("realName"), orNotAvailable(m_realName)},
        {QStringLiteral("userName"), orNotAvailable(m_userName)},
        {QStringLiteral("initiator"), orNotAvailable(m_initiator)},
        {QStringLiteral("otherAudioIssues"), orNotAvailable(m_otherAudioIssues)},
        {QStringLiteral("otherVideoIssues"), orNotAvailable(m_otherVideoIssues)},
        {QStringLiteral("applicationVersion"), QCoreApplication::applicationVersion()},
        // The program runs on Linux.
        {QStringLiteral("component"), operatingSystem},
        {QStringLiteral("environment"), environmentJson(operatingSystem)},
        {QStringLiteral("callStartTime"), m_callStartTime},
        {QStringLiteral("callEndTime"), m_callEndTime},
        {QStringLiteral("rating"), fromEnum(m_rating)},
        {QStringLiteral("callType"), fromEnum(m_callType)},
        {QStringLiteral("participants"), textsOrNotAvailable(m_participants)},
        {QStringLiteral("audioIssues"), textsOrNotAvailable(m_audioIssues)},
        {QStringLiteral("videoIssues"), textsOrNotAvailable(m_videoIssues)},
        {QStringLiteral("connections"), QJsonArray{connection}},
    };
    return QJsonDocument(feedback).toJson(QJsonDocument::Compact);
}

void CallQualityFeedbackRequest::sendRequest()
{
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Kept in a variable because its size counts towards the upload limit below.
    const QByteArray json = feedbackJson();
    form->append(jsonPart(QStringLiteral("call-quality-feedback"), json));

    // The sum has to stay below the limit. With 1520 bytes of JSON, an archive of 20969999 bytes
    // leaves 1 and is sent; one of 20970000 leaves 0 and is dropped. The sizes are signed, so a
    // larger archive gives a negative number and is dropped as well. An archive that was never set
    // passes the check and goes out as an empty logs.zip part.
    if (uploadLimit - m_archive.size() - json.size() > 0)
        form->append(archivePart(QStringLiteral("logs.zip"), m_archive));
    postForm(form);
}
