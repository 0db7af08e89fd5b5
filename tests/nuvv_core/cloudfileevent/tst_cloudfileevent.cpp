/*
 * Cloud-file events are checked along each way they come to be: blank, from an engine payload,
 * from JSON or binary data, and from live or history items. Further tests cover how a newer
 * version merges into a shown one, the sentence that describes the file, and the sharing of data
 * between copies. Two helpers supply the input, an engine file and a stored event that differ in
 * name and size, so a result tells which side it came from. Each test runs with a factory signed
 * in as the same account, which is also the author a blank event gets.
 */
#include "testmain.h"
#include "signedin.h"
#include "storage/cloudfileevent.h"

#include "sim/historyitem.h"
#include "sim/onlineitem.h"

using EventStorage::CloudFileEvent;
using EventStorage::Event;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
// The 125 milliseconds would be lost if the way through the engine's time type kept whole seconds
// alone.
const QDateTime sent = QDateTime(QDate(2026, 5, 31), QTime(9, 30, 0, 125), Qt::UTC);

// An engine cloud file from anna with every field set.
nuvv::sim::CloudFile* engineFile(const char* url)
{
    // The caller owns the result; the tests that read it directly hold it in a unique_ptr.
    auto* file = new nuvv::sim::CloudFile;
    file->setId("f1");
    file->setConversation(nuvv::sim::jid(anna).get());
    file->setAuthor(nuvv::sim::jid(anna + QStringLiteral("/phone")).get());
    file->setTime(nuvv::sim::time(sent).get());
    file->setUrl(url);
    file->setThumbnailUrl("https://cloud.zubbapp.example/t/abc.jpg");
    // Past 32 bits, so a size squeezed through an int would come out different.
    file->setSize(5000000000);
    // The escapes are the UTF-8 bytes of "été", so the name is right only if it is decoded as
    // UTF-8.
    file->setName("Holiday \xc3\xa9t\xc3\xa9.jpg");
    file->setMimeType("image/jpeg");
    file->setHash("c0ffee");
    file->setHeight(480);
    file->setWidth(640);
    file->setDuration(-1);
    return file;
}

// A filled event whose texts and numbers differ from those of a blank one, so a lost field is
// noticed. The author is left alone and stays the signed-in account.
CloudFileEvent storedFile()
{
    CloudFileEvent file;
    file.setId(QStringLiteral("f1"));
    file.setConversationId(anna);
    file.setShareId(QStringLiteral("files/abc"));
    file.setName(QStringLiteral("a.jpg"));
    file.setMimeType(QStringLiteral("image/jpeg"));
    file.setHash(QStringLiteral("c0ffee"));
    file.setLocalFile(QStringLiteral("/home/me/a.jpg"));
    file.setThumbnailLocalFile(QStringLiteral("/home/me/.cache/t/a.jpg"));
    file.setUrl(QUrl(QStringLiteral("https://cloud.zubbapp.example/files/abc")));
    file.setThumbnailUrl(QUrl(QStringLiteral("https://cloud.zubbapp.example/t/abc.jpg")));
    file.setSize(1234);
    file.setDuration(7);
    file.setWidth(640);
    file.setHeight(480);
    file.setStatus(3);
    return file;
}

} // namespace

class TestCloudFileEvent : public QObject
{
    Q_OBJECT

private slots:
    // Made anew for each test, so no signed-in state passes from one to the next.
    void init()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }
    void cleanup() { m_factory.reset(); }

    void withoutPayload()
    {
        // A blank event already has an id and an author, while its numbers are 0 and its texts and
        // address are empty.
        const CloudFileEvent file;
        QCOMPARE(file.type(), 12);
        QCOMPARE(file.authorId(), me);
        QVERIFY(!file.id().isEmpty());
        QVERIFY(file.url().isEmpty());
        QCOMPARE(file.shareId(), QString());
        QCOMPARE(file.size(), 0);
        QCOMPARE(file.duration(), 0);
        QCOMPARE(file.status(), 0);
        QVERIFY(file.isStorable());
        QVERIFY(!file.isSystemEvent());
    }

    void fromEnginePayload()
    {
        const std::unique_ptr<nuvv::sim::CloudFile> engine(
            engineFile("https://cloud.zubbapp.example/files/My%20Docs/abc.jpg?token=1"));
        const CloudFileEvent file(engine.get());
        QCOMPARE(file.id(), QStringLiteral("f1"));
        QCOMPARE(file.conversationId(), anna);
        // The engine's author was anna's address with "/phone" at the end; the event keeps the
        // address without that resource.
        QCOMPARE(file.authorId(), anna);
        QCOMPARE(file.timestamp(), sent);
        // The share id is the path without its first slash, decoded and without the query:
        // "/files/My%20Docs/abc.jpg?token=1" becomes "files/My Docs/abc.jpg".
        QCOMPARE(file.shareId(), QStringLiteral("files/My Docs/abc.jpg"));
        QCOMPARE(file.thumbnailUrl(), QUrl(QStringLiteral("https://cloud.zubbapp.example/t/abc.jpg")));
        QCOMPARE(file.size(), Q_INT64_C(5000000000));
        QCOMPARE(file.name(), QStringLiteral("Holiday été.jpg"));
        QCOMPARE(file.mimeType(), QStringLiteral("image/jpeg"));
        QCOMPARE(file.hash(), QStringLiteral("c0ffee"));
        QCOMPARE(file.width(), 640);
        QCOMPARE(file.height(), 480);
        // The engine's count is unsigned.
        QCOMPARE(file.duration(), Q_INT64_C(4294967295));
        // The helper sets no status on the engine file, so this 4 comes from the conversion
        // itself.
        QCOMPARE(file.status(), 4);
    }

    void shareIdFromUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shareId");
        QTest::newRow("path") << "https://cloud.zubbapp.example/files/abc" << "files/abc";
        QTest::newRow("single section") << "https://cloud.zubbapp.example/abc" << "abc";
        // Without a slash in front of a path there is nothing to take a share id from, so this row
        // and the next two expect an empty one.
        QTest::newRow("no path") << "https://cloud.zubbapp.example" << "";
        QTest::newRow("relative, no slash") << "abc" << "";
        QTest::newRow("empty") << "" << "";
    }
    void shareIdFromUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, shareId);
        const std::unique_ptr<nuvv::sim::CloudFile> engine(engineFile(url.toUtf8().constData()));
        QCOMPARE(CloudFileEvent(engine.get()).shareId(), shareId);
    }

    void jsonKeys()
    {
        // The whole key list is compared, so a renamed, dropped or added key fails here. Events
        // already stored are read back by these names.
        QStringList keys = CloudFileEvent().toJson().keys();
        QStringList expected{"type", "id", "conversationId", "authorId", "timestamp", "deliveryStatus",
                             "shareId", "name", "mimeType", "hash", "localFile", "thumbnailLocalFile", "url",
                             "thumbnailUrl", "size", "duration", "width", "height", "status"};
        // QJsonObject::keys() returns its keys sorted, so the expected list has to be sorted as
        // well.
        expected.sort();
        QCOMPARE(keys, expected);
    }

    void jsonRoundTrip()
    {
        const CloudFileEvent original = storedFile();
        CloudFileEvent read;
        read.fromJson(original.toJson());
        QCOMPARE(read.toJson(), original.toJson());
        // Checked apart from the JSON: a field that toJson() left out would be missing on both
        // sides above and still compare equal.
        QCOMPARE(read.url(), original.url());
        QCOMPARE(read.duration(), 7);

        // The binary form is read back as a general Event first; building a CloudFileEvent from
        // that must still find the cloud-file fields.
        const Event stored = Event::createFromBinaryData(original.toBinaryData());
        QCOMPARE(stored.type(), 12);
        QCOMPARE(CloudFileEvent(stored).localFile(), QStringLiteral("/home/me/a.jpg"));
    }

    void jsonBadValues_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("status");
        // The two numbers treat fractions differently: size 1.9 is cut to 1, while duration 2.5 is
        // refused and becomes 0.
        QTest::newRow("fraction") << QJsonObject{{"duration", 2.5}, {"size", 1.9}} << qint64(1) << qint64(0) << 0 << 0;
        // 4294967296 is one more than an unsigned 32-bit duration can hold and becomes 0. The size
        // may be 64 bits wide and keeps its 5000000000, and a width of 3e9 exceeds a signed int
        // and becomes 0.
        QTest::newRow("past 32 bits") << QJsonObject{{"duration", 4294967296.0}, {"size", 5e9}, {"width", 3e9}}
                                      << qint64(5000000000) << qint64(0) << 0 << 0;
        // Numbers written as texts are not parsed, not even "12" or "4".
        QTest::newRow("texts") << QJsonObject{{"size", "12"}, {"width", "abc"}, {"status", "4"}} << qint64(0)
                               << qint64(0) << 0 << 0;
        QTest::newRow("whole numbers") << QJsonObject{{"duration", 12}, {"width", 800}, {"status", 10}} << qint64(0)
                                       << qint64(12) << 800 << 10;
    }
    void jsonBadValues()
    {
        QFETCH(QJsonObject, json);
        QFETCH(qint64, size);
        QFETCH(qint64, duration);
        QFETCH(int, width);
        QFETCH(int, status);
        json.insert("type", 12);
        // Starts from a filled event on purpose: what the JSON lacks must be reset, so the old
        // name and address have to be gone afterwards.
        CloudFileEvent file = storedFile();
        file.fromJson(json);
        QCOMPARE(file.size(), size);
        QCOMPARE(file.duration(), duration);
        QCOMPARE(file.width(), width);
        QCOMPARE(file.status(), status);
        QCOMPARE(file.name(), QString());
        QVERIFY(file.url().isEmpty());
    }

    // Known texts survive an empty version, the measures are always taken, a status only
    // when there is one.
    void merge()
    {
        CloudFileEvent shown = storedFile();
        // Besides the fields set below, this event has blank texts, zero measures and an id of its
        // own.
        CloudFileEvent update;
        update.setTimestamp(sent);
        update.setDeliveryStatus(2);
        update.setHash(QStringLiteral("beef"));
        update.setLocalFile(QStringLiteral("/tmp/b.jpg"));
        update.setUrl(QUrl(QStringLiteral("https://cloud.zubbapp.example/files/def")));
        shown.updateFrom(update);

        QCOMPARE(shown.name(), QStringLiteral("a.jpg"));
        QCOMPARE(shown.shareId(), QStringLiteral("files/abc"));
        QCOMPARE(shown.mimeType(), QStringLiteral("image/jpeg"));
        QCOMPARE(shown.thumbnailUrl(), QUrl(QStringLiteral("https://cloud.zubbapp.example/t/abc.jpg")));
        QCOMPARE(shown.hash(), QStringLiteral("beef"));
        QCOMPARE(shown.localFile(), QStringLiteral("/tmp/b.jpg"));
        QCOMPARE(shown.url(), QUrl(QStringLiteral("https://cloud.zubbapp.example/files/def")));
        // The update set no measures, so its zeros replace 1234, 7, 640 and 480.
        QCOMPARE(shown.size(), 0);
        QCOMPARE(shown.duration(), 0);
        QCOMPARE(shown.width(), 0);
        QCOMPARE(shown.height(), 0);
        // The update's status is still 0, which counts as having none, so the 3 stays.
        QCOMPARE(shown.status(), 3);
        QCOMPARE(shown.timestamp(), sent);
        QCOMPARE(shown.deliveryStatus(), 2);
        // Identity is not merged: the update came with a different id and the shown event keeps
        // its own.
        QCOMPARE(shown.id(), QStringLiteral("f1"));
        QCOMPARE(shown.conversationId(), anna);

        // The same update with a real status now does replace the 3.
        update.setStatus(4);
        shown.updateFrom(update);
        QCOMPARE(shown.status(), 4);
    }

    void mergeIgnoresOtherTypes()
    {
        CloudFileEvent shown = storedFile();
        const QJsonObject before = shown.toJson();
        // The size of 1 would replace 1234 if an event of another type were merged.
        shown.updateFrom(Event::createFromJson(QJsonObject{{"type", 6}, {"size", 1}, {"deliveryStatus", 0}}));
        QCOMPARE(shown.toJson(), before);
    }

    void description_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("text");
        // U+2068 and U+2069 isolate the name, so one written right to left cannot reorder the
        // sentence around it. The name shown is the part of the address before the @.
        QTest::newRow("file in") << anna << "image/png"
                                 << "\u2068anna\u2069 sent a file.";
        QTest::newRow("file out") << me << "image/png"
                                  << "You sent a file to a user \u2068bob\u2069.";
        QTest::newRow("voice in") << anna << "audio/nuvv.voice-message"
                                  << "\u2068anna\u2069 sent a voice message.";
        // MIME types compare without regard to case, so capitals must still give a voice message.
        QTest::newRow("voice out, capitals") << me << "AUDIO/NUVV.Voice-Message"
                                             << "You sent a voice message to a user \u2068bob\u2069.";
    }
    void description()
    {
        QFETCH(QString, author);
        QFETCH(QString, mimeType);
        QFETCH(QString, text);
        CloudFileEvent file;
        file.setAuthorId(author);
        file.setConversationId(QStringLiteral("bob@talk.zubbapp.example"));
        file.setMimeType(mimeType);
        // In this table the audio rows are exactly the voice messages, which makes the prefix
        // enough to derive the expected answer.
        QCOMPARE(file.isVoiceMessage(), mimeType.startsWith("audio", Qt::CaseInsensitive));
        QCOMPARE(file.displayText(), text);
    }

    void factories()
    {
        // Creating by type number must give the cloud-file fields, not those of a general event;
        // the key list tells the two apart.
        QCOMPARE(Event::create(12).toJson().keys(), CloudFileEvent().toJson().keys());

        nuvv::sim::OnlineItem live;
        live.setType(12);
        live.setCloudFile(engineFile("https://cloud.zubbapp.example/files/abc"));
        const Event fromLive = Event::createFromOnlineItem(&live);
        QCOMPARE(fromLive.type(), 12);
        QCOMPARE(CloudFileEvent(fromLive).shareId(), QStringLiteral("files/abc"));
        QVERIFY(fromLive.isNew());

        // The history keeps what this machine stored: the local copy and a later status.
        CloudFileEvent stored = storedFile();
        // With 0 stored, the 4 expected below cannot have come from the stored data.
        stored.setStatus(0);
        stored.setAuthorId(anna);
        nuvv::sim::HistoryItem history;
        history.setType(12);
        history.setAuthor(nuvv::sim::jid(anna + QStringLiteral("/phone")).get());
        history.setCloudFile(engineFile("https://cloud.zubbapp.example/files/abc"));
        history.setCustomData(stored.toBinaryData().constData());
        const CloudFileEvent fromHistory(Event::createFromHistoryItem(&history));
        QCOMPARE(fromHistory.localFile(), QStringLiteral("/home/me/a.jpg"));
        // The engine's payload says "Holiday été.jpg" and 5000000000 bytes, so "a.jpg" and 1234
        // prove that the stored values win.
        QCOMPARE(fromHistory.name(), QStringLiteral("a.jpg"));
        QCOMPARE(fromHistory.status(), 4);
        QCOMPARE(fromHistory.size(), 1234);
        QVERIFY(!fromHistory.isNew());
    }

    void settersCopyOnWrite()
    {
        const CloudFileEvent original = storedFile();
        CloudFileEvent copy = original;
        // Both setters are given the value already there. That must not detach the copy, or
        // needless writes would duplicate the data.
        copy.setSize(1234);
        copy.setUrl(original.url());
        QVERIFY(copy.isSharedWith(original));
        // A value that differs detaches the copy first, which leaves the original's 3 untouched.
        copy.setStatus(10);
        QVERIFY(!copy.isSharedWith(original));
        QCOMPARE(original.status(), 3);
    }

private:
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_GUILESS_MAIN(TestCloudFileEvent)
#include "tst_cloudfileevent.moc"
