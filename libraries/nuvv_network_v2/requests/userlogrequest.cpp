/*
 * Asks the user log for profile and picture changes since a start time and turns the reply into
 * UserLogEntry values. The caller sets folder and start time before sendRequest; asynchronousParse
 * then converts each array element, has pictures saved to the folder and publishes the finished
 * list under the mutex for entries() to copy.
 */
#include "requests/userlogrequest.h"

#include "backendserverenvironment.h"
#include "requests/recordparse.h"
#include "talk/jid.h"
#include "talk/jsonvalue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

namespace {

constexpr int unprocessableEntity = 422;

UserLogEntry entryFromJson(const QJsonObject& json, const QString& folder)
{
    UserLogEntry entry;
    const QString actualUser = talk::json::toString(json.value(QLatin1String("actualUser")));
    entry.username = talk::userJid(actualUser);
    // The time counts milliseconds since 1970, so 1500000000000 becomes 2017-07-14 02:40:00 UTC.
    entry.time = QDateTime::fromMSecsSinceEpoch(talk::json::toInt64(json.value(QLatin1String("time"))), Qt::UTC);
    entry.entryType = talk::json::toEnum<UserLogEntry::EntryType>(json.value(QLatin1String("eventType")));
    const QJsonObject details = talk::json::toObject(json.value(QLatin1String("details")));
    entry.operationType = talk::json::toEnum<UserLogEntry::OperationType>(details.value(QLatin1String("operationType")));
    const QJsonObject content = talk::json::toObject(details.value(QLatin1String("jsonContent")));

    switch (entry.entryType) {
    case UserLogEntry::EntryType::AVATAR:
        entry.avatar.fromJson(content);
        entry.avatar.setUserName(entry.username);
        // Only an added or updated picture is saved to the folder; for a deletion the entry keeps
        // just what fromJson read.
        if (entry.operationType == UserLogEntry::OperationType::ADDED
            || entry.operationType == UserLogEntry::OperationType::UPDATED) {
            entry.avatar.setPath(RecordParse::savePicture(actualUser, folder, content.value(QLatin1String("image"))));
        }
        break;
    case UserLogEntry::EntryType::PROFILE:
        entry.account.fromJson(content);
        break;
    default:
        break;
    }
    return entry;
}

} // namespace

UserLogRequest::UserLogRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::UserLog, QStringLiteral("/get-log"), UserLog)
{
}

void UserLogRequest::setDownloadPath(const QString& downloadPath)
{
    QMutexLocker locker(mutex());
    m_downloadPath = downloadPath;
}

QString UserLogRequest::downloadPath() const
{
    QMutexLocker locker(mutex());
    return m_downloadPath;
}

void UserLogRequest::setStartTime(qint64 startTime)
{
    m_startTime = startTime;
}

qint64 UserLogRequest::startTime() const
{
    return m_startTime;
}

QList<UserLogEntry> UserLogRequest::entries() const
{
    QMutexLocker locker(mutex());
    return m_entries;
}

bool UserLogRequest::fullRosterFetchRequired() const
{
    return m_fullRosterFetchRequired;
}

void UserLogRequest::sendRequest()
{
    const QJsonObject body{
        {QStringLiteral("startTime"), QJsonValue(m_startTime)},
        {QStringLiteral("eventTypes"), QJsonArray{QStringLiteral("PROFILE"), QStringLiteral("AVATAR")}},
    };
    sendJson(HttpMethod::Post, QJsonDocument(body).toJson());
}

void UserLogRequest::handleReplyError()
{
    // Set anew on each failure and before the signal, so a slot of replyFailed reads the right
    // value; a 500 after a 422 clears it again.
    m_fullRosterFetchRequired = httpStatusCode() == unprocessableEntity;
    if (m_fullRosterFetchRequired) {
        emit replyFailed();
        return;
    }
    AbstractHttpRequest::handleReplyError();
}

void UserLogRequest::asynchronousParse(const QByteArray& data)
{
    // Taken once, so the pictures of one reply share a folder even if setDownloadPath runs
    // meanwhile.
    const QString folder = downloadPath();
    RecordParse::makeFolder(folder);

    QList<UserLogEntry> entries;
    const QJsonArray log = dataToJson(data).array();
    for (const QJsonValue& element : log)
        entries.append(entryFromJson(talk::json::toObject(element), folder));

    // Parsing and picture saving run without this lock, which covers only the swap: readers get
    // either the old list or the complete new one. A body that is no JSON array leaves the list
    // empty.
    QMutexLocker locker(mutex());
    m_entries = entries;
}
