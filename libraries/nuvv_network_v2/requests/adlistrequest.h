#pragma once

#include "requests/advertisingrequest.h"

// What the advertising view shows: the head of its page and the banner.
class AdListRequest : public AdvertisingRequest
{
    Q_OBJECT

public:
    explicit AdListRequest(SessionManager* session);

    // HTML of the page's head; kept as it was over a throttled reply.
    QString header() const;
    // HTML of the banner, the page's body; empty when the reply has none.
    QString leaderboard() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    QString m_header;
    QString m_leaderboard;
};
