/*
 * Cloud files are sent and fetched end to end against a local test service that plays both the web
 * service and the file storage, with a simulated chat engine whose scripted peer answers each sent
 * file. The first group of tests goes through the media engine: it starts a transfer, a watch
 * records every status that transfer passes, and the test waits until the transfer is destroyed
 * before judging the rows added to the conversation, the stored bytes and the saved file. Others
 * build a transfer by hand to feed it progress and failures directly. Service, storage, session
 * and factory are set up once and shared, so a test that scripts an answer has to take it back,
 * while the request log and the folder are new for each test.
 */
#include "cloudstorage.h"
#include "filesizelimit.h"
#include "filetransfer/filetransfercloud.h"
#include "mediafiles.h"
#include "signedin.h"
#include "storage/cloudfileevent.h"
#include "support/network/signedinsession.h"
#include "support/talk/enginedevice.h"
#include "talk/mediaengine.h"
#include "testmain.h"
#include "testservice.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

using EventStorage::CloudFileEvent;
using EventStorage::Event;
using NuvvTest::CloudStorage;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;
using State = FileTransfer::TransferState;

namespace {

// The signed-in sender, and the one conversation whose rows the tests look at.
const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString password = QStringLiteral("secret");

// The cloud-file events of anna's conversation among the inserted ones, in order.
QList<CloudFileEvent> cloudEvents(const QSignalSpy& inserted, bool incoming)
{
    // Each recorded signal carries the conversation first and its list of events second. One
    // signal may bring several events, so the rows are flattened in the order they were inserted.
    QList<CloudFileEvent> events;
    for (const QList<QVariant>& arguments : inserted) {
        if (arguments.at(0).toString() != anna)
            continue;
        for (const Event& event : arguments.at(1).value<QList<Event>>()) {
            if (event.type() == 12 && event.isIncoming() == incoming)
                events.append(CloudFileEvent(event));
        }
    }
    return events;
}

// One transfer as the chat items see it: every status it passes, from its start.
struct WatchedTransfer
{
    // Turns null when the transfer is destroyed; the lists and counters below stay readable after
    // that.
    QPointer<FileTransfer> transfer;
    // Begins with the status at the start, so it is one entry longer than the list of states,
    // which records changes alone.
    QList<int> statuses;
    QList<State> states;
    // Counted rather than flagged, so a second end signal is noticed.
    int finished = 0;
    int destroyed = 0;
};

} // namespace

class TestCloudTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void uploadIsSentAndFetchedBack();
    void voiceMessageHasItsTypeAndSeconds();
    void refusedRequestFailsTheUpload_data();
    void refusedRequestFailsTheUpload();
    void canceledUploadStopsEverything();
    void completedHistoryEventStartsAsDownload();
    void progressWithoutTotalChangesNothing();
    void progressStopsAtTheFileSize();
    void saveWithoutDownloaderFails();
    void failedDownloadTellsItsCause_data();
    void failedDownloadTellsItsCause();
    void privateSessionStoresCiphertext();
    void twoDownloadsOfOneNameKeepBoth();

private:
    QString sourceFile(const QString& name, const QByteArray& bytes);
    // Watches the next transfer the media engine starts.
    void watchNextTransfer(WatchedTransfer& watched);
    // True when the transfer was destroyed in time and had signalled its end exactly once.
    bool waitForEnd(const WatchedTransfer& watched);
    // A cloud file of anna's under `name` holding `content`, offered for download.
    CloudFileEvent offeredFile(const QString& id, const QString& name, const QByteArray& content);
    // Anna's copy of the file just sent: the scripted peer answers with the same file.
    CloudFileEvent peerCopy(QSignalSpy& inserted);

    // Declared first and therefore destroyed last, after the storage, session and factory that
    // were set up on it.
    TestService m_service;
    std::unique_ptr<CloudStorage> m_storage;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<Factory> m_factory;
    // Borrowed from the factory, like the media engine below; neither may be used once the factory
    // is gone.
    talk::Talk* m_talk = nullptr;
    talk::MediaEngine* m_media = nullptr;
    std::unique_ptr<QTemporaryDir> m_folder;
    // The watches on the media engine, kept so that cleanup can end them.
    QList<QMetaObject::Connection> m_watching;
};

void TestCloudTransfer::initTestCase()
{
    // Switched on before anything is sent, because tests count the recorded sendCloudFile calls.
    nuvv::sim::recordEngineCalls(true);
    qRegisterMetaType<FileTransfer::TransferState>();
    // Anna has a real account with a password because the private-session test signs in a device
    // of hers.
    nuvv::sim::addAccount(anna, password);
    // Makes anna answer a sent file with the same file, which gives the tests an incoming copy to
    // download.
    nuvv::sim::addScriptedPeer(anna);
    m_factory = NuvvTest::signedInFactory(me);
    QVERIFY(m_factory);
    // The storage's service is the one every service address points at: media is fetched
    // from the service's hosts alone.
    QVERIFY(startServiceForRequests(m_service));
    m_storage.reset(new CloudStorage);
    m_storage->install(m_service);
    m_session = NuvvTest::signedInSession(m_service, "token-1");
    QVERIFY(m_session);
    // A private session is between friends.
    nuvv::sim::addContacts(me, anna);
    m_talk = m_factory->talk();
    m_media = m_talk->mediaEngine();
    QVERIFY(m_media);
}

void TestCloudTransfer::init()
{
    // Tests compare exact request counts, or expect no request at all, so earlier traffic must not
    // be in the log.
    m_service.clearLog();
    // A new folder each time: tests list its whole content, and a file left by an earlier one
    // would change the result.
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
}

void TestCloudTransfer::cleanup()
{
    // The watching lambdas refer to variables of the test that has just returned. Left connected,
    // the next transfer to start would write into them.
    for (const QMetaObject::Connection& connection : m_watching)
        disconnect(connection);
    m_watching.clear();
    // Lets go of answers still held back when a test stopped at a failed check before releasing
    // them itself.
    m_service.releaseStalled();
    // Requests and deferred deletions end on the next turns of the event loop.
    QTest::qWait(20);
}

QString TestCloudTransfer::sourceFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_folder->filePath(name);
    // An empty path means that the file could not be written.
    return NuvvTest::writeBytes(path, bytes) ? path : QString();
}

void TestCloudTransfer::watchNextTransfer(WatchedTransfer& watched)
{
    m_watching << connect(m_media, &talk::MediaEngine::fileTransferStarted, this, [this, &watched](const QString& id) {
        // A watch stays with its transfer while that one lives. With two watches set, the first
        // ignores the start of the second transfer.
        if (watched.transfer)
            return;
        FileTransfer* transfer = m_media->fileTransfer(id);
        watched.transfer = transfer;
        // Taken before any change is signalled, so the list shows where the transfer began.
        watched.statuses << transfer->status();
        connect(transfer, &FileTransfer::transferStateChanged, this, [&watched, transfer](State state) {
            // Read inside the signal, while the transfer still exists; afterwards its status could
            // not be asked for.
            watched.statuses << transfer->status();
            watched.states << state;
        });
        connect(transfer, &FileTransfer::finished, this, [&watched] { ++watched.finished; });
        // Captures the record but not the transfer, of which just the QObject part is left when
        // this signal comes.
        connect(transfer, &QObject::destroyed, this, [&watched] { ++watched.destroyed; });
    });
}

bool TestCloudTransfer::waitForEnd(const WatchedTransfer& watched)
{
    // A transfer signals nothing once it is destroyed: what it reported is all there is.
    if (!QTest::qWaitFor([&] { return watched.destroyed > 0; }, 15000))
        return false;
    // Destruction alone is not enough: a transfer that went without signalling its end, or
    // signalled it twice, fails the test.
    return watched.finished == 1 && watched.destroyed == 1;
}

CloudFileEvent TestCloudTransfer::peerCopy(QSignalSpy& inserted)
{
    // On a timeout the caller gets a blank event, whose empty hash or missing voice type fails the
    // caller's next check.
    if (!QTest::qWaitFor([&] { return !cloudEvents(inserted, true).isEmpty(); }, 5000))
        return CloudFileEvent();
    return cloudEvents(inserted, true).constLast();
}

void TestCloudTransfer::uploadIsSentAndFetchedBack()
{
    const QByteArray content = QByteArray("minutes of the meeting\n").repeated(100);
    const QString path = sourceFile(QStringLiteral("minutes.txt"), content);
    QSignalSpy inserted(m_talk, &talk::Talk::eventsInserted);
    WatchedTransfer upload;
    watchNextTransfer(upload);
    // The last two arguments are the length and whether it is a voice message; an ordinary file
    // passes 0 and false.
    QVERIFY(m_media->sendCloudFile(m_session.get(), anna, path, 0, false));

    // Shown at once, before anything is uploaded.
    QList<CloudFileEvent> own = cloudEvents(inserted, false);
    // Checked without waiting: the row has to be there when sendCloudFile returns.
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.first().status(), 1);
    QCOMPARE(own.first().name(), QStringLiteral("minutes.txt"));
    QCOMPARE(own.first().mimeType(), QStringLiteral("text/plain"));
    QCOMPARE(own.first().localFile(), path);
    QCOMPARE(own.first().conversationId(), anna);

    QVERIFY(waitForEnd(upload));
    // Progress reports travel queued: the end of a quick upload may be handled before its
    // first one, which then finds the transfer over and changes nothing.
    const QList<int> passed = upload.statuses.contains(3) ? QList<int>{1, 2, 3, 4} : QList<int>{1, 2, 4};
    QCOMPARE(upload.statuses, passed);
    // Says which way the file went: an upload ends as Sent, the download further down as Received,
    // both with status 4.
    QCOMPARE(upload.states.constLast(), State::Sent);

    // The echo of the sent event, the service's copy that settles it and the stored one.
    QTRY_COMPARE(cloudEvents(inserted, false).size(), 4);
    own = cloudEvents(inserted, false);
    // Row 0 is the one shown before the upload, so row 1 is the echo and the first to carry the
    // file's address.
    const CloudFileEvent sent = own.at(1);
    QCOMPARE(sent.status(), 4);
    QVERIFY(!sent.url().isEmpty());
    // The share id doubles as the key in the storage, so it finds the uploaded bytes and rebuilds
    // the same address.
    QCOMPARE(m_storage->object(sent.shareId()), content);
    QCOMPARE(sent.url(), m_storage->objectUrl(sent.shareId()));
    QCOMPARE(sent.hash(), NuvvTest::md5Hex(content));
    QVERIFY(sent.thumbnailUrl().isEmpty());
    // A text file has no picture size, which is sent as -1 and not as the 0 of a blank event.
    QCOMPARE(sent.width(), -1);
    QCOMPARE(sent.height(), -1);
    QCOMPARE(sent.size(), qint64(content.size()));
    QCOMPARE(own.at(2).status(), 4);
    QCOMPARE(own.at(3).status(), 4);
    // The record spans the whole engine session, so an exact 1 relies on no test having sent a
    // file before this one. Later tests compare with a count taken beforehand.
    QCOMPARE(nuvv::sim::engineCalls(NuvvTest::newestEngineSession(), "sendCloudFile").size(), 1);

    // The peer's copy, fetched through a download transfer.
    const CloudFileEvent received = peerCopy(inserted);
    QCOMPARE(received.hash(), sent.hash());
    WatchedTransfer download;
    watchNextTransfer(download);
    // The transfer starts within this call, so the watch is filled as soon as it returns.
    QVERIFY(m_media->addCloudFileTransfer(m_session.get(), anna, received));
    QVERIFY(download.transfer);
    QVERIFY(download.transfer->isIncoming());
    // A download waits with status 1 until it is told where to save.
    QCOMPARE(download.statuses, (QList<int>{1}));
    // A folder of its own: a copy with the same checksum beside it would be reused.
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("downloads")));
    const QString target = m_folder->filePath(QStringLiteral("downloads/") + FileTransfer::escapeFileName(received.name()));
    download.transfer->saveFile(target);
    QVERIFY(waitForEnd(download));
    // Progress reports travel queued and may trail the end of a quick download.
    QCOMPARE(download.statuses.mid(0, 2), (QList<int>{1, 2}));
    QCOMPARE(download.statuses.constLast(), 4);
    QCOMPARE(download.states.constLast(), State::Received);
    QCOMPARE(NuvvTest::readBytes(target), content);
    QCOMPARE(NuvvTest::md5Hex(NuvvTest::readBytes(target)), received.hash());
    const QList<CloudFileEvent> stored = cloudEvents(inserted, true);
    // The end of the download adds one more incoming row, which tells the history where the file
    // now lies.
    QCOMPARE(stored.constLast().status(), 4);
    QCOMPARE(stored.constLast().localFile(), target);
}

void TestCloudTransfer::voiceMessageHasItsTypeAndSeconds()
{
    // The content is plain text, so the voice type expected below cannot have been found by
    // looking at the bytes.
    const QString path = sourceFile(QStringLiteral("VoiceMessage_1.m4a"), "not really audio");
    QSignalSpy inserted(m_talk, &talk::Talk::eventsInserted);
    WatchedTransfer upload;
    watchNextTransfer(upload);
    // A length of 4500 goes in and 4 comes out: it is turned into whole seconds and the rest is
    // dropped.
    QVERIFY(m_media->sendCloudFile(m_session.get(), anna, path, 4500, true));
    QVERIFY(waitForEnd(upload));
    QTRY_COMPARE(cloudEvents(inserted, false).size(), 4);
    const QList<CloudFileEvent> own = cloudEvents(inserted, false);
    // Each of the four rows has to agree, from the one shown at once to the stored one, or the
    // message would change its look on the way.
    for (const CloudFileEvent& event : own) {
        QCOMPARE(event.mimeType(), CloudFileEvent::voiceMessageMimeType());
        QCOMPARE(event.duration(), qint64(4));
        QVERIFY(event.isVoiceMessage());
    }
    const CloudFileEvent received = peerCopy(inserted);
    QVERIFY(received.isVoiceMessage());
    QCOMPARE(received.duration(), qint64(4));
}

void TestCloudTransfer::refusedRequestFailsTheUpload_data()
{
    // An upload takes two requests, one for a form and one that posts the file with it. Each row
    // refuses one of them.
    QTest::addColumn<bool>("formRefused");
    QTest::newRow("form request") << true;
    QTest::newRow("form post") << false;
}

void TestCloudTransfer::refusedRequestFailsTheUpload()
{
    QFETCH(bool, formRefused);
    const QString formPath = CloudStorage::formPath(m_session->ownAccountId());
    // The first case answers the form request with 500. The second lets it pass and has the
    // storage refuse the post, recognised by the ending of the file's name.
    if (formRefused)
        m_service.script("POST", formPath, {TestAnswer::withStatus(500)});
    else
        m_storage->refuseUploads(QStringLiteral(".refusedpost"));
    // Taken first because the record still holds the sends of earlier tests.
    const int sentBefore = nuvv::sim::engineCalls(NuvvTest::newestEngineSession(), "sendCloudFile").size();
    QSignalSpy inserted(m_talk, &talk::Talk::eventsInserted);
    WatchedTransfer upload;
    watchNextTransfer(upload);
    QVERIFY(m_media->sendCloudFile(m_session.get(), anna, sourceFile(QStringLiteral("refused.refusedpost"), "x"), 0, false));
    QVERIFY(waitForEnd(upload));
    QCOMPARE(upload.statuses.constLast(), 10);
    QCOMPARE(upload.states.constLast(), State::Failed);
    // Stored under way, then as it ended: the history shows no upload under way for ever.
    const QList<CloudFileEvent> own = cloudEvents(inserted, false);
    // Two rows and not four: without a successful upload there is no sent event and so no echo or
    // settled copy.
    QCOMPARE(own.size(), 2);
    QCOMPARE(own.first().status(), 1);
    QCOMPARE(own.last().status(), 10);
    // An unchanged count shows that the engine was not asked to announce a file nobody could
    // fetch.
    QCOMPARE(nuvv::sim::engineCalls(NuvvTest::newestEngineSession(), "sendCloudFile").size(), sentBefore);
    // Takes the 500 back. The path belongs to the account and not to the file, so later uploads
    // would be refused too.
    if (formRefused)
        m_service.script("POST", formPath, {});
}

void TestCloudTransfer::canceledUploadStopsEverything()
{
    const QString formPath = CloudStorage::formPath(m_session->ownAccountId());
    // The answer is held back, which keeps the upload waiting for its form for as long as the test
    // needs.
    TestAnswer held = TestAnswer::withStatus(500);
    held.stall = true;
    m_service.script("POST", formPath, {held});
    QSignalSpy inserted(m_talk, &talk::Talk::eventsInserted);
    WatchedTransfer upload;
    watchNextTransfer(upload);
    QVERIFY(m_media->sendCloudFile(m_session.get(), anna, sourceFile(QStringLiteral("held.txt"), "held"), 0, false));
    // Waits until the request has reached the service, so that the cancel meets an upload under
    // way and not one yet to begin.
    QVERIFY(QTest::qWaitFor([&] { return m_service.requestCount(formPath) == 1; }, 5000));
    QVERIFY(upload.transfer);
    m_media->cancelTransfer(upload.transfer->id());
    QVERIFY(waitForEnd(upload));
    // Lets the late answer out after the cancel and leaves 200 ms for a reaction. The transfer
    // must not end a second time, and the count of one request shows that it was not tried again.
    m_service.releaseStalled();
    QTest::qWait(200);
    QCOMPARE(upload.statuses.constLast(), 8);
    QCOMPARE(upload.states.constLast(), State::Canceled);
    QCOMPARE(upload.finished, 1);
    QCOMPARE(m_service.requestCount(formPath), 1);
    const QList<CloudFileEvent> own = cloudEvents(inserted, false);
    QCOMPARE(own.size(), 2);
    QCOMPARE(own.last().status(), 8);
    // Gives the form path back to the uploads of later tests.
    m_service.script("POST", formPath, {});
}

void TestCloudTransfer::completedHistoryEventStartsAsDownload()
{
    const QByteArray content = "sent yesterday";
    m_storage->putObject(QStringLiteral("history/old.txt"), content);
    CloudFileEvent old;
    old.setId(QStringLiteral("{old-upload}"));
    old.setConversationId(anna);
    old.setAuthorId(me);
    old.setName(QStringLiteral("old.txt"));
    old.setUrl(m_storage->objectUrl(QStringLiteral("history/old.txt")));
    old.setHash(NuvvTest::md5Hex(content));
    old.setSize(content.size());
    // An own event that is complete and has an address. Choosing by direction alone would upload
    // it again; it must start as a download.
    old.setStatus(4);
    // Makes sure of the premise: the event counts as sent, not received.
    QVERIFY(!old.isIncoming());

    QSignalSpy inserted(m_talk, &talk::Talk::eventsInserted);
    WatchedTransfer download;
    watchNextTransfer(download);
    QVERIFY(m_media->addCloudFileTransfer(m_session.get(), anna, old));
    QVERIFY(download.transfer);
    QCOMPARE(download.statuses, (QList<int>{1}));
    // No second upload: nothing is asked of the service until the file is saved.
    QTest::qWait(50);
    QVERIFY(m_service.requests().isEmpty());
    QVERIFY(cloudEvents(inserted, false).isEmpty());

    const QString target = m_folder->filePath(QStringLiteral("old.txt"));
    // Saving is what sets off the first request.
    download.transfer->saveFile(target);
    QVERIFY(waitForEnd(download));
    QCOMPARE(download.statuses.constLast(), 4);
    QCOMPARE(NuvvTest::readBytes(target), content);
}

void TestCloudTransfer::progressWithoutTotalChangesNothing()
{
    CloudFileEvent offered;
    offered.setId(QStringLiteral("{offered}"));
    offered.setConversationId(anna);
    offered.setAuthorId(anna);
    offered.setName(QStringLiteral("offered.txt"));
    // Built by hand and kept on the stack, so its handlers can be called directly and it can still
    // be asked after it has ended.
    FileTransferCloud transfer(anna, offered, m_session.get());
    transfer.start();
    QSignalSpy progress(&transfer, &FileTransfer::updateProgressChanged);
    // A total of 0 gives no share to show, so the report is dropped and the status stays at 1.
    transfer.handleUpdateProgressChanged(10, 0);
    QCOMPARE(transfer.status(), 1);
    QVERIFY(progress.isEmpty());
    // With a real total the same 10 bytes count: the status moves to 3 and one report goes out.
    transfer.handleUpdateProgressChanged(10, 20);
    QCOMPARE(transfer.status(), 3);
    QCOMPARE(progress.count(), 1);

    // After the end, reports and cancels change nothing.
    QSignalSpy finished(&transfer, &FileTransfer::finished);
    transfer.handleTransferFailed();
    // The second failure must not signal another end, and neither the late report nor the cancel
    // may replace the failed status.
    transfer.handleTransferFailed();
    transfer.handleUpdateProgressChanged(15, 20);
    transfer.cancelFile();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(transfer.status(), 10);
    QCOMPARE(progress.count(), 1);
}

void TestCloudTransfer::progressStopsAtTheFileSize()
{
    CloudFileEvent offered;
    offered.setId(QStringLiteral("{sized}"));
    offered.setConversationId(anna);
    offered.setAuthorId(anna);
    offered.setName(QStringLiteral("sized.txt"));
    // The known size, not the total of the report, is what the progress is measured against.
    offered.setSize(1000);
    FileTransferCloud transfer(anna, offered, m_session.get());
    transfer.start();
    QSignalSpy progress(&transfer, &FileTransfer::updateProgressChanged);
    // An upload's form is larger than its file, and its last report may pass the file's size.
    transfer.handleUpdateProgressChanged(400, 1100);
    // 400 of 1100 goes out as 400 of 1000, and 1100 of 1100 is held at 1000 of 1000, so the
    // progress does not pass the whole.
    transfer.handleUpdateProgressChanged(1100, 1100);
    QCOMPARE(progress.count(), 2);
    QCOMPARE(progress.at(0), (QList<QVariant>{qlonglong(400), qlonglong(1000)}));
    QCOMPARE(progress.at(1), (QList<QVariant>{qlonglong(1000), qlonglong(1000)}));
}

void TestCloudTransfer::saveWithoutDownloaderFails()
{
    CloudFileEvent offered;
    offered.setId(QStringLiteral("{gone}"));
    offered.setConversationId(anna);
    offered.setAuthorId(anna);
    FileTransferCloud transfer(anna, offered, m_session.get());
    QSignalSpy states(&transfer, &FileTransfer::transferStateChanged);
    // Not started: there is no downloader.
    QVERIFY(!transfer.acceptFile(m_folder->filePath(QStringLiteral("x"))));
    // Where acceptFile answers false, saveFile ends the transfer as failed, so the user is not
    // left waiting.
    transfer.saveFile(m_folder->filePath(QStringLiteral("x")));
    QCOMPARE(transfer.status(), 10);
    QCOMPARE(states.constLast().first().value<State>(), State::Failed);

    // An upload whose uploader is gone fails at once.
    FileTransferCloud upload(anna, sourceFile(QStringLiteral("y.txt"), "y"), m_session.get(), 0, false);
    QSignalSpy finished(&upload, &FileTransfer::finished);
    // This one was not started either, so there is nothing to upload with; the end is signalled
    // within the call.
    upload.sendFile();
    QCOMPARE(upload.status(), 10);
    QCOMPARE(finished.count(), 1);
}

void TestCloudTransfer::failedDownloadTellsItsCause_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cause");
    // A full disk and an unusable folder have texts of their own, since the user can do something
    // about them. A missing file and wrong bytes share the general one.
    QTest::newRow("full disk") << QStringLiteral("full") << QStringLiteral("Not enough disk space");
    QTest::newRow("not in the cloud") << QStringLiteral("missing") << QStringLiteral("Download failed");
    QTest::newRow("other bytes than uploaded") << QStringLiteral("corrupt") << QStringLiteral("Download failed");
    QTest::newRow("no folder to save into") << QStringLiteral("nofolder")
                                            << QStringLiteral("The file could not be saved");
}

// The transfer ends failed with what the user can act on; nothing of the file is left.
void TestCloudTransfer::failedDownloadTellsItsCause()
{
    QFETCH(QString, fault);
    QFETCH(QString, cause);
    // 64 KiB is sixteen times the 4096-byte limit of the full-disk case, so writing breaks off
    // partway.
    const QByteArray content = NuvvTest::patternBytes(64 * 1024);
    const QString key = QStringLiteral("causes/%1.bin").arg(fault);
    // The missing file is still offered with a hash, a size and an address, but nothing lies
    // behind that address.
    if (fault != QLatin1String("missing"))
        m_storage->putObject(key, content);
    m_storage->setFault(key, fault == QLatin1String("corrupt") ? CloudStorage::Fault::Corrupt : CloudStorage::Fault::None);
    CloudFileEvent offered;
    offered.setId(QStringLiteral("{cause-%1}").arg(fault));
    offered.setConversationId(anna);
    offered.setAuthorId(anna);
    offered.setName(QStringLiteral("file.bin"));
    offered.setUrl(m_storage->objectUrl(key));
    offered.setHash(NuvvTest::md5Hex(content));
    offered.setSize(content.size());
    offered.setStatus(1);

    WatchedTransfer download;
    watchNextTransfer(download);
    QVERIFY(m_media->addCloudFileTransfer(m_session.get(), anna, offered));
    QVERIFY(download.transfer);
    QString shown;
    // The text is fetched at the moment of failure, because the transfer is destroyed before
    // waitForEnd returns.
    connect(download.transfer, &FileTransfer::transferStateChanged, this,
            [&shown, transfer = download.transfer](State state) {
                if (state == State::Failed)
                    shown = transfer->failureText();
            });
    // A file where the folder to save into belongs.
    const QString blocker = m_folder->filePath(QStringLiteral("blocker"));
    if (fault == QLatin1String("nofolder"))
        QVERIFY(NuvvTest::writeBytes(blocker, "in the way"));
    // For "nofolder" the target is "blocker/file.bin". As "blocker" is a plain file, no such
    // folder can be opened or made.
    const QString target = QDir(fault == QLatin1String("nofolder") ? blocker : m_folder->path())
                               .filePath(QStringLiteral("file.bin"));
    {
        // The limit lives in this block, so it is lifted as soon as the transfer has ended and
        // before the checks that follow.
        std::unique_ptr<NuvvTest::FileSizeLimit> full;
        if (fault == QLatin1String("full"))
            full = std::make_unique<NuvvTest::FileSizeLimit>(4096);
        download.transfer->saveFile(target);
        QVERIFY(waitForEnd(download));
    }
    QCOMPARE(download.statuses.constLast(), 10);
    QCOMPARE(shown, cause);
    QVERIFY(!QFileInfo::exists(target));
    // Hidden files are listed too, so a partial download left under a dotted name would also be
    // found.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden),
             fault == QLatin1String("nofolder") ? QStringList{QStringLiteral("blocker")} : QStringList());
}

void TestCloudTransfer::privateSessionStoresCiphertext()
{
    // Stays signed in to the end of the test, as the other side of the private session.
    NuvvTest::EngineDevice annaDevice;
    QVERIFY(annaDevice.signIn(anna, password));
    QSignalSpy updated(m_talk, &talk::Talk::privateSessionUpdated);
    // The session needs both sides: the request makes it starting, and the state 2 sent by anna's
    // device makes it active. Each step is waited for, as the file has to be sent inside an active
    // session.
    m_talk->requestPrivateSession(anna);
    QVERIFY(QTest::qWaitFor([&] { return m_talk->privateSession(anna).isStarting(); }, 5000));
    annaDevice.sendPrivateSessionState(me, 2);
    QVERIFY(QTest::qWaitFor([&] { return m_talk->privateSession(anna).isActive(); }, 5000));

    const QByteArray content = "only for anna";
    QSignalSpy inserted(m_talk, &talk::Talk::eventsInserted);
    WatchedTransfer upload;
    watchNextTransfer(upload);
    QVERIFY(m_media->sendCloudFile(m_session.get(), anna, sourceFile(QStringLiteral("secret.txt"), content), 0, false));
    QVERIFY(waitForEnd(upload));
    QCOMPARE(upload.statuses.constLast(), 4);
    // The echo of the sent event: the first of the sender's rows with the file's address.
    CloudFileEvent sent;
    for (const CloudFileEvent& own : cloudEvents(inserted, false)) {
        if (own.status() == 4 && !own.url().isEmpty()) {
            sent = own;
            break;
        }
    }
    // If no row with an address was found, `sent` is still blank and the check for stored bytes is
    // the one that fails.
    const QByteArray stored = m_storage->object(sent.shareId());
    QVERIFY(!stored.isEmpty());
    QVERIFY(stored != content);
    // The hash is taken over the encrypted bytes, so it matches what the storage holds and not the
    // text that was sent.
    QCOMPARE(sent.hash(), NuvvTest::md5Hex(stored));

    // Fetched back through a download transfer, the file reads as it was sent: the
    // session's key opens it while the session lasts.
    WatchedTransfer download;
    watchNextTransfer(download);
    // An own, completed event starts as a download here, as in the history test.
    QVERIFY(m_media->addCloudFileTransfer(m_session.get(), anna, sent));
    QVERIFY(download.transfer);
    download.transfer->saveFile(m_folder->filePath(QStringLiteral("secret-copy.txt")));
    QVERIFY(waitForEnd(download));
    QCOMPARE(download.statuses.constLast(), 4);
    QCOMPARE(NuvvTest::readBytes(m_folder->filePath(QStringLiteral("secret-copy.txt"))), content);
}


CloudFileEvent TestCloudTransfer::offeredFile(const QString& id, const QString& name, const QByteArray& content)
{
    // The key is made from the id and not the name, so two offers of the same name are two objects
    // in the storage.
    const QString key = QStringLiteral("offered/%1").arg(id);
    m_storage->putObject(key, content);
    CloudFileEvent offered;
    offered.setId(id);
    offered.setConversationId(anna);
    offered.setAuthorId(anna);
    offered.setName(name);
    offered.setUrl(m_storage->objectUrl(key));
    // Hash and size are those of the stored content, so a download of it passes its checks.
    offered.setHash(NuvvTest::md5Hex(content));
    offered.setSize(content.size());
    offered.setStatus(1);
    return offered;
}

// Two files of one name saved at once: each lands whole under a name of its own, the
// one to end second under the next free name, neither over the other.
void TestCloudTransfer::twoDownloadsOfOneNameKeepBoth()
{
    // 204800 bytes against 68000 of another pattern: a mixture or a cut file would match neither
    // checksum.
    const QByteArray first = NuvvTest::patternBytes(200 * 1024);
    const QByteArray second = QByteArray("the other report\n").repeated(4000);
    WatchedTransfer one;
    WatchedTransfer other;
    watchNextTransfer(one);
    QVERIFY(m_media->addCloudFileTransfer(m_session.get(), anna, offeredFile(QStringLiteral("{same-1}"), QStringLiteral("report.pdf"), first)));
    // Set after the first transfer has started, so this watch takes the second one.
    watchNextTransfer(other);
    QVERIFY(m_media->addCloudFileTransfer(m_session.get(), anna, offeredFile(QStringLiteral("{same-2}"), QStringLiteral("report.pdf"), second)));
    QVERIFY(one.transfer && other.transfer);
    const QString target = m_folder->filePath(QStringLiteral("report.pdf"));
    // Both are told to save to the same path before either is waited for, so neither finds the
    // other's file already finished.
    one.transfer->saveFile(target);
    other.transfer->saveFile(target);
    QVERIFY(waitForEnd(one));
    QVERIFY(waitForEnd(other));
    QCOMPARE(one.statuses.constLast(), 4);
    QCOMPARE(other.statuses.constLast(), 4);

    // Hidden files count here as well: anything left over from writing would break the exact list
    // of two names.
    QStringList kept = QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden);
    kept.sort();
    QCOMPARE(kept, (QStringList{QStringLiteral("report (1).pdf"), QStringLiteral("report.pdf")}));
    // Compared as a set, because which download ends first, and so which gets "report (1).pdf", is
    // open.
    QSet<QString> sums;
    for (const QString& name : kept)
        sums.insert(NuvvTest::md5Hex(NuvvTest::readBytes(m_folder->filePath(name))));
    QCOMPARE(sums, (QSet<QString>{NuvvTest::md5Hex(first), NuvvTest::md5Hex(second)}));
}

NUVV_TEST_MAIN(TestCloudTransfer)
#include "tst_cloudtransfer.moc"
