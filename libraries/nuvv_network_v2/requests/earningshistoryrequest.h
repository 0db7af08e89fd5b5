#pragma once

#include "backend/earningshistory.h"
#include "requests/abstracthttprequest.h"

// One page of an account's earnings history.
class EarningsHistoryRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    EarningsHistoryRequest(const QString& accountId, SessionManager* session);

    // The page asked for by the next send; -1 and 200 unless set.
    void setPage(int pageNumber, int pageSize);
    int pageNumber() const { return m_pageNumber; }

    Backend::EarningsHistory history() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    Backend::EarningsHistory m_history;
    QString m_accountId;
    int m_pageNumber = -1;
    int m_pageSize = 200;
};
