#include "support/devservice/devclientprocess.h"
#include "support/devservice/devserviceprocess.h"
#include "support/devservice/jsonlineprocess.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using DevClientProcess::alice;
using DevClientProcess::answerTo;
using DevClientProcess::bob;
using DevClientProcess::command;
using DevClientProcess::eventLine;

namespace {

const QString idKey = QStringLiteral("id");
const QString stateKey = QStringLiteral("state");
const QString md5Key = QStringLiteral("md5");

// `size` random bytes in a new file; their MD5 as lower-case hex.
QString writeRandomFile(const QString& path, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / int(sizeof(quint32)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The line of a transfer's end: it names the file on disk, or ends in another state.
JsonLineProcess::Match fileEnd(const QString& id)
{
    return [id](const QJsonObject& line) {
        if (line.value(QStringLiteral("event")) != QStringLiteral("file") || line.value(idKey) != id)
            return false;
        const QString state = line.value(stateKey).toString();
        return line.contains(md5Key) || state == QLatin1String("Declined") || state == QLatin1String("Canceled")
            || state == QLatin1String("Failed");
    };
}

} // namespace

// Calls and files between two dev clients, alice and bob of the demo world, through one
// zubb-dev-service: its engine connects their calls and peer-to-peer files, its cloud
// storage holds their cloud files.
class TestDevMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        qputenv("ZUBB_TIME_SCALE", "20");
        qunsetenv("ZUBB_ENGINE_WORLD");
        m_service = std::make_unique<DevServiceProcess>();
        QVERIFY(m_service->start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("service")),
                                  QStringLiteral("--hash-iterations"), QStringLiteral("1000")}));
        QVERIFY(DevClientProcess::startDemoPair(m_folder.path(), *m_service, &m_alice, &m_bob));
        // Received cloud files are offered by the items of the open chat.
        QVERIFY(opens(m_bob.get(), alice));
    }

    void cleanupTestCase()
    {
        m_alice.reset();
        m_bob.reset();
        m_service.reset();
        qunsetenv("ZUBB_TIME_SCALE");
    }

    void callIsAnsweredAndHungUp()
    {
        QCOMPARE(call(), QString());
        const QJsonObject ringing = m_bob->waitFor(callLine(alice, QStringLiteral("Initiating")));
        QCOMPARE(ringing.value(QStringLiteral("incoming")), true);
        QCOMPARE(m_alice->waitFor(callLine(bob, QStringLiteral("Ringing"))).value(QStringLiteral("incoming")), false);

        QCOMPARE(run(m_bob.get(), {{QStringLiteral("command"), QStringLiteral("answer")}, {QStringLiteral("with"), alice}})
                     .value(QStringLiteral("done")),
                 QStringLiteral("answer"));
        QVERIFY(!m_bob->waitFor(callLine(alice, QStringLiteral("InProgress"))).isEmpty());
        QVERIFY(!m_alice->waitFor(callLine(bob, QStringLiteral("InProgress"))).isEmpty());

        QCOMPARE(hangup(m_alice.get(), bob), QString());
        QCOMPARE(m_alice->waitFor(callLine(bob, QStringLiteral("Ended"))).value(QStringLiteral("reason")),
                 QStringLiteral("normal"));
        QCOMPARE(m_bob->waitFor(callLine(alice, QStringLiteral("Ended"))).value(QStringLiteral("reason")),
                 QStringLiteral("normal"));
    }

    // Hanging up a ringing call rejects it, on both sides.
    void rejectedCall()
    {
        QCOMPARE(call(), QString());
        QVERIFY(!m_bob->waitFor(callLine(alice, QStringLiteral("Initiating"))).isEmpty());
        QCOMPARE(hangup(m_bob.get(), alice), QString());
        QCOMPARE(m_bob->waitFor(callLine(alice, QStringLiteral("Ended"))).value(QStringLiteral("reason")),
                 QStringLiteral("rejected"));
        QCOMPARE(m_alice->waitFor(callLine(bob, QStringLiteral("Ended"))).value(QStringLiteral("reason")),
                 QStringLiteral("rejected"));
        // No call is left to end.
        QVERIFY(!hangup(m_alice.get(), bob).isEmpty());
    }

    void p2pFileArrivesWithItsMd5()
    {
        const QString sent = m_folder.filePath(QStringLiteral("holiday.bin"));
        const QString md5 = writeRandomFile(sent, 300 * 1024 + 7);
        QVERIFY(!md5.isEmpty());
        const QString id = sendFile(sent);
        QVERIFY(!id.isEmpty());
        m_p2pFileId = id;
        // The offer is a row of bob's open chat while it waits for his answer.
        const QJsonObject offerRow = m_bob->waitForAny(eventLine(QStringLiteral("message"), {{idKey, id}}));
        QCOMPARE(offerRow.value(QStringLiteral("type")).toInt(), 6);
        QCOMPARE(offerRow.value(QStringLiteral("incoming")).toBool(), true);

        // A place that cannot be written is refused before the engine is asked: the offer stays.
        QVERIFY(bobSaves(id, m_folder.filePath(QStringLiteral("none/holiday.bin"))).isEmpty());
        const QString received = m_folder.filePath(QStringLiteral("bob-holiday.bin"));
        const QJsonObject bobsEnd = bobSaves(id, received);
        QCOMPARE(bobsEnd.value(stateKey), QStringLiteral("Received"));
        QCOMPARE(bobsEnd.value(QStringLiteral("path")), received);
        QCOMPARE(bobsEnd.value(md5Key), md5);
        const QJsonObject alicesEnd = m_alice->waitFor(fileEnd(id));
        QCOMPARE(alicesEnd.value(stateKey), QStringLiteral("Sent"));
        QCOMPARE(alicesEnd.value(md5Key), md5);
        // Progress came in steps, not a line for every piece.
        int progressLines = 0;
        for (const QJsonObject& line : m_bob->lines())
            progressLines += line.value(idKey) == id && line.value(stateKey) == QStringLiteral("Transferring");
        QVERIFY2(progressLines >= 1 && progressLines <= 11, qPrintable(QString::number(progressLines)));
    }

    // A new device without a local cache knows the finished transfer only from the engine's
    // history: it shows whose file it was, on the sender's side and on the recipient's.
    void p2pFileReadsBackOnAFreshDevice_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("incoming");
        QTest::newRow("recipient") << QStringLiteral("bob") << QStringLiteral("bob-demo") << alice
                                   << QStringLiteral("\u2068Alice Adler\u2069 sent a file.") << true;
        QTest::newRow("sender") << QStringLiteral("alice") << QStringLiteral("alice-demo") << bob
                                << QStringLiteral("You sent a file to a user \u2068Bob Berg\u2069.") << false;
    }

    void p2pFileReadsBackOnAFreshDevice()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, chat);
        QFETCH(QString, text);
        QFETCH(bool, incoming);
        // The file comes from the send test above: without it this one fails too, it does not pass unseen.
        QVERIFY2(!m_p2pFileId.isEmpty(), "no peer-to-peer file was sent");
        const std::unique_ptr<JsonLineProcess> fresh = startWithChatOpen(user + QStringLiteral("-fresh"), user, password, chat);
        QVERIFY(fresh);

        const QJsonObject item = fresh->waitFor(eventLine(QStringLiteral("message"),
                                                          {{idKey, m_p2pFileId}, {QStringLiteral("text"), text}}));
        QVERIFY2(!item.isEmpty(), qPrintable(messageLines(fresh.get())));
        QCOMPARE(item.value(QStringLiteral("conversation")), chat);
        QCOMPARE(item.value(QStringLiteral("from")), alice);
        QCOMPARE(item.value(QStringLiteral("incoming")), incoming);
    }

    // An offered file ends on both sides when bob declines it or alice cancels it.
    void fileEndsUnsent_data()
    {
        QTest::addColumn<bool>("bobAnswers");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("alicesStatus");
        QTest::newRow("declined") << true << QStringLiteral("declineFile") << QStringLiteral("Declined")
                                  << QStringLiteral("PeerDeclined");
        QTest::newRow("canceled") << false << QStringLiteral("cancelFile") << QStringLiteral("Canceled")
                                  << QString();
    }

    void fileEndsUnsent()
    {
        QFETCH(bool, bobAnswers);
        QFETCH(QString, command);
        QFETCH(QString, state);
        QFETCH(QString, alicesStatus);
        const QString sent = m_folder.filePath(command + QStringLiteral(".bin"));
        QVERIFY(!writeRandomFile(sent, 4096).isEmpty());
        const QString id = sendFile(sent);
        QVERIFY(!id.isEmpty());
        JsonLineProcess* acting = bobAnswers ? m_bob.get() : m_alice.get();
        QCOMPARE(run(acting, {{QStringLiteral("command"), command}, {idKey, id}}).value(QStringLiteral("done")), command);
        QCOMPARE(m_bob->waitFor(fileEnd(id)).value(stateKey), state);
        const QJsonObject alicesEnd = m_alice->waitFor(fileEnd(id));
        QCOMPARE(alicesEnd.value(stateKey), state);
        if (!alicesStatus.isEmpty())
            QCOMPARE(alicesEnd.value(QStringLiteral("status")), alicesStatus);
    }

    void cloudFileArrivesWithItsMd5()
    {
        const QString sent = m_folder.filePath(QStringLiteral("notes.bin"));
        const QString md5 = writeRandomFile(sent, 200 * 1024 + 3);
        QVERIFY(!md5.isEmpty());
        QCOMPARE(run(m_alice.get(), {{QStringLiteral("command"), QStringLiteral("sendFile")},
                                     {QStringLiteral("to"), bob},
                                     {QStringLiteral("path"), sent},
                                     {QStringLiteral("cloud"), true}})
                     .value(QStringLiteral("done")),
                 QStringLiteral("sendFile"));
        const QJsonObject uploaded = m_alice->waitFor(
            eventLine(QStringLiteral("file"), {{QStringLiteral("name"), QStringLiteral("notes.bin")}, {md5Key, md5}}));
        QCOMPARE(uploaded.value(stateKey), QStringLiteral("Sent"));
        QCOMPARE(uploaded.value(QStringLiteral("cloud")), true);
        const QString id = uploaded.value(idKey).toString();

        const QJsonObject offered = m_bob->waitFor(eventLine(QStringLiteral("file"), {{idKey, id}}));
        QCOMPARE(offered.value(stateKey), QStringLiteral("WaitingIncoming"));
        QCOMPARE(offered.value(QStringLiteral("incoming")), true);
        QCOMPARE(offered.value(QStringLiteral("with")), alice);
        QCOMPARE(offered.value(QStringLiteral("size")).toInt(), 200 * 1024 + 3);

        // A place that cannot be written is refused, and the file stays offered.
        QVERIFY(bobSaves(id, m_folder.filePath(QStringLiteral("none/notes.bin"))).isEmpty());
        const QString received = m_folder.filePath(QStringLiteral("bob-notes.bin"));
        const QJsonObject saved = bobSaves(id, received);
        QCOMPARE(saved.value(stateKey), QStringLiteral("Received"));
        QCOMPARE(saved.value(md5Key), md5);
        QCOMPARE(saved.value(QStringLiteral("path")), received);
    }

    // A cloud file and a peer-to-peer file, then alice starts again: her chat with bob
    // shows each once, and the history the service keeps holds each once.
    void filesShowOnceAfterTheSenderRestarts()
    {
        const QString cloudPath = m_folder.filePath(QStringLiteral("once-cloud.bin"));
        const QString p2pPath = m_folder.filePath(QStringLiteral("once-p2p.bin"));
        QVERIFY(!writeRandomFile(cloudPath, 5000).isEmpty());
        QVERIFY(!writeRandomFile(p2pPath, 7000).isEmpty());
        const QString cloudId = sendCloudFile(bob, cloudPath);
        QVERIFY(!cloudId.isEmpty());
        const QString p2pId = sendFile(p2pPath);
        QVERIFY(!p2pId.isEmpty());
        QCOMPARE(bobSaves(p2pId, m_folder.filePath(QStringLiteral("bob-once-p2p.bin"))).value(stateKey),
                 QStringLiteral("Received"));
        // Her side of the file bears the id bob's side has.
        QCOMPARE(m_alice->waitFor(fileEnd(p2pId)).value(stateKey), QStringLiteral("Sent"));

        m_alice.reset();
        m_alice = startWithChatOpen(QStringLiteral("alice"), QStringLiteral("alice"), QStringLiteral("alice-demo"), bob);
        QVERIFY(m_alice);
        for (const QString& id : {cloudId, p2pId}) {
            QVERIFY2(!m_alice->waitForAny(eventLine(QStringLiteral("message"), {{idKey, id}})).isEmpty(),
                     qPrintable(messageLines(m_alice.get())));
        }
        // A second copy would come with the same page of history.
        QTest::qWait(300);
        for (const QJsonObject& line : m_alice->lines()) {
            if (line.value(QStringLiteral("event")) == QStringLiteral("message"))
                QVERIFY2(line.value(QStringLiteral("copies")).toInt() == 1, qPrintable(command(line)));
        }
        const QJsonObject aliceState = engineStateOf(alice);
        QCOMPARE(countIds(aliceState, cloudId), 1);
        QCOMPARE(countIds(aliceState, p2pId), 1);
    }

    // A peer-to-peer offer under way when one side is killed: the side that runs on ends it
    // failed at once, the killed side at its next sign-in; it stays in both histories.
    void anOfferUnderWayOutlivesAKill_data()
    {
        QTest::addColumn<bool>("senderKilled");
        QTest::newRow("receiver killed") << false;
        QTest::newRow("sender killed") << true;
    }

    void anOfferUnderWayOutlivesAKill()
    {
        QFETCH(bool, senderKilled);
        const QString path = m_folder.filePath(QStringLiteral("killed-%1.bin").arg(senderKilled ? "sender" : "receiver"));
        QVERIFY(!writeRandomFile(path, 40000).isEmpty());
        const QString id = sendFile(path);
        QVERIFY(!id.isEmpty());

        std::unique_ptr<JsonLineProcess>& killed = senderKilled ? m_alice : m_bob;
        JsonLineProcess* survivor = senderKilled ? m_bob.get() : m_alice.get();
        killed->kill();
        QCOMPARE(survivor->waitFor(fileEnd(id)).value(stateKey), QStringLiteral("Failed"));

        killed = senderKilled
            ? startWithChatOpen(QStringLiteral("alice"), QStringLiteral("alice"), QStringLiteral("alice-demo"), bob)
            : startWithChatOpen(QStringLiteral("bob"), QStringLiteral("bob"), QStringLiteral("bob-demo"), alice);
        QVERIFY(killed);
        QVERIFY2(!killed->waitForAny(eventLine(QStringLiteral("message"), {{idKey, id}})).isEmpty(),
                 qPrintable(messageLines(killed.get())));
        QTRY_COMPARE(countIds(engineStateOf(alice).value(QStringLiteral("items")), id), 1);
        QTRY_COMPARE(countIds(engineStateOf(bob).value(QStringLiteral("items")), id), 1);
    }

    // Bob saves a large file into a folder of his choice and is killed while it arrives: the
    // part written stays there under its temporary name until his next start removes it.
    void aPartlyReceivedFileGoesAtTheNextStart()
    {
        const QString path = m_folder.filePath(QStringLiteral("large-for-bob.bin"));
        QVERIFY(!writeRandomFile(path, 24 * 1024 * 1024).isEmpty());
        const QString id = sendFile(path);
        QVERIFY(!id.isEmpty());
        const QDir chosen(m_folder.filePath(QStringLiteral("bob's choice")));
        QVERIFY(chosen.mkpath(QStringLiteral(".")));
        QVERIFY(bobStartsReceiving(id, chosen.filePath(QStringLiteral("large.bin"))));
        m_bob->kill();
        QCOMPARE(chosen.entryList(QDir::Files).size(), 1);
        QCOMPARE(m_alice->waitFor(fileEnd(id)).value(stateKey), QStringLiteral("Failed"));

        m_bob = startWithChatOpen(QStringLiteral("bob"), QStringLiteral("bob"), QStringLiteral("bob-demo"), alice);
        QVERIFY(m_bob);
        QCOMPARE(chosen.entryList(QDir::Files), QStringList());
    }

    // The service is killed while a file moves: both sides end it failed. Alice starts again
    // while the service is down; once it is back, both histories hold the failed offer, once.
    void anOfferThatFailsWhileTheServiceIsDownIsInBothHistories()
    {
        const QString path = m_folder.filePath(QStringLiteral("video-for-bob.bin"));
        QVERIFY(!writeRandomFile(path, 24 * 1024 * 1024).isEmpty());
        const QString id = sendFile(path);
        QVERIFY(!id.isEmpty());
        QVERIFY(bobStartsReceiving(id, m_folder.filePath(QStringLiteral("bob-video.bin"))));

        m_service->kill();
        for (JsonLineProcess* side : {m_alice.get(), m_bob.get()})
            QCOMPARE(side->waitFor(fileEnd(id)).value(stateKey), QStringLiteral("Failed"));
        DevClientProcess::quit(m_alice);

        // Back on its data folder and port, where bob's client finds it again.
        m_service = std::make_unique<DevServiceProcess>();
        QVERIFY(m_service->start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("service")),
                                  QStringLiteral("--hash-iterations"), QStringLiteral("1000")}));
        m_alice = startWithChatOpen(QStringLiteral("alice"), QStringLiteral("alice"), QStringLiteral("alice-demo"), bob);
        QVERIFY(m_alice);
        const QJsonObject row = m_alice->waitForAny(eventLine(QStringLiteral("message"), {{idKey, id}}));
        QVERIFY2(!row.isEmpty(), qPrintable(messageLines(m_alice.get())));
        QTRY_COMPARE_WITH_TIMEOUT(countIds(engineStateOf(alice).value(QStringLiteral("items")), id), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(countIds(engineStateOf(bob).value(QStringLiteral("items")), id), 1, 30000);
    }

    // A message, a cloud file and a call to a name nobody has on the service: the message
    // and the file show as not delivered, the call ends unreachable, and no chat with the
    // name is listed or kept by the service; the sender's chat keeps what was refused.
    void unknownAccountIsRefused()
    {
        const QString nobody = QStringLiteral("nobody-here@talk.zubbapp.example");
        QVERIFY(opens(m_alice.get(), nobody));
        QCOMPARE(aliceSends(nobody, QStringLiteral("anyone?")), QStringLiteral("send"));
        QVERIFY2(!m_alice
                      ->waitFor(eventLine(QStringLiteral("message"),
                                          {{QStringLiteral("text"), QStringLiteral("anyone?")},
                                           {QStringLiteral("deliveryStatus"), 2}}))
                      .isEmpty(),
                 qPrintable(messageLines(m_alice.get())));

        const QString path = m_folder.filePath(QStringLiteral("to-nobody.bin"));
        QVERIFY(!writeRandomFile(path, 3000).isEmpty());
        const QString fileId = sendCloudFile(nobody, path);
        QVERIFY(!fileId.isEmpty());
        QVERIFY2(!m_alice->waitFor(eventLine(QStringLiteral("message"), {{idKey, fileId}, {QStringLiteral("deliveryStatus"), 2}}))
                      .isEmpty(),
                 qPrintable(messageLines(m_alice.get())));

        QCOMPARE(run(m_alice.get(), {{QStringLiteral("command"), QStringLiteral("call")}, {QStringLiteral("to"), nobody}})
                     .value(QStringLiteral("done")),
                 QStringLiteral("call"));
        QCOMPARE(m_alice->waitFor(callLine(nobody, QStringLiteral("Ended"))).value(QStringLiteral("reason")),
                 QStringLiteral("notReachable"));

        // The service handles a client's requests in order: once bob has alice's next
        // message, it has handled everything she sent before.
        QCOMPARE(aliceSends(bob, QStringLiteral("after nobody")), QStringLiteral("send"));
        QVERIFY(!m_bob->waitFor(eventLine(QStringLiteral("message"), {{QStringLiteral("text"), QStringLiteral("after nobody")}}))
                     .isEmpty());
        for (const QJsonObject& line : m_alice->lines())
            QVERIFY2(line.value(QStringLiteral("event")) != QStringLiteral("conversation") || line.value(idKey) != nobody,
                     qPrintable(command(line)));
        const QJsonObject aliceState = engineStateOf(alice);
        QVERIFY(!aliceState.isEmpty());
        QVERIFY(!QJsonDocument(aliceState).toJson().contains(nobody.toUtf8()));

        // Her own chat keeps what was refused, marked, after a restart.
        DevClientProcess::quit(m_alice);
        m_alice = startWithChatOpen(QStringLiteral("alice"), QStringLiteral("alice"), QStringLiteral("alice-demo"), nobody);
        QVERIFY(m_alice);
        QVERIFY2(!m_alice
                      ->waitForAny(eventLine(QStringLiteral("message"),
                                             {{QStringLiteral("text"), QStringLiteral("anyone?")},
                                              {QStringLiteral("deliveryStatus"), 2}}))
                      .isEmpty(),
                 qPrintable(messageLines(m_alice.get())));
    }

    void badCommandsAnswerAnError_data()
    {
        QTest::addColumn<QJsonObject>("line");
        const auto with = [](const QString& name, const QJsonObject& fields) {
            QJsonObject line = fields;
            line.insert(QStringLiteral("command"), name);
            return line;
        };
        const QString somewhere = QDir::tempPath() + QStringLiteral("/unused.bin");
        QTest::newRow("call without to") << with(QStringLiteral("call"), {});
        QTest::newRow("answer without a call") << with(QStringLiteral("answer"), {{QStringLiteral("with"), bob}});
        QTest::newRow("hangup without with") << with(QStringLiteral("hangup"), {});
        QTest::newRow("sendFile without path") << with(QStringLiteral("sendFile"), {{QStringLiteral("to"), bob}});
        QTest::newRow("sendFile of a missing file")
            << with(QStringLiteral("sendFile"), {{QStringLiteral("to"), bob}, {QStringLiteral("path"), somewhere}});
        QTest::newRow("acceptFile without path") << with(QStringLiteral("acceptFile"), {{idKey, QStringLiteral("x")}});
        QTest::newRow("acceptFile of an unknown id")
            << with(QStringLiteral("acceptFile"), {{idKey, QStringLiteral("no-such-file")}, {QStringLiteral("path"), somewhere}});
        QTest::newRow("acceptFile into a folder")
            << with(QStringLiteral("acceptFile"), {{idKey, QStringLiteral("x")}, {QStringLiteral("path"), QDir::tempPath()}});
        QTest::newRow("declineFile of an unknown id")
            << with(QStringLiteral("declineFile"), {{idKey, QStringLiteral("no-such-file")}});
        QTest::newRow("cancelFile without id") << with(QStringLiteral("cancelFile"), {});
        QTest::newRow("cancelFile of an unknown id")
            << with(QStringLiteral("cancelFile"), {{idKey, QStringLiteral("no-such-file")}});
    }

    void badCommandsAnswerAnError()
    {
        QFETCH(QJsonObject, line);
        const int before = m_alice->lines().size();
        const QJsonObject answer = run(m_alice.get(), line);
        QVERIFY2(!answer.value(QStringLiteral("error")).toString().isEmpty(), qPrintable(command(answer)));
        // Nothing was started on the way: a transfer writes its first line at once.
        const QList<QJsonObject> written = m_alice->lines().mid(before);
        for (const QJsonObject& other : written)
            QVERIFY2(other.value(QStringLiteral("event")) != QStringLiteral("file"), qPrintable(command(other)));
    }

    // A chat named by something that is no JID is refused with a line that says so, and
    // no chat row appears for it.
    void conversationsThatAreNoJidAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("line");
        const QString noJid = QStringLiteral("two words");
        const QString path = m_folder.filePath(QStringLiteral("holiday.bin"));
        QTest::newRow("open") << QJsonObject{{QStringLiteral("command"), QStringLiteral("open")},
                                             {QStringLiteral("conversation"), noJid}};
        QTest::newRow("send") << QJsonObject{{QStringLiteral("command"), QStringLiteral("send")},
                                             {QStringLiteral("to"), QStringLiteral("a@@b")},
                                             {QStringLiteral("text"), QStringLiteral("hi")}};
        QTest::newRow("call") << QJsonObject{{QStringLiteral("command"), QStringLiteral("call")},
                                             {QStringLiteral("to"), QStringLiteral("<bob>")}};
        QTest::newRow("sendFile") << QJsonObject{{QStringLiteral("command"), QStringLiteral("sendFile")},
                                                 {QStringLiteral("to"), noJid},
                                                 {QStringLiteral("path"), path}};
    }

    void conversationsThatAreNoJidAreRefused()
    {
        QFETCH(QJsonObject, line);
        const int before = m_alice->lines().size();
        const QString error = run(m_alice.get(), line).value(QStringLiteral("error")).toString();
        QVERIFY2(error.contains(QStringLiteral("is not a JID")), qPrintable(error));
        for (const QJsonObject& other : m_alice->lines().mid(before))
            QVERIFY2(other.value(QStringLiteral("event")) != QStringLiteral("conversation"), qPrintable(command(other)));
    }

    // An offer that comes while another chat is open is a new event of its conversation,
    // unread, and waits in the chat opened afterwards, where bob accepts it.
    void offerToAChatNotOpenWaitsThere()
    {
        const QString carol = QStringLiteral("carol@talk.zubbapp.example");
        QVERIFY(opens(m_bob.get(), carol));
        const QString sent = m_folder.filePath(QStringLiteral("background.bin"));
        const QString md5 = writeRandomFile(sent, 64 * 1024 + 5);
        QVERIFY(!md5.isEmpty());
        const QString id = sendFile(sent);
        QVERIFY(!id.isEmpty());

        const QJsonObject row = m_bob->waitFor([](const QJsonObject& line) {
            return line.value(QStringLiteral("event")) == QStringLiteral("conversation") && line.value(idKey) == alice
                && line.value(QStringLiteral("details"))
                == QStringLiteral("\u2068\u2068Alice Adler\u2069 sent a file.\u2069");
        });
        QVERIFY(!row.isEmpty());
        QVERIFY(row.value(QStringLiteral("unread")).toInt() >= 1);
        const QJsonObject carolsChat = run(m_bob.get(), {{QStringLiteral("command"), QStringLiteral("rows")}});
        QCOMPARE(carolsChat.value(QStringLiteral("conversation")), carol);
        QCOMPARE(countIds(carolsChat, id), 0);

        QVERIFY(opens(m_bob.get(), alice));
        const QJsonObject offer = m_bob->waitFor(eventLine(QStringLiteral("message"), {{idKey, id}}));
        QVERIFY2(!offer.isEmpty(), qPrintable(messageLines(m_bob.get())));
        QCOMPARE(offer.value(QStringLiteral("conversation")), alice);
        QCOMPARE(offer.value(QStringLiteral("type")).toInt(), 6);
        QCOMPARE(offer.value(QStringLiteral("incoming")), true);
        QCOMPARE(offer.value(QStringLiteral("copies")).toInt(), 1);

        const QString received = m_folder.filePath(QStringLiteral("bob-background.bin"));
        const QJsonObject saved = bobSaves(id, received);
        QCOMPARE(saved.value(stateKey), QStringLiteral("Received"));
        QCOMPARE(saved.value(md5Key), md5);
        QCOMPARE(m_alice->waitFor(fileEnd(id)).value(md5Key), md5);
        QCOMPARE(countIds(run(m_bob.get(), {{QStringLiteral("command"), QStringLiteral("rows")}}), id), 1);
    }

    // A removal or a block by either of the two, made on another device of the one who
    // does it, ends the call that rings or runs between the dev clients at once on both
    // sides; each history holds the call once, with the end its client saw. The relation is
    // made whole again for the tests after.
    void callEndsWithTheRelation_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<bool>("block");
        QTest::addColumn<bool>("running");
        QTest::newRow("bob removes alice while it rings") << bob << false << false;
        QTest::newRow("alice blocks bob while it rings") << alice << true << false;
        QTest::newRow("alice removes bob in the call") << alice << false << true;
        QTest::newRow("bob blocks alice in the call") << bob << true << true;
    }
    void callEndsWithTheRelation()
    {
        QFETCH(QString, actor);
        QFETCH(bool, block);
        QFETCH(bool, running);
        const QString other = actor == alice ? bob : alice;
        const QByteArray socketBefore = qgetenv("ZUBB_ENGINE_SOCKET");
        const auto restoreSocket = qScopeGuard([&socketBefore] { qputenv("ZUBB_ENGINE_SOCKET", socketBefore); });
        qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(m_service->started().value(QStringLiteral("socket")).toString()));
        NuvvTest::EngineAccount actorDevice;
        NuvvTest::EngineAccount otherDevice;
        QCOMPARE(actorDevice.signIn(actor, actor == alice ? QStringLiteral("alice-demo") : QStringLiteral("bob-demo")),
                 int(nuvv::NUVV_TALK_ERROR_NONE));
        QCOMPARE(otherDevice.signIn(other, other == alice ? QStringLiteral("alice-demo") : QStringLiteral("bob-demo")),
                 int(nuvv::NUVV_TALK_ERROR_NONE));

        // Made whole again however the test ends.
        const auto mend = qScopeGuard([&] {
            if (block) {
                NuvvTest::setBlocked(actorDevice.talk(), other, false);
            } else {
                NuvvTest::sendRequest(actorDevice.talk(), other, 1);
                NuvvTest::EngineRoundTrip(actorDevice.talk()).pass();
                NuvvTest::sendRequest(otherDevice.talk(), actor, 2);
            }
            NuvvTest::passRoundTrips({actorDevice.talk(), otherDevice.talk()});
        });

        const qint64 placed = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(call(), QString());
        const QString callId = m_alice->waitFor(callLine(bob, QStringLiteral("Ringing"))).value(idKey).toString();
        QVERIFY(!callId.isEmpty());
        const QString bobsCallId = m_bob->waitFor(callLine(alice, QStringLiteral("Initiating"))).value(idKey).toString();
        QVERIFY(!bobsCallId.isEmpty());
        if (running) {
            QCOMPARE(run(m_bob.get(), {{QStringLiteral("command"), QStringLiteral("answer")}, {QStringLiteral("with"), alice}})
                         .value(QStringLiteral("done")),
                     QStringLiteral("answer"));
            QVERIFY(!m_alice->waitFor(callLine(bob, QStringLiteral("InProgress"))).isEmpty());
            QVERIFY(!m_bob->waitFor(callLine(alice, QStringLiteral("InProgress"))).isEmpty());
        }

        if (block)
            NuvvTest::setBlocked(actorDevice.talk(), other, true);
        else
            NuvvTest::removeContact(actorDevice.talk(), other);
        // The clients are waited for without the event loop, which sends the change.
        QVERIFY(NuvvTest::EngineRoundTrip(actorDevice.talk()).pass());
        const QString otherSide = running ? QStringLiteral("normal") : QStringLiteral("canceled");
        // Bob, called, who ends the ringing declined the call: no missed call for him.
        const QString actorsEnd = actor == bob && !running ? QStringLiteral("rejected") : QStringLiteral("normal");
        const auto seenBy = [&](const QString& account) { return account == actor ? actorsEnd : otherSide; };
        const auto ended = [](const QString& with, const QString& id) {
            return eventLine(QStringLiteral("call"), {{QStringLiteral("with"), with}, {idKey, id}, {stateKey, QStringLiteral("Ended")}});
        };
        QCOMPARE(m_alice->waitFor(ended(bob, callId)).value(QStringLiteral("reason")).toString(), seenBy(alice));
        QCOMPARE(m_bob->waitFor(ended(alice, bobsCallId)).value(QStringLiteral("reason")).toString(), seenBy(bob));
        const QStringList reasonNames{QStringLiteral("normal"), QStringLiteral("rejected"), QStringLiteral("busy"),
                                      QStringLiteral("failed"), QStringLiteral("notReachable"), QStringLiteral("noAnswer"),
                                      QStringLiteral("canceled")};
        for (const QString& account : {alice, bob}) {
            // The client's own end takes the place of the service's, in the one item of the call.
            QTRY_VERIFY2_WITH_TIMEOUT(callEnds(account, callId, placed).size() == 1
                                          && !callEnds(account, callId, placed).first().value(QStringLiteral("endedByService")).toBool(),
                                      qPrintable(account + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(QVariantList{QVariant::fromValue(callEnds(account, callId, placed).value(0))})).toJson(QJsonDocument::Compact)) + QString::number(callEnds(account, callId, placed).size())),
                                      10000);
            const QJsonObject end = callEnds(account, callId, placed).first();
            QCOMPARE(reasonNames.value(end.value(QStringLiteral("hangupReason")).toInt()), seenBy(account));
            QCOMPARE(end.value(QStringLiteral("wasCallInProgress")).toBool(), running);
        }
    }

    // Alice calls the demo group and bob answers; carol declines, then calls the group from
    // its chat: she joins the two, bob's call neither rings again nor ends, and carol's chat
    // says that she took part, not that she missed or declined the call.
    void aMemberWhoDeclinedJoinsTheRunningGroupCall()
    {
        const QString trip = QStringLiteral("weekend-trip@conference.talk.zubbapp.example");
        const std::unique_ptr<JsonLineProcess> carol =
            startWithChatOpen(QStringLiteral("carol"), QStringLiteral("carol"), QStringLiteral("carol-demo"), trip);
        QVERIFY(carol);
        const auto callTrip = [&trip](JsonLineProcess* client) {
            return run(client, {{QStringLiteral("command"), QStringLiteral("call")}, {QStringLiteral("to"), trip}})
                .value(QStringLiteral("error"))
                .toString();
        };
        QCOMPARE(callTrip(m_alice.get()), QString());
        QVERIFY(!m_bob->waitFor(callLine(trip, QStringLiteral("Initiating"))).isEmpty());
        QVERIFY(!carol->waitFor(callLine(trip, QStringLiteral("Initiating"))).isEmpty());
        QCOMPARE(run(m_bob.get(), {{QStringLiteral("command"), QStringLiteral("answer")}, {QStringLiteral("with"), trip}})
                     .value(QStringLiteral("done")),
                 QStringLiteral("answer"));
        QVERIFY(!m_bob->waitFor(callLine(trip, QStringLiteral("InProgress"))).isEmpty());
        QCOMPARE(hangup(carol.get(), trip), QString());
        QCOMPARE(carol->waitFor(callLine(trip, QStringLiteral("Ended"))).value(QStringLiteral("reason")),
                 QStringLiteral("rejected"));

        const int bobsLines = m_bob->lines().size();
        QCOMPARE(callTrip(carol.get()), QString());
        QVERIFY(!carol->waitFor(callLine(trip, QStringLiteral("InProgress"))).isEmpty());
        QCOMPARE(hangup(carol.get(), trip), QString());
        QCOMPARE(carol->waitFor(callLine(trip, QStringLiteral("Ended"))).value(QStringLiteral("reason")),
                 QStringLiteral("normal"));
        QCOMPARE(hangup(m_alice.get(), trip), QString());
        QVERIFY(!m_bob->waitFor(callLine(trip, QStringLiteral("Ended"))).isEmpty());
        QStringList bobsStates;
        for (const QJsonObject& line : m_bob->lines().mid(bobsLines)) {
            if (line.value(QStringLiteral("event")) == QStringLiteral("call"))
                bobsStates << line.value(stateKey).toString();
        }
        QVERIFY2(!bobsStates.contains(QStringLiteral("Initiating")), qPrintable(bobsStates.join(' ')));
        QCOMPARE(bobsStates.count(QStringLiteral("Ended")), 1);

        const auto callTexts = [&carol] {
            QStringList texts;
            const QJsonObject shown = run(carol.get(), {{QStringLiteral("command"), QStringLiteral("messages")}});
            for (const QJsonValue& text : shown.value(QStringLiteral("texts")).toArray()) {
                if (text.toString().contains(QStringLiteral("call"), Qt::CaseInsensitive))
                    texts << text.toString();
            }
            return texts;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(callTexts().size() == 1
                                      && callTexts().first().startsWith(QStringLiteral("Conference call ended.")),
                                  qPrintable(callTexts().join(QStringLiteral(" | "))), 10000);
    }

private:
    // The ends kept in the items of the account's chats for the call `callId` alice placed
    // at `since` or later (a client's call ids start again with the client), each decoded,
    // with the service's mark of an end it wrote itself.
    QList<QJsonObject> callEnds(const QString& account, const QString& callId, qint64 since)
    {
        QList<QJsonObject> ends;
        const QString prefix = QStringLiteral("call-%1-").arg(callId);
        for (const QJsonValue& value : engineStateOf(account).value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = value.toObject();
            if (!item.value(idKey).toString().startsWith(prefix) || item.value(QStringLiteral("time")).toDouble() < since)
                continue;
            QJsonObject end = QJsonDocument::fromJson(
                                  qUncompress(QByteArray::fromBase64(item.value(QStringLiteral("customData")).toString().toLatin1())))
                                  .object();
            end.insert(QStringLiteral("endedByService"), item.value(QStringLiteral("endedByService")));
            ends.append(end);
        }
        return ends;
    }

    // Shows the chat with `jid` in `client`.
    static bool opens(JsonLineProcess* client, const QString& jid)
    {
        return run(client, {{QStringLiteral("command"), QStringLiteral("open")}, {QStringLiteral("conversation"), jid}})
                   .value(QStringLiteral("done"))
            == QStringLiteral("open");
    }

    static JsonLineProcess::Match callLine(const QString& with, const QString& callState)
    {
        return eventLine(QStringLiteral("call"), {{QStringLiteral("with"), with}, {stateKey, callState}});
    }

    // The answer to the command.
    static QJsonObject run(JsonLineProcess* client, const QJsonObject& line)
    {
        client->send(command(line));
        return client->waitFor(answerTo(line.value(QStringLiteral("command")).toString()));
    }

    // The account's conversations and chat items as the service keeps them, from its database
    // (rows of engine_conversations: account, entry; of engine_items: seq, account, chat, id, time, item).
    QJsonObject engineStateOf(const QString& account)
    {
        const QJsonObject dump = m_service->control("dump", QStringLiteral("dump")).value(QStringLiteral("dump")).toObject();
        QJsonObject state;
        for (const QJsonValue& row : dump.value(QStringLiteral("engine_conversations")).toArray()) {
            if (row.toArray().at(0) == account)
                state = QJsonDocument::fromJson(row.toArray().at(1).toString().toUtf8()).object();
        }
        if (state.isEmpty())
            return {};
        QJsonArray items;
        for (const QJsonValue& row : dump.value(QStringLiteral("engine_items")).toArray()) {
            if (row.toArray().at(1) == account)
                items.append(QJsonDocument::fromJson(row.toArray().at(5).toString().toUtf8()).object());
        }
        state.insert(QStringLiteral("items"), items);
        return state;
    }

    // How many objects under `value` carry `id`.
    static int countIds(const QJsonValue& value, const QString& id)
    {
        int count = 0;
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            count += object.value(idKey) == id;
            for (const QJsonValue& child : object)
                count += countIds(child, id);
        } else if (value.isArray()) {
            for (const QJsonValue& child : value.toArray())
                count += countIds(child, id);
        }
        return count;
    }

    // The chat lines written so far, for a failure's message.
    static QString messageLines(JsonLineProcess* client)
    {
        QStringList written;
        for (const QJsonObject& line : client->lines()) {
            if (line.value(QStringLiteral("event")) == QStringLiteral("message"))
                written.append(QString::fromUtf8(command(line)));
        }
        return written.join(QLatin1Char('\n'));
    }

    // Alice calls bob; the error the answer names.
    QString call()
    {
        return run(m_alice.get(), {{QStringLiteral("command"), QStringLiteral("call")}, {QStringLiteral("to"), bob}})
            .value(QStringLiteral("error"))
            .toString();
    }

    static QString hangup(JsonLineProcess* client, const QString& with)
    {
        return run(client, {{QStringLiteral("command"), QStringLiteral("hangup")}, {QStringLiteral("with"), with}})
            .value(QStringLiteral("error"))
            .toString();
    }

    // Alice sends the file peer to peer; its id once bob is offered it.
    QString sendFile(const QString& path)
    {
        const QJsonObject answer = run(m_alice.get(), {{QStringLiteral("command"), QStringLiteral("sendFile")},
                                                       {QStringLiteral("to"), bob},
                                                       {QStringLiteral("path"), path}});
        if (answer.value(QStringLiteral("done")) != QStringLiteral("sendFile"))
            return QString();
        const QString name = QFileInfo(path).fileName();
        const QJsonObject offered = m_bob->waitFor(
            eventLine(QStringLiteral("file"), {{QStringLiteral("name"), name}, {QStringLiteral("incoming"), true}}));
        if (offered.value(QStringLiteral("status")) != QStringLiteral("Waiting"))
            return QString();
        return offered.value(idKey).toString();
    }

    // A client of `user` with its home in the folder `home`, signed in, with the chat open;
    // null when it did not get there.
    std::unique_ptr<JsonLineProcess> startWithChatOpen(const QString& home, const QString& user, const QString& password,
                                                       const QString& chat)
    {
        std::unique_ptr<JsonLineProcess> client = DevClientProcess::start(m_folder.filePath(home), *m_service, user, password);
        if (!client || client->waitFor(DevClientProcess::state(QStringLiteral("Connected"))).isEmpty())
            return nullptr;
        const QJsonObject opened = run(client.get(), {{QStringLiteral("command"), QStringLiteral("open")},
                                                      {QStringLiteral("conversation"), chat}});
        return opened.value(QStringLiteral("done")) == QStringLiteral("open") ? std::move(client) : nullptr;
    }

    // The answer to alice's message: "send", or the error line's text.
    QString aliceSends(const QString& to, const QString& text)
    {
        const QJsonObject answer = run(m_alice.get(), {{QStringLiteral("command"), QStringLiteral("send")},
                                                       {QStringLiteral("to"), to},
                                                       {QStringLiteral("text"), text}});
        return answer.contains(QStringLiteral("error")) ? answer.value(QStringLiteral("error")).toString()
                                                        : answer.value(QStringLiteral("done")).toString();
    }

    // Alice sends the file through the cloud; its id once her side has sent it.
    QString sendCloudFile(const QString& to, const QString& path)
    {
        const QJsonObject answer = run(m_alice.get(), {{QStringLiteral("command"), QStringLiteral("sendFile")},
                                                       {QStringLiteral("to"), to},
                                                       {QStringLiteral("path"), path},
                                                       {QStringLiteral("cloud"), true}});
        if (answer.value(QStringLiteral("done")) != QStringLiteral("sendFile"))
            return QString();
        const QString name = QFileInfo(path).fileName();
        return m_alice
            ->waitFor(eventLine(QStringLiteral("file"), {{QStringLiteral("name"), name}, {stateKey, QStringLiteral("Sent")}}))
            .value(idKey)
            .toString();
    }

    // Bob saves file `id` into `path`; true once its bytes move.
    bool bobStartsReceiving(const QString& id, const QString& path)
    {
        const QJsonObject answer = run(m_bob.get(), {{QStringLiteral("command"), QStringLiteral("acceptFile")},
                                                     {idKey, id},
                                                     {QStringLiteral("path"), path}});
        return answer.value(QStringLiteral("done")) == QStringLiteral("acceptFile")
            && !m_bob->waitFor(eventLine(QStringLiteral("file"), {{idKey, id}, {stateKey, QStringLiteral("Transferring")}}))
                    .isEmpty();
    }

    // Bob saves file `id` into `path`: his line of its end; empty when he could not.
    QJsonObject bobSaves(const QString& id, const QString& path)
    {
        const QJsonObject answer = run(m_bob.get(), {{QStringLiteral("command"), QStringLiteral("acceptFile")},
                                                     {idKey, id},
                                                     {QStringLiteral("path"), path}});
        if (answer.value(QStringLiteral("done")) != QStringLiteral("acceptFile"))
            return {};
        return m_bob->waitFor(fileEnd(id));
    }

    QTemporaryDir m_folder;
    QString m_p2pFileId;
    std::unique_ptr<DevServiceProcess> m_service;
    std::unique_ptr<JsonLineProcess> m_alice;
    std::unique_ptr<JsonLineProcess> m_bob;
};

NUVV_TEST_GUILESS_MAIN(TestDevMedia)
#include "tst_devmedia.moc"
