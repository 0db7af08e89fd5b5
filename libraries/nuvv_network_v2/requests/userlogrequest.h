#pragma once

#include "requests/abstracthttprequest.h"
#include "requests/userlogentry.h"

#include <QList>

// Fetches the changes of other users' profiles and pictures since a point in time and
// stores the pictures that arrive with them in the download folder. The reply header
// "X-Timestamp" is the start time of the next fetch.
class UserLogRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit UserLogRequest(SessionManager* session);

    void setDownloadPath(const QString& downloadPath);
    QString downloadPath() const;
    // Milliseconds as the service gave them with the previous fetch.
    void setStartTime(qint64 startTime);
    qint64 startTime() const;
    // In reply order.
    QList<UserLogEntry> entries() const;
    // The request failed because the service keeps no log back to the start time (422):
    // only a full roster fetch catches up. Such a failure is not retried.
    bool fullRosterFetchRequired() const;

public slots:
    void sendRequest() override;

protected:
    void handleReplyError() override;
    void asynchronousParse(const QByteArray& data) override;

private:
    QString m_downloadPath;
    qint64 m_startTime = 0;
    QList<UserLogEntry> m_entries;
    bool m_fullRosterFetchRequired = false;
};
