#pragma once

#include "backend/account.h"
#include "requests/abstracthttprequest.h"

#include <QList>

// The service's search for accounts by free text; one page of results.
class UnifiedAccountsSearchRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    // One account found.
    struct Result
    {
        // The account's bare JID.
        QString username;
        QString id;
        QString city;
        QString country;
        QString firstName;
        QString lastName;
        // NOT_DEFINED when the service gave none; -1 for a name that is no gender.
        Backend::Account::Gender gender = Backend::Account::Gender::NOT_DEFINED;
    };

    explicit UnifiedAccountsSearchRequest(SessionManager* session);

    void setUserInput(const QString& userInput);
    // 100 and 0 unless set.
    void setPageSize(int pageSize);
    void setPageNumber(int pageNumber);

    QString userInput() const;
    int pageSize() const;
    int pageNumber() const;

    // In reply order; empty when the reply is no JSON array.
    QList<Result> results() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    QString m_userInput;
    int m_pageSize = 100;
    int m_pageNumber = 0;
    QList<Result> m_results;
};
