/*
 * Collects a user name and messages, then posts them together as one JSON report. Nothing is sent
 * until sendRequest(), which reads whatever the setters have gathered by then.
 */
#include "requests/markasspamrequest.h"

#include "backendserverenvironment.h"
#include "talk/jsonvalue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The type and timestamp go through the shared JSON helpers, while the other fields are copied as
// they are.
QJsonObject messageToJson(const SpamMessage& message)
{
    return QJsonObject{
        {QStringLiteral("type"), talk::json::fromEnum(message.type)},
        {QStringLiteral("author"), message.author},
        {QStringLiteral("id"), message.id},
        {QStringLiteral("timestamp"), talk::json::fromDateTime(message.timestamp)},
        {QStringLiteral("payload"), message.payload},
    };
}

} // namespace

MarkAsSpamRequest::MarkAsSpamRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::AntiSpam, QString(), MarkAsSpam)
{
}

QString MarkAsSpamRequest::username() const
{
    return m_username;
}

QList<SpamMessage> MarkAsSpamRequest::messages() const
{
    return m_messages;
}

void MarkAsSpamRequest::setUsername(const QString& name)
{
    m_username = name;
}

void MarkAsSpamRequest::addSpamMessage(const SpamMessage& msg)
{
    // Messages pile up in the order added and sending does not clear them, so a second send
    // repeats the whole report.
    m_messages.append(msg);
}

void MarkAsSpamRequest::sendRequest()
{
    QJsonArray messages;
    // Without messages the report still goes out, with an empty array.
    for (const SpamMessage& message : qAsConst(m_messages))
        messages.append(messageToJson(message));
    const QJsonObject body{{QStringLiteral("username"), m_username}, {QStringLiteral("messages"), messages}};
    sendJson(HttpMethod::Post, QJsonDocument(body).toJson());
}
