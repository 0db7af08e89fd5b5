/*
 * Tests the stored event that describes a file transfer: how it is filled from engine objects,
 * written to and read from JSON and binary data, merged with another event and put into words.
 * Events often pass through the general Event type and are then converted back to
 * FileTransferEvent, so the tests also show that the file fields survive that trip. A signed-in
 * factory is set up before every test and dropped after it.
 */
#include "testmain.h"
#include "signedin.h"
#include "filetransfer/filetransfer.h"
#include "storage/filetransferevent.h"

#include "sim/historyitem.h"
#include "sim/onlineitem.h"

using EventStorage::Event;
using EventStorage::FileTransferEvent;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
// The 125 milliseconds are there so that a conversion which rounds to whole seconds fails the
// timestamp comparison.
const QDateTime sent = QDateTime(QDate(2026, 5, 31), QTime(9, 30, 0, 125), Qt::UTC);

// Returns a raw pointer that the caller must place: fromEnginePayload holds it in a unique_ptr,
// while the history and live tests hand it to their item.
nuvv::sim::FileShareInfo* engineTransfer()
{
    auto* info = new nuvv::sim::FileShareInfo;
    info->setId("t1");
    info->setConversation(nuvv::sim::jid(anna).get());
    info->setAuthor(nuvv::sim::jid(anna + QStringLiteral("/desk")).get());
    info->setTime(nuvv::sim::time(sent).get());
    // Larger than 32 bits can hold; cut to 32 bits it would read 705032704, so the size checks
    // catch a narrowing anywhere on the way.
    info->setSize(5000000000);
    info->setFileName("report.pdf");
    return info;
}

// Leaves id, author, conversation and time at their defaults, so tests that need one of them set
// it themselves.
FileTransferEvent transfer(const QString& name, const QString& localFile, qint64 size, int status)
{
    FileTransferEvent event;
    event.setName(name);
    event.setLocalFile(localFile);
    event.setSize(size);
    event.setStatus(status);
    return event;
}

} // namespace

class TestFileTransferEvent : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function, and around each row of a table, so
    // no test sees the factory of the one before.
    void init()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }
    void cleanup() { m_factory.reset(); }

    void withoutPayload()
    {
        const FileTransferEvent event;
        QCOMPARE(event.type(), 6);
        QCOMPARE(event.name(), QString());
        QCOMPARE(event.localFile(), QString());
        QCOMPARE(event.size(), 0);
        QCOMPARE(event.status(), 0);
        QVERIFY(event.isStorable());
    }

    void fromEnginePayload()
    {
        const std::unique_ptr<nuvv::sim::FileShareInfo> engine(engineTransfer());
        const FileTransferEvent event(engine.get());
        QCOMPARE(event.id(), QStringLiteral("t1"));
        QCOMPARE(event.conversationId(), anna);
        // The engine's author carries the resource "/desk", which is dropped, leaving the same
        // bare id as the conversation.
        QCOMPARE(event.authorId(), anna);
        QCOMPARE(event.timestamp(), sent);
        QCOMPARE(event.size(), Q_INT64_C(5000000000));
        QCOMPARE(event.name(), QStringLiteral("report.pdf"));
        QCOMPARE(event.localFile(), QString());
        QCOMPARE(event.status(), 0);
    }

    void jsonKeys()
    {
        QStringList expected{"type", "id", "conversationId", "authorId", "timestamp", "deliveryStatus",
                             "size", "name", "status", "localFile"};
        // QJsonObject returns its keys sorted, so the expected list has to be sorted before the
        // two can be compared.
        expected.sort();
        QCOMPARE(FileTransferEvent().toJson().keys(), expected);
        // Creating by type number alone must give the file fields as well, not just those common
        // to events.
        QCOMPARE(Event::create(6).toJson().keys(), expected);
    }

    void jsonRoundTrip()
    {
        const FileTransferEvent original =
            transfer(QStringLiteral("a.pdf"), QStringLiteral("/home/me/a.pdf"), 5000000000, FileTransfer::Completed);
        const FileTransferEvent read(Event::createFromBinaryData(original.toBinaryData()));
        QCOMPARE(read.toJson(), original.toJson());
        QCOMPARE(read.size(), Q_INT64_C(5000000000));
    }

    void jsonBadValues_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("status");
        // A size with a fraction is truncated, 1.9 to 1, while a status that is not a whole number
        // falls back to 0: 4.5 does not become 4.
        QTest::newRow("fraction") << QJsonObject{{"size", 1.9}, {"status", 4.5}} << qint64(1) << 0;
        QTest::newRow("texts") << QJsonObject{{"size", "10"}, {"status", "4"}} << qint64(0) << 0;
        // The same number fits the 64-bit size but not the int status, which becomes 0 instead of
        // a wrapped value.
        QTest::newRow("wide") << QJsonObject{{"size", 5e9}, {"status", 5e9}} << qint64(5000000000) << 0;
        QTest::newRow("whole") << QJsonObject{{"size", 10}, {"status", 7}} << qint64(10) << 7;
    }
    void jsonBadValues()
    {
        QFETCH(QJsonObject, json);
        QFETCH(qint64, size);
        QFETCH(int, status);
        json.insert("type", 6);
        // Starts with every field filled, so the results show that fromJson replaces old values: a
        // bad status gives 0, not the earlier 3, and the missing name key empties the name.
        FileTransferEvent event = transfer(QStringLiteral("a"), QStringLiteral("/a"), 3, 3);
        event.fromJson(json);
        QCOMPARE(event.size(), size);
        QCOMPARE(event.status(), status);
        QCOMPARE(event.name(), QString());
    }

    // The engine's name stays against the stored one; the stored path, status and size
    // (even 0) are taken.
    void historyMergesStoredForm()
    {
        FileTransferEvent stored =
            transfer(QStringLiteral("renamed.pdf"), QStringLiteral("/home/me/report.pdf"), 0, FileTransfer::Completed);
        stored.setAuthorId(anna);
        nuvv::sim::HistoryItem item;
        item.setType(6);
        item.setAuthor(nuvv::sim::jid(anna + QStringLiteral("/desk")).get());
        item.setFileShareInfo(engineTransfer());
        item.setCustomData(stored.toBinaryData().constData());
        const FileTransferEvent event(Event::createFromHistoryItem(&item));
        QCOMPARE(event.name(), QStringLiteral("report.pdf"));
        QCOMPARE(event.localFile(), QStringLiteral("/home/me/report.pdf"));
        // Status 4 is the stored Completed; the engine's payload alone would give 0. The id below
        // can come only from the engine, as the stored form was given none.
        QCOMPARE(event.status(), 4);
        QCOMPARE(event.size(), 0);
        QCOMPARE(event.id(), QStringLiteral("t1"));
        QVERIFY(!event.isNew());
    }

    void merge_data()
    {
        QTest::addColumn<FileTransferEvent>("shown");
        QTest::addColumn<FileTransferEvent>("other");
        QTest::addColumn<FileTransferEvent>("expected");
        QTest::newRow("name never replaced") << transfer("a", "/a", 1, 2) << transfer("b", "/b", 5, 3)
                                             << transfer("a", "/b", 5, 3);
        // An empty name, an empty path and status 0 count as unknown and change nothing, but size
        // has no such rule: its 0 replaces the 1.
        QTest::newRow("empty values kept out") << transfer("a", "/a", 1, 2) << transfer("", "", 0, 0)
                                               << transfer("a", "/a", 0, 2);
        QTest::newRow("nameless takes a name") << transfer("", "/a", 1, 2) << transfer("b", "", 1, 0)
                                               << transfer("b", "/a", 1, 2);
    }
    void merge()
    {
        QFETCH(FileTransferEvent, shown);
        QFETCH(FileTransferEvent, other);
        QFETCH(FileTransferEvent, expected);
        // Delivery status is not a column of the table; setting it here checks that the merge also
        // carries over a field common to all events.
        other.setDeliveryStatus(2);
        shown.updateFrom(other);
        QCOMPARE(shown.name(), expected.name());
        QCOMPARE(shown.localFile(), expected.localFile());
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown.status(), expected.status());
        QCOMPARE(shown.deliveryStatus(), 2);
    }

    void mergeIgnoresOtherTypes()
    {
        // The name is left empty on purpose: updateFrom fills an empty name, so "x" would be taken
        // if the type were not compared first.
        FileTransferEvent shown = transfer(QString(), QStringLiteral("/a"), 1, 2);
        const QJsonObject before = shown.toJson();
        shown.updateFrom(Event::createFromJson(QJsonObject{{"type", 12}, {"name", "x"}, {"size", 9}}));
        QCOMPARE(shown.toJson(), before);
    }

    void description()
    {
        FileTransferEvent event;
        event.setConversationId(anna);
        // Without an author the event reads as sent by the user, and the recipient comes from the
        // conversation id, cut to the part before the @. The invisible U+2068 and U+2069 isolate
        // the name so that a right-to-left one cannot reorder the sentence.
        QCOMPARE(event.displayText(), QStringLiteral("You sent a file to a user \u2068anna\u2069."));
        event.setAuthorId(QStringLiteral("bob@talk.zubbapp.example"));
        QCOMPARE(event.displayText(), QStringLiteral("\u2068bob\u2069 sent a file."));
    }

    void liveItem()
    {
        nuvv::sim::OnlineItem live;
        live.setType(6);
        live.setFileShareInfo(engineTransfer());
        // Kept as a plain Event first, so the name check below shows that the file data is still
        // there after conversion from the general type.
        const Event event = Event::createFromOnlineItem(&live);
        QCOMPARE(event.type(), 6);
        QCOMPARE(FileTransferEvent(event).name(), QStringLiteral("report.pdf"));
    }

private:
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_GUILESS_MAIN(TestFileTransferEvent)
#include "tst_filetransferevent.moc"
