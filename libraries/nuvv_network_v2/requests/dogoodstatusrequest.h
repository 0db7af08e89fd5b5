#pragma once

#include "backend/dogood.h"
#include "requests/abstracthttprequest.h"

// The signed-in user's current charity state.
class DoGoodStatusRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit DoGoodStatusRequest(SessionManager* session);

    // Empty before a reply and after one that is not a JSON object.
    Backend::DoGood doGood() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    Backend::DoGood m_doGood;
};
