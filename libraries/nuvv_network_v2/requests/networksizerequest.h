#pragma once

#include "requests/abstracthttprequest.h"

// The size of a user's referral network and its change since the last reset.
class NetworkSizeRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    // Another user's network.
    NetworkSizeRequest(const QString& accountId, SessionManager* session);
    // The signed-in user's own network.
    explicit NetworkSizeRequest(SessionManager* session);

    // Each -1 before a reply and when the reply lacks it.
    int delta() const;
    int totalNumber() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    int m_delta = -1;
    int m_totalNumber = -1;
};
