#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace NuvvTest {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One scripted answer of the test service.
struct TestAnswer
{
    int status = 200;
    HeaderList headers;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Waits this long before answering.
    int delayMs = 0;
    // Holds the answer back until releaseStalled() or the service stops.
    bool stall = false;
    // The body goes out in pieces of this many bytes (0: at once), each piece after the
    // first waiting chunkDelayMs.
    int chunkSize = 0;
    int chunkDelayMs = 0;
    // After this many body bytes the rest waits for releaseStalled() (-1: never).
    int stallAfter = -1;
    // After this many body bytes the connection is dropped (-1: never).
    int dropAfter = -1;

    static TestAnswer withStatus(int status, const QByteArray& body = QByteArray());
    TestAnswer& header(const QByteArray& name, const QByteArray& value);

    static TestAnswer fromJson(const QJsonObject& json);
};

// One part of a multipart body, in the order sent.
struct LoggedPart
{
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray content;
};

// One request as the test service received it.
struct LoggedRequest
{
    QByteArray method;
    QString path;
    // Path and query as sent.
    QByteArray target;
    HeaderList headers;
    QByteArray body;
    QList<LoggedPart> parts;
    // Milliseconds since the service started.
    qint64 receivedMs = 0;

    // The first value of a header, by case-insensitive name; null when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// A scripted HTTP or HTTPS service on 127.0.0.1, on an ephemeral port by default, answering on its
// own threads. Each method and path answers from its list of answers in turn, the last
// one repeating; unscripted paths answer 404. Every request is logged.
class TestService
{
public:
    // Computes an answer from the request, on a service thread.
    using Handler = std::function<TestAnswer(const LoggedRequest&)>;
    // The largest body a request may carry, by method and path.
    using BodyLimit = std::function<qint64(const QByteArray& method, const QString& path)>;
    // Looks at a request's head (no body yet): an answer refuses the request unread.
    using HeadCheck = std::function<std::optional<TestAnswer>(const LoggedRequest& head)>;

    TestService();
    ~TestService();

    // Listens on `port` of 127.0.0.1, any free one when 0.
    bool start(quint16 port = 0);
    bool startHttps(const QString& certificateFile, const QString& keyFile, quint16 port = 0);
    void stop();

    quint16 port() const;
    // "http://127.0.0.1:<port>" or "https://...".
    QUrl origin() const;

    void script(const QByteArray& method, const QString& path, const QList<TestAnswer>& answers);
    // Answers `method` requests whose path starts with `pathPrefix` through `handler`.
    // Scripted answers of the exact path come first; of several handlers, the longest
    // prefix wins.
    void handle(const QByteArray& method, const QString& pathPrefix, Handler handler);
    // {"routes": [{"method", "path", "answers": [{"status", "headers": {}, "body",
    // "contentType", "delayMs", "stall", "chunkSize", "chunkDelayMs", "stallAfter", "dropAfter"}]}]}
    bool loadScript(const QJsonObject& script, QString* error = nullptr);
    void releaseStalled();

    // Bodies above the limit are refused with 413 while they arrive, a declared length
    // above it before a byte of the body is read (default: no limit). Set before start().
    void setBodyLimit(BodyLimit limit);
    // How long a request may pause before it is refused (default 5 s). Set before start().
    void setReadTimeout(int milliseconds);
    // How long a connection may stay idle between requests (default 5 s). Set before start().
    void setKeepAliveTimeout(int seconds);
    // Called on a service thread with every request whose head declares a body, before a
    // byte of the body is read; a refused request's connection ends after the answer. Set
    // before start().
    void setHeadCheck(HeadCheck check);
    // The bytes of request bodies held at once, all requests together: a body that would
    // pass them is refused with 503 as it arrives (default 512 MiB). Set before start().
    void setBodyBudget(qint64 bytes);
    // How long after its first byte a request's head, and the whole request, may take to
    // arrive before it is answered 408 and its connection ends (default 10 s and 60 s); a
    // connection's first request counts from its acceptance, also while it waits for a
    // thread, and over HTTPS includes the handshake. Set before start().
    void setRequestDeadlines(int headMs, int wholeMs);
    // Connections served at once, each on a thread of its own (default 1024); past these,
    // new ones wait for a thread. Set before start().
    void setLargestConnectionThreads(int threads);
    // Connections whose first request has not arrived, waiting without a thread (default:
    // half the files the process may open); past these, the one that waited longest ends.
    // Set before start().
    void setLargestWaitingConnections(int connections);

    // The connections a thread serves now, their requests whole or not.
    int busyConnectionThreads() const;

    QList<LoggedRequest> requests() const;
    QList<LoggedRequest> requests(const QString& path) const;
    int requestCount(const QString& path) const;
    void clearLog();

    // Called on a service thread for every request, after it is logged.
    void setRequestObserver(std::function<void(const LoggedRequest&)> observer);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace NuvvTest
