#pragma once

#include "backend/callrateinfo.h"
#include "requests/abstracthttprequest.h"

#include <QHash>

// The prices of paid calls per country, keyed by the two-letter country.
// The owner sends the entity tag of the data it holds; an equal "ETag" in the reply
// means that nothing changed.
class CallRatesRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit CallRatesRequest(SessionManager* session);

    QHash<QString, Backend::CallRateInfo> callRates() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    QHash<QString, Backend::CallRateInfo> m_callRates;
};
