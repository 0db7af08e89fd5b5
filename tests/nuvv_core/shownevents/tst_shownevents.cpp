/*
 * Runs a signed-in client against a simulated engine and service, ends it, starts it again, and
 * compares what a newly opened chat shows with the number of copies the service holds. The cases
 * cover peer file offers, cloud uploads, a refused message and a refused edit. Ending the client
 * is either a normal quit or an imitated kill, which puts its files back as they were before
 * shutdown. All cases share one account, one data directory and one factory, so checks pick out
 * events by id, and init waits for the login before each case.
 */
#include "cloudstorage.h"
#include "mediafiles.h"
#include "servicecopies.h"
#include "signedin.h"
#include "testmain.h"
#include "filetransfer/filetransfer.h"
#include "models/chatmessagesmodel.h"
#include "sessionmanager.h"
#include "storage/cloudfileevent.h"
#include "storage/filetransferevent.h"
#include "storage/messageevent.h"
#include "support/talk/engineaccount.h"
#include "talk/keptchangesfile.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/apppath.h"

#include "nuvv/ifilesharesession.h"
#include "nuvv/imediaengine.h"
#include "nuvv/sim.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

using EventStorage::Event;
using EventStorage::FileTransferEvent;
using NuvvTest::CloudStorage;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString carol = QStringLiteral("carol@talk.zubbapp.example");

} // namespace

// What a chat showed of its own, and the service holds no copy of, outlives the client:
// an offer under way ends failed in the history of the side that quit or was killed, and
// a message the service refused stays, marked, in the sender's chat.
class TestShownEvents : public QObject
{
    Q_OBJECT

private:
    // The running client. It is null between end() and start(), and whatever belonged to the old
    // client must not be used after end().
    std::unique_ptr<Factory> m_factory;
    QTemporaryDir m_dir;

    // Dereferences m_factory, so neither this nor media() may be called between end() and start().
    talk::Talk* talk() const { return m_factory->talk(); }
    talk::MediaEngine* media() const { return talk()->mediaEngine(); }

    // The client ends. A killed client has no last word: its files are as they were
    // while it ran.
    bool end(bool killed)
    {
        // The two files are read while the client still runs, because its shutdown may write them
        // once more.
        const QDir root(Util::appPath(Util::DataRoot));
        QHash<QString, QByteArray> left;
        for (const QString& name : {QStringLiteral("me.shown"), QStringLiteral("me.outbox")}) {
            if (QFile::exists(root.filePath(name)))
                left.insert(root.filePath(name), NuvvTest::readBytes(root.filePath(name)));
        }
        m_factory.reset();
        // The test of killed sits in the loop condition: after a quit the files stay as the
        // shutdown left them, after a kill the bytes read earlier replace them.
        for (auto file = left.cbegin(); killed && file != left.cend(); ++file) {
            if (!NuvvTest::writeBytes(file.key(), file.value()))
                return false;
        }
        return true;
    }

    bool start()
    {
        // The new client is built before the assignment would release an old one, so end() has to
        // run first, or two clients would work on the same files.
        m_factory = NuvvTest::signedInFactory(me);
        return m_factory != nullptr;
    }

    bool restart(bool killed) { return end(killed) && start(); }

    // The conversation as a chat opened now shows it.
    QList<Event> chatOf(const QString& conversation)
    {
        // A new model for each call, so the result comes from what the client and the service
        // hold, not from rows an earlier chat had loaded.
        ChatMessagesModel chat(talk(), nullptr);
        chat.setConversationId(conversation);
        chat.fetchMore(QModelIndex());
        // Fetching goes on in the event loop; after 5 seconds without an end the list stays empty,
        // and checks for one event fail on its size.
        if (!QTest::qWaitFor([&chat] { return !chat.isFetching(); }, 5000))
            return {};
        QList<Event> shown;
        for (int row = 0; row < chat.rowCount(); ++row) {
            const Event event = chat.eventAt(chat.index(row));
            if (event.isValid())
                shown.append(event);
        }
        return shown;
    }

    // Returns all matches rather than the first, so that a size of 1 rules out a duplicate as well
    // as a loss.
    static QList<Event> withId(const QList<Event>& events, const QString& id)
    {
        QList<Event> found;
        for (const Event& event : events) {
            if (event.id() == id)
                found.append(event);
        }
        return found;
    }

    // The transfer the media engine starts next, once `start` has run.
    FileTransfer* nextTransfer(const std::function<void()>& start)
    {
        // The spy has to exist before start() runs, since the signal may be emitted during that
        // call.
        QSignalSpy started(media(), &talk::MediaEngine::fileTransferStarted);
        start();
        // wait() notices only signals that arrive after it is called, so one already recorded must
        // be looked for first.
        if (started.isEmpty() && !started.wait(5000))
            return nullptr;
        return media()->fileTransfer(started.at(0).at(0).toString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        nuvv::sim::addAccount(anna, QStringLiteral("secret"));
        nuvv::sim::addAccount(carol, QStringLiteral("secret"));
        // Only anna becomes a contact. carol gets an account but no contact entry, and the message
        // sent to her further down comes back as not delivered.
        nuvv::sim::addContacts(me, anna);
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }

    // Each case starts signed in, whatever the one before left.
    void init() { QTRY_VERIFY_WITH_TIMEOUT(m_factory && talk()->isLoggedIn(), 30000); }

    void anOfferUnderWayEndsFailedAfterARestart_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("moving");
        QTest::addColumn<bool>("killed");
        QTest::newRow("offered, quit") << true << false << false;
        QTest::newRow("offered, killed") << true << false << true;
        QTest::newRow("receiving, killed") << true << true << true;
        QTest::newRow("sending, killed") << false << true << true;
        QTest::newRow("sent offer waiting, quit") << false << false << false;
    }

    void anOfferUnderWayEndsFailedAfterARestart()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, moving);
        QFETCH(bool, killed);
        // In chunks of 1000, the 4 MiB file takes 4194304 / 1000, more than 4194 chunks, which
        // leaves time to end the client while the transfer is still moving.
        nuvv::sim::setFileShareChunkSize(1000);
        const QString source = m_dir.filePath(QStringLiteral("large.bin"));
        QVERIFY(NuvvTest::writeBytes(source, NuvvTest::patternBytes(4 * 1024 * 1024)));
        nuvv::ITalk* engine = NuvvTest::newestEngineSession();
        // A failed check in here leaves only the lambda; nextTransfer then finds no transfer and
        // returns null, which the check below turns into the end of the case.
        FileTransfer* transfer = nextTransfer([&] {
            if (incoming)
                nuvv::sim::offerFile(engine, anna + QStringLiteral("/desk"), source);
            else
                QVERIFY(media()->sendP2PFile(anna, source));
        });
        QVERIFY(transfer);
        const QString id = transfer->id();
        QCOMPARE(withId(chatOf(anna), id).size(), 1);
        // The receiving side has to accept before bytes move: this client by choosing a file to
        // save to, or the simulated peer by answering the newest session.
        if (moving) {
            QSignalSpy progress(transfer, &FileTransfer::updateProgressChanged);
            if (incoming)
                transfer->saveFile(m_dir.filePath(QStringLiteral("received-%1.bin").arg(QTest::currentDataTag())));
            else
                nuvv::sim::answerFileShare(nuvv::sim::fileShareSessions(engine).constLast(), true);
            // One progress signal proves that the transfer has begun, so the client ends in the
            // middle of it and not before.
            QVERIFY(progress.wait(5000));
        }

        QVERIFY(end(killed));
        // The service knows nothing of the offer yet, so what the chat shows after the restart can
        // only come from the client's own files.
        QCOMPARE(NuvvTest::serviceCopies(me, id), 0);
        QVERIFY(start());
        QList<Event> shown = withId(chatOf(anna), id);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(FileTransferEvent(shown.at(0)).status(), int(FileTransfer::Failed));
        QCOMPARE(shown.at(0).isIncoming(), incoming);
        // The restarted client hands the failed offer to the service in the background, hence the
        // retrying check.
        QTRY_COMPARE(NuvvTest::serviceCopies(me, id), 1);

        // Kept once, for good.
        QVERIFY(restart(false));
        shown = withId(chatOf(anna), id);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(FileTransferEvent(shown.at(0)).status(), int(FileTransfer::Failed));
        // Still 1 and not 2: the second start must not hand over the same event again.
        QCOMPARE(NuvvTest::serviceCopies(me, id), 1);
    }

    // The service goes away while the bytes move: both sides end the transfer failed,
    // offline. Each keeps its end until the service is back, the chat showing it
    // meanwhile, also when the client is killed before then; the history then holds it
    // once, failed, for good. The shown offer alone, its outbox lost, still tells how
    // it ended.
    void anOfferThatFailsWhileTheServiceIsDownIsKeptAfterRestarts_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("killedWhileDown");
        QTest::addColumn<bool>("outboxLost");
        QTest::newRow("receiving") << true << false << false;
        QTest::newRow("receiving, killed while down") << true << true << false;
        QTest::newRow("sending") << false << false << false;
        QTest::newRow("sending, killed while down") << false << true << false;
        QTest::newRow("sending, killed while down, outbox lost") << false << true << true;
    }

    void anOfferThatFailsWhileTheServiceIsDownIsKeptAfterRestarts()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, killedWhileDown);
        QFETCH(bool, outboxLost);
        nuvv::sim::setPeerMediaRouting(true);
        // The routing setting belongs to the whole simulation and would leak into later cases; the
        // guard also resets it when a failed check returns early.
        const auto routingOff = qScopeGuard([] { nuvv::sim::setPeerMediaRouting(false); });
        nuvv::sim::setFileShareChunkSize(1000);
        // A real second client of the engine plays the peer here. Declared after the guard, it is
        // destroyed before routing is switched off.
        NuvvTest::EngineAccount annaSide;
        QCOMPARE(annaSide.signIn(anna, QStringLiteral("secret")), int(nuvv::NUVV_TALK_ERROR_NONE));
        // The row's name is part of the file name, so rows sharing m_dir do not meet each other's
        // files.
        const QString source = m_dir.filePath(QStringLiteral("sent-%1.bin").arg(QTest::currentDataTag()));
        QVERIFY(NuvvTest::writeBytes(source, NuvvTest::patternBytes(4 * 1024 * 1024)));

        FileTransfer* transfer = nextTransfer([&] {
            if (incoming)
                QCOMPARE(int(annaSide.talk()->mediaEngine()->sendFile(nuvv::sim::jid(me).get(),
                                                                      source.toUtf8().constData())),
                         0);
            else
                QVERIFY(media()->sendP2PFile(anna, source));
        });
        QVERIFY(transfer);
        const QString id = transfer->id();
        QSignalSpy progress(transfer, &FileTransfer::updateProgressChanged);
        if (incoming) {
            transfer->saveFile(m_dir.filePath(QStringLiteral("received-%1.bin").arg(QTest::currentDataTag())));
        } else {
            // The offer needs time to reach the other engine, so its session is waited for before
            // it is accepted.
            QTRY_COMPARE(nuvv::sim::fileShareSessions(annaSide.talk()).size(), 1);
            const QString target = m_dir.filePath(QStringLiteral("at-anna-%1.bin").arg(QTest::currentDataTag()));
            QCOMPARE(nuvv::sim::fileShareSessions(annaSide.talk()).constFirst()->accept(target.toUtf8().constData()),
                     0);
        }
        QVERIFY(progress.wait(5000));

        // Down, the service answers no connectivity check: the client stays offline. Its
        // connection goes first, so no end of the peer's reaches it.
        NuvvTest::TestService& service = NuvvTest::signInService();
        const QString check = QStringLiteral("/conectivitiycheck");
        // Scripted before the connection is dropped; the other way round, the client could pass
        // the check and be back online before the failure is examined.
        service.script("GET", check, {NuvvTest::TestAnswer::withStatus(503)});
        // Brings the service back if a check below returns early. It is dismissed once the case
        // does the same itself.
        auto serviceBack = qScopeGuard([&] { service.script("GET", check, {NuvvTest::TestAnswer::withStatus(204)}); });
        QSignalSpy finished(media(), &talk::MediaEngine::fileTransferFinished);
        nuvv::sim::dropAccountConnections(me, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QVERIFY(finished.wait(5000));
        QVERIFY(!talk()->isLoggedIn());
        QList<Event> shown = withId(chatOf(anna), id);
        QCOMPARE(shown.size(), 1);
        // A transfer cut off while the client runs ends as TransferError, whereas one found
        // unfinished at the next start ends as Failed.
        QCOMPARE(FileTransferEvent(shown.at(0)).status(), int(FileTransfer::TransferError));
        if (killedWhileDown)
            QVERIFY(end(true));
        // Runs with the client already ended, as the table sets outboxLost only together with
        // killedWhileDown. Removing a missing file fails, so this also proves that an outbox had
        // been written.
        if (outboxLost)
            QVERIFY(QFile::remove(QDir(Util::appPath(Util::DataRoot)).filePath(QStringLiteral("me.outbox"))));
        // Checked before the service returns: up to here the failed end exists on the client's
        // side only.
        QCOMPARE(NuvvTest::serviceCopies(me, id), 0);
        serviceBack.dismiss();
        service.script("GET", check, {NuvvTest::TestAnswer::withStatus(204)});
        if (killedWhileDown)
            QVERIFY(start());
        else
            QTRY_VERIFY_WITH_TIMEOUT(talk()->isLoggedIn(), 30000);

        QTRY_COMPARE(NuvvTest::serviceCopies(me, id), 1);
        shown = withId(chatOf(anna), id);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(FileTransferEvent(shown.at(0)).status(), int(FileTransfer::TransferError));
        QCOMPARE(shown.at(0).isIncoming(), incoming);
        // Once the service holds the event, the client must drop its own entry, or the chat would
        // have two sources for it.
        QVERIFY(talk()->shownEvents(anna).isEmpty());

        QVERIFY(restart(false));
        shown = withId(chatOf(anna), id);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(FileTransferEvent(shown.at(0)).status(), int(FileTransfer::TransferError));
        QCOMPARE(NuvvTest::serviceCopies(me, id), 1);
    }

    // The service goes away while a cloud upload waits for its form: the upload fails
    // offline and ends failed in the history, kept (never sent to the peer) until the
    // service holds it, also when the client is killed before then, and for good.
    void aCloudUploadThatFailsWhileOfflineEndsFailedAfterRestarts_data()
    {
        QTest::addColumn<bool>("killedWhileDown");
        QTest::newRow("back online") << false;
        QTest::newRow("killed while down") << true;
    }

    void aCloudUploadThatFailsWhileOfflineEndsFailedAfterRestarts()
    {
        QFETCH(bool, killedWhileDown);
        NuvvTest::TestService& service = NuvvTest::signInService();
        const QString form = CloudStorage::formPath(m_factory->sessionManager()->ownAccountId());
        // The answer is held back until releaseStalled, and only then arrives as a 500. That keeps
        // the upload waiting for as long as the case needs.
        NuvvTest::TestAnswer held = NuvvTest::TestAnswer::withStatus(500);
        held.stall = true;
        service.script("POST", form, {held});
        // A request left stalled, or a form path still scripted, would disturb later cases, so
        // both are cleared however this one ends.
        const auto formFree = qScopeGuard([&] {
            service.releaseStalled();
            service.script("POST", form, {});
        });
        const QString source = m_dir.filePath(QStringLiteral("upload-%1.txt").arg(QTest::currentDataTag()));
        QVERIFY(NuvvTest::writeBytes(source, "picture of the day"));
        FileTransfer* transfer =
            nextTransfer([&] { QVERIFY(media()->sendCloudFile(m_factory->sessionManager(), anna, source, 0, false)); });
        QVERIFY(transfer);
        const QString id = transfer->id();
        // The upload has to be waiting at the form before the connection goes; otherwise it could
        // fail at some other step.
        QTRY_COMPARE(service.requestCount(form), 1);

        const QString check = QStringLiteral("/conectivitiycheck");
        service.script("GET", check, {NuvvTest::TestAnswer::withStatus(503)});
        auto serviceBack = qScopeGuard([&] { service.script("GET", check, {NuvvTest::TestAnswer::withStatus(204)}); });
        QSignalSpy finished(media(), &talk::MediaEngine::fileTransferFinished);
        nuvv::sim::dropAccountConnections(me, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        // Offline first, released second: in the other order the upload would fail while the
        // service could still take its end.
        QTRY_VERIFY(!talk()->isLoggedIn());
        service.releaseStalled();
        // The signal may already have come while the lines above ran the event loop, and wait()
        // alone would miss it.
        QVERIFY(finished.count() > 0 || finished.wait(10000));
        QVERIFY(!talk()->isLoggedIn());
        // Used before the service returns, after it, and after a restart: the same single outgoing
        // event must show as failed each time.
        const auto shownFailed = [&] {
            const QList<Event> shown = withId(chatOf(anna), id);
            QCOMPARE(shown.size(), 1);
            QCOMPARE(EventStorage::CloudFileEvent(shown.at(0)).status(), int(FileTransfer::Failed));
            QVERIFY(!shown.at(0).isIncoming());
        };
        shownFailed();
        if (killedWhileDown) {
            // The client ends before the check answers 204 again, so the old one cannot reconnect
            // and deliver the event; that is left to the next start.
            QVERIFY(end(true));
            serviceBack.dismiss();
            service.script("GET", check, {NuvvTest::TestAnswer::withStatus(204)});
            QVERIFY(start());
        } else {
            serviceBack.dismiss();
            service.script("GET", check, {NuvvTest::TestAnswer::withStatus(204)});
            QTRY_VERIFY_WITH_TIMEOUT(talk()->isLoggedIn(), 30000);
        }
        // The service holds the upload's end; nothing went to the peer.
        QTRY_VERIFY(talk()->shownEvents(anna).isEmpty());
        shownFailed();
        QCOMPARE(NuvvTest::serviceCopies(me, id), 1);
        // The peer's side is counted separately, since a copy in the sender's history alone would
        // not show whether the event was also sent on.
        QCOMPARE(NuvvTest::serviceCopies(anna, id), 0);

        QVERIFY(restart(false));
        shownFailed();
        QCOMPARE(NuvvTest::serviceCopies(me, id), 1);
    }

    void aRefusedMessageStaysInTheSendersChat_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("quit") << false;
        QTest::newRow("killed") << true;
    }

    void aRefusedMessageStaysInTheSendersChat()
    {
        QFETCH(bool, killed);
        EventStorage::MessageEvent sent;
        sent.setConversationId(carol);
        sent.setBody(QStringLiteral("are you there? (%1)").arg(QTest::currentDataTag()));
        sent.setDeliveryStatus(Event::BeingSent);
        // Listens before the message is sent, so an early refusal is not missed.
        QSignalSpy notDelivered(talk(), &talk::Talk::eventNotDelivered);
        talk()->sendEvent(sent);
        QVERIFY(notDelivered.wait(5000));
        QCOMPARE(notDelivered.at(0), (QVariantList{carol, sent.id()}));

        // Compares id, delivery status and body, so a message that came back without its text or
        // its mark would fail too.
        const auto shownOnce = [&] {
            const QList<Event> shown = withId(chatOf(carol), sent.id());
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.at(0).deliveryStatus(), int(Event::NotDelivered));
            QCOMPARE(EventStorage::MessageEvent(shown.at(0)).body(), sent.body());
        };
        // The chat left and opened again.
        shownOnce();
        QVERIFY(restart(killed));
        shownOnce();
        QVERIFY(restart(false));
        shownOnce();
        // After two restarts the service still has no copy, so the message lives on in the
        // client's files alone.
        QCOMPARE(NuvvTest::serviceCopies(me, sent.id()), 0);

        // Deleted, it goes for good.
        QSignalSpy deleted(talk(), &talk::Talk::eventsDeleted);
        // Deletes the event as the chat shows it. value(0) gives an empty event instead of reading
        // past the end when the list has none.
        talk()->deleteEvents(carol, {withId(chatOf(carol), sent.id()).value(0)});
        // Checked without waiting, so the deletion has to be announced within the call.
        QCOMPARE(deleted.count(), 1);
        QVERIFY(withId(chatOf(carol), sent.id()).isEmpty());
        // The chat has just lost the message in memory; only another start shows that it is gone
        // from the stored files as well.
        QVERIFY(restart(false));
        QVERIFY(withId(chatOf(carol), sent.id()).isEmpty());
    }

    // An edit the service refused that an earlier version kept as not delivered in the
    // account's file is not shown at the next start, nor kept: the chat shows the message
    // as the service holds it.
    void aRefusedEditKeptByAnEarlierVersionGoes()
    {
        EventStorage::MessageEvent sent;
        sent.setConversationId(anna);
        sent.setBody(QStringLiteral("before the edit"));
        sent.setDeliveryStatus(Event::BeingSent);
        talk()->sendEvent(sent);
        // The peer's copy shows that the service has accepted the first text, which is the one the
        // chat must fall back to.
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(anna, sent.id()), 1, 5000);
        // The file is written only with the client down, since a running one could overwrite it or
        // would not read it.
        QVERIFY(end(false));
        // The edit keeps the id of the sent message; that is what ties the two together and lets
        // the last checks tell them apart by body.
        EventStorage::MessageEvent refused = sent;
        refused.setBody(QStringLiteral("refused edit"));
        refused.setWasModified(true);
        refused.setDeliveryStatus(Event::NotDelivered);
        const QString kept = QDir(Util::appPath(Util::DataRoot)).filePath(QStringLiteral("me.shown"));
        QVERIFY(talk::KeptChangesFile(kept).write({{QStringLiteral("event"), sent.id(), refused.toJson()}}));

        QVERIFY(start());

        QVERIFY(talk()->shownEvents(anna).isEmpty());
        const QList<Event> shown = withId(chatOf(anna), sent.id());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(EventStorage::MessageEvent(shown.at(0)).body(), QStringLiteral("before the edit"));
        // The edit was the only entry, so the file itself has to go and not merely lose a row.
        QVERIFY(!QFile::exists(kept));
    }
};

NUVV_TEST_MAIN(TestShownEvents)
#include "tst_shownevents.moc"
