// The session bus reached on a thread of its own: a bus that does not answer holds up
// neither the start nor the quit that follows once it gives up.
#include "testmain.h"

#include "desktop/sessionbusconnection.h"

#include <QDBusConnection>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

class TestSessionBusConnection : public QObject
{
    Q_OBJECT

private slots:
    // A socket that takes the connection and never speaks: the bus library waits for its
    // greeting until the socket closes.
    void aBusThatDoesNotAnswerHoldsNothingUp()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QLocalServer silent;
        silent.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(silent.listen(folder.filePath(QStringLiteral("bus"))));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + silent.fullServerName().toLocal8Bit());

        auto connection = std::make_unique<SessionBusConnection>();
        QTRY_VERIFY(silent.hasPendingConnections());
        QPointer<QLocalSocket> peer = silent.nextPendingConnection();
        QVERIFY(peer);
        QVERIFY(!connection->isSettled());

        peer->abort();
        QTRY_VERIFY(connection->isSettled());
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        connection.reset();
    }
};

NUVV_TEST_GUILESS_MAIN(TestSessionBusConnection)
#include "tst_sessionbusconnection.moc"
