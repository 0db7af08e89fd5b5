#pragma once

#include "backend/combinedearnings.h"
#include "requests/abstracthttprequest.h"

// The signed-in user's earnings of every source combined.
class CombinedEarningsRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit CombinedEarningsRequest(SessionManager* session);

    // Kept over an empty reply.
    Backend::CombinedEarnings combinedEarnings() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    Backend::CombinedEarnings m_combinedEarnings;
};
