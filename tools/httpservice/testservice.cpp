#include <httplib.h>

#include "testservice.h"

#include "connectionthreads.h"
#include "strictserver.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace NuvvTest {

namespace {

// Stalled answers give up after this long, so a forgotten stall never hangs a test run.
constexpr auto longestStall = std::chrono::seconds(60);
// Connections served at once, each on its own thread; past these, new ones wait for a thread.
constexpr size_t largestConnectionThreads = 1024;

// The length is passed explicitly, so zero bytes inside a body survive the conversion; text() does
// the same the other way.
QByteArray bytes(const std::string& text)
{
    return QByteArray(text.data(), int(text.size()));
}

std::string text(const QByteArray& bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Whether the answer of a server thread's request came from the service's own handling; the
// server's refusals of malformed requests have none. Kept per thread id rather than in
// thread-local storage: Debian's mold misplaces a program's lone thread-local flag, and the
// program then fails to load.
class AnsweredFlags
{
public:
    // Acts on the calling thread's entry. Clearing erases the id, so the set holds only threads
    // with an answered request in progress and does not grow with threads that have ended.
    void set(bool answered)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (answered)
            m_threads.insert(std::this_thread::get_id());
        else
            m_threads.erase(std::this_thread::get_id());
    }
    bool get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads.count(std::this_thread::get_id()) > 0;
    }

private:
    std::mutex m_mutex;
    std::set<std::thread::id> m_threads;
};

// One instance for all services of the process, created on first use. Entries are keyed by thread,
// so services running side by side do not mix up their flags.
AnsweredFlags& answeredFlags()
{
    static AnsweredFlags flags;
    return flags;
}

// Answers with `status` and ends the connection after the answer: what follows a refused
// request on it cannot be trusted to start a new one.
void refuse(httplib::Response& response, int status, const std::string& body, const std::string& contentType)
{
    // The content provider supplies the body, so a body set earlier is dropped first.
    response.status = status;
    response.body.clear();
    response.set_header("Connection", "close");
    // A provider that fails after writing everything closes the connection.
    response.set_content_provider(body.size(), contentType.c_str(),
                                  [body](size_t offset, size_t, httplib::DataSink& sink) {
                                      // Everything from the offset on goes out in one write; the
                                      // false that follows is what makes httplib close the
                                      // connection instead of reading on.
                                      sink.write(body.data() + offset, body.size() - offset);
                                      return false;
                                  });
    // Without this the error handler would take the refusal for one of the server's own and
    // replace its body.
    answeredFlags().set(true);
}

// Wraps the reason as a JSON object, for example {"error":"malformed request"}, and leaves the
// rest to the overload above.
void refuse(httplib::Response& response, int status, const QString& reason)
{
    refuse(response, status,
           QJsonDocument(QJsonObject{{QStringLiteral("error"), reason}}).toJson(QJsonDocument::Compact).toStdString(),
           "application/json");
}

QString tooLarge(qint64 limit)
{
    return QStringLiteral("the body is larger than %1 bytes").arg(limit);
}

// False for an empty value, a sign or a space, which Qt's own number parsing might let through.
bool allDigits(const std::string& value)
{
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

TestAnswer TestAnswer::withStatus(int status, const QByteArray& body)
{
    TestAnswer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

// Appends without replacing, so the same name can be sent more than once; returning the answer
// lets calls be chained.
TestAnswer& TestAnswer::header(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

// Absent keys, and values of the wrong type, fall back to defaults: status 200, no delay, and -1
// for stallAfter and dropAfter, since 0 there would already mean "before the first byte". As JSON
// headers are an object, a script can give each name only one value.
TestAnswer TestAnswer::fromJson(const QJsonObject& json)
{
    TestAnswer answer;
    answer.status = json.value(QLatin1String("status")).toInt(200);
    const QJsonObject headers = json.value(QLatin1String("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        answer.header(it.key().toUtf8(), it.value().toString().toUtf8());
    answer.body = json.value(QLatin1String("body")).toString().toUtf8();
    // Replaced only when the key is present, so that leaving it out keeps application/json while
    // an empty string really clears the type.
    if (json.contains(QLatin1String("contentType")))
        answer.contentType = json.value(QLatin1String("contentType")).toString().toUtf8();
    answer.delayMs = json.value(QLatin1String("delayMs")).toInt();
    answer.stall = json.value(QLatin1String("stall")).toBool();
    answer.chunkSize = json.value(QLatin1String("chunkSize")).toInt();
    answer.chunkDelayMs = json.value(QLatin1String("chunkDelayMs")).toInt();
    answer.stallAfter = json.value(QLatin1String("stallAfter")).toInt(-1);
    answer.dropAfter = json.value(QLatin1String("dropAfter")).toInt(-1);
    return answer;
}

// A null result stands for an absent header, but a header sent without a value is hard to tell
// from it; hasHeader() answers that question.
QByteArray LoggedRequest::header(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

bool LoggedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// While the service runs, routes, handlers, log, observer, releaseGeneration and stopping are
// touched only under the mutex, because server threads and the test's thread both use them. The
// limits, checks and timeouts are plain values read without it. heldBodyBytes and
// connectionThreads are atomic, so they can be used outside the lock.
class TestService::Private
{
public:
    struct Route
    {
        QList<TestAnswer> answers;
        // Counts the answers already given, and may run past the end of the list.
        int next = 0;
    };

    struct PrefixHandler
    {
        QByteArray method;
        QString pathPrefix;
        Handler handler;
    };

    Handler handlerFor(const LoggedRequest& request) const;
    qint64 largestBody(const httplib::Request& request) const;
    // Refuses a request whose head already shows it cannot be taken.
    bool refuseHead(const httplib::Request& request, httplib::Response& response) const;
    // The request as logged, without its body.
    static LoggedRequest headOf(const httplib::Request& request);

    void handle(const httplib::Request& request, httplib::Response& response,
                const httplib::ContentReader* content = nullptr);
    void sendInPieces(const TestAnswer& answer, quint64 generation, httplib::Response& response);
    bool listen(std::unique_ptr<httplib::Server> created, const char* scheme, quint16 wantedPort);

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // The listening thread has left the server's loop.
    std::atomic<bool> listenEnded{false};
    quint16 port = 0;
    QUrl origin;
    QElapsedTimer clock;

    mutable std::mutex mutex;
    std::condition_variable wakeUp;
    QHash<QPair<QByteArray, QString>, Route> routes;
    QList<PrefixHandler> handlers;
    QList<LoggedRequest> log;
    std::function<void(const LoggedRequest&)> observer;
    // Goes up with each releaseStalled(). A request remembers the value from when it was logged
    // and stalls only while it is unchanged, so a release that comes between logging and waiting
    // still counts.
    quint64 releaseGeneration = 0;
    bool stopping = false;
    BodyLimit bodyLimit;
    HeadCheck headCheck;
    qint64 bodyBudget = 512 * 1024 * 1024;
    // Body bytes of all requests held now.
    std::atomic<qint64> heldBodyBytes{0};
    int readTimeoutMs = 5000;
    int keepAliveSeconds = 5;
    StrictServer::Deadlines deadlines;
    size_t largestThreads = largestConnectionThreads;
    size_t largestWaiting = ConnectionThreads::defaultLargestWaiting();
    // The running server's threads.
    std::atomic<ConnectionThreads*> connectionThreads{nullptr};
};

// Has to be called with the mutex held, as it walks the handler list. It returns a copy, so the
// handler can run after the lock is gone. For /a/b/c, a handler for /a/b beats one for /a; of two
// equal prefixes the one registered first stays, because only a longer one replaces it.
TestService::Handler TestService::Private::handlerFor(const LoggedRequest& request) const
{
    const PrefixHandler* best = nullptr;
    for (const PrefixHandler& candidate : handlers) {
        if (candidate.method == request.method && request.path.startsWith(candidate.pathPrefix)
            && (!best || candidate.pathPrefix.size() > best->pathPrefix.size()))
            best = &candidate;
    }
    return best ? best->handler : Handler();
}

qint64 TestService::Private::largestBody(const httplib::Request& request) const
{
    return bodyLimit ? bodyLimit(bytes(request.method), QString::fromStdString(request.path))
                     : std::numeric_limits<qint64>::max();
}

// Runs before the body is read. The order decides which refusal a client sees: unclear framing
// (400), then the head check's own answer, then the size limit (413), or 411 for a chunked body
// the limit could not be applied to. True means that the response is already filled in and routing
// must stop.
bool TestService::Private::refuseHead(const httplib::Request& request, httplib::Response& response) const
{
    const bool chunked = request.has_header("Transfer-Encoding");
    // Two lengths, even equal ones, or a length beside a transfer coding leave it open where the
    // body ends and the next request begins.
    if (request.get_header_value_count("Content-Length") > 1 || (chunked && request.has_header("Content-Length"))) {
        refuse(response, 400, QStringLiteral("the body's length is declared more than once"));
        return true;
    }
    // The value must match exactly, so "gzip, chunked" is refused as well.
    if (chunked && request.get_header_value("Transfer-Encoding") != "chunked") {
        refuse(response, 400, QStringLiteral("only the chunked transfer coding is understood"));
        return true;
    }
    const bool hasBody = chunked || (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
    if (hasBody && headCheck) {
        // Only the refusal's status, headers, body and content type are used; its delays, stalls
        // and pieces have no effect here.
        if (const std::optional<TestAnswer> refusal = headCheck(headOf(request))) {
            for (const auto& header : refusal->headers)
                response.set_header(text(header.first), text(header.second));
            refuse(response, refusal->status, text(refusal->body), text(refusal->contentType));
            return true;
        }
    }
    const qint64 limit = largestBody(request);
    if (request.has_header("Content-Length")) {
        const std::string declared = request.get_header_value("Content-Length");
        bool number = allDigits(declared);
        // The digits are checked first, and the conversion then clears the flag when the number
        // does not fit. So "12a" ends as 400, while 99999999999999999999, above the largest 64-bit
        // value, ends as 413.
        const qulonglong length = number ? QByteArray::fromStdString(declared).toULongLong(&number) : 0;
        if (!number) {
            // Too long for a number is too large all the same.
            refuse(response, allDigits(declared) ? 413 : 400,
                   allDigits(declared) ? tooLarge(limit) : QStringLiteral("the Content-Length is not a number"));
            return true;
        }
        // The limit itself is still allowed: with a limit of 10, a declared 10 passes and 11 is
        // refused.
        if (length > qulonglong(limit)) {
            refuse(response, 413, tooLarge(limit));
            return true;
        }
    } else if (chunked && (request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS")) {
        // The server reads these bodies whole; only a declared length can be held to the limit.
        refuse(response, 411, QStringLiteral("a body of this method needs a Content-Length"));
        return true;
    }
    return false;
}

LoggedRequest TestService::Private::headOf(const httplib::Request& request)
{
    LoggedRequest entry;
    entry.method = bytes(request.method);
    entry.path = QString::fromStdString(request.path);
    entry.target = bytes(request.target);
    for (const auto& header : request.headers)
        entry.headers.append({bytes(header.first), bytes(header.second)});
    return entry;
}

// Serves one request from body to answer on a server thread. With a content reader it pulls the
// body in itself; without one, as for GET and OPTIONS, httplib has already put the body in the
// request. Requests refused by their head or cut short in the body return before the log, so they
// do not appear in requests() and use up no scripted answer.
void TestService::Private::handle(const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader* content)
{
    // Set before anything else, so a scripted status of 400 or above keeps its own body when
    // httplib calls the error handler.
    answeredFlags().set(true);
    LoggedRequest entry = headOf(request);
    entry.body = bytes(request.body);
    // The body stops at the limit while it arrives, not once it is whole, and at the budget
    // of all requests' bodies together.
    const qint64 limit = largestBody(request);
    qint64 received = 0;
    bool overBudget = false;
    // Gives this request's share of the common total back on every way out. The share stays
    // counted while the answer stalls or is delayed, since the body is held for that long.
    struct Held
    {
        std::atomic<qint64>& total;
        qint64 bytes = 0;
        ~Held() { total -= bytes; }
    } held{heldBodyBytes};
    // Called for each arriving piece before it is stored; false stops the reading. With a limit of
    // 10, pieces of 8 and 4 bytes make 12, so the second is refused and not counted as held. With
    // a budget of 100 and 90 held by others, a piece of 20 makes 110 and is refused, and its 20
    // are returned by the destructor of held.
    const auto take = [&](size_t length) {
        received += qint64(length);
        if (received > limit)
            return false;
        held.bytes += qint64(length);
        overBudget = (heldBodyBytes += qint64(length)) > bodyBudget;
        return !overBudget;
    };
    bool complete = true;
    // Read here, not by the server, so that the parts keep their order.
    if (content && request.is_multipart_form_data()) {
        // The first callback opens a part and the second fills the one opened last. Multipart
        // content goes only into the parts; the entry's body stays empty.
        complete = (*content)(
            [&](const httplib::MultipartFormData& part) {
                entry.parts.append({bytes(part.name), bytes(part.filename), bytes(part.content_type), QByteArray()});
                return true;
            },
            [&](const char* data, size_t length) {
                if (!take(length))
                    return false;
                entry.parts.last().content.append(data, int(length));
                return true;
            });
    } else if (content) {
        complete = (*content)([&](const char* data, size_t length) {
            if (!take(length))
                return false;
            entry.body.append(data, int(length));
            return true;
        });
    }
    // A body cut short is never handled as if it were whole.
    if (!complete) {
        // The budget is looked at first: a piece only counts towards it after passing the limit,
        // so the two refusals cannot both apply. If neither does, the reader itself failed.
        if (overBudget)
            refuse(response, 503, QStringLiteral("too many request bodies arrive at once; try again later"));
        else if (received > limit)
            refuse(response, 413, tooLarge(limit));
        else
            refuse(response, 400, QStringLiteral("the body ended before its declared length or is malformed"));
        return;
    }

    // The fallback when neither a route nor a handler matches: with the content type cleared as
    // well, no content is set on the response below.
    TestAnswer answer = TestAnswer::withStatus(404);
    answer.contentType.clear();
    quint64 generation = 0;
    std::function<void(const LoggedRequest&)> notify;
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Taken under the same lock as the append, so the times in the log never run backwards.
        entry.receivedMs = clock.elapsed();
        log.append(entry);
        auto route = routes.find({entry.method, entry.path});
        if (route != routes.end() && !route->answers.isEmpty()) {
            // With two answers, successive requests get index 0, 1, 1 and so on: the counter keeps
            // rising and is capped at the last answer.
            answer = route->answers.at(std::min(route->next, int(route->answers.size()) - 1));
            ++route->next;
        } else {
            handler = handlerFor(entry);
        }
        // Read together with the logging: a test that sees the request in the log and then
        // releases it is sure to change a generation already noted here.
        generation = releaseGeneration;
        notify = observer;
    }
    // Observer and handler run without the mutex, so they may call requests(), script() and the
    // like; the mutex is not recursive and would deadlock otherwise.
    if (notify)
        notify(entry);
    if (handler)
        answer = handler(entry);

    // The waits give the mutex up while they sleep, so other requests go on. A stall comes before
    // the delay, and an answer with both waits for one after the other; stopping ends either at
    // once.
    std::unique_lock<std::mutex> lock(mutex);
    if (answer.stall)
        wakeUp.wait_for(lock, longestStall, [&] { return stopping || releaseGeneration != generation; });
    if (answer.delayMs > 0)
        wakeUp.wait_for(lock, std::chrono::milliseconds(answer.delayMs), [&] { return stopping; });
    lock.unlock();

    response.status = answer.status;
    for (const auto& header : answer.headers)
        response.set_header(text(header.first), text(header.second));
    // These answers go through a provider that is called repeatedly; a chunkDelayMs with none of
    // the three set has no effect, since the body then goes out in one go.
    if (answer.chunkSize > 0 || answer.stallAfter >= 0 || answer.dropAfter >= 0)
        sendInPieces(answer, generation, response);
    else if (!answer.body.isEmpty() || !answer.contentType.isEmpty())
        response.set_content(text(answer.body), text(answer.contentType));
}

// Only registers a provider; httplib calls it after handle() has returned, which is why the answer
// is captured by value. The whole body size is announced, so a connection dropped after 5 of 10
// bytes leaves the client with a visibly short body.
void TestService::Private::sendInPieces(const TestAnswer& answer, quint64 generation, httplib::Response& response)
{
    // Kept in a shared object because the lambda's own captures are const and httplib may copy it;
    // all copies must know that the stall has been served.
    const auto stalled = std::make_shared<bool>(false);
    const auto provider = [this, answer, generation, stalled](size_t offset, size_t, httplib::DataSink& sink) {
        const int sent = int(offset);
        // Checked before the stall, so when both are set to the same byte the connection drops
        // without waiting. False tells httplib to give up on the response.
        if (sent == answer.dropAfter)
            return false;
        std::unique_lock<std::mutex> lock(mutex);
        if (sent == answer.stallAfter && !*stalled) {
            *stalled = true;
            wakeUp.wait_for(lock, longestStall, [&] { return stopping || releaseGeneration != generation; });
        } else if (sent > 0 && answer.chunkDelayMs > 0) {
            wakeUp.wait_for(lock, std::chrono::milliseconds(answer.chunkDelayMs), [&] { return stopping; });
        }
        const bool stop = stopping;
        lock.unlock();
        if (stop)
            return false;
        // Each piece ends at the nearest of the chunk size, the next boundary and the end of the
        // body, so a stall or drop falls exactly on its byte. Ten bytes with chunkSize 4 and
        // stallAfter 6 go out as 0-4 and 4-6, then after the release as 6-10.
        int end = answer.chunkSize > 0 ? sent + answer.chunkSize : int(answer.body.size());
        for (int boundary : {answer.stallAfter, answer.dropAfter}) {
            if (boundary > sent)
                end = std::min(end, boundary);
        }
        end = std::min(end, int(answer.body.size()));
        sink.write(answer.body.constData() + sent, size_t(end - sent));
        return true;
    };
    response.set_content_provider(size_t(answer.body.size()), text(answer.contentType), provider);
}

// Configures and binds the server before storing it, so a failed start, for example on a taken
// port, leaves no server behind and can be tried again. It returns false when a service already
// runs or when the server is not valid.
bool TestService::Private::listen(std::unique_ptr<httplib::Server> created, const char* scheme, quint16 wantedPort)
{
    if (server || !created->is_valid())
        return false;
    const httplib::Server::Handler handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    const std::string any = ".*";
    const httplib::Server::HandlerWithContentReader reading =
        [this](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& content) {
            handle(request, response, &content);
        };
    // GET, which also serves HEAD, and OPTIONS get the handler without a reader; the others read
    // their body through handle(), where limit and budget apply piece by piece.
    created->Get(any, handler);
    created->Post(any, reading);
    created->Put(any, reading);
    created->Patch(any, reading);
    created->Delete(any, reading);
    created->Options(any, handler);
    created->set_read_timeout(std::chrono::milliseconds(readTimeoutMs));
    created->set_keep_alive_timeout(keepAliveSeconds);
    // A connection waits for its first head without a thread; a kept-alive connection holds
    // its thread while idle, and a slow body its thread until its deadline: each on a
    // thread of its own, they keep no other request waiting. A connection that waited past
    // its first deadline for a thread is ended without one.
    const auto overdueAfter = dynamic_cast<StrictServer*>(created.get()) ? deadlines.head : std::chrono::milliseconds();
    // httplib calls this when its loop starts and owns the pool from then on; the pointer kept
    // here only serves busyConnectionThreads(). Thread count and waiting limit are copied now, so
    // later changes wait for the next start.
    created->new_task_queue = [this, threads = largestThreads, overdueAfter, waiting = largestWaiting] {
        auto* pool = new ConnectionThreads(threads, overdueAfter, waiting);
        connectionThreads = pool;
        return pool;
    };
    created->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // Cleared before the head check, because a thread serves many requests and refuseHead()
        // may set the flag again for this one.
        answeredFlags().set(false);
        return refuseHead(request, response) ? httplib::Server::HandlerResponse::Handled
                                             : httplib::Server::HandlerResponse::Unhandled;
    });
    // Called by httplib for error statuses. Answers made by this service pass unchanged; refusals
    // of the server itself get a JSON reason and end their connection.
    created->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        if (answeredFlags().get())
            return httplib::Server::HandlerResponse::Unhandled;
        refuse(response, response.status,
               response.status == 400 ? QStringLiteral("malformed request") : QStringLiteral("the request cannot be served"));
        return httplib::Server::HandlerResponse::Handled;
    }));
    created->set_post_routing_handler([](const httplib::Request&, httplib::Response&) { answeredFlags().set(false); });

    // SO_REUSEADDR alone: httplib's SO_REUSEPORT would let a second service listen on a port
    // that one holds, and each would get some of the other's connections.
    created->set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    const int bound = wantedPort == 0 ? created->bind_to_any_port("127.0.0.1")
                                      : (created->bind_to_port("127.0.0.1", wantedPort) ? int(wantedPort) : -1);
    if (bound <= 0)
        return false;
    if (auto* strict = dynamic_cast<StrictServer*>(created.get()))
        strict->widenBacklog();
    // The server has to be stored, and listenEnded reset, before the thread starts: the thread
    // uses the member, and a late reset could wipe out its report that the loop has ended.
    server = std::move(created);
    port = quint16(bound);
    origin = QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port));
    stopping = false;
    clock.start();
    listenEnded = false;
    thread = std::thread([this] {
        server->listen_after_bind();
        listenEnded = true;
    });
    return true;
}

TestService::TestService()
    : d(new Private)
{
}

TestService::~TestService()
{
    stop();
}

bool TestService::start(quint16 port)
{
    auto server = std::make_unique<StrictServer>();
    server->setDeadlines(d->deadlines);
    return d->listen(std::move(server), "http", port);
}

bool TestService::startHttps(const QString& certificateFile, const QString& keyFile, quint16 port)
{
    auto server = std::make_unique<StrictServer>(certificateFile.toLocal8Bit().toStdString(),
                                                 keyFile.toLocal8Bit().toStdString());
    server->setDeadlines(d->deadlines);
    return d->listen(std::move(server), "https", port);
}

// Ends waiting answers first, then the loop, then the thread. Does nothing when no server runs, so
// the destructor can call it after an explicit stop. Routes, handlers and the log are kept, and
// port() and origin() still give the last values.
void TestService::stop()
{
    if (!d->server)
        return;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Changed under the mutex so that no thread can check it, find it false and fall asleep
        // just after the notification. Without the wake-up, a stalled answer could hold the join
        // for up to longestStall.
        d->stopping = true;
    }
    d->wakeUp.notify_all();
    // A server told to stop before its loop runs does not hear it and runs on for good:
    // a service stopped right after it started waits for the loop first.
    while (!d->server->is_running() && !d->listenEnded)
        std::this_thread::yield();
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    // The pool ended with the loop, so its address must not be kept.
    d->connectionThreads = nullptr;
    d->server.reset();
}

quint16 TestService::port() const
{
    return d->port;
}

QUrl TestService::origin() const
{
    return d->origin;
}

// Scripting the same method and path again replaces the old answers and starts from the first. An
// empty list acts as no script, so prefix handlers get their turn.
void TestService::script(const QByteArray& method, const QString& path, const QList<TestAnswer>& answers)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->routes.insert({method.toUpper(), path}, Private::Route{answers, 0});
}

void TestService::handle(const QByteArray& method, const QString& pathPrefix, Handler handler)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->handlers.append({method.toUpper(), pathPrefix, std::move(handler)});
}

// Adds routes one by one: when a bad one is met, those before it stay in force although the result
// is false. A missing method means GET, and a script without routes succeeds and changes nothing.
bool TestService::loadScript(const QJsonObject& script, QString* error)
{
    const QJsonArray routes = script.value(QLatin1String("routes")).toArray();
    for (const QJsonValue& value : routes) {
        const QJsonObject route = value.toObject();
        const QString path = route.value(QLatin1String("path")).toString();
        const QJsonArray answers = route.value(QLatin1String("answers")).toArray();
        if (!path.startsWith(QLatin1Char('/')) || answers.isEmpty()) {
            if (error)
                *error = QStringLiteral("a route needs a path starting with \"/\" and at least one answer");
            return false;
        }
        QList<TestAnswer> scripted;
        for (const QJsonValue& answer : answers)
            scripted.append(TestAnswer::fromJson(answer.toObject()));
        this->script(route.value(QLatin1String("method")).toString(QStringLiteral("GET")).toUtf8(), path, scripted);
    }
    return true;
}

// Frees the answers stalled now, including requests logged but not yet waiting. Requests logged
// later take the new generation and stall again.
void TestService::releaseStalled()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        ++d->releaseGeneration;
    }
    d->wakeUp.notify_all();
}

void TestService::setBodyLimit(BodyLimit limit)
{
    d->bodyLimit = std::move(limit);
}

void TestService::setKeepAliveTimeout(int seconds)
{
    // Values below one second, zero and negative ones included, become one second.
    d->keepAliveSeconds = std::max(seconds, 1);
}

void TestService::setReadTimeout(int milliseconds)
{
    d->readTimeoutMs = milliseconds;
}

void TestService::setHeadCheck(HeadCheck check)
{
    d->headCheck = std::move(check);
}

void TestService::setBodyBudget(qint64 bytes)
{
    d->bodyBudget = bytes;
}

int TestService::busyConnectionThreads() const
{
    // Loaded once, so the check and the call use the same pointer; it is null, and the count 0,
    // before a start and after stop().
    ConnectionThreads* pool = d->connectionThreads;
    return pool ? int(pool->busy()) : 0;
}

void TestService::setLargestConnectionThreads(int threads)
{
    d->largestThreads = size_t(std::max(threads, 1));
}

void TestService::setLargestWaitingConnections(int connections)
{
    d->largestWaiting = size_t(std::max(connections, 1));
}

void TestService::setRequestDeadlines(int headMs, int wholeMs)
{
    d->deadlines = {std::chrono::milliseconds(headMs), std::chrono::milliseconds(wholeMs)};
}

QList<LoggedRequest> TestService::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log;
}

// Filters the copy made by the other overload and takes no lock itself, as locking here too would
// deadlock.
QList<LoggedRequest> TestService::requests(const QString& path) const
{
    QList<LoggedRequest> matching;
    for (const LoggedRequest& request : requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

int TestService::requestCount(const QString& path) const
{
    return requests(path).size();
}

void TestService::clearLog()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
}

// May be changed while the service runs. A request that already copied the old observer can still
// call it after this returns, so whatever it captures has to outlive those requests.
void TestService::setRequestObserver(std::function<void(const LoggedRequest&)> observer)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->observer = std::move(observer);
}

} // namespace NuvvTest
