/*
 * Fetches the page texts with a GET and keeps two strings of the JSON reply. They are written on a
 * pool thread and read through getters that take the same mutex.
 */
#include "requests/adlistrequest.h"

#include "util/logging.h"

#include <QJsonObject>
#include <QMutexLocker>

AdListRequest::AdListRequest(SessionManager* session)
    : AdvertisingRequest(session, QStringLiteral("/computer/list"), AdList)
{
}

QString AdListRequest::header() const
{
    QMutexLocker locker(mutex());
    return m_header;
}

QString AdListRequest::leaderboard() const
{
    QMutexLocker locker(mutex());
    return m_leaderboard;
}

void AdListRequest::sendRequest()
{
    sendJson(HttpMethod::Get);
}

void AdListRequest::asynchronousParse(const QByteArray& data)
{
    const QJsonObject root = dataToJson(data).object();
    // A missing member, or a body that is not a JSON object, reads as an empty text and replaces
    // the earlier one.
    const QString header = root.value(QLatin1String("header")).toString();
    const QString leaderboard =
        root.value(QLatin1String("body")).toObject().value(QLatin1String("leaderboard")).toString();
    qCInfo(lcNetwork) << "AdListRequest reply" << data;
    QMutexLocker locker(mutex());
    m_header = header;
    m_leaderboard = leaderboard;
}
