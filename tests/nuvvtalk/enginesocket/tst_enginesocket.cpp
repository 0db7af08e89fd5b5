#include "support/talk/sessionlistener.h"
#include "testmain.h"

#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"
#include "sim/jid.h"
#include "sim/message.h"
#include "sim/status.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtEndian>

#include <memory>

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

// A peer that speaks the frames itself, on either side of the socket.
class RawPeer
{
public:
    explicit RawPeer(QLocalSocket* socket)
        : m_socket(socket)
    {
    }

    bool connectTo(const QString& path)
    {
        m_socket->connectToServer(path);
        return QTest::qWaitFor([this] { return m_socket->state() == QLocalSocket::ConnectedState; }, 5000);
    }

    // The next whole message; empty when none comes.
    QJsonObject next()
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
            5000);
        return whole ? message : QJsonObject();
    }

    void write(const QByteArray& bytes) { m_socket->write(bytes); }

    bool closedByThePeer()
    {
        return QTest::qWaitFor([this] { return m_socket->state() == QLocalSocket::UnconnectedState; }, 5000);
    }

private:
    QLocalSocket* m_socket;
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

    void cleanup() { qunsetenv("ZUBB_ENGINE_SOCKET"); }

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
        bystander.write(frameOf(QJsonObject{{"op", "login"}, {"jid", anna}, {"password", password}}));
        const QJsonObject answer = bystander.next();
        QCOMPARE(answer.value("op").toString(), QStringLiteral("loginCompleted"));
        QVERIFY(answer.value("jid").toString().startsWith(anna + QLatin1Char('/')));
        QSignalSpy presence(session.listener.get(), &Listener::presence);
        sim::Status status;
        status.setPresence(STATUS_BUSY, 0);
        status.setMessage("still here");
        QVERIFY(session.talk->setPresence(&status));
        QVERIFY(presence.wait(5000));
        QCOMPARE(presence.at(0).at(2).toString(), QStringLiteral("still here"));
        QCOMPARE(lost.count(), 0);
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
    QString m_path;
    int m_run = 0;
};

NUVV_TEST_GUILESS_MAIN(TestEngineSocket)
#include "tst_enginesocket.moc"
