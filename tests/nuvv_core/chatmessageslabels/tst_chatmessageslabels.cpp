/*
 * Checks what the chat model makes of events: day and time labels, text ranges around emoticon
 * codes, selected and quoted text, avatars, the typing row and search hits. The clock is frozen
 * and one factory built for the whole run, while each test gets its own wrapper, model and model
 * tester. Events go in as signals emitted on the wrapper, and results come back through model
 * roles and signal spies; the model's static helpers are called directly. Expected days are
 * counted from the frozen time, so changing it means recalculating them.
 */
#include "testmain.h"
#include "util/textsanitizing.h"
#include "signedin.h"

#include "accountscontroller.h"
#include "emoticoncontroller.h"
#include "models/chatmessagesmodel.h"
#include "models/chatmessagesselectionmodel.h"
#include "storage/chatstateevent.h"
#include "storage/messageevent.h"
#include "talk/talk.h"
#include "util/clock.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

using Model = ChatMessagesModel;

namespace {

// Also the id of the chat that init() opens, so events from textFrom() sent through show() land in
// the open chat.
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
// Monday, 10:00 UTC; the tests run in UTC.
const QDateTime now(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC);

// The conversation stays anna's whoever the author is. The time is fixed at 09:59, a minute before
// `now`; a test that needs two messages in a known order must set another time on one of them.
EventStorage::MessageEvent textFrom(const QString& author, const QString& body, const QString& id)
{
    EventStorage::MessageEvent event;
    event.setId(id);
    event.setConversationId(anna);
    event.setAuthorId(author);
    event.setBody(body);
    event.setTimestamp(now.addSecs(-60));
    event.setDeliveryStatus(EventStorage::Event::Settled);
    return event;
}

} // namespace

// Labels, selected text, emoticon positions, the typing picture and the search, over an
// engine wrapper without engine whose signals the tests fire.
class TestChatMessagesLabels : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<talk::Talk> m_talk;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    // Tests read the rows straight after this call, so they rely on the model handling the signal
    // before the emit returns.
    void show(const QList<EventStorage::Event>& events)
    {
        emit m_talk->eventsInserted(anna, events);
    }

    QVariant roleOf(int row, int role) const { return m_model->index(row).data(role); }

private slots:
    void initTestCase()
    {
        // Without a fixed clock, "Today" and the weekday names would depend on the day the test
        // runs.
        Clock::setForTest(now);
        m_factory = NuvvTest::initializedFactory();
        QVERIFY(m_factory);
        // The longest code in the data rows, "(evil)", has six characters. If the loaded emoticons
        // have no code that long, the run stops here instead of failing later in the range tests.
        QVERIFY(m_factory->emoticonController()->maxKeyLength() >= 6);
    }

    void init()
    {
        m_talk = std::make_unique<talk::Talk>();
        m_model = std::make_unique<Model>(m_talk.get(), m_factory->accountsController());
        // In QtTest mode an inconsistency in the model's signals or indexes fails the running
        // test. The tester is attached before the conversation is set, so it watches that change
        // too.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_model->setConversationId(anna);
    }

    // Takes things down in the reverse order of init(): the tester watches the model, and the
    // model was given the wrapper. The factory stays for the next test.
    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
        m_talk.reset();
    }

    void cleanupTestCase() { Clock::resetForTest(); }

    void dayLabels_data()
    {
        QTest::addColumn<QDateTime>("timestamp");
        QTest::addColumn<QString>("day");
        QTest::newRow("today") << now.addSecs(-3600) << "Today";
        // Almost 34 hours before `now`, yet still yesterday: calendar days count, not spans of 24
        // hours.
        QTest::newRow("yesterday at 00:01") << QDateTime(QDate(2026, 12, 13), QTime(0, 1), Qt::UTC) << "Yesterday";
        // December 7 is a Monday like today and still gets the bare weekday name; one day further
        // back the full date takes over.
        QTest::newRow("seven days ago") << now.addDays(-7) << "Monday";
        QTest::newRow("eight days ago") << now.addDays(-8) << "Sunday, December 6, 2026";
        // December 20: a day ahead of the clock gets its weekday name as well.
        QTest::newRow("next week") << now.addDays(6) << "Sunday";
    }

    // Checks the label twice, from the static function and through the role of a shown event, so
    // that the two cannot drift apart.
    void dayLabels()
    {
        QFETCH(QDateTime, timestamp);
        QFETCH(QString, day);
        QCOMPARE(Model::timeLabels(timestamp).day, day);
        EventStorage::MessageEvent event = textFrom(anna, QStringLiteral("hi"), QStringLiteral("m1"));
        event.setTimestamp(timestamp);
        show({event});
        QCOMPARE(roleOf(0, Model::DayLabelRole).toString(), day);
    }

    void timeAndFullLabels()
    {
        const Model::TimeLabels labels = Model::timeLabels(QDateTime(QDate(2026, 12, 7), QTime(15, 4, 5), Qt::UTC));
        const QLocale system = QLocale::system();
        QCOMPARE(labels.time, system.toString(QTime(15, 4, 5), system.timeFormat(QLocale::ShortFormat)));
        // The minutes are 04, so "05" could only come from the seconds.
        QVERIFY(!labels.time.contains(QLatin1String("05")));
        QCOMPARE(labels.full, QStringLiteral("12/7/26 ") + labels.time);
    }

    void secondsLeaveTheShortTimeFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with seconds") << "HH:mm:ss" << "HH:mm";
        QTest::newRow("twelve hours") << "h:mm:ss AP" << "h:mm AP";
        QTest::newRow("without seconds") << "h:mm AP" << "h:mm AP";
        // Qt's time formats write seconds with a lower-case s, so "SS" has to stay as it is.
        QTest::newRow("upper case is no seconds") << "HH:mm:SS" << "HH:mm:SS";
    }

    void secondsLeaveTheShortTimeFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(Model::timeFormatWithoutSeconds(format), expected);
    }

    // A display position counts an emoticon as one character, while the text holds its whole code.
    // "a:)b(evil)c" has 11 characters but 5 display positions: a, :), b, (evil), c. Display range
    // 2 to 4 therefore becomes text range 3 to 10, "b(evil)".
    void displayRangesToText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("selected");
        QTest::newRow("before any code") << "a:)b(evil)c" << 0 << 1 << "a";
        QTest::newRow("ends behind a code") << "a:)b(evil)c" << 0 << 2 << "a:)";
        QTest::newRow("over a long code") << "a:)b(evil)c" << 2 << 4 << "b(evil)";
        QTest::newRow("after both codes") << "a:)b(evil)c" << 4 << 5 << "c";
        QTest::newRow("three characters") << "x:-/y" << 1 << 2 << ":-/";
        QTest::newRow("no codes") << "plain" << 1 << 3 << "la";
    }

    void displayRangesToText()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, selected);
        Model::displayRangeToText(text, &start, &end);
        // The end is exclusive, and both offsets were replaced in place by the call above.
        QCOMPARE(text.mid(start, end - start), selected);
    }

    // The opposite direction, with a length instead of an end. In "a:)b(evil)c" the final c is at
    // text position 10 and display position 4.
    void textRangesToDisplay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("displayPosition");
        QTest::addColumn<int>("displayLength");
        QTest::newRow("between codes") << "a:)b(evil)c" << 3 << 1 << 2 << 1;
        QTest::newRow("after both codes") << "a:)b(evil)c" << 10 << 1 << 4 << 1;
        QTest::newRow("whole text") << "a:)b" << 0 << 4 << 0 << 3;
        // A range that covers only the tail of a code has nothing of its own to show: it moves
        // behind the emoticon, to position 2, with length 0.
        QTest::newRow("inside a code") << "a:)b" << 2 << 1 << 2 << 0;
        QTest::newRow("three characters") << "x:-/y" << 0 << 5 << 0 << 3;
        QTest::newRow("no codes") << "plain" << 1 << 3 << 1 << 3;
    }

    void textRangesToDisplay()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(int, length);
        QFETCH(int, displayPosition);
        QFETCH(int, displayLength);
        Model::textRangeToDisplay(text, &position, &length);
        QCOMPARE(position, displayPosition);
        QCOMPARE(length, displayLength);
    }

    void selectedTextAndQuotedCopy_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("selected");
        // The selection was dragged from 5 back to 2; the text comes out in reading order, as for
        // 2 to 5.
        QTest::newRow("backwards") << "hello world" << 5 << 2 << "llo";
        // A negative start makes the test select nothing, and the role then gives the whole body.
        QTest::newRow("no range") << "hello world" << -1 << -1 << "hello world";
        QTest::newRow("ends behind an emoticon") << "a:)b" << 0 << 2 << "a:)";
    }

    void selectedTextAndQuotedCopy()
    {
        QFETCH(QString, body);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, selected);
        EventStorage::MessageEvent earlier = textFrom(anna, QStringLiteral("other"), QStringLiteral("m0"));
        // Older than the tested message, which therefore sits in row 1, not row 0.
        earlier.setTimestamp(now.addSecs(-120));
        show({earlier, textFrom(anna, body, QStringLiteral("m1"))});
        if (start >= 0)
            m_model->selectionModel()->selectRow(1, 1, start, end);

        QCOMPARE(roleOf(1, Model::SelectedTextRole).toString(), selected);
        // Passing both values to one arg() call replaces them in a single pass, so a percent sign
        // in the name is not taken for a placeholder.
        const QString prefix = QStringLiteral("[%1] %2: ")
                                   .arg(Model::timeLabels(now.addSecs(-60)).full,
                                        roleOf(1, Model::AuthorNameRole).toString());
        QCOMPARE(roleOf(1, Model::QuotedCopyRole).toString(), prefix + selected);
    }

    // At most three avatars are drawn, so a fourth typist leaves the width as it is for three.
    void typingPictureWidth_data()
    {
        QTest::addColumn<int>("typists");
        QTest::addColumn<int>("shown");
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("two") << 2 << 2;
        QTest::newRow("three") << 3 << 3;
        QTest::newRow("four") << 4 << 3;
    }

    void typingPictureWidth()
    {
        QFETCH(int, typists);
        QFETCH(int, shown);
        for (int i = 0; i < typists; ++i) {
            EventStorage::ChatStateEvent state;
            state.setConversationId(QStringLiteral("group@conference.talk.zubbapp.example"));
            state.setAuthorId(QStringLiteral("typist%1@talk.zubbapp.example").arg(i));
            state.setState(EventStorage::ChatStateEvent::Composing);
            // Repeated with the same id for each typist; the rows with several typists also need
            // this to keep those already shown.
            m_model->setConversationId(state.conversationId());
            emit m_talk->chatStateMessageReceived(state);
        }
        const QPixmap picture = roleOf(0, Model::AvatarRole).value<QPixmap>();
        const qreal ratio = qApp->devicePixelRatio();
        QCOMPARE(picture.devicePixelRatio(), ratio);
        // Avatars are 32 wide and each further one overlaps the last by 16: 32, 48 and 64 for one,
        // two and three, times the screen's pixel ratio.
        QCOMPARE(picture.width(), qRound((shown * 32 - (shown - 1) * 16) * ratio));
        QCOMPARE(picture.height(), qRound(32 * ratio));
        QCOMPARE(roleOf(0, Model::TextRole).toString(),
                 typists == 1 ? Util::isolatedName(QStringLiteral("typist0")) + QStringLiteral(" is typing...")
                              : QStringLiteral("Multiple participants are typing..."));
    }

    void changedAccountsRenderTheirAvatarsAgain()
    {
        show({textFrom(anna, QStringLiteral("hi"), QStringLiteral("m1"))});
        const QPixmap shown = roleOf(0, Model::AvatarRole).value<QPixmap>();
        // A pixmap's size is in device pixels; dividing by its ratio gives the logical size that
        // avatarSize() is compared in.
        QCOMPARE(shown.size() / shown.devicePixelRatio(), Model::avatarSize());
        QSignalSpy refreshed(m_model.get(), &Model::avatarsChanged);
        emit m_factory->accountsController()->avatarsChanged({anna, QStringLiteral("other@talk.zubbapp.example")});
        // Two accounts changed in one signal, and the model announces them once.
        QCOMPARE(refreshed.count(), 1);
        QVERIFY(!m_model->avatar(QStringLiteral("other@talk.zubbapp.example")).isNull());
    }

    // In "smile :)" the only ")" belongs to the emoticon, so the first search finds nothing and,
    // with no earlier match to clear, emits nothing. The second finds the word at position 0.
    void searchSkipsHitsInsideEmoticons()
    {
        show({textFrom(anna, QStringLiteral("smile :)"), QStringLiteral("m1"))});
        QSignalSpy moved(m_model.get(), &Model::currentMatchChanged);
        m_model->search(QStringLiteral(")"));
        QCOMPARE(moved.count(), 0);
        m_model->search(QStringLiteral("smile"));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(1).toInt(), 0);
        QCOMPARE(moved.at(0).at(2).toInt(), 5);
    }
};

NUVV_TEST_MAIN(TestChatMessagesLabels)
#include "tst_chatmessageslabels.moc"
