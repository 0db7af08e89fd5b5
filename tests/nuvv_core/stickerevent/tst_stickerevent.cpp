/*
 * Checks how a StickerEvent is filled from an engine sticker, from JSON and through its setters,
 * and how it is written, merged, described and built by the Event factories. Many cases make a
 * simulated sticker with engineSticker(), add string attributes where GIF data matters, build the
 * event from it and compare the getters. A second route feeds hand-made JSON to fromJson(), where
 * the same size limits must hold. Each test function runs between init() and cleanup(), which
 * create and drop a factory signed in as `me`.
 */
#include "testmain.h"
#include "signedin.h"
#include "storage/stickerevent.h"

#include "sim/historyitem.h"
#include "sim/onlineitem.h"

using EventStorage::Event;
using EventStorage::StickerEvent;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
// The 125 milliseconds make the timestamp comparison fail if the way through the engine's time
// loses fractions of a second.
const QDateTime sent = QDateTime(QDate(2026, 5, 31), QTime(9, 30, 0, 125), Qt::UTC);
// The id value that marks a GIF: an engine sticker with this category reads as sticker type 1, and
// setStickerType(1) writes it into both ids of a new event.
constexpr int gifIds = 2147483647;

// Returns a new sticker that the caller has to place: the tests hold it in a unique_ptr or pass it
// to an item's setSticker().
nuvv::sim::Sticker* engineSticker(int categoryId, int stickerId)
{
    auto* sticker = new nuvv::sim::Sticker;
    sticker->setId("s1");
    sticker->setConversation(nuvv::sim::jid(anna).get());
    // Unlike the conversation, the author has a resource. The event's author id is expected
    // without "/phone".
    sticker->setAuthor(nuvv::sim::jid(anna + QStringLiteral("/phone")).get());
    sticker->setTime(nuvv::sim::time(sent).get());
    sticker->setCategoryId(categoryId);
    sticker->setStickerId(stickerId);
    sticker->setUrl("qrc:/stickers/5/3.png");
    return sticker;
}

// The lo side must parse in spite of its unit and blank, to 120 by 90. The hi side has nothing
// usable: "abc" reads as 0 and -480 is raised to 0.
void setGifAttributes(nuvv::sim::Sticker* sticker)
{
    sticker->setCustomData("type", "giphy");
    sticker->setCustomData("lo_width", "120px");
    sticker->setCustomData("lo_height", " 90");
    sticker->setCustomData("lo_url", "https://gif.zubbapp.example/lo.gif");
    sticker->setCustomData("hi_width", "abc");
    sticker->setCustomData("hi_height", "-480");
    sticker->setCustomData("hi_url", "https://gif.zubbapp.example/hi.gif");
    sticker->setCustomData("gif_id", "xyz");
}

} // namespace

class TestStickerEvent : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_factory = NuvvTest::signedInFactory(me);
        // Qt Test skips the test function when a check in init() fails, so no case runs without a
        // factory.
        QVERIFY(m_factory);
    }
    void cleanup() { m_factory.reset(); }

    void withoutPayload()
    {
        const StickerEvent sticker;
        QCOMPARE(sticker.type(), 14);
        QCOMPARE(sticker.stickerType(), 0);
        // A default QSize is -1 by -1 and therefore invalid. A GIF without size attributes reads
        // as 0 by 0, which QSize counts as valid, so the two states stay distinct.
        QVERIFY(!sticker.loSize().isValid());
        QVERIFY(!sticker.hiSize().isValid());
        QVERIFY(sticker.url().isEmpty());
        // Not a catalogue position until it is filled in.
        QVERIFY(sticker.categoryId() < 0);
        QVERIFY(sticker.stickerId() < 0);
    }

    void catalogueStickerReadsNoAttributes()
    {
        const std::unique_ptr<nuvv::sim::Sticker> engine(engineSticker(5, 3));
        // Set on purpose although category 5 is no GIF: the event must ignore them, so the type
        // stays 0 and loSize() stays invalid instead of becoming 120 by 90.
        setGifAttributes(engine.get());
        const StickerEvent sticker(engine.get());
        QCOMPARE(sticker.id(), QStringLiteral("s1"));
        QCOMPARE(sticker.authorId(), anna);
        QCOMPARE(sticker.conversationId(), anna);
        QCOMPARE(sticker.timestamp(), sent);
        QCOMPARE(sticker.categoryId(), 5);
        QCOMPARE(sticker.stickerId(), 3);
        QCOMPARE(sticker.url(), QUrl(QStringLiteral("qrc:/stickers/5/3.png")));
        QCOMPARE(sticker.stickerType(), 0);
        QCOMPARE(sticker.gifId(), QString());
        QVERIFY(sticker.loUrl().isEmpty());
        QVERIFY(!sticker.loSize().isValid());
    }

    void gifAttributes()
    {
        const std::unique_ptr<nuvv::sim::Sticker> engine(engineSticker(gifIds, gifIds));
        setGifAttributes(engine.get());
        const StickerEvent gif(engine.get());
        QCOMPARE(gif.stickerType(), 1);
        QCOMPARE(gif.loSize(), QSize(120, 90));
        // A negative side from the sender is no size to draw.
        QCOMPARE(gif.hiSize(), QSize(0, 0));
        QCOMPARE(gif.loUrl(), QUrl(QStringLiteral("https://gif.zubbapp.example/lo.gif")));
        QCOMPARE(gif.hiUrl(), QUrl(QStringLiteral("https://gif.zubbapp.example/hi.gif")));
        QCOMPARE(gif.gifId(), QStringLiteral("xyz"));
    }

    void gifWithoutAttributes()
    {
        // Only the category has the GIF value. The sticker id of 0 shows that the category is
        // enough to make this type 1.
        const std::unique_ptr<nuvv::sim::Sticker> engine(engineSticker(gifIds, 0));
        const StickerEvent gif(engine.get());
        QCOMPARE(gif.stickerType(), 1);
        QCOMPARE(gif.loSize(), QSize(0, 0));
        QCOMPARE(gif.hiSize(), QSize(0, 0));
        QVERIFY(gif.loUrl().isEmpty());
        QVERIFY(gif.hiUrl().isEmpty());
        QCOMPARE(gif.gifId(), QString());
    }

    // Leading blanks and a plus sign are accepted and reading ends at the first character that is
    // no digit. Text without a number gives 0, and so does one too large for an integer: the
    // twenty nines become 0, not the 4096 that a readable 1000000000 is cut to.
    void numberAttribute_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("digits") << QByteArray("120") << 120;
        QTest::newRow("unit after") << QByteArray("120px") << 120;
        QTest::newRow("blanks and sign") << QByteArray("  +7") << 7;
        QTest::newRow("letters") << QByteArray("abc") << 0;
        QTest::newRow("empty") << QByteArray("") << 0;
        QTest::newRow("too large") << QByteArray("99999999999999999999") << 0;
    }
    void numberAttribute()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, width);
        const std::unique_ptr<nuvv::sim::Sticker> engine(engineSticker(gifIds, gifIds));
        engine->setCustomData("lo_width", text.constData());
        QCOMPARE(StickerEvent(engine.get()).loSize().width(), width);
    }

    void setStickerType()
    {
        StickerEvent sticker;
        sticker.setStickerType(1);
        // A new event has negative ids, so choosing the GIF type fills both.
        QCOMPARE(sticker.categoryId(), gifIds);
        QCOMPARE(sticker.stickerId(), gifIds);

        sticker.setCategoryId(4);
        sticker.setStickerId(2);
        // The type is 1 already. Setting it again must not overwrite the ids chosen since then, so
        // 4 and 2 stay.
        sticker.setStickerType(1);
        QCOMPARE(sticker.categoryId(), 4);
        QCOMPARE(sticker.stickerId(), 2);

        sticker.setStickerType(0);
        QCOMPARE(sticker.stickerType(), 0);
        QCOMPARE(sticker.categoryId(), 4);

        const StickerEvent shared = sticker;
        sticker.setStickerType(0);
        // Writing the value already held must not detach the shared data. The real change below
        // must, and the copy keeps type 0 and category 4.
        QVERIFY(sticker.isSharedWith(shared));
        sticker.setStickerType(1);
        QVERIFY(!sticker.isSharedWith(shared));
        QCOMPARE(shared.stickerType(), 0);
        QCOMPARE(shared.categoryId(), 4);
    }

    void jsonKeys()
    {
        const QJsonObject json = StickerEvent().toJson();
        QStringList expected{"type", "id", "conversationId", "authorId", "timestamp", "deliveryStatus",
                             "categoryId", "stickerId", "url", "gifId", "loUrl", "hiUrl", "stickerType",
                             "loSize", "hiSize"};
        // QJsonObject::keys() returns sorted keys, so the expected list has to be sorted too. The
        // comparison is exact: a key added to toJson() must be added here as well.
        expected.sort();
        QCOMPARE(json.keys(), expected);
        // An invalid size travels as -1 by -1 and comes back as such.
        const QJsonObject invalid{{"width", -1}, {"height", -1}};
        QCOMPARE(json.value("loSize").toObject(), invalid);
        QCOMPARE(json.value("hiSize").toObject(), invalid);
        StickerEvent read;
        read.fromJson(json);
        // The pair -1 by -1 must survive reading, although a width of -5 becomes 0 in
        // declaredSizesAreBounded().
        QCOMPARE(read.loSize(), QSize(-1, -1));
        QCOMPARE(read.hiSize(), QSize(-1, -1));
    }

    void jsonRoundTrip()
    {
        StickerEvent gif;
        gif.setStickerType(1);
        gif.setHiUrl(QUrl(QStringLiteral("https://gif.zubbapp.example/hi.gif")));
        gif.setHiSize(QSize(480, 360));
        gif.setLoUrl(QUrl(QStringLiteral("https://gif.zubbapp.example/lo.gif")));
        gif.setLoSize(QSize(120, 90));
        gif.setGifId(QStringLiteral("xyz"));
        // Goes through the generic Event, so the binary data must carry the type for the sticker's
        // payload to be found again.
        const StickerEvent read(Event::createFromBinaryData(gif.toBinaryData()));
        QCOMPARE(read.toJson(), gif.toJson());
        // Checked through getters as well, since a field lost on both sides would leave the two
        // JSON objects equal.
        QCOMPARE(read.hiSize(), QSize(480, 360));
        QCOMPARE(read.categoryId(), gifIds);
    }

    void jsonBadValues()
    {
        StickerEvent read;
        // Each value has the wrong form: "5" is a string, 1.5 is not whole and 3e10 exceeds an
        // int, so all three read as 0, not as the negative default of the ids. Within a size each
        // side is judged alone, so "abc" by 90 gives 0 by 90, while the number 7 in place of a
        // size object gives 0 by 0.
        read.fromJson(QJsonObject{{"type", 14}, {"categoryId", "5"}, {"stickerId", 1.5}, {"stickerType", 3e10},
                                  {"loSize", QJsonObject{{"width", "abc"}, {"height", 90}}}, {"hiSize", 7},
                                  {"url", 5}});
        QCOMPARE(read.categoryId(), 0);
        QCOMPARE(read.stickerId(), 0);
        QCOMPARE(read.stickerType(), 0);
        QCOMPARE(read.loSize(), QSize(0, 90));
        QCOMPARE(read.hiSize(), QSize(0, 0));
        QVERIFY(read.url().isEmpty());
    }

    // Sizes come from the sender and reach the widgets: made fit for display where read.
    void declaredSizesAreBounded_data()
    {
        QTest::addColumn<QByteArray>("width");
        QTest::addColumn<QByteArray>("height");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("a billion square") << QByteArray("1000000000") << QByteArray("1000000000") << QSize(4096, 4096);
        // In proportion, 90 * 4096 / 1000000000 is about 0.0004. The expected height is 1, so that
        // a side which was given does not vanish when the other is cut to 4096.
        QTest::newRow("a billion wide") << QByteArray("1000000000") << QByteArray("90") << QSize(4096, 1);
        QTest::newRow("negative and zero") << QByteArray("-5") << QByteArray("0") << QSize(0, 0);
        QTest::newRow("within") << QByteArray("480") << QByteArray("360") << QSize(480, 360);
    }
    void declaredSizesAreBounded()
    {
        QFETCH(QByteArray, width);
        QFETCH(QByteArray, height);
        QFETCH(QSize, expected);
        const std::unique_ptr<nuvv::sim::Sticker> engine(engineSticker(gifIds, gifIds));
        engine->setCustomData("lo_width", width.constData());
        engine->setCustomData("lo_height", height.constData());
        engine->setCustomData("hi_width", width.constData());
        engine->setCustomData("hi_height", height.constData());
        const StickerEvent received(engine.get());
        QCOMPARE(received.loSize(), expected);
        QCOMPARE(received.hiSize(), expected);

        StickerEvent read;
        // The same numbers by the second route, as JSON numbers instead of attribute strings, must
        // end at the same sizes.
        const QJsonObject size{{"width", width.toDouble()}, {"height", height.toDouble()}};
        read.fromJson(QJsonObject{{"type", 14}, {"loSize", size}, {"hiSize", size}});
        QCOMPARE(read.loSize(), expected);
        QCOMPARE(read.hiSize(), expected);
    }

    // The other version replaces the whole sticker, empty values included.
    void merge()
    {
        StickerEvent shown;
        shown.setCategoryId(5);
        shown.setStickerId(3);
        shown.setUrl(QUrl(QStringLiteral("qrc:/stickers/5/3.png")));
        StickerEvent other;
        other.setCategoryId(6);
        other.setStickerId(1);
        other.setDeliveryStatus(0);
        const QString id = shown.id();
        shown.updateFrom(other);
        QVERIFY(shown.url().isEmpty());
        QCOMPARE(shown.categoryId(), 6);
        QCOMPARE(shown.stickerId(), 1);
        QCOMPARE(shown.deliveryStatus(), 0);
        // The id is not part of the replacement: the event shown keeps its own.
        QCOMPARE(shown.id(), id);

        const QJsonObject before = shown.toJson();
        // An event of another type must change nothing, not even the delivery status, which stays
        // 0 instead of becoming 2.
        shown.updateFrom(Event::createFromJson(QJsonObject{{"type", 12}, {"deliveryStatus", 2}}));
        QCOMPARE(shown.toJson(), before);
    }

    // The author is named in both directions.
    void description_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<int>("stickerType");
        QTest::addColumn<QString>("text");
        // U+2068 and U+2069 isolate the name, so that one written right to left cannot reorder the
        // sentence around it. The name expected is the part of the id before the @.
        QTest::newRow("sticker in") << anna << 0 << "\u2068anna\u2069 sent a sticker.";
        QTest::newRow("sticker out") << me << 0 << "\u2068me\u2069 sent a sticker.";
        QTest::newRow("gif in") << anna << 1 << "\u2068anna\u2069 sent a gif.";
        QTest::newRow("gif out") << me << 1 << "\u2068me\u2069 sent a gif.";
        // Type 2 has no wording of its own and falls back to that of a sticker.
        QTest::newRow("other type") << anna << 2 << "\u2068anna\u2069 sent a sticker.";
    }
    void description()
    {
        QFETCH(QString, author);
        QFETCH(int, stickerType);
        QFETCH(QString, text);
        StickerEvent sticker;
        sticker.setAuthorId(author);
        sticker.setStickerType(stickerType);
        QCOMPARE(sticker.displayText(), text);
    }

    void factories()
    {
        // Equal keys are enough to show that type 14 creates a sticker's payload.
        QCOMPARE(Event::create(14).toJson().keys(), StickerEvent().toJson().keys());

        nuvv::sim::HistoryItem history;
        history.setType(14);
        history.setSticker(engineSticker(5, 3));
        // The item's type selects the payload to read. The history item carries a catalogue
        // sticker and the live one a GIF, so both kinds pass through a factory.
        const Event fromHistory = Event::createFromHistoryItem(&history);
        QCOMPARE(fromHistory.type(), 14);
        QCOMPARE(StickerEvent(fromHistory).stickerId(), 3);

        nuvv::sim::OnlineItem live;
        live.setType(14);
        live.setSticker(engineSticker(gifIds, gifIds));
        QCOMPARE(StickerEvent(Event::createFromOnlineItem(&live)).stickerType(), 1);
    }

private:
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_GUILESS_MAIN(TestStickerEvent)
#include "tst_stickerevent.moc"
