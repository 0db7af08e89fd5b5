#pragma once

#include "backend/dogooditem.h"
#include "requests/abstracthttprequest.h"

#include <QList>

// One page of the signed-in user's charity history: the items older than a given one.
class DoGoodHistoryRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit DoGoodHistoryRequest(SessionManager* session);

    // The id of the item the page starts after; empty for the newest page.
    void setOlderThanId(const QString& olderThanId);
    QString olderThanId() const;

    // Empty before a reply and after one that is not a JSON object.
    QList<Backend::DoGoodItem> items() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    QList<Backend::DoGoodItem> m_items;
    QString m_olderThanId;
};
