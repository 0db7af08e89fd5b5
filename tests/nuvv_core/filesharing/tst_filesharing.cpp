#include "mediafiles.h"
#include "testmain.h"
#include "urlcatcher.h"
#include "signedin.h"
#include "filetransfer/filetransfercloud.h"
#include "filetransfer/filetransferp2p.h"
#include "models/chatmessagesmodel.h"
#include "storage/filetransferevent.h"
#include "talk/mediaengine.h"
#include "util/apppath.h"

#include "nuvv/ifilesharesession.h"
#include "nuvv/imediaengine.h"
#include "nuvv/italk.h"
#include "sim/jid.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using EventStorage::Event;
using EventStorage::FileTransferEvent;
using NuvvTest::patternBytes;
using State = FileTransfer::TransferState;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");

struct Ending
{
    int status = 0;
    QString filePath;
    QString storedPath;
};

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// What the journal's line names in place of the file the engine made.
enum class Stranger { OlderLine, AnotherFilesLine, ForgedIdentity, Replaced, RenamedOnto, LinkOnto };

// A journal line as the engine writes one, naming `path` with the identity the file at
// `identityOf` has: a line forged for a file the user keeps.
QByteArray lineWithIdentityOf(const QString& path, const QString& identityOf)
{
    struct statx status = {};
    if (statx(AT_FDCWD, QFile::encodeName(identityOf).constData(), AT_SYMLINK_NOFOLLOW,
              STATX_INO | STATX_BTIME, &status) != 0)
        return QByteArray();
    const qint64 born =
        (status.stx_mask & STATX_BTIME) ? qint64(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec : -1;
    const QJsonObject fields{{QStringLiteral("path"), path},
                             {QStringLiteral("device"),
                              QString::number(quint64(makedev(status.stx_dev_major, status.stx_dev_minor)))},
                             {QStringLiteral("inode"), QString::number(quint64(status.stx_ino))},
                             {QStringLiteral("born"), QString::number(born)}};
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

} // namespace

Q_DECLARE_METATYPE(Stranger)

class TestFileSharing : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    talk::MediaEngine* m_media = nullptr;
    nuvv::ITalk* m_engine = nullptr;
    QTemporaryDir m_dir;
    // How transfers ended, by id, told as they end: the transfers go soon after.
    QHash<QString, Ending> m_ends;

    // Offers a file of `size` bytes from anna and returns its transfer.
    FileTransfer* offer(int size, nuvv::IFileShareSession** share = nullptr, const QString& name = QStringLiteral("offer.bin"))
    {
        const QString source = m_dir.filePath(QStringLiteral("source-") + name);
        if (!writeFile(source, patternBytes(size)))
            return nullptr;
        QSignalSpy started(m_media, &talk::MediaEngine::fileTransferStarted);
        nuvv::IFileShareSession* session = nuvv::sim::offerFile(m_engine, anna + QStringLiteral("/desk"), source);
        if (share)
            *share = session;
        return started.count() == 1 ? m_media->fileTransfer(started.at(0).at(0).toString()) : nullptr;
    }

    // `from` offers `size` bytes under `name`, from a source of its own.
    FileTransfer* offerNamed(int size, const QString& name, const QString& from, nuvv::IFileShareSession** share = nullptr)
    {
        const QString source = m_dir.filePath(QStringLiteral("source-%1-%2").arg(size).arg(from.section('@', 0, 0)));
        if (!writeFile(source, patternBytes(size)))
            return nullptr;
        QSignalSpy started(m_media, &talk::MediaEngine::fileTransferStarted);
        nuvv::IFileShareSession* session = nuvv::sim::offerFile(m_engine, from + QStringLiteral("/desk"), source, name);
        if (share)
            *share = session;
        return started.count() == 1 ? m_media->fileTransfer(started.at(0).at(0).toString()) : nullptr;
    }

    void watchEnds(const QList<FileTransfer*>& transfers)
    {
        for (FileTransfer* transfer : transfers) {
            connect(transfer, &FileTransfer::finished, this, [this, transfer](const QString& id) {
                m_ends.insert(id, {transfer->status(), transfer->filePath(),
                                   static_cast<FileTransferEvent*>(transfer->event())->localFile()});
            });
        }
    }

    static int rowsOf(const ChatMessagesModel& chat, const QString& id)
    {
        int rows = 0;
        for (int row = 0; row < chat.rowCount(); ++row)
            rows += chat.index(row).data(ChatMessagesModel::IdRole).toString() == id;
        return rows;
    }

    QList<FileTransferEvent> storedTransfers(const QSignalSpy& inserted) const
    {
        QList<FileTransferEvent> events;
        for (const QList<QVariant>& arguments : inserted) {
            for (const Event& event : arguments.at(1).value<QList<Event>>()) {
                if (event.type() == 6)
                    events.append(FileTransferEvent(event));
            }
        }
        return events;
    }

    // The files growing beside `target` under a temporary name.
    QStringList temporariesOf(const QString& target) const
    {
        const QFileInfo info(target);
        QStringList found = info.dir().entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files);
        for (QString& name : found)
            name = info.dir().filePath(name);
        return found;
    }

    // The paths the journal notes.
    static QStringList journal()
    {
        QFile file(nuvv::sim::partialFilesJournal());
        QStringList paths;
        for (const QByteArray& line : file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QByteArrayList()) {
            if (!line.isEmpty())
                paths.append(QJsonDocument::fromJson(line).object().value(QStringLiteral("path")).toString());
        }
        return paths;
    }

    static void appendToJournal(const QByteArray& lines)
    {
        QFile noted(nuvv::sim::partialFilesJournal());
        QVERIFY(noted.open(QIODevice::Append));
        noted.write('\n' + lines);
    }

    static QString downloads()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QDir().mkpath(folder);
        return folder;
    }

    // What a receiver killed while receiving into `target` leaves: its temporary and the
    // journal's line of it. Made by receiving the first bytes, then failing the transfer
    // with the temporary kept under a second name (a hard link: the same file), so that
    // `aside` holds that very file; the journal is as the kill left it.
    bool receiveUntilKilled(const QString& target, QString* temporary, QString* aside, QByteArray* line)
    {
        nuvv::sim::setFileShareChunkSize(1000);
        nuvv::IFileShareSession* share = nullptr;
        FileTransfer* transfer = offer(50000, &share, QStringLiteral("killed.bin"));
        if (!transfer)
            return false;
        QSignalSpy progress(transfer, &FileTransfer::updateProgressChanged);
        transfer->saveFile(target);
        const QStringList growing = progress.wait(5000) ? temporariesOf(target) : QStringList();
        if (growing.size() != 1)
            return false;
        *temporary = growing.first();
        *aside = m_dir.filePath(QStringLiteral("aside-") + QFileInfo(*temporary).fileName());
        *line = NuvvTest::readBytes(nuvv::sim::partialFilesJournal());
        if (::link(QFile::encodeName(*temporary).constData(), QFile::encodeName(*aside).constData()) != 0)
            return false;
        QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
        nuvv::sim::endFileShare(share, nuvv::FILE_SHARING_ERROR);
        return (finished.count() || finished.wait(5000)) && !QFile::exists(*temporary)
            && NuvvTest::writeBytes(nuvv::sim::partialFilesJournal(), *line);
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        QVERIFY(m_dir.isValid());
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_media = m_factory->mediaEngine();
        m_engine = NuvvTest::newestEngineSession();
        QVERIFY(m_media && m_engine);
    }

    void init() { nuvv::sim::setFileShareChunkSize(65536); }

    void receivedFileArrivesWhole()
    {
        const int size = 300000;
        FileTransfer* transfer = offer(size);
        QVERIFY(transfer);
        QVERIFY(transfer->isIncoming());
        QCOMPARE(transfer->conversationJid(), anna);
        QCOMPARE(transfer->status(), int(FileTransfer::Waiting));
        QCOMPARE(transfer->fileName(), QStringLiteral("source-offer.bin"));

        QSignalSpy progress(transfer, &FileTransfer::updateProgressChanged);
        QSignalSpy inserted(m_factory->talk(), &talk::Talk::eventsInserted);
        QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
        QStringList order;
        connect(transfer, &FileTransfer::finishedInConversation, this, [&] { order << "conversation"; });
        connect(transfer, &FileTransfer::finished, this, [&] { order << "finished"; });
        const QString target = m_dir.filePath(QStringLiteral("received.bin"));
        // Until it is whole, the file has no final name.
        bool seenAtItsName = false;
        connect(transfer, &FileTransfer::updateProgressChanged, this, [&](qlonglong done, qlonglong total) {
            if (done < total)
                seenAtItsName = seenAtItsName || QFile::exists(target);
        });
        transfer->saveFile(target);
        QCOMPARE(transfer->status(), int(FileTransfer::Accepted));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(temporariesOf(target).size(), 1);
        QVERIFY(finished.wait(5000));
        QVERIFY(!seenAtItsName);
        QCOMPARE(temporariesOf(target), QStringList());
        QVERIFY(journal().isEmpty());

        QCOMPARE(order, (QStringList{"conversation", "finished"}));
        QVERIFY(progress.count() >= size / 65536);
        qlonglong last = 0;
        for (const QList<QVariant>& step : progress) {
            QVERIFY(step.at(0).toLongLong() > last);
            QCOMPARE(step.at(1).toLongLong(), qlonglong(size));
            last = step.at(0).toLongLong();
        }
        QCOMPARE(last, qlonglong(size));
        QCOMPARE(FileTransfer::fileHashsum(target), FileTransfer::dataHashsum(patternBytes(size)));

        const QList<FileTransferEvent> events = storedTransfers(inserted);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).status(), int(FileTransfer::Completed));
        QCOMPARE(events.at(0).localFile(), target);
        QCOMPARE(events.at(0).authorId(), anna);
        QCOMPARE(events.at(0).conversationId(), anna);
        QCOMPARE(events.at(0).size(), qint64(size));
        QTRY_COMPARE(m_media->transferCount(), 0);
    }

    // An offer shows in its chat as it arrives, waiting for the user; its end is the same
    // row again, stored.
    void anOfferShowsAtOnce()
    {
        QSignalSpy inserted(m_factory->talk(), &talk::Talk::eventsInserted);
        nuvv::IFileShareSession* share = nullptr;
        FileTransfer* transfer = offer(4096, &share, QStringLiteral("shown.bin"));
        QVERIFY(transfer);

        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(0).toString(), anna);
        const QList<FileTransferEvent> shown = storedTransfers(inserted);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).id(), transfer->id());
        QCOMPARE(shown.at(0).status(), int(FileTransfer::Waiting));
        QVERIFY(shown.at(0).isIncoming());
        QCOMPARE(FileTransferP2P::transferState(shown.at(0).status(), true), FileTransfer::TransferState::None);

        QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
        transfer->decline();
        QVERIFY(finished.count() || finished.wait(5000));
        const QList<FileTransferEvent> both = storedTransfers(inserted);
        QCOMPARE(both.size(), 2);
        QCOMPARE(both.at(1).id(), shown.at(0).id());
        QCOMPARE(both.at(1).timestamp(), shown.at(0).timestamp());
        QCOMPARE(both.at(1).status(), int(FileTransfer::PeerDeclined));
    }

    // An offer is a live event of its chat, though kept nowhere until it ends: the
    // conversation moves to it, unread, and a chat opened while it waits shows it after
    // the history. Its end is the same row, and the conversation shows the end.
    void anOfferWaitsForTheChatOpenedLater()
    {
        talk::Talk* talk = m_factory->talk();
        talk->markConversationRead(anna);
        QTRY_COMPARE(talk->unreadConversationsCount(), 0u);
        QSignalSpy updated(talk, &talk::Talk::conversationUpdated);
        FileTransfer* transfer = offer(2048, nullptr, QStringLiteral("later.bin"));
        QVERIFY(transfer);
        const QString id = transfer->id();

        // Told once the engine's handler has returned.
        QCOMPARE(updated.count(), 0);
        QTRY_COMPARE(updated.count(), 1);
        QCOMPARE(talk->conversation(anna).lastActivity().id(), id);
        QCOMPARE(talk->conversation(anna).unreadCount(), 1u);
        QCOMPARE(updated.at(0).at(0).value<talk::Conversation>().unreadCount(), 1u);
        QCOMPARE(talk->unreadConversationsCount(), 1u);
        // A second offer adds to the unread events, not to the unread conversations.
        FileTransfer* second = offer(100, nullptr, QStringLiteral("second.bin"));
        QVERIFY(second);
        const QString secondId = second->id();
        QTRY_COMPARE(talk->conversation(anna).unreadCount(), 2u);
        QCOMPARE(talk->unreadConversationsCount(), 1u);

        ChatMessagesModel chat(talk, nullptr);
        chat.setConversationId(anna);
        chat.fetchMore(QModelIndex());
        QTRY_VERIFY(!chat.isFetching());
        QCOMPARE(rowsOf(chat, id), 1);
        QCOMPARE(rowsOf(chat, secondId), 1);
        QCOMPARE(chat.index(chat.rowCount() - 1).data(ChatMessagesModel::TypeRole).toInt(), 6);
        QVERIFY(chat.index(chat.rowCount() - 1).data(ChatMessagesModel::IncomingRole).toBool());

        talk->markConversationRead(anna);
        QCOMPARE(talk->conversation(anna).unreadCount(), 0u);
        QTRY_COMPARE(talk->unreadConversationsCount(), 0u);

        QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
        transfer->decline();
        second->decline();
        QTRY_COMPARE(finished.count(), 2);
        QVERIFY(talk->shownEvents(anna).isEmpty());
        QCOMPARE(rowsOf(chat, id), 1);
        const FileTransferEvent last(talk->conversation(anna).lastActivity());
        QCOMPARE(last.id(), secondId);
        QVERIFY(last.status() != int(FileTransfer::Waiting));
    }

    // The chat that shows the conversation reads what it hears of at once, as the
    // timeline does: the offer leaves nothing unread.
    void anOfferToTheShownChatIsReadAtOnce()
    {
        talk::Talk* talk = m_factory->talk();
        talk->markConversationRead(anna);
        QTRY_COMPARE(talk->unreadConversationsCount(), 0u);
        const QMetaObject::Connection reader =
            connect(talk, &talk::Talk::conversationUpdated, this, [talk](const talk::Conversation& conversation) {
                if (conversation.unreadCount() != 0)
                    talk->markConversationRead(conversation.jid());
            });
        QSignalSpy updated(talk, &talk::Talk::conversationUpdated);
        FileTransfer* transfer = offer(100, nullptr, QStringLiteral("shown-chat.bin"));
        QVERIFY(transfer);
        QTRY_VERIFY(updated.count() >= 2);
        disconnect(reader);
        QCOMPARE(talk->conversation(anna).unreadCount(), 0u);
        QCOMPARE(talk->unreadConversationsCount(), 0u);
        QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
        transfer->decline();
        QTRY_COMPARE(finished.count(), 1);
    }

    // "Delete chat" takes the offers that wait along, and what ends after the deletion of
    // what was there before is not kept.
    void deletedChatKeepsNoTransferThatEndsLater()
    {
        talk::Talk* talk = m_factory->talk();
        // The chat's newest item is older than the offer, which the deletion takes all the same.
        FileTransfer* earlier = offer(100, nullptr, QStringLiteral("earlier.bin"));
        QVERIFY(earlier);
        const QString earlierId = earlier->id();
        earlier->decline();
        QTRY_COMPARE(talk->conversation(anna).lastActivity().id(), earlierId);
        QTest::qWait(5);
        FileTransfer* transfer = offer(1000, nullptr, QStringLiteral("deleted.bin"));
        QVERIFY(transfer);
        const QString id = transfer->id();
        QSignalSpy deleted(talk, &talk::Talk::eventsDeleted);
        QSignalSpy inserted(talk, &talk::Talk::eventsInserted);

        talk->deleteEvents(anna, {});
        QVERIFY(talk->shownEvents(anna).isEmpty());
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.at(0).at(1).value<QList<Event>>().at(0).id(), id);

        nuvv::sim::clearEngineCalls(m_engine);
        QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
        m_media->cancelTransfers(anna);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(storedTransfers(inserted).isEmpty());
        QVERIFY(nuvv::sim::engineCalls(m_engine, QStringLiteral("storeHistoryEvent")).isEmpty());

        // A transfer that starts after the deletion, in a later millisecond, is kept as usual.
        QTest::qWait(5);
        FileTransfer* later = offer(100, nullptr, QStringLiteral("after.bin"));
        QVERIFY(later);
        const QString laterId = later->id();
        later->decline();
        QTRY_COMPARE(finished.count(), 2);
        // Shown, then stored.
        const QList<FileTransferEvent> events = storedTransfers(inserted);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(1).id(), laterId);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("storeHistoryEvent")).size(), 1);
    }

    // The peer or the engine ends the transfer while bytes move.
    void endsMidTransfer_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("status");
        QTest::addColumn<State>("state");
        QTest::newRow("peer declined") << 0 << 5 << State::Declined;
        QTest::newRow("peer canceled") << 1 << 7 << State::Canceled;
        QTest::newRow("error") << 3 << 11 << State::Failed;
        QTest::newRow("accepted elsewhere") << 4 << 12 << State::AcceptedElsewhere;
        QTest::newRow("unknown reason keeps the status") << 7 << 3 << State::Transferring;
    }

    void endsMidTransfer()
    {
        QFETCH(int, reason);
        QFETCH(int, status);
        QFETCH(State, state);
        nuvv::sim::setFileShareChunkSize(1000);
        nuvv::IFileShareSession* share = nullptr;
        QPointer<FileTransfer> transfer = offer(100000, &share);
        QVERIFY(transfer);
        QSignalSpy progress(transfer.data(), &FileTransfer::updateProgressChanged);
        QSignalSpy states(transfer.data(), &FileTransfer::transferStateChanged);
        QSignalSpy inserted(m_factory->talk(), &talk::Talk::eventsInserted);
        const QString target = m_dir.filePath(QStringLiteral("partial-%1.bin").arg(reason));
        transfer->saveFile(target);
        QVERIFY(progress.wait(5000));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(temporariesOf(target).size(), 1);

        nuvv::sim::endFileShare(share, reason);
        QCOMPARE(temporariesOf(target), QStringList());
        QVERIFY(!transfer->isActive());
        QCOMPARE(transfer->status(), status);
        QCOMPARE(states.last().at(0).value<State>(), state);
        QVERIFY(!QFile::exists(target));
        const QList<FileTransferEvent> events = storedTransfers(inserted);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).status(), status);

        // The engine repeating itself, or reporting progress late, changes nothing.
        const int progressCount = progress.count();
        share->progress(share);
        nuvv::sim::endFileShare(share, 2);
        QCOMPARE(progress.count(), progressCount);
        QCOMPARE(storedTransfers(inserted).size(), 1);
        QTRY_VERIFY(!transfer);
    }

    // A process killed while receiving leaves its temporary behind, wherever the user
    // chose to save: the next start removes it, and no file that a live session still
    // writes.
    void leftoverOfAKilledReceiverGoesAtTheNextStart_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("download folder") << downloads();
        QTest::newRow("a folder of her choice") << m_dir.filePath(QStringLiteral("chosen"));
        QTest::newRow("a private session's Temp folder") << Util::temporaryPath(anna, Util::Temp);
    }

    void leftoverOfAKilledReceiverGoesAtTheNextStart()
    {
        QFETCH(QString, folder);
        QVERIFY(QDir().mkpath(folder));
        const QString killedTarget = folder + QStringLiteral("/big file.bin");
        QString temporary;
        QString aside;
        QByteArray killedLine;
        QVERIFY(receiveUntilKilled(killedTarget, &temporary, &aside, &killedLine));
        QVERIFY(QFile::rename(aside, temporary));

        FileTransfer* transfer = offer(50000);
        QVERIFY(transfer);
        QSignalSpy progress(transfer, &FileTransfer::updateProgressChanged);
        const QString target = folder + QStringLiteral("/growing.bin");
        transfer->saveFile(target);
        QVERIFY(progress.wait(5000));
        const QStringList live = temporariesOf(target);
        QCOMPARE(live.size(), 1);
        QCOMPARE(journal(), live);
        appendToJournal(killedLine);

        nuvv::sim::removeLeftoverPartialFiles();
        QVERIFY(!QFile::exists(temporary));
        QVERIFY(!QFile::exists(killedTarget));
        QCOMPARE(journal(), live);
        QVERIFY(QFile::exists(live.first()));

        QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(FileTransfer::fileHashsum(target), FileTransfer::dataHashsum(patternBytes(50000)));
        QVERIFY(journal().isEmpty());
    }

    // The journal lies where others may write, and a kill leaves it behind while the user
    // goes on with her files: a line whose file is not the one the engine made removes
    // nothing, be it a line of the older form (a path alone), a line naming another file,
    // or the engine's own line once its file is replaced, another file renamed onto its
    // name, or a link to it put there.
    void journalLineNamingAFileTheEngineDidNotMakeRemovesNothing_data()
    {
        QTest::addColumn<Stranger>("stranger");
        QTest::addColumn<QString>("name");
        for (const QString& name : {QStringLiteral("thesis.backup"), QStringLiteral("data.sqlite"),
                                    QStringLiteral("holiday photo.jpg.Ab12Cd")}) {
            QTest::addRow("%s, older line", qPrintable(name)) << Stranger::OlderLine << name;
            QTest::addRow("%s, another file's line", qPrintable(name)) << Stranger::AnotherFilesLine << name;
        }
        QTest::newRow("a path out of the folder, older line")
            << Stranger::OlderLine << QStringLiteral("../climbing.bin.Ab12Cd");
        // Only a file named as the engine names its temporaries is ever one of them.
        for (const QString& name : {QStringLiteral("thesis.backup"), QStringLiteral("data.sqlite"),
                                    QStringLiteral("../climbing.bin.~Ab12Cd")})
            QTest::addRow("%s, its own identity copied", qPrintable(name)) << Stranger::ForgedIdentity << name;
        QTest::newRow("replaced") << Stranger::Replaced << QString();
        QTest::newRow("renamed onto") << Stranger::RenamedOnto << QString();
        QTest::newRow("link onto") << Stranger::LinkOnto << QString();
    }

    void journalLineNamingAFileTheEngineDidNotMakeRemovesNothing()
    {
        QFETCH(Stranger, stranger);
        QFETCH(QString, name);
        const QByteArray users = "the user's own bytes";
        QString temporary;
        QString aside;
        QByteArray line;
        QVERIFY(receiveUntilKilled(downloads() + QStringLiteral("/offered.bin"), &temporary, &aside, &line));
        const QByteArray engineMade = NuvvTest::readBytes(aside);
        QString named = temporary;
        switch (stranger) {
        case Stranger::OlderLine:
            named = downloads() + QLatin1Char('/') + name;
            line = named.toUtf8().toPercentEncoding("/");
            break;
        case Stranger::AnotherFilesLine: {
            named = downloads() + QLatin1Char('/') + name;
            QJsonObject fields = QJsonDocument::fromJson(line).object();
            fields.insert(QStringLiteral("path"), named);
            line = QJsonDocument(fields).toJson(QJsonDocument::Compact);
            break;
        }
        case Stranger::ForgedIdentity:
            named = downloads() + QLatin1Char('/') + name;
            QVERIFY(writeFile(named, users));
            line = lineWithIdentityOf(named, named);
            QVERIFY(!line.isEmpty());
            break;
        case Stranger::Replaced:
            break;
        case Stranger::RenamedOnto: {
            const QString other = m_dir.filePath(QStringLiteral("moved here.bin"));
            QVERIFY(writeFile(other, users));
            QVERIFY(QFile::rename(other, temporary));
            break;
        }
        case Stranger::LinkOnto:
            QVERIFY(QFile::link(aside, temporary));
            break;
        }
        if (stranger != Stranger::RenamedOnto && stranger != Stranger::LinkOnto && stranger != Stranger::ForgedIdentity)
            QVERIFY(writeFile(named, users));
        QVERIFY(NuvvTest::writeBytes(nuvv::sim::partialFilesJournal(), line));

        nuvv::sim::removeLeftoverPartialFiles();
        QCOMPARE(NuvvTest::readBytes(named), stranger == Stranger::LinkOnto ? engineMade : users);
        QCOMPARE(NuvvTest::readBytes(aside), engineMade);
        QVERIFY(journal().isEmpty());
        QVERIFY(QFile::remove(named));
        QVERIFY(QFile::remove(aside));
    }

    // A link put in the journal's place is no journal: the file it points to is neither read
    // nor written over.
    void aLinkInTheJournalsPlaceIsLeftAlone()
    {
        const QString target = m_dir.filePath(QStringLiteral("precious.txt"));
        const QByteArray precious = "two lines\nof the user's own\n";
        QVERIFY(writeFile(target, precious));
        const QString journalPath = nuvv::sim::partialFilesJournal();
        QDir().mkpath(QFileInfo(journalPath).absolutePath());
        QFile::remove(journalPath);
        QVERIFY(QFile::link(target, journalPath));

        nuvv::sim::removeLeftoverPartialFiles();
        FileTransfer* transfer = offer(4000);
        QVERIFY(transfer);
        QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
        transfer->saveFile(downloads() + QStringLiteral("/through a link.bin"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(NuvvTest::readBytes(target), precious);
        QVERIFY(!QFileInfo(journalPath).isSymLink());
    }

    // A received name with a line break in it is one entry of the journal.
    void aNameWithALineBreakIsOneJournalEntry()
    {
        FileTransfer* transfer = offer(4000);
        QVERIFY(transfer);
        nuvv::sim::setFileShareChunkSize(1000);
        QSignalSpy progress(transfer, &FileTransfer::updateProgressChanged);
        const QString target = downloads() + QStringLiteral("/two\nlines.bin");
        transfer->saveFile(target);
        QVERIFY(progress.wait(5000));
        QCOMPARE(journal().size(), 1);
        QVERIFY(journal().first().startsWith(target));
        QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
        QVERIFY(finished.wait(5000));
        QVERIFY(journal().isEmpty());
        QCOMPARE(FileTransfer::fileHashsum(target), FileTransfer::dataHashsum(patternBytes(4000)));
    }

    // Two files of one name, from two people or one, accepted one after the other before
    // either is whole: each lands whole under a name of its own, the first to end under
    // the name asked for, the other under the next free one.
    void twoOffersOfOneNameBothArrive_data()
    {
        QTest::addColumn<QString>("secondSender");
        QTest::newRow("two senders") << bob;
        QTest::newRow("one sender twice") << anna;
    }

    void twoOffersOfOneNameBothArrive()
    {
        QFETCH(QString, secondSender);
        nuvv::sim::setFileShareChunkSize(4000);
        const QString name = QStringLiteral("report-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        FileTransfer* first = offerNamed(300000, name, anna);
        FileTransfer* second = offerNamed(120000, name, secondSender);
        QVERIFY(first && second);
        const QString firstId = first->id();
        const QString secondId = second->id();
        watchEnds({first, second});
        const QString asked = downloads() + QLatin1Char('/') + name;
        first->saveFile(asked);
        second->saveFile(asked);
        QCOMPARE(first->filePath(), asked);
        QCOMPARE(second->filePath(), asked);
        QTRY_VERIFY_WITH_TIMEOUT(m_ends.contains(firstId) && m_ends.contains(secondId), 10000);

        const QString next = downloads() + QLatin1Char('/') + QFileInfo(asked).completeBaseName() + QStringLiteral(" (1).pdf");
        // The smaller file ends first and takes the name asked for.
        const Ending small = m_ends.value(secondId);
        const Ending large = m_ends.value(firstId);
        QCOMPARE(small.status, int(FileTransfer::Completed));
        QCOMPARE(large.status, int(FileTransfer::Completed));
        QCOMPARE(small.filePath, asked);
        QCOMPARE(small.storedPath, asked);
        QCOMPARE(large.filePath, next);
        QCOMPARE(large.storedPath, next);
        QCOMPARE(FileTransfer::fileHashsum(asked), FileTransfer::dataHashsum(patternBytes(120000)));
        QCOMPARE(FileTransfer::fileHashsum(next), FileTransfer::dataHashsum(patternBytes(300000)));
        QCOMPARE(QDir(downloads()).entryList({name.section('.', 0, 0) + QLatin1Char('*')}, QDir::Files).size(), 2);
    }

    // A second transfer of the name that fails removes only what it wrote: the first
    // file, whole under the name asked for or the next free one, stays, and only its item
    // carries the name it landed under.
    void aFailedSecondTransferLeavesTheFirstFileInPlace_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("nameTaken");
        QTest::newRow("error") << 3 << false;
        QTest::newRow("canceled") << 1 << false;
        QTest::newRow("completed too early") << 2 << false;
        QTest::newRow("error, name taken") << 3 << true;
    }

    void aFailedSecondTransferLeavesTheFirstFileInPlace()
    {
        QFETCH(int, reason);
        QFETCH(bool, nameTaken);
        nuvv::sim::setFileShareChunkSize(1000);
        const QString name = QStringLiteral("minutes-%1%2.txt").arg(reason).arg(nameTaken ? "-taken" : "");
        const QString asked = downloads() + QLatin1Char('/') + name;
        if (nameTaken)
            QVERIFY(writeFile(asked, "older"));
        const QString landed = nameTaken ? downloads() + QLatin1Char('/') + QFileInfo(asked).completeBaseName()
                + QStringLiteral(" (1).txt")
                                         : asked;
        nuvv::IFileShareSession* failing = nullptr;
        FileTransfer* later = offerNamed(400000, name, bob, &failing);
        FileTransfer* whole = offerNamed(3000, name, anna);
        QVERIFY(later && whole);
        const QString laterId = later->id();
        const QString wholeId = whole->id();
        watchEnds({later, whole});
        later->saveFile(asked);
        whole->saveFile(asked);
        QTRY_VERIFY(m_ends.contains(wholeId));
        QVERIFY(!m_ends.contains(laterId));
        QCOMPARE(m_ends.value(wholeId).filePath, landed);
        QCOMPARE(m_ends.value(wholeId).storedPath, landed);

        nuvv::sim::endFileShare(failing, reason);
        QTRY_VERIFY(m_ends.contains(laterId));
        QVERIFY(m_ends.value(laterId).status != int(FileTransfer::Completed));
        QCOMPARE(QFileInfo(m_ends.value(laterId).storedPath).fileName(), name);
        QCOMPARE(FileTransfer::fileHashsum(landed), FileTransfer::dataHashsum(patternBytes(3000)));
        QStringList expected{name};
        if (nameTaken)
            expected.append(QFileInfo(landed).fileName());
        expected.sort();
        QCOMPARE(QDir(downloads()).entryList({QFileInfo(asked).completeBaseName() + QLatin1Char('*')}, QDir::Files,
                                             QDir::Name),
                 expected);
    }

    void refusedAcceptDeclines()
    {
        nuvv::IFileShareSession* share = nullptr;
        FileTransfer* transfer = offer(1000, &share);
        QVERIFY(transfer);
        QSignalSpy errors(transfer, &FileTransfer::errorOccurred);
        nuvv::sim::clearEngineCalls(m_engine);
        transfer->saveFile(m_dir.filePath(QStringLiteral("no-such-folder/file.bin")));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Save file"));
        QVERIFY(errors.at(0).at(1).toString().startsWith(QStringLiteral("File cannot be saved in this location.")));
        QCOMPARE(transfer->status(), int(FileTransfer::Declined));
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("rejectFile")).size(), 1);
        QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
        QVERIFY(finished.wait(5000));
    }

    void saveFileTakesAFreeName()
    {
        nuvv::IFileShareSession* share = nullptr;
        FileTransfer* transfer = offer(1000, &share, QStringLiteral("taken.txt"));
        QVERIFY(transfer);
        const QString asked = m_dir.filePath(QStringLiteral("taken.txt"));
        QVERIFY(writeFile(asked, "mine"));
        nuvv::sim::clearEngineCalls(m_engine);
        transfer->saveFile(asked);
        const QString stored = m_dir.filePath(QStringLiteral("taken (1).txt"));
        QCOMPARE(transfer->filePath(), stored);
        auto* event = static_cast<FileTransferEvent*>(transfer->event());
        QCOMPARE(event->name(), QStringLiteral("taken.txt"));
        // The item names the file as asked until it lands.
        QCOMPARE(event->localFile(), asked);

        // Accepted already: nothing more goes to the engine.
        transfer->saveFile(m_dir.filePath(QStringLiteral("other.txt")));
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("acceptFile")).size(), 1);
        QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(FileTransfer::fileHashsum(asked), FileTransfer::dataHashsum("mine"));
        QCOMPARE(FileTransfer::fileHashsum(stored), FileTransfer::dataHashsum(patternBytes(1000)));
    }

    void sendFileCodes_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("code");
        QTest::newRow("sent") << bob << QByteArray("data") << true << 0;
        QTest::newRow("invalid JID") << QString() << QByteArray("data") << true << 1;
        QTest::newRow("empty file") << bob << QByteArray() << true << 2;
        QTest::newRow("missing file") << bob << QByteArray("data") << false << 3;
    }

    void sendFileCodes()
    {
        QFETCH(QString, jid);
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(int, code);
        const QString path = m_dir.filePath(QStringLiteral("send-%1.txt").arg(code));
        if (exists)
            QVERIFY(writeFile(path, content));
        QSignalSpy started(m_media, &talk::MediaEngine::fileTransferStarted);
        QCOMPARE(m_media->sendP2PFile(jid, path), code == 0);
        if (code == 0) {
            QVERIFY(started.wait(5000));
            FileTransfer* transfer = m_media->fileTransfer(started.at(0).at(0).toString());
            QCOMPARE(transfer->filePath(), path);
            QVERIFY(!transfer->isIncoming());
            transfer->cancel();
            QSignalSpy finished(m_media, &talk::MediaEngine::fileTransferFinished);
            QVERIFY(finished.wait(5000));
        } else {
            QVERIFY(!talk::MediaEngine::fileSharingErrorString(nuvv::FILE_SHARING_P2P_ERROR_CODES(code)).isEmpty());
            QTest::qWait(20);
            QCOMPARE(started.count(), 0);
        }
    }

    // Sessions claim the queued paths in order; a session of another name gets none
    // and still uses up the oldest path.
    void sessionsClaimQueuedPaths()
    {
        const QString first = m_dir.filePath(QStringLiteral("first.txt"));
        const QString second = m_dir.filePath(QStringLiteral("second.txt"));
        const QString stray = m_dir.filePath(QStringLiteral("stray.txt"));
        for (const QString& path : {first, second, stray})
            QVERIFY(writeFile(path, path.toUtf8()));

        QSignalSpy started(m_media, &talk::MediaEngine::fileTransferStarted);
        QVERIFY(m_media->sendP2PFile(bob, first));
        QVERIFY(m_media->sendP2PFile(bob, second));
        QTRY_COMPARE(started.count(), 2);
        QCOMPARE(m_media->fileTransfer(started.at(0).at(0).toString())->filePath(), first);
        QCOMPARE(m_media->fileTransfer(started.at(1).at(0).toString())->filePath(), second);

        // A file the engine sends on its own meets the queue of the next send.
        const auto bobJid = nuvv::sim::jid(bob);
        QCOMPARE(m_engine->mediaEngine()->sendFile(bobJid.get(), stray.toUtf8().constData()), nuvv::FILE_SHARING_P2P_OK);
        QVERIFY(m_media->sendP2PFile(bob, first));
        QTRY_COMPARE(started.count(), 4);
        QCOMPARE(m_media->fileTransfer(started.at(2).at(0).toString())->filePath(), QStringLiteral("stray.txt"));
        QCOMPARE(m_media->fileTransfer(started.at(3).at(0).toString())->filePath(), QStringLiteral("first.txt"));

        // Bob takes the first file: its bytes are read whole.
        FileTransfer* taken = m_media->fileTransfer(started.at(0).at(0).toString());
        QSignalSpy finished(taken, &FileTransfer::finished);
        nuvv::sim::answerFileShare(nuvv::sim::fileShareSessions(m_engine).at(
                                       nuvv::sim::fileShareSessions(m_engine).size() - 4),
                                   true);
        QVERIFY(finished.wait(5000));
        QCOMPARE(QFile(first).size(), qint64(first.toUtf8().size()));

        QSignalSpy canceled(m_media, &talk::MediaEngine::fileTransferFinished);
        m_media->cancelTransfers();
        QCOMPARE(m_media->transferCount(), 3);
        QTRY_COMPARE(canceled.count(), 3);
        QTRY_COMPARE(m_media->transferCount(), 0);
    }

    void cancelingByConversationAndId()
    {
        FileTransfer* fromAnna = offer(1000);
        const QString path = m_dir.filePath(QStringLiteral("to-bob.txt"));
        QVERIFY(writeFile(path, "x"));
        QSignalSpy started(m_media, &talk::MediaEngine::fileTransferStarted);
        QVERIFY(m_media->sendP2PFile(bob, path));
        QVERIFY(started.wait(5000));
        FileTransfer* toBob = m_media->fileTransfer(started.at(0).at(0).toString());
        QVERIFY(m_media->hasActiveFileTransfer(bob));
        QVERIFY(!m_media->hasActiveFileTransfer(QString()));

        QSignalSpy toBobStates(toBob, &FileTransfer::transferStateChanged);
        QSignalSpy fromAnnaStates(fromAnna, &FileTransfer::transferStateChanged);
        QHash<QString, int> endStatus;
        for (FileTransfer* transfer : {toBob, fromAnna}) {
            connect(transfer, &FileTransfer::finished, this,
                    [&endStatus, transfer](const QString& id) { endStatus.insert(id, transfer->status()); });
        }
        nuvv::sim::clearEngineCalls(m_engine);
        m_media->cancelTransfers(bob);
        QCOMPARE(toBob->status(), int(FileTransfer::Waiting));
        // Canceled here, then the session's end reports the cancel as the peer's.
        const QString toBobId = toBob->id();
        QTRY_VERIFY(endStatus.contains(toBobId));
        QCOMPARE(endStatus.value(toBobId), int(FileTransfer::PeerCanceled));
        QCOMPARE(toBobStates.first().at(0).value<State>(), State::Canceled);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("cancelFile")).size(), 1);
        QCOMPARE(fromAnna->status(), int(FileTransfer::Waiting));

        const QString fromAnnaId = fromAnna->id();
        m_media->cancelTransfer(fromAnnaId);
        QTRY_VERIFY(endStatus.contains(fromAnnaId));
        QCOMPARE(fromAnnaStates.first().at(0).value<State>(), State::Declined);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, QStringLiteral("rejectFile")).size(), 1);
        QVERIFY(!m_media->hasActiveFileTransfers());
        QTRY_COMPARE(m_media->transferCount(), 0);
    }

    void aDestroyedSessionFailsItsTransfer()
    {
        nuvv::IFileShareSession* share = nullptr;
        QPointer<FileTransfer> transfer = offer(1000, &share);
        QVERIFY(transfer);
        const QString id = transfer->id();
        QSignalSpy inserted(m_factory->talk(), &talk::Talk::eventsInserted);
        nuvv::sim::destroyFileShare(share);
        QVERIFY(!transfer);
        QCOMPARE(m_media->transferCount(), 0);
        // Its offer can no longer be answered: it has failed, and is kept so.
        const QList<FileTransferEvent> events = storedTransfers(inserted);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).id(), id);
        QCOMPARE(events.at(0).status(), int(FileTransfer::Failed));
        QVERIFY(m_factory->talk()->shownEvents(anna).isEmpty());
    }

    void withoutSession()
    {
        FileTransferP2P transfer(nullptr, QString());
        transfer.start();
        QCOMPARE(transfer.status(), int(FileTransfer::Waiting));
        QVERIFY(!transfer.acceptFile(QStringLiteral("/tmp/x")));
        transfer.rejectFile();
        transfer.cancel();
        transfer.handleUpdateProgressChanged(nullptr);
        transfer.handleTransferFinished(nullptr, nuvv::FILE_SHARING_COMPLETED);
        QVERIFY(transfer.isActive());
        QCOMPARE(transfer.objectName(), QStringLiteral("FileTransferP2P"));
    }

    void transferStates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<State>("p2p");
        QTest::addColumn<State>("cloud");
        const State in = State::WaitingIncoming;
        const State out = State::WaitingOutgoing;
        QTest::newRow("0") << 0 << true << State::None << in;
        QTest::newRow("1 out") << 1 << false << State::None << out;
        QTest::newRow("2") << 2 << true << State::None << in;
        QTest::newRow("3") << 3 << false << State::Transferring << State::Transferring;
        QTest::newRow("4 in") << 4 << true << State::Received << State::Received;
        QTest::newRow("4 out") << 4 << false << State::Sent << State::Sent;
        QTest::newRow("5") << 5 << false << State::Declined << out;
        QTest::newRow("6 in") << 6 << true << State::Declined << in;
        QTest::newRow("6 out") << 6 << false << State::Declined << out;
        QTest::newRow("7") << 7 << true << State::Canceled << in;
        QTest::newRow("8") << 8 << true << State::Canceled << State::Canceled;
        QTest::newRow("9") << 9 << false << State::Canceled << State::Canceled;
        QTest::newRow("10") << 10 << true << State::Failed << State::Failed;
        QTest::newRow("11") << 11 << false << State::Failed << State::Failed;
        QTest::newRow("12") << 12 << true << State::AcceptedElsewhere << in;
        QTest::newRow("unknown") << 99 << false << State::None << out;
    }

    void transferStates()
    {
        QFETCH(int, status);
        QFETCH(bool, incoming);
        QFETCH(State, p2p);
        QFETCH(State, cloud);
        QCOMPARE(FileTransferP2P::transferState(status, incoming), p2p);
        QCOMPARE(FileTransferCloud::transferState(status, incoming), cloud);
    }

    void fileSizeTexts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << QString();
        QTest::newRow("negative") << qint64(-5) << "-5 bytes";
        QTest::newRow("bytes") << qint64(1023) << "1023 bytes";
        QTest::newRow("one KB") << qint64(1024) << "1 KB";
        QTest::newRow("KB rounded down") << qint64(1048575) << "1023 KB";
        QTest::newRow("one MB") << qint64(1048576) << "1.00 MB";
        QTest::newRow("MB") << qint64(1572864) << "1.50 MB";
        QTest::newRow("GB") << qint64(5368709120) << "5.00 GB";
    }

    void fileSizeTexts()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(talk::MediaEngine::fileSizeText(size), text);
    }

    void safeToOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("safe");
        QTest::newRow("document") << "report.pdf" << false << true;
        QTest::newRow("no suffix") << "README" << false << true;
        QTest::newRow("exe in capitals") << "SETUP.EXE" << false << false;
        QTest::newRow("screen saver") << "nice.scr" << false << false;
        QTest::newRow("installer") << "tool.msi" << false << false;
        QTest::newRow("launcher") << "app.desktop" << false << false;
        QTest::newRow("shell script") << "run.sh" << false << false;
        QTest::newRow("app image") << "Tool.AppImage" << false << false;
        QTest::newRow("double suffix") << "invoice.pdf.exe" << false << false;
        QTest::newRow("executable bit") << "tool" << true << false;
        QTest::newRow("executable picture") << "photo.jpg" << true << false;
    }

    void safeToOpen()
    {
        QFETCH(QString, name);
        QFETCH(bool, executable);
        QFETCH(bool, safe);
        const QString path = m_dir.filePath(name);
        QVERIFY(writeFile(path, "x"));
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        QVERIFY(QFile::setPermissions(path, permissions));
        QCOMPARE(talk::MediaEngine::isSafeToOpen(path), safe);
        QVERIFY(QFile::remove(path));
    }

    void openFileUsesTheDesktop()
    {
        NuvvTest::UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        const QString path = m_dir.filePath(QStringLiteral("open me.txt"));
        QVERIFY(writeFile(path, "x"));
        QVERIFY(!talk::MediaEngine::openFile(m_dir.filePath(QStringLiteral("missing.txt"))));
        QVERIFY(talk::MediaEngine::openFile(path));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }
};

NUVV_TEST_MAIN(TestFileSharing)
#include "tst_filesharing.moc"
