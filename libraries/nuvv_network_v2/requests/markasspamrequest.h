#pragma once

#include "requests/abstracthttprequest.h"
#include "requests/spammessage.h"

#include <QList>

// Reports a user, and some of the user's messages, as spam. One request is one report.
class MarkAsSpamRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit MarkAsSpamRequest(SessionManager* session);

    QString username() const;
    QList<SpamMessage> messages() const;

public slots:
    void setUsername(const QString& name);
    void addSpamMessage(const SpamMessage& msg);
    void sendRequest() override;

private:
    QString m_username;
    QList<SpamMessage> m_messages;
};
