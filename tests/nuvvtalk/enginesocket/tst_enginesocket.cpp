#include "support/talk/sessionlistener.h"
#include "testmain.h"

#include "nuvv/nuvvtalk.h"
#include "nuvv/signinbounds.h"
#include "nuvv/sim.h"
#include "sim/connectionbudget.h"
#include "sim/jid.h"
#include "sim/loginchecks.h"
#include "sim/message.h"
#include "sim/sockettransport.h"
#include "sim/status.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtEndian>

#include <memory>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace nuvv;

namespace {

const QString anna = QStringLiteral("anna@chat.example");
const QString password = QStringLiteral("secret");
constexpr quint32 frameBound = 16 * 1024 * 1024;

QString runtimePath(const QString& name)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(name);
}

QByteArray header(quint32 length, int version = 1)
{
    QByteArray bytes(5, Qt::Uninitialized);
    qToBigEndian<quint32>(length, bytes.data());
    bytes[4] = char(version);
    return bytes;
}

QByteArray frameOf(const QByteArray& payload, int version = 1)
{
    return header(quint32(payload.size()), version) + payload;
}

QByteArray frameOf(const QJsonObject& message)
{
    return frameOf(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

QByteArray loginFrame(const QJsonObject& extra = {})
{
    QJsonObject message{{"op", "login"}, {"jid", anna}, {"password", password}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        message.insert(it.key(), it.value());
    return frameOf(message);
}

// The first half of a frame as long as a peer may send before signing in: held by the
// service while the rest never comes.
QByteArray strangersHalfFrame()
{
    const qint64 length = sim::SocketTransport::strangerPayload();
    return header(quint32(length)) + QByteArray(int(length / 2), '{');
}

// A peer that speaks the frames itself, on either side of the socket.
class RawPeer
{
public:
    explicit RawPeer(QLocalSocket* socket)
        : m_socket(socket)
    {
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    // The connection ends with its peer: what the service holds for it is given back.
    ~RawPeer() { delete m_socket; }

    bool connectTo(const QString& path)
    {
        m_socket->connectToServer(path);
        return QTest::qWaitFor([this] { return m_socket->state() == QLocalSocket::ConnectedState; }, 5000);
    }

    // The next whole message; empty when none comes.
    QJsonObject next(int timeout = 5000)
    {
        QJsonObject message;
        const bool whole = QTest::qWaitFor(
            [this, &message] {
                m_buffer += m_socket->readAll();
                if (m_buffer.size() < 5)
                    return false;
                const int length = int(qFromBigEndian<quint32>(m_buffer.constData()));
                if (m_buffer.size() < 5 + length)
                    return false;
                message = QJsonDocument::fromJson(m_buffer.mid(5, length)).object();
                m_buffer.remove(0, 5 + length);
                return true;
            },
            timeout);
        return whole ? message : QJsonObject();
    }

    // The op of the next message of one of `ops`, passing over others; empty when none comes.
    QString nextOf(const QStringList& ops, int timeout = 5000)
    {
        for (QJsonObject message = next(timeout); !message.isEmpty(); message = next(timeout)) {
            if (ops.contains(message.value("op").toString()))
                return message.value("op").toString();
        }
        return QString();
    }

    void write(const QByteArray& bytes) { m_socket->write(bytes); }
    // The peer takes nothing more from the socket: what the service sends stays with it.
    void stopReading() { m_socket->setReadBufferSize(1); }
    void resumeReading() { m_socket->setReadBufferSize(0); }

    bool closedByThePeer()
    {
        return QTest::qWaitFor([this] { return m_socket->state() == QLocalSocket::UnconnectedState; }, 5000);
    }

    // Whether the service greets the connection rather than closing it.
    bool greeted()
    {
        const bool answered = QTest::qWaitFor([this] { return m_socket->bytesAvailable() > 0 || !isOpen(); }, 5000);
        return answered && isOpen() && next().value("op").toString() == QLatin1String("welcome");
    }

    bool isOpen() const { return m_socket->state() == QLocalSocket::ConnectedState; }
    void close() { m_socket->abort(); }

private:
    QPointer<QLocalSocket> m_socket;
    QByteArray m_buffer;
};

using Listener = NuvvTest::SessionListener;

struct Session
{
    NuvvTest::SessionPtr talk;
    std::unique_ptr<Listener> listener;
};

Session listenedSession()
{
    NuvvTest::SessionPtr talk = NuvvTest::newSession();
    auto listener = std::make_unique<Listener>(talk.get());
    return {std::move(talk), std::move(listener)};
}

void login(const Session& session)
{
    session.talk->login(anna.toUtf8().constData(), password.toUtf8().constData());
}

// A session signed in to anna's account; without a session when the sign-in fails.
Session signedInSession()
{
    Session session = listenedSession();
    QSignalSpy loggedIn(session.listener.get(), &Listener::loggedIn);
    login(session);
    return loggedIn.wait(5000) ? std::move(session) : Session();
}

// Lowers the process's limit of open files to `count` more than it has open, for the
// object's life.
class FewFilesLeft
{
public:
    explicit FewFilesLeft(int count)
    {
        m_set = ::getrlimit(RLIMIT_NOFILE, &m_previous) == 0;
        const int next = ::dup(0);
        ::close(next);
        rlimit lowered = m_previous;
        lowered.rlim_cur = rlim_t(next + count);
        m_set = m_set && next >= 0 && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~FewFilesLeft()
    {
        if (m_set)
            ::setrlimit(RLIMIT_NOFILE, &m_previous);
    }
    FewFilesLeft(const FewFilesLeft&) = delete;
    FewFilesLeft& operator=(const FewFilesLeft&) = delete;

    bool isSet() const { return m_set; }

private:
    rlimit m_previous = {};
    bool m_set = false;
};

// A socket file that nobody listens at, as a service that was killed leaves it.
bool leaveStaleSocket(const QString& path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    qstrncpy(address.sun_path, encoded.constData(), sizeof address.sun_path);
    const bool bound = ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return bound;
}

} // namespace

class TestEngineSocket : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        sim::resetWorld();
        sim::addAccount(anna, password);
        m_path = runtimePath(QStringLiteral("world-%1.socket").arg(++m_run));
        qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(m_path));
    }

    void cleanup()
    {
        qunsetenv("ZUBB_ENGINE_SOCKET");
        sim::ConnectionBudget::setBytes(0);
        sim::SocketTransport::setMaxUnread(0);
        sim::SocketTransport::setMaxPayload(0);
        sim::SocketTransport::setFrameDeadlineMs(0);
        sim::SocketTransport::setSignInDeadlineMs(0);
        // Checks still waiting for the gate end, and find it closed again next time.
        m_checkGate.release(10000);
    }

    // Wrong logins pipelined on one connection are checked one at a time, off the engine's
    // thread: a signed-in session is served while they wait, and each is answered in turn.
    void wrongLoginsInBulkLeaveSignedInSessionsServed()
    {
        QVERIFY(sim::serveWorld(m_path));
        Session session = signedInSession();
        QVERIFY(session.talk);
        checksWaitAtTheGate();
        RawPeer guesser(new QLocalSocket(this));
        QVERIFY(greet(guesser));
        constexpr int guesses = 100;
        for (int i = 0; i < guesses; ++i)
            guesser.write(loginFrame({{"password", QStringLiteral("guess%1").arg(i)}}));

        QVERIFY(presenceIsServed(session, QStringLiteral("served")));
        QVERIFY(guesser.next(0).isEmpty());

        m_checkGate.release(guesses);
        for (int i = 0; i < guesses; ++i) {
            const QJsonObject answer = guesser.next();
            QCOMPARE(answer.value("op").toString(), QStringLiteral("loginFailed"));
            QCOMPARE(answer.value("code").toInt(), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
        }
    }

    // Past the bound of logins waiting for their check, a new one is refused at once, and
    // those waiting are answered as their checks end.
    void loginsPastTheBoundAreRefusedAtOnce()
    {
        QVERIFY(sim::serveWorld(m_path));
        Session session = signedInSession();
        QVERIFY(session.talk);
        checksWaitAtTheGate();
        constexpr int extra = 4;
        std::vector<std::unique_ptr<RawPeer>> guessers;
        // Each at an account of its own: one account's would be refused past a few.
        for (int i = 0; i < sim::signin::maxChecks + extra; ++i) {
            sim::addAccount(QStringLiteral("guest%1@chat.example").arg(i), password);
            guessers.push_back(std::make_unique<RawPeer>(new QLocalSocket(this)));
            QVERIFY(greet(*guessers.back()));
            guessers.back()->write(
                loginFrame({{"jid", QStringLiteral("guest%1@chat.example").arg(i)}, {"password", "guess"}}));
        }

        // The codes of the refusals, as they come, until there are `count`.
        QVector<int> codes;
        const auto answered = [&](int count) {
            return QTest::qWaitFor(
                [&] {
                    for (const auto& guesser : guessers) {
                        const QJsonObject answer = guesser->next(0);
                        if (!answer.isEmpty())
                            codes.append(answer.value("code").toInt());
                    }
                    return codes.size() >= count;
                },
                10000);
        };
        QVERIFY(answered(extra));
        QCOMPARE(codes, QVector<int>(extra, int(NUVV_TALK_ERROR_TIMEOUT)));
        QVERIFY(presenceIsServed(session, QStringLiteral("served")));

        m_checkGate.release(sim::signin::maxChecks);
        QVERIFY(answered(int(guessers.size())));
        QCOMPARE(codes.count(int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED)), sim::signin::maxChecks);
    }

    // Logins guessing at one account, on connections of their own, hold only a few places:
    // past them that account's are refused, and another account's login still waits for its
    // check. Logins at names no account has take no place: they fail at once.
    void oneAccountsLoginsHoldOnlyAFewPlaces()
    {
        QVERIFY(sim::serveWorld(m_path));
        sim::addAccount(QStringLiteral("other@chat.example"), password);
        checksWaitAtTheGate();
        constexpr int guesses = 10;
        std::vector<std::unique_ptr<RawPeer>> peers;
        for (int i = 0; i <= guesses; ++i) {
            peers.push_back(std::make_unique<RawPeer>(new QLocalSocket(this)));
            QVERIFY(greet(*peers.back()));
            const QString jid = i == guesses ? QStringLiteral("other@chat.example") : anna;
            peers.back()->write(loginFrame({{"jid", jid}, {"password", "guess"}}));
        }
        QVector<int> codes;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (int i = 0; i < guesses; ++i) {
                    const QJsonObject answer = peers.at(i)->next(0);
                    if (!answer.isEmpty())
                        codes.append(answer.value("code").toInt());
                }
                return codes.size() >= guesses - sim::signin::maxChecksPerAccount;
            },
            10000));
        QCOMPARE(codes, QVector<int>(guesses - sim::signin::maxChecksPerAccount, int(NUVV_TALK_ERROR_TIMEOUT)));
        QVERIFY(peers.back()->next(0).isEmpty());

        // The two checking threads wait at the gate: these would wait behind them.
        for (int i = 0; i < sim::signin::maxChecks + 8; ++i) {
            RawPeer stranger(new QLocalSocket(this));
            QVERIFY(greet(stranger));
            stranger.write(loginFrame({{"jid", QStringLiteral("nobody%1@chat.example").arg(i)}, {"password", "guess"}}));
            const QJsonObject answer = stranger.next();
            QCOMPARE(answer.value("op").toString(), QStringLiteral("loginFailed"));
            QCOMPARE(answer.value("code").toInt(), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
        }
        QVERIFY(peers.back()->next(0).isEmpty());

        m_checkGate.release(sim::signin::maxChecksPerAccount + 1);
        const QJsonObject other = peers.back()->next();
        QCOMPARE(other.value("op").toString(), QStringLiteral("loginFailed"));
        QCOMPARE(other.value("code").toInt(), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
    }

    void loginNamesPastTheBoundFailAtOnce_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<int>("code");
        const QString longest = QString(sim::signin::maxNameLength - 13, QLatin1Char('n')) + "@chat.example";
        const QString resource(sim::signin::maxResourceLength, QLatin1Char('r'));
        const int wrongPassword = NUVV_TALK_ERROR_AUTHENTICATION_FAILED;
        const int outOfBounds = NUVV_TALK_ERROR_PROTOCOL;
        QTest::newRow("name at the bound") << longest << wrongPassword;
        QTest::newRow("name past the bound") << QStringLiteral("n") + longest << outOfBounds;
        QTest::newRow("resource at the bound") << longest + "/" + resource << wrongPassword;
        QTest::newRow("resource past the bound") << longest + "/r" + resource << outOfBounds;
    }
    // An account of a name longer than a sign-in's is there: its login, or one whose resource
    // is past the bound, is refused at once as out of bounds, with every check held at the
    // gate, while one within the bounds waits for its check.
    void loginNamesPastTheBoundFailAtOnce()
    {
        QFETCH(QString, jid);
        QFETCH(int, code);
        const QString account = jid.section(QLatin1Char('/'), 0, 0);
        sim::addAccount(account, password);
        QVERIFY(sim::serveWorld(m_path));
        checksWaitAtTheGate();
        RawPeer peer(new QLocalSocket(this));
        QVERIFY(greet(peer));
        if (code != NUVV_TALK_ERROR_AUTHENTICATION_FAILED)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Engine login refused")));
        peer.write(loginFrame({{"jid", jid}, {"password", password}}));
        if (code == NUVV_TALK_ERROR_AUTHENTICATION_FAILED) {
            QVERIFY(peer.next(500).isEmpty());
            m_checkGate.release(1);
        }
        const QJsonObject answer = peer.next();
        QCOMPARE(answer.value("op").toString(), QStringLiteral("loginFailed"));
        QCOMPARE(answer.value("code").toInt(), code);
    }

    void socketIsTheOwnersAlone()
    {
        QVERIFY(sim::serveWorld(m_path));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(status.st_mode & (S_IRWXG | S_IRWXO), mode_t(0));
        // Serving the same path again changes nothing.
        QVERIFY(sim::serveWorld(m_path));
    }

    void sessionsSignInThroughTheSocket()
    {
        QVERIFY(sim::serveWorld(m_path));
        Session session = listenedSession();
        QSignalSpy loggedIn(session.listener.get(), &Listener::loggedIn);
        QSignalSpy lost(session.listener.get(), &Listener::connectionLost);

        login(session);

        QVERIFY(loggedIn.wait(5000));
        sim::dropConnection(session.talk.get(), NUVV_DISCONNECT_CONFLICT);
        QVERIFY(lost.wait(5000));
        QCOMPARE(lost.at(0).at(0).toInt(), int(NUVV_DISCONNECT_CONFLICT));
    }

    void takenPathsAreLeftAlone_data()
    {
        QTest::addColumn<QString>("occupant");
        QTest::addColumn<bool>("served");

        QTest::newRow("stale socket") << "stale" << true;
        QTest::newRow("another server") << "server" << false;
        QTest::newRow("regular file") << "file" << false;
        QTest::newRow("relative path") << "relative" << false;
    }

    void takenPathsAreLeftAlone()
    {
        QFETCH(QString, occupant);
        QFETCH(bool, served);
        QLocalServer other;
        QString path = m_path;
        if (occupant == QLatin1String("stale")) {
            QVERIFY(leaveStaleSocket(path));
        } else if (occupant == QLatin1String("server")) {
            QVERIFY(other.listen(path));
        } else if (occupant == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        } else {
            path = QStringLiteral("engine.socket");
        }

        struct stat before {};
        ::lstat(QFile::encodeName(path).constData(), &before);

        QString error;
        QCOMPARE(sim::serveWorld(path, &error), served);

        QCOMPARE(error.isEmpty(), served);
        if (!served && occupant != QLatin1String("relative")) {
            // The occupant is still there, untouched.
            struct stat after {};
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);
        }
        if (occupant == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("keep me"));
        }
    }

    void badFramesCloseOnlyTheirConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("another version") << frameOf(QByteArrayLiteral("{\"op\":\"logout\"}"), 2);
        QTest::newRow("longer than the bound") << header(frameBound + 1);
        QTest::newRow("longer than a sign-in, before signing in")
            << header(quint32(sim::SocketTransport::strangerPayload() + 1));
        QTest::newRow("announcing 16 MiB before signing in") << header(frameBound - 1) + QByteArray(1024, '{');
        QTest::newRow("not JSON") << frameOf(QByteArrayLiteral("{\"op\":"));
        QTest::newRow("JSON array") << frameOf(QByteArrayLiteral("[1,2]"));
        QTest::newRow("empty") << frameOf(QByteArray());
    }

    void badFramesCloseOnlyTheirConnection()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(sim::serveWorld(m_path));
        Session session = listenedSession();
        QSignalSpy loggedIn(session.listener.get(), &Listener::loggedIn);
        login(session);
        QVERIFY(loggedIn.wait(5000));
        QSignalSpy lost(session.listener.get(), &Listener::connectionLost);
        RawPeer bystander(new QLocalSocket(this));
        RawPeer offender(new QLocalSocket(this));
        QVERIFY(bystander.connectTo(m_path));
        QVERIFY(offender.connectTo(m_path));
        QCOMPARE(bystander.next().value("op").toString(), QStringLiteral("welcome"));
        QCOMPARE(offender.next().value("op").toString(), QStringLiteral("welcome"));

        offender.write(bytes);

        QVERIFY(offender.closedByThePeer());
        // The other connections go on: a raw login is answered, the session hears its presence.
        bystander.write(loginFrame());
        const QJsonObject answer = bystander.next();
        QCOMPARE(answer.value("op").toString(), QStringLiteral("loginCompleted"));
        QVERIFY(answer.value("jid").toString().startsWith(anna + QLatin1Char('/')));
        QVERIFY(presenceIsServed(session, QStringLiteral("still here")));
        QCOMPARE(lost.count(), 0);
    }

    void strangersCannotTakeTheServicePastItsBudget()
    {
        QVERIFY(sim::serveWorld(m_path));
        constexpr int rooms = 6;
        sim::ConnectionBudget::setBytes(rooms * sim::SocketTransport::strangerRoom());
        Session session = listenedSession();
        QSignalSpy loggedIn(session.listener.get(), &Listener::loggedIn);
        login(session);
        QVERIFY(loggedIn.wait(5000));

        // Strangers hold what they sent, half a frame each, and are taken while the budget
        // has room for one more whole frame.
        bool refused = false;
        const auto strangers = strangersUntilRefused(4 * rooms, &refused);
        QVERIFY(refused);
        QVERIFY(strangers.size() >= rooms);
        QVERIFY(strangers.size() < 2 * rooms);

        // The session signed in is served meanwhile, and the strangers there already stay.
        QVERIFY(presenceIsServed(session, QStringLiteral("served")));
        for (const auto& stranger : strangers)
            QVERIFY(stranger->isOpen());

        // Two strangers that leave make room for a new connection's frame.
        strangers.at(0)->close();
        strangers.at(1)->close();
        RawPeer newcomer(new QLocalSocket(this));
        QVERIFY(QTest::qWaitFor([&] { return greet(newcomer); }, 10000));
        newcomer.write(loginFrame());
        QCOMPARE(newcomer.next().value("op").toString(), QStringLiteral("loginCompleted"));
    }

    // Strangers cannot take the files the service accepts with either: a refused accept
    // would end its listening for good.
    void strangersLeaveFilesToAcceptWith()
    {
        QVERIFY(sim::serveWorld(m_path));
        std::vector<std::unique_ptr<RawPeer>> strangers;
        {
            // Both ends of each connection are in this process: two files a stranger.
            FewFilesLeft files(64 + 40);
            QVERIFY(files.isSet());
            bool refused = false;
            strangers = strangersUntilRefused(100, &refused);
            QVERIFY(refused);
            QVERIFY(!strangers.empty());
            QVERIFY(strangers.size() < 40);
        }
        strangers.clear();
        RawPeer newcomer(new QLocalSocket(this));
        QVERIFY(QTest::qWaitFor([&] { return greet(newcomer); }, 10000));
        newcomer.write(loginFrame());
        QCOMPARE(newcomer.nextOf({QStringLiteral("loginCompleted")}), QStringLiteral("loginCompleted"));
    }

    // One account's connections sign in and each sends most of a long frame: the first
    // holds its frame, the later ones would take the account past its share and are cut
    // (as they sign in or as they send), and another account still signs in.
    void oneAccountLeavesRoomForAnother()
    {
        const qint64 room = serveInSixteenRooms();
        QVERIFY(room > 0);
        // The share is a quarter of the budget: four rooms, in frames of three.
        std::vector<std::unique_ptr<RawPeer>> hoarders;
        for (int i = 0; i < 12; ++i) {
            hoarders.push_back(std::make_unique<RawPeer>(new QLocalSocket(this)));
            RawPeer& hoarder = *hoarders.back();
            QVERIFY(greet(hoarder));
            hoarder.write(loginFrame());
            if (i == 0)
                QCOMPARE(hoarder.nextOf({QStringLiteral("loginCompleted")}), QStringLiteral("loginCompleted"));
            hoarder.write(header(quint32(3 * room)) + QByteArray(int(2 * room), '{'));
        }
        QVERIFY(QTest::qWaitFor(
            [&] { return std::none_of(hoarders.begin() + 1, hoarders.end(), [](const auto& h) { return h->isOpen(); }); },
            10000));
        QVERIFY(hoarders.front()->isOpen());
        QVERIFY(newcomerSignsIn());
    }

    // Four accounts each declare a frame of their whole share and stall halfway: together
    // they hold the whole budget, so nobody else can connect until their frames' deadline
    // cuts them off. Then another account signs in.
    void stalledFramesAreCutAndOthersSignIn()
    {
        const qint64 room = serveInSixteenRooms();
        QVERIFY(room > 0);
        sim::SocketTransport::setFrameDeadlineMs(1000);
        std::vector<std::unique_ptr<RawPeer>> stallers;
        for (int i = 0; i < 4; ++i) {
            const QString jid = QStringLiteral("staller%1@chat.example").arg(i);
            sim::addAccount(jid, password);
            stallers.push_back(std::make_unique<RawPeer>(new QLocalSocket(this)));
            RawPeer& staller = *stallers.back();
            QVERIFY(signIn(staller, {{"jid", jid}}));
            // A little less than the share, for what waits to be written to it.
            staller.write(header(quint32(4 * room - 5 - 1024)) + QByteArray(int(room), '{'));
        }

        for (const auto& staller : stallers)
            QVERIFY(staller->closedByThePeer());
        QVERIFY(newcomerSignsIn());
    }

    // Connections that send nothing hold nothing: many more than the budget has strangers'
    // frames for stay open, and a newcomer still signs in.
    void silentConnectionsLeaveRoomForOthers()
    {
        QVERIFY(sim::serveWorld(m_path));
        constexpr int rooms = 4;
        sim::ConnectionBudget::setBytes(rooms * sim::SocketTransport::strangerRoom());
        std::vector<std::unique_ptr<RawPeer>> silent;
        for (int i = 0; i < 8 * rooms; ++i) {
            silent.push_back(std::make_unique<RawPeer>(new QLocalSocket(this)));
            QVERIFY(greet(*silent.back()));
        }
        RawPeer newcomer(new QLocalSocket(this));
        QVERIFY(signIn(newcomer));
    }

    // A connection that does not sign in within the deadline is cut, whether it sends
    // nothing or stalls in a frame; one that signed in within it stays past it. A busy
    // machine may take longer than the deadline to sign in: a member cut before it signed in
    // tries again, each on a connection of its own, under the same deadline.
    void connectionsThatNeverSignInAreCut()
    {
        QVERIFY(sim::serveWorld(m_path));
        constexpr int deadlineMs = 1000;
        sim::SocketTransport::setSignInDeadlineMs(deadlineMs);
        std::unique_ptr<RawPeer> member;
        QVERIFY(QTest::qWaitFor(
            [&] {
                member = std::make_unique<RawPeer>(new QLocalSocket(this));
                return signIn(*member);
            },
            30000));
        // Neither waits for its greeting: the deadline may cut it before the greeting is read.
        RawPeer silent(new QLocalSocket(this));
        QVERIFY(silent.connectTo(m_path));
        RawPeer staller(new QLocalSocket(this));
        QVERIFY(staller.connectTo(m_path));
        staller.write(strangersHalfFrame());

        QVERIFY(silent.closedByThePeer());
        QVERIFY(staller.closedByThePeer());
        // The member's own deadline, which began before it signed in, has long passed.
        QTest::qWait(2 * deadlineMs);
        QVERIFY(!QTest::qWaitFor([&] { return !member->isOpen(); }, deadlineMs));
    }

    // Signed-in connections of four accounts each send the header of a longest frame and
    // nothing more: a header costs nothing until its bytes come, so another account signs
    // in long before their frames' deadline.
    void stalledHeadersLeaveRoomForOthers()
    {
        const qint64 room = serveInSixteenRooms();
        QVERIFY(room > 0);
        std::vector<std::unique_ptr<RawPeer>> stallers;
        for (int i = 0; i < 4; ++i) {
            const QString jid = QStringLiteral("staller%1@chat.example").arg(i);
            sim::addAccount(jid, password);
            for (int j = 0; j < 4; ++j) {
                stallers.push_back(std::make_unique<RawPeer>(new QLocalSocket(this)));
                RawPeer& staller = *stallers.back();
                QVERIFY(signIn(staller, {{"jid", jid}}));
                staller.write(header(quint32(sim::SocketTransport::maxPayload())));
            }
        }
        QVERIFY(newcomerSignsIn());
        for (const auto& staller : stallers)
            QVERIFY(staller->isOpen());
    }

    // A peer that signed in sends frames past a sign-in's length; while the budget has no
    // room for one, it waits.
    void longFrameOfASignedInPeerWaitsForRoom()
    {
        QVERIFY(sim::serveWorld(m_path));
        RawPeer member(new QLocalSocket(this));
        QVERIFY(signIn(member));
        const qint64 room = sim::SocketTransport::strangerRoom();
        // Three rooms, and what its answers take while they wait to be written.
        sim::ConnectionBudget::setBytes(3 * room + 4096);
        bool refused = false;
        auto strangers = strangersUntilRefused(8, &refused);
        QVERIFY(refused);
        QVERIFY(!strangers.empty());

        member.write(loginFrame({{"padding", QString(int(2 * room), QLatin1Char('x'))}}));
        QCOMPARE(member.nextOf({QStringLiteral("loginCompleted")}, 500), QString());
        QVERIFY(member.isOpen());

        strangers.clear();
        QCOMPARE(member.nextOf({QStringLiteral("loginCompleted")}), QStringLiteral("loginCompleted"));
    }

    void peerThatLeavesRepliesUnreadIsCutOff_data()
    {
        QTest::addColumn<bool>("reads");
        QTest::newRow("reads each reply") << true;
        QTest::newRow("reads nothing") << false;
    }
    // A signed-in peer asks for its address book again and again: once what it left unread
    // passes the bound its connection ends, and another session of the account is served.
    void peerThatLeavesRepliesUnreadIsCutOff()
    {
        QFETCH(bool, reads);
        QVERIFY(restoreLongAddressBook(anna, {anna}));
        QVERIFY(sim::serveWorld(m_path));
        sim::SocketTransport::setMaxUnread(1024 * 1024);
        Session session = signedInSession();
        QVERIFY(session.talk);
        RawPeer asker(new QLocalSocket(this));
        QVERIFY(signIn(asker));
        if (!reads)
            asker.stopReading();

        const QByteArray request = frameOf(QJsonObject{{"op", "requestList"}, {"listKind", int(sim::EngineList::AddressBook)}, {"version", "0"}});
        for (int i = 0; i < 100; ++i) {
            asker.write(request);
            if (reads)
                QCOMPARE(asker.nextOf({QStringLiteral("list")}), QStringLiteral("list"));
        }

        if (reads) {
            QVERIFY(asker.isOpen());
        } else {
            // It hears of the end once it reads again.
            asker.resumeReading();
            QVERIFY(asker.closedByThePeer());
        }
        QVERIFY(presenceIsServed(session, QStringLiteral("served")));
    }

    // Connections of one account each ask for a long list again and again and read
    // nothing: what waits to be written to them counts to the account's share, so the
    // newest are cut while the oldest stay, and the sessions of others are answered.
    void oneAccountsUnreadAnswersStayWithinItsShare()
    {
        const QString grace = QStringLiteral("grace@chat.example");
        const QString ben = QStringLiteral("ben@chat.example");
        QVERIFY(restoreLongAddressBook(grace, {anna, grace, ben}));
        QVERIFY(sim::serveWorld(m_path));
        // A share of 2 MiB, and each connection's unread answers below the bound of one.
        sim::ConnectionBudget::setBytes(8 * 1024 * 1024);
        sim::SocketTransport::setMaxPayload(256 * 1024);
        Session alice = signedInSession();
        QVERIFY(alice.talk);

        constexpr int connections = 16;
        constexpr int requests = 20;
        std::vector<std::unique_ptr<RawPeer>> hoarders;
        for (int i = 0; i < connections; ++i) {
            hoarders.push_back(std::make_unique<RawPeer>(new QLocalSocket(this)));
            RawPeer& hoarder = *hoarders.back();
            QVERIFY(signIn(hoarder, {{"jid", grace}}));
            hoarder.stopReading();
        }
        const QByteArray request =
            frameOf(QJsonObject{{"op", "requestList"}, {"listKind", int(sim::EngineList::AddressBook)}, {"version", "0"}});
        for (const auto& hoarder : hoarders) {
            for (int i = 0; i < requests; ++i)
                hoarder->write(request);
        }

        QVERIFY(presenceIsServed(alice, QStringLiteral("served meanwhile")));
        // Reading again, each hears all its answers, or hears of its end after some.
        std::vector<int> answers(connections, 0);
        for (const auto& hoarder : hoarders)
            hoarder->resumeReading();
        QVERIFY(QTest::qWaitFor(
            [&] {
                bool settled = true;
                for (int i = 0; i < connections; ++i) {
                    for (QJsonObject answer = hoarders[i]->next(0); !answer.isEmpty(); answer = hoarders[i]->next(0))
                        answers[i] += answer.value("op").toString() == QLatin1String("list") ? 1 : 0;
                    settled = settled && (answers[i] == requests || !hoarders[i]->isOpen());
                }
                return settled;
            },
            20000));
        // Those cut are the newest.
        QCOMPARE(answers.front(), requests);
        QVERIFY(answers.back() < requests);
        const auto firstCut = std::find_if(answers.begin(), answers.end(), [](int count) { return count < requests; });
        QVERIFY(std::none_of(firstCut, answers.end(), [](int count) { return count == requests; }));

        QVERIFY(presenceIsServed(alice, QStringLiteral("served")));
        RawPeer other(new QLocalSocket(this));
        QVERIFY(signIn(other, {{"jid", ben}}));
        other.write(request);
        QCOMPARE(other.nextOf({QStringLiteral("list")}), QStringLiteral("list"));
    }

    // With the budget full, room is made by cutting the connection that leaves the most unread
    // of an account past its even part of the budget: never one of an account within it (h1,
    // alice), and never the one asking, which is refused instead when it is the one to cut.
    void fullBudgetCutsTheMostUnreadPastItsEvenPart()
    {
        sim::ConnectionBudget::setBytes(1000);
        sim::ConnectionBudget budget;
        struct Member
        {
            QString account;
            qint64 unread;
            QObject object;
            bool cut = false;
        };
        std::vector<std::unique_ptr<Member>> members;
        for (const auto& [account, unread] : {qMakePair(QStringLiteral("h0"), 400), qMakePair(QStringLiteral("h0"), 100),
                                              qMakePair(QStringLiteral("h1"), 300), qMakePair(QStringLiteral("alice"), 50)}) {
            members.push_back(std::make_unique<Member>());
            Member* member = members.back().get();
            member->account = account;
            member->unread = unread;
            QVERIFY(budget.take(unread) && budget.takeForAccount(account, unread, &member->object));
            budget.join(
                account, &member->object,
                [&budget, member](const QString&) {
                    member->cut = true;
                    budget.give(member->unread);
                    budget.giveForAccount(member->account, member->unread);
                    budget.leave(member->account, &member->object);
                },
                [member] { return member->unread; });
        }
        const auto cut = [&] {
            QList<bool> each;
            for (const auto& member : members)
                each.append(member->cut);
            return each;
        };
        // h0's biggest connection asks for more: it is the one to cut, so it is refused alone.
        QVERIFY(!budget.makeRoom(200, &members.at(0)->object));
        QCOMPARE(cut(), QList<bool>({false, false, false, false}));
        // Alice asks: h0's biggest goes, h0's other, h1 and alice stay.
        QVERIFY(budget.makeRoom(200, &members.at(3)->object));
        QCOMPARE(cut(), QList<bool>({true, false, false, false}));
        QVERIFY(budget.take(200));
        // Far more than all hold: none past the even part is left to cut.
        QVERIFY(!budget.makeRoom(900, &members.at(3)->object));
        QCOMPARE(cut(), QList<bool>({true, false, false, false}));
    }

    // Five accounts each hold three connections that ask for a long list again and again and
    // read nothing: each account within its share, together past the budget. The connections
    // with the most unread answers are cut, never alice's: she signs in, sets her presence
    // and reads her own long list while they hoard.
    void hoardersLeaveRoomForOneWhoFits()
    {
        QStringList hoarding;
        QJsonArray lists;
        const QJsonObject entry{{"id", "long"},
                                {"fields", QJsonArray{QJsonObject{{"id", "name"}, {"value", QString(60 * 1024, 'e')}}}}};
        for (int i = 0; i < 5; ++i)
            hoarding.append(QStringLiteral("h%1@chat.example").arg(i));
        for (const QString& account : hoarding + QStringList{anna}) {
            lists.append(QJsonObject{
                {"account", account}, {"versions", QJsonObject{{"addressBook", 2}}}, {"addressBook", QJsonArray{entry}}});
        }
        QJsonObject state = sim::exportServiceState();
        state.insert("lists", lists);
        QString error;
        QVERIFY2(sim::importServiceState(state, &error), qPrintable(error));
        for (const QString& jid : hoarding + QStringList{anna})
            sim::addAccount(jid, password);
        QVERIFY(sim::serveWorld(m_path));
        // Shares of 2 MiB; a connection may leave far more unread than that.
        sim::ConnectionBudget::setBytes(8 * 1024 * 1024);
        sim::SocketTransport::setMaxPayload(256 * 1024);

        const QByteArray request =
            frameOf(QJsonObject{{"op", "requestList"}, {"listKind", int(sim::EngineList::AddressBook)}, {"version", "0"}});
        std::vector<std::unique_ptr<RawPeer>> hoarders;
        for (const QString& jid : qAsConst(hoarding)) {
            for (int i = 0; i < 3; ++i) {
                hoarders.push_back(std::make_unique<RawPeer>(new QLocalSocket(this)));
                QVERIFY(signIn(*hoarders.back(), {{"jid", jid}}));
                hoarders.back()->stopReading();
            }
        }
        for (const auto& hoarder : hoarders) {
            for (int i = 0; i < 30; ++i)
                hoarder->write(request);
        }
        // The service takes their requests in before she comes.
        QTest::qWait(1000);

        Session alice = signedInSession();
        QVERIFY(alice.talk);
        QVERIFY(presenceIsServed(alice, QStringLiteral("served")));
        RawPeer reader(new QLocalSocket(this));
        QVERIFY(signIn(reader));
        for (int i = 0; i < 20; ++i) {
            // The hoarders ask on: the budget stays full.
            for (const auto& hoarder : hoarders)
                hoarder->write(request);
            reader.write(request);
            QCOMPARE(reader.nextOf({QStringLiteral("list")}), QStringLiteral("list"));
        }
        QVERIFY(presenceIsServed(alice, QStringLiteral("still served")));
    }

    // A history page of long messages, together far past what a connection may leave
    // unread, comes in pages that each fit: the connection that asked stays.
    void historyOfLongMessagesComesInPagesThatFit()
    {
        QVERIFY(sim::serveWorld(m_path));
        // Batches of 256 KiB; the messages hold 2.4 MB.
        sim::SocketTransport::setMaxUnread(1024 * 1024);
        Session author = signedInSession();
        QVERIFY(author.talk);
        QVERIFY(postLongMessages(author));

        RawPeer reader(new QLocalSocket(this));
        QVERIFY(signIn(reader));
        reader.write(frameOf(QJsonObject{{"op", "chatFetchHistory"}, {"request", QJsonObject{{"conversation", anna}, {"limit", longMessages}}}}));
        const int items = itemsUntil(reader, QStringLiteral("chatHistory"), QStringLiteral("chatHistoryFinished"));
        QVERIFY(items > 0 && items < longMessages);
        QVERIFY(reader.isOpen());
    }

    // Long messages that waited for a signed-out account, together far past what a
    // connection may leave unread: its sign-in brings those that fit, and stays; the others
    // follow, a batch each time the session read the last, without a sign-in.
    void signInWithLongMessagesWaitingStays()
    {
        const QString ben = QStringLiteral("ben@chat.example");
        sim::addAccount(ben, password);
        sim::addContacts(anna, ben);
        QVERIFY(sim::serveWorld(m_path));
        sim::SocketTransport::setMaxUnread(1024 * 1024);
        Session author = listenedSession();
        QSignalSpy loggedIn(author.listener.get(), &Listener::loggedIn);
        author.talk->login(ben.toUtf8().constData(), password.toUtf8().constData());
        QVERIFY(loggedIn.wait(5000));
        QVERIFY(postLongMessages(author));

        RawPeer reader(new QLocalSocket(this));
        QVERIFY(greet(reader));
        reader.write(loginFrame());
        // An answer after the sign-in's: all that the sign-in sent came before it.
        reader.write(frameOf(QJsonObject{{"op", "requestList"}, {"listKind", int(sim::EngineList::AddressBook)}, {"version", "0"}}));
        const int items = itemsUntil(reader, QStringLiteral("chatPending"), QStringLiteral("list"));
        QVERIFY(items > 0 && items < longMessages);
        QVERIFY(reader.isOpen());
        int followed = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QJsonObject message = reader.next(0); !message.isEmpty(); message = reader.next(0)) {
                    if (message.value("op").toString() == QLatin1String("chatPending"))
                        followed += message.value("items").toArray().size();
                }
                return items + followed >= longMessages;
            },
            20000));
        QCOMPARE(items + followed, longMessages);
        QVERIFY(reader.isOpen());
    }

    void tooLongAMessageStaysBehind()
    {
        QVERIFY(sim::serveWorld(m_path));
        Session session = listenedSession();
        QSignalSpy loggedIn(session.listener.get(), &Listener::loggedIn);
        login(session);
        QVERIFY(loggedIn.wait(5000));
        QSignalSpy lost(session.listener.get(), &Listener::connectionLost);
        QSignalSpy presence(session.listener.get(), &Listener::presence);
        sim::Message message;
        message.setConversation(sim::jid(anna).get());
        message.setId("big");
        message.setBody(QByteArray(int(frameBound) + 1, 'x').constData());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too long for one frame")));
        session.talk->sendMessage(&message);

        // The connection goes on.
        sim::Status status;
        status.setPresence(STATUS_AWAY, 0);
        status.setMessage("after the big one");
        QVERIFY(session.talk->setPresence(&status));
        QVERIFY(presence.wait(5000));
        QCOMPARE(presence.at(0).at(2).toString(), QStringLiteral("after the big one"));
        QCOMPARE(lost.count(), 0);
    }

    void loginWithoutServiceFailsThenReconnects()
    {
        Session session = listenedSession();
        QSignalSpy failed(session.listener.get(), &Listener::loginFailed);
        QSignalSpy loggedIn(session.listener.get(), &Listener::loggedIn);

        login(session);

        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.at(0).at(0).toInt(), int(NUVV_TALK_ERROR_CONNECTION_FAILED));
        QVERIFY(!session.talk->isLoggedIn());

        QVERIFY(sim::serveWorld(m_path));
        login(session);
        QVERIFY(loggedIn.wait(5000));
        QCOMPARE(failed.count(), 1);
    }

    void serviceEndingTheConnection_data()
    {
        QTest::addColumn<bool>("greets");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("signsIn");

        QTest::newRow("closes") << true << QByteArray() << true;
        QTest::newRow("sends a frame of another version") << true << frameOf(QByteArrayLiteral("{}"), 7) << true;
        QTest::newRow("sends an oversized frame") << true << header(frameBound + 1) << true;
        QTest::newRow("does not greet") << false << QByteArray() << false;
    }

    // A service of our own making, speaking the frames by hand.
    void serviceEndingTheConnection()
    {
        QFETCH(bool, greets);
        QFETCH(QByteArray, after);
        QFETCH(bool, signsIn);
        QLocalServer service;
        QVERIFY(service.listen(m_path));
        Session session = listenedSession();
        QSignalSpy loggedIn(session.listener.get(), &Listener::loggedIn);
        QSignalSpy failed(session.listener.get(), &Listener::loginFailed);
        QSignalSpy lost(session.listener.get(), &Listener::connectionLost);

        login(session);

        QVERIFY(QTest::qWaitFor([&service] { return service.hasPendingConnections(); }, 5000));
        QLocalSocket* socket = service.nextPendingConnection();
        RawPeer peer(socket);
        QCOMPARE(peer.next().value("op").toString(), QStringLiteral("login"));
        if (greets)
            peer.write(frameOf(QJsonObject{{"op", "welcome"}, {"connection", 1}}));
        peer.write(frameOf(QJsonObject{{"op", "loginCompleted"}, {"jid", anna + QStringLiteral("/hand")}}));
        if (!signsIn) {
            QVERIFY(failed.wait(5000));
            QCOMPARE(failed.at(0).at(0).toInt(), int(NUVV_TALK_ERROR_CONNECTION_FAILED));
            QCOMPARE(loggedIn.count(), 0);
            return;
        }
        QVERIFY(loggedIn.wait(5000));

        if (after.isEmpty())
            socket->disconnectFromServer();
        else
            peer.write(after);

        QVERIFY(lost.wait(5000));
        QCOMPARE(lost.at(0).at(0).toInt(), int(NUVV_DISCONNECT_NETWORK_ERROR));
        QVERIFY(session.talk->isOffline());
        QCOMPARE(failed.count(), 0);
    }

private:
    // Restores a state in which the account's address book holds an entry of 60 KiB, and
    // gives the accounts `signingIn` their password again: a restored state holds none.
    static bool restoreLongAddressBook(const QString& account, const QStringList& signingIn)
    {
        QJsonObject state = sim::exportServiceState();
        const QJsonObject entry{{"id", "long"},
                                {"fields", QJsonArray{QJsonObject{{"id", "name"}, {"value", QString(60 * 1024, 'e')}}}}};
        state.insert("lists", QJsonArray{QJsonObject{{"account", account},
                                                     {"versions", QJsonObject{{"addressBook", 2}}},
                                                     {"addressBook", QJsonArray{entry}}}});
        QString error;
        if (!sim::importServiceState(state, &error)) {
            qWarning() << "The state was not restored:" << error;
            return false;
        }
        for (const QString& jid : signingIn)
            sim::addAccount(jid, password);
        return true;
    }

    // Serves with a budget of sixteen strangers' rooms and frames of up to four, so that one
    // account's share, a quarter of the budget, holds one longest frame; the room, or 0 when
    // the world is not served. Ben's account is there for a newcomer.
    qint64 serveInSixteenRooms()
    {
        sim::addAccount(QStringLiteral("ben@chat.example"), password);
        if (!sim::serveWorld(m_path))
            return 0;
        const qint64 room = sim::SocketTransport::strangerRoom();
        sim::ConnectionBudget::setBytes(16 * room);
        sim::SocketTransport::setMaxPayload(4 * room);
        return room;
    }

    // Whether the peer connects and the service greets it.
    bool greet(RawPeer& peer) { return peer.connectTo(m_path) && peer.greeted(); }

    // Whether the peer, greeted, signs in with the login's fields (anna's by default).
    bool signIn(RawPeer& peer, const QJsonObject& login = {})
    {
        if (!greet(peer))
            return false;
        peer.write(loginFrame(login));
        return peer.nextOf({QStringLiteral("loginCompleted")}) == QLatin1String("loginCompleted");
    }

    // Whether a new connection, once the service takes one, signs in to ben's account.
    bool newcomerSignsIn()
    {
        RawPeer newcomer(new QLocalSocket(this));
        if (!QTest::qWaitFor([&] { return greet(newcomer); }, 10000))
            return false;
        newcomer.write(frameOf(QJsonObject{{"op", "login"}, {"jid", "ben@chat.example"}, {"password", password}}));
        return newcomer.nextOf({QStringLiteral("loginCompleted")}) == QLatin1String("loginCompleted");
    }

    // Connections that never sign in, each holding half a frame, until the service refuses
    // one or there are `most`.
    std::vector<std::unique_ptr<RawPeer>> strangersUntilRefused(size_t most, bool* refused)
    {
        std::vector<std::unique_ptr<RawPeer>> strangers;
        *refused = false;
        while (!*refused && strangers.size() < most) {
            auto stranger = std::make_unique<RawPeer>(new QLocalSocket(this));
            *refused = !greet(*stranger);
            if (!*refused) {
                stranger->write(strangersHalfFrame());
                strangers.push_back(std::move(stranger));
            }
        }
        return strangers;
    }

    // Whether the session's presence with `text` reaches it back through the service.
    static constexpr int longMessages = 40;

    // Posts longMessages texts of 60 KiB from the session's account to anna's chat.
    static bool postLongMessages(const Session& author)
    {
        const QByteArray body(60 * 1024, 'x');
        for (int i = 0; i < longMessages; ++i) {
            sim::Message message;
            message.setConversation(sim::jid(anna).get());
            message.setId(QByteArray("long-" + QByteArray::number(i)).constData());
            message.setBody(body.constData());
            author.talk->sendMessage(&message);
        }
        return presenceIsServed(author, QStringLiteral("all posted"));
    }

    // The items of the `itemsOp` messages the peer reads before an `endOp` one.
    static int itemsUntil(RawPeer& peer, const QString& itemsOp, const QString& endOp)
    {
        int items = 0;
        for (QJsonObject message = peer.next(); !message.isEmpty(); message = peer.next()) {
            const QString op = message.value("op").toString();
            if (op == itemsOp)
                items += message.value("items").toArray().size();
            if (op == endOp)
                break;
        }
        return items;
    }

    static bool presenceIsServed(const Session& session, const QString& text)
    {
        QSignalSpy presence(session.listener.get(), &Listener::presence);
        sim::Status status;
        status.setPresence(STATUS_BUSY, 0);
        status.setMessage(text.toUtf8().constData());
        return session.talk->setPresence(&status) && presence.wait(5000)
            && presence.at(0).at(2).toString() == text;
    }

    // Password checks from now on wait for a pass through m_checkGate, and open nothing.
    void checksWaitAtTheGate()
    {
        m_checkGate.tryAcquire(m_checkGate.available());
        QSemaphore* gate = &m_checkGate;
        sim::setPasswordChecker([gate](const QString&, const QString&) {
            gate->tryAcquire(1, 20000);
            return false;
        });
    }

    QString m_path;
    int m_run = 0;
    QSemaphore m_checkGate;
};

NUVV_TEST_GUILESS_MAIN(TestEngineSocket)
#include "tst_enginesocket.moc"
