/*
 * Runs a Listener on its real local socket and talks to it as its clients would. Client writes
 * Base64 lines and collects the answers, while Recorder turns the listener's signals into texts to
 * compare. Listener and clients share one thread, apart from the forked client of another user, so
 * nothing is accepted, read or answered until a QTRY macro or settle runs the event loop. Each
 * test gets a fresh listener from init, and cleanup has to free the socket name for the next one.
 */
#include "listener.h"
#include "logcapture.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTest>

#include <memory>

#include <cerrno>
#include <csignal>

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using QByteArrayList = QList<QByteArray>;

namespace {

// toBase64 puts no line feed into its text, so the one added here is the end of the command:
// {"action":2} becomes eyJhY3Rpb24iOjJ9 and a line feed, 17 bytes.
QByteArray lineOf(const QByteArray& json)
{
    return json.toBase64() + '\n';
}

// The tests use ping as a probe too: lines are handled in order, so its pong shows that the
// listener got past whatever was sent before it and still serves the connection.
const QByteArray ping = lineOf(R"({"action":2})");
const QByteArray pong = lineOf(R"({"action":3})");

// What the listener's signals said, one text each.
class Recorder : public QObject
{
public:
    // The recorder is the context object of each connection, so destroying it ends them, and no
    // lambda runs on a dead recorder.
    explicit Recorder(Listener* listener)
    {
        connect(listener, &Listener::clientConnected, this,
                [this](qlonglong pid) { events << QStringLiteral("clientConnected %1").arg(pid); });
        connect(listener, &Listener::freeze, this, [this](const FreezeCommand& command) {
            events << QStringLiteral("freeze %1").arg(command.integerValue(IPCValue::lastMainThreadActivity));
        });
        connect(listener, &Listener::unfreeze, this, [this] { events << QStringLiteral("unfreeze"); });
        connect(listener, &Listener::crash, this, [this](const CrashCommand& command) {
            events << QStringLiteral("crash %1").arg(command.data().value(IPCValue::dumpPath).toString());
        });
        connect(listener, &Listener::quit, this, [this] { events << QStringLiteral("quit"); });
        connect(listener, &Listener::languageChanged, this,
                [this](const QString& language) { events << QStringLiteral("languageChanged ") + language; });
        connect(listener, &Listener::proxyChanged, this, [this](const ProxyChangedCommand& command) {
            events << QStringLiteral("proxyChanged ") + command.data().value(IPCValue::proxyHostname).toString();
        });
    }

    // Grows over the whole test and is not cleared between writes, so a comparison covers
    // everything signalled so far, in order.
    QStringList events;
};

// The client's end of one connection, with every line the monitor wrote to it.
class Client
{
public:
    Client()
    {
        // Connected before connectToServer so that no line is missed. One readyRead can bring
        // several lines, hence the loop; an unfinished line stays in the socket's buffer until the
        // rest arrives.
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            while (socket.canReadLine())
                lines << socket.readLine();
        });
        socket.connectToServer(IPCCommand::serverName());
    }

    // True does not mean accepted: the system completes a local connection while it still waits in
    // the server's queue. A refusal therefore shows up later, as a disconnect.
    bool connected() { return socket.state() == QLocalSocket::ConnectedState || socket.waitForConnected(5000); }

    void write(const QByteArray& bytes)
    {
        socket.write(bytes);
        // Hands over at once what the system will take, so the bytes are under way before the
        // caller goes on. The rest of a very long write follows from the event loop.
        socket.flush();
    }

    QLocalSocket socket;
    QByteArrayList lines;
};

// Events and lines that should not come: give them the time to come anyway.
void settle()
{
    QTest::qWait(150);
}

} // namespace

class TestListener : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The recorder is attached before run() starts listening, so that no signal goes
        // unrecorded.
        m_listener = std::make_unique<Listener>();
        m_recorder = std::make_unique<Recorder>(m_listener.get());
        QVERIFY(m_listener->run());
    }

    void cleanup()
    {
        m_recorder.reset();
        m_listener.reset();
    }

    void dispatchesWrites_data()
    {
        // `writes` and `events` need the same number of entries: events.at(i) is the full list
        // expected after write i, not just what that write added.
        QTest::addColumn<QByteArrayList>("writes");
        QTest::addColumn<bool>("closeAfter");
        // The events seen after each write.
        QTest::addColumn<QList<QStringList>>("events");
        QTest::addColumn<int>("pongs");
        QTest::addColumn<QString>("warning");

        const QByteArray connected = lineOf(R"({"action":1,"data":{"Pid":1234}})");
        const QByteArray german = lineOf(R"({"action":7,"data":{"Lang":"de"}})");
        QTest::newRow("two commands in one write")
            << QByteArrayList{connected + german} << false
            << QList<QStringList>{{QStringLiteral("clientConnected 1234"), QStringLiteral("languageChanged de")}}
            << 0 << QString();
        // Seven characters end inside the Base64 text, so the first write must cause no event, and
        // the second must complete the same line rather than start a new one.
        QTest::newRow("a partial line waits for its line feed")
            << QByteArrayList{connected.left(7), connected.mid(7)} << false
            << QList<QStringList>{{}, {QStringLiteral("clientConnected 1234")}} << 0 << QString();
        QTest::newRow("ping") << QByteArrayList{ping} << false << QList<QStringList>{{}} << 1 << QString();
        QTest::newRow("two pings") << QByteArrayList{ping + ping} << false << QList<QStringList>{{}} << 2
                                   << QString();
        // The listener sends pongs but takes none: the line is logged and gets no answer.
        QTest::newRow("the client's pong")
            << QByteArrayList{pong} << false << QList<QStringList>{{}} << 0
            << QStringLiteral("not implemented or empty/wrong request");
        // The ping arrives in the same write as the exit command and must stay unanswered: what
        // follows an exit is not handled.
        QTest::newRow("exit, then ping") << QByteArrayList{lineOf(R"({"action":5,"data":{"Reason":0}})") + ping}
                                         << false << QList<QStringList>{{QStringLiteral("quit")}} << 0 << QString();
        // The client closes right after writing, yet its lines must all be dispatched, in order.
        // The activity value is larger than 32 bits can hold, so it also catches a narrowing on
        // the way to the signal.
        QTest::newRow("lines written before a close")
            << QByteArrayList{lineOf(R"({"action":9,"data":{"LastMainThreadActivity":1765700000123}})")
                              + lineOf(R"({"action":8})")
                              + lineOf(R"({"action":4,"data":{"DumpPath":"/dumps/1.dmp","CrashType":0}})")}
            << true
            << QList<QStringList>{{QStringLiteral("freeze 1765700000123"), QStringLiteral("unfreeze"),
                                   QStringLiteral("crash /dumps/1.dmp")}}
            << 0 << QString();
        // No line with a Pid comes first: commands are accepted from a client that has not
        // introduced itself.
        QTest::newRow("crash path's three lines")
            << QByteArrayList{lineOf(R"({"action":7,"data":{"Lang":"fr"}})")
                              + lineOf(R"({"action":6,"data":{"ProxyHostname":"proxy.lan","ProxyPort":3128,)"
                                       R"("ProxyType":3}})")
                              + lineOf(R"({"action":4,"data":{"DumpPath":"/dumps/2.dmp"}})")}
            << true
            << QList<QStringList>{{QStringLiteral("languageChanged fr"), QStringLiteral("proxyChanged proxy.lan"),
                                   QStringLiteral("crash /dumps/2.dmp")}}
            << 0 << QString();
        QTest::newRow("no Pid") << QByteArrayList{lineOf(R"({"action":1})")} << false
                                << QList<QStringList>{{QStringLiteral("clientConnected 0")}} << 0 << QString();
        // A Pid of the wrong type counts as missing and gives 0 instead of being parsed; the ping
        // shows that the connection goes on.
        QTest::newRow("Pid as text") << QByteArrayList{lineOf(R"({"action":1,"data":{"Pid":"1234"}})") + ping}
                                     << false << QList<QStringList>{{QStringLiteral("clientConnected 0")}} << 1
                                     << QString();
        QTest::newRow("no Lang") << QByteArrayList{lineOf(R"({"action":7})")} << false
                                 << QList<QStringList>{{QStringLiteral("languageChanged en")}} << 0 << QString();
        QTest::newRow("empty lines") << QByteArrayList{"\n \r\n" + ping} << false << QList<QStringList>{{}} << 1
                                     << QStringLiteral("Empty request!");
        // The length is passed because the text holds NUL bytes: without it, QByteArray would stop
        // at the first one and be empty.
        QTest::newRow("NUL bytes") << QByteArrayList{QByteArray("\0\0\0\n", 4) + ping} << false
                                   << QList<QStringList>{{}} << 1 << QStringLiteral("[ERR]");
        // Both lines decode to valid JSON, but one is an array and the other has an unknown
        // action. They are skipped without dropping the client, so the ping is answered.
        QTest::newRow("not a command") << QByteArrayList{lineOf("[1,2]") + lineOf(R"({"action":12})") + ping}
                                       << false << QList<QStringList>{{}} << 1
                                       << QStringLiteral("Invalid command type");
    }

    void dispatchesWrites()
    {
        QFETCH(QByteArrayList, writes);
        QFETCH(bool, closeAfter);
        QFETCH(QList<QStringList>, events);
        QFETCH(int, pongs);
        QFETCH(QString, warning);

        NuvvTest::LogCapture log;
        Client client;
        QVERIFY(client.connected());
        for (int i = 0; i < writes.size(); ++i) {
            client.write(writes.at(i));
            // Closing lets pending data go out first, so the last write still reaches the
            // listener.
            if (closeAfter && i == writes.size() - 1)
                client.socket.disconnectFromServer();
            // A QTRY_COMPARE with an empty list would pass at once, before the listener had read
            // anything, so the wait has to come first.
            if (events.at(i).isEmpty()) {
                settle();
                QCOMPARE(m_recorder->events, QStringList());
            } else {
                QTRY_COMPARE(m_recorder->events, events.at(i));
            }
        }
        // With 0 pongs expected this passes immediately. The settle after it gives surplus answers
        // and events time to arrive before the exact comparisons.
        QTRY_COMPARE(client.lines.size(), pongs);
        settle();
        QByteArrayList expected;
        for (int i = 0; i < pongs; ++i)
            expected << pong;
        QCOMPARE(client.lines, expected);
        QCOMPARE(m_recorder->events, events.last());
        if (!warning.isEmpty())
            QVERIFY2(!log.messages().filter(warning).isEmpty(), qPrintable(log.messages().join('\n')));
    }

    void exitStopsListening()
    {
        Client client;
        QVERIFY(client.connected());
        client.write(lineOf(R"({"action":5,"data":{"Reason":0}})"));
        QTRY_COMPARE(m_recorder->events, QStringList{QStringLiteral("quit")});
        QTRY_COMPARE(client.socket.state(), QLocalSocket::UnconnectedState);
        // Dropping the client is not enough: after an exit command the server must take no new
        // connections either.
        QLocalSocket late;
        late.connectToServer(IPCCommand::serverName());
        QVERIFY(!late.waitForConnected(1000));
    }

    void newerClientReplacesTheFirst()
    {
        Client watchdog;
        QVERIFY(watchdog.connected());
        watchdog.write(lineOf(R"({"action":1,"data":{"Pid":41}})"));
        QTRY_COMPARE(m_recorder->events, QStringList{QStringLiteral("clientConnected 41")});
        // Half a line: still unread when the newer connection arrives.
        const QByteArray freeze = lineOf(R"({"action":9,"data":{"LastMainThreadActivity":5}})");
        // Ten characters of a freeze command without a line feed, to be completed after the newer
        // client has taken over.
        watchdog.write(freeze.left(10));
        settle();

        Client crashPath;
        QVERIFY(crashPath.connected());
        crashPath.write(lineOf(R"({"action":7,"data":{"Lang":"fr"}})") + ping);
        QTRY_COMPARE(crashPath.lines, QByteArrayList{pong});
        QTRY_COMPARE(watchdog.socket.state(), QLocalSocket::UnconnectedState);
        // The rest of the freeze line must neither complete the old half nor end up with the new
        // client: no freeze event and no further pong may follow.
        watchdog.write(freeze.mid(10) + ping);
        settle();
        QCOMPARE(m_recorder->events,
                 (QStringList{QStringLiteral("clientConnected 41"), QStringLiteral("languageChanged fr")}));
        QVERIFY(watchdog.lines.isEmpty());
    }

    void writesTheMonitorsCommands()
    {
        // No client: nothing is written, and nothing waits for the next one.
        m_listener->exit();
        // Unlike an exit command received from a client, the listener's own exit() does not stop
        // it listening: the clients below still connect.
        m_listener->crashOnFreeze();
        Client gone;
        QVERIFY(gone.connected());
        gone.write(ping);
        // The pong shows that this client was accepted; otherwise its leaving might go unnoticed,
        // and the calls below would only repeat the case of no client at all.
        QTRY_COMPARE(gone.lines.size(), 1);
        gone.socket.disconnectFromServer();
        settle();
        m_listener->exit();
        m_listener->crashOnFreeze();

        Client client;
        QVERIFY(client.connected());
        settle();
        // Commands given while nobody was connected are dropped, not queued for the next client.
        QVERIFY(client.lines.isEmpty());
        m_listener->crashOnFreeze();
        m_listener->exit();
        QTRY_COMPARE(client.lines,
                     (QByteArrayList{lineOf(R"({"action":4})"), lineOf(R"({"action":5,"data":{"Reason":2}})")}));
    }

    void boundsAPartialLine_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("kept");
        // The bound is inclusive: exactly maxLineBytes without a line feed are kept, and one byte
        // more loses the connection.
        QTest::newRow("1 MiB") << int(Listener::maxLineBytes) << true;
        QTest::newRow("a byte more") << int(Listener::maxLineBytes) + 1 << false;
        QTest::newRow("4 MiB") << 4 * int(Listener::maxLineBytes) << false;
    }

    void boundsAPartialLine()
    {
        QFETCH(int, length);
        QFETCH(bool, kept);
        Client client;
        QVERIFY(client.connected());
        client.write(QByteArray(length, 'A'));
        if (kept) {
            settle();
            QCOMPARE(client.socket.state(), QLocalSocket::ConnectedState);
            // The line feed ends the long line, which is no valid command and gets no answer; the
            // single pong shows that the listener reads on behind it.
            client.write("\n" + ping);
            QTRY_COMPARE(client.lines, QByteArrayList{pong});
            return;
        }
        QTRY_COMPARE(client.socket.state(), QLocalSocket::UnconnectedState);
        // The dropped client's bytes must not be carried over, or they would spoil the first line
        // of this one.
        Client next;
        QVERIFY(next.connected());
        next.write(ping);
        QTRY_COMPARE(next.lines, QByteArrayList{pong});
    }

    void socketIsPrivate()
    {
        struct stat status {};
        // lstat does not follow links, so a symbolic link at this path would fail the socket check
        // below.
        QCOMPARE(::lstat(QFile::encodeName(IPCCommand::serverName()).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        // 077 selects the bits of group and others: a mode of 0700 leaves 0, while 0755 would
        // leave 055.
        QCOMPARE(status.st_mode & 077, 0u);
        QCOMPARE(status.st_uid, ::geteuid());
    }

    void staleSocketDoesNotStopRun()
    {
        m_recorder.reset();
        m_listener.reset();
        // What a killed monitor leaves: a socket file nobody listens on any more.
        const QByteArray path = QFile::encodeName(IPCCommand::serverName());
        // Destroying the listener has to remove its socket file; otherwise the bind below would
        // fail on the taken path.
        QVERIFY(!QFile::exists(IPCCommand::serverName()));
        // Plain system calls, because closing the descriptor leaves the file in place, whereas a
        // QLocalServer removes its own when it closes.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(fd, 1), 0);
        ::close(fd);
        QVERIFY(QFile::exists(IPCCommand::serverName()));

        Listener listener;
        QVERIFY(listener.run());
        Client client;
        QVERIFY(client.connected());
        client.write(ping);
        QTRY_COMPARE(client.lines, QByteArrayList{pong});
    }

    void runFailsOnAPathItCannotTake()
    {
        m_recorder.reset();
        m_listener.reset();
        // A folder with something in it can be neither bound to nor cleared away by a plain unlink
        // or rmdir, so run() has to give up and log one critical message.
        QDir(IPCCommand::serverName()).mkpath(QStringLiteral("inside"));
        NuvvTest::LogCapture log;
        Listener listener;
        QVERIFY(!listener.run());
        QCOMPARE(log.messages().filter(QStringLiteral("critical: ")).size(), 1);
        // Removed here because init would otherwise fail to listen for the next test.
        QVERIFY(QDir(IPCCommand::serverName()).removeRecursively());
    }

    void refusesAnotherUser()
    {
        if (::geteuid() != 0)
            QSKIP("Needs root to run a client as another user");
        // The folder and socket are opened up here so that only the peer check stands in the way.
        const QString path = IPCCommand::serverName();
        const QString runtime = QFileInfo(path).path();
        const QFile::Permissions permissions = QFile::permissions(runtime);
        // Another user needs the execute permission on the folder to reach the socket in it, and
        // write permission on the socket, given below, to connect.
        QVERIFY(QFile::setPermissions(runtime, permissions | QFile::ExeOther));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);

        NuvvTest::LogCapture log;
        // Built before the fork, so that the child has its bytes ready and need not allocate
        // memory.
        const QByteArray lines = lineOf(R"({"action":1,"data":{"Pid":77}})") + ping;
        const QByteArray folder = QFile::encodeName(runtime);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child reports through its exit status: 10 for the change of folder or user, 11 for
        // connecting, 12 for writing, 13 for no reaction within 10 seconds, 14 for an answer or
        // another read error, and 0 for the expected refusal. _exit skips the destructors and exit
        // handlers inherited from the parent.
        if (child == 0) {
            // Only system calls from here on.
            ::signal(SIGPIPE, SIG_IGN);
            // Entered as root: the folders above the runtime folder stay closed to the other user.
            if (::chdir(folder.constData()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(10);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // A relative name, resolved against the folder entered above, so the path down to it
            // is not searched again as the other user.
            qstrncpy(address.sun_path, "zubb.monitor", sizeof address.sun_path);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                ::_exit(11);
            // Closed already is an answer too.
            if (::write(fd, lines.constData(), size_t(lines.size())) != lines.size() && errno != EPIPE
                && errno != ECONNRESET)
                ::_exit(12);
            pollfd entry{fd, POLLIN, 0};
            // A closed connection makes the descriptor readable too, so 1 means either data or the
            // end, and the read below tells them apart.
            if (::poll(&entry, 1, 10000) != 1)
                ::_exit(13);
            char byte = 0;
            const ssize_t read = ::read(fd, &byte, 1);
            // 0: closed without an answer.
            ::_exit(read == 0 || (read < 0 && errno == ECONNRESET) ? 0 : 14);
        }
        int status = -1;
        bool ended = false;
        // WNOHANG keeps the parent from blocking, since its event loop has to run for the listener
        // to refuse the child. `ended` remembers success: a second waitpid for a reaped child
        // fails and would turn the result false again. The 15 seconds outlast the child's 10.
        const auto reap = [&] { return ended || (ended = ::waitpid(child, &status, WNOHANG) == child); };
        QTRY_VERIFY_WITH_TIMEOUT(reap(), 15000);
        // Qt gives no runtime folder that others may enter.
        QVERIFY(QFile::setPermissions(runtime, permissions));
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        settle();
        // The refused client's Pid line must not have been dispatched either; an unanswered ping
        // alone would not show that.
        QCOMPARE(m_recorder->events, QStringList());
        QVERIFY2(!log.messages().filter(QStringLiteral("Connection of another user refused")).isEmpty(),
                 qPrintable(log.messages().join('\n')));

        // The user's own client is still served.
        Client client;
        QVERIFY2(client.connected(), qPrintable(client.socket.errorString()));
        client.write(ping);
        QTRY_COMPARE(client.lines, QByteArrayList{pong});
    }

private:
    // Declared before the recorder and so destroyed after it, the same order as in cleanup.
    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<Recorder> m_recorder;
};

NUVV_TEST_GUILESS_MAIN(TestListener)
#include "tst_listener.moc"
