/*
 * Sends one GET through the session's network manager and keeps what the two parse hooks of the
 * request base receive. Both hooks end in the same record, so a test tells them apart by the
 * thread it ran on and by the count. The recorded fields are written and read under the inherited
 * mutex, so a test may read them from another thread than the one that parsed.
 */
#pragma once

#include "requests/abstracthttprequest.h"
#include "sessionmanager.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QThread>

// A request of any type that GETs a path of the account service and records its parse,
// for tests of the request base.
class ProbeRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    ProbeRequest(SessionManager* session, int requestType, const QString& path,
                 const QString& contentType = QStringLiteral("application/json"), const QString& accept = QString())
        : AbstractHttpRequest(session, BackendServerEnvironment::Account, path, requestType)
        , m_contentType(contentType)
        , m_accept(accept)
    {
    }

    // The GUI-thread parse reports a failure instead of a result.
    bool failParse = false;

    QByteArray parsed() const
    {
        QMutexLocker locker(mutex());
        return m_parsed;
    }
    QThread* parseThread() const
    {
        QMutexLocker locker(mutex());
        return m_parseThread;
    }
    int parseCount() const
    {
        QMutexLocker locker(mutex());
        return m_parseCount;
    }

public slots:
    void sendRequest() override
    {
        if (!readyToSend())
            return;
        setNetworkReply(session()->networkAccessManager()->get(createRequest(m_contentType, m_accept)));
    }

protected:
    void asynchronousParse(const QByteArray& data) override
    {
        record(data);
    }
    void synchronousParse(const QByteArray& data) override
    {
        // Recorded before the failure is announced, and record has released the mutex by then, so
        // a slot on replyFailed can call parsed or parseCount without blocking.
        record(data);
        if (failParse)
            emit replyFailed();
    }

private:
    void record(const QByteArray& data)
    {
        QMutexLocker locker(mutex());
        m_parsed = data;
        m_parseThread = QThread::currentThread();
        ++m_parseCount;
    }

    QString m_contentType;
    QString m_accept;
    QByteArray m_parsed;
    QThread* m_parseThread = nullptr;
    int m_parseCount = 0;
};
