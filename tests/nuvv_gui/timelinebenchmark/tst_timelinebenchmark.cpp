#include "peakmemory.h"
#include "signedin.h"
#include "support/talk/engineaccount.h"
#include "testmain.h"

#include "chat_v2/chatmessagesview.h"
#include "factory.h"
#include "models/chatmessagesmodel.h"
#include "support/gui/emoticondriverfixture.h"
#include "talk/talk.h"
#include "textmarkup/syntaxhighlighter.h"

#include "nuvv/sim.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <ctime>
#include <memory>
#include <utility>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
// A shorter history for profiling runs: NUVV_TIMELINE_EVENTS=1000.
const int eventCount = qEnvironmentVariableIsSet("NUVV_TIMELINE_EVENTS")
    ? std::max(int(ChatMessagesModel::pageSize), qEnvironmentVariableIntValue("NUVV_TIMELINE_EVENTS"))
    : 20000;
constexpr double frameBudgetMs = 16.0;
// The longest the window may stall while it scrolls back, pages arriving.
constexpr double stallBudgetMs = 50.0;
// What each message loaded may add to the process's resident memory.
constexpr double loadedMessageBudgetKb = 10.0;
// What a frame may take while the other cores of the machine are busy.
constexpr double busyFrameBudgetMs = 20.0;

// 1 to 10 lines, with a link every fifth message and animated emoticons every third.
QString bodyOf(int number)
{
    QStringList lines;
    const int count = 1 + number % 10;
    for (int line = 0; line < count; ++line)
        lines.append(QStringLiteral("Message %1, line %2 of a timeline that scrolls").arg(number).arg(line));
    if (number % 5 == 0)
        lines.append(QStringLiteral("https://zubbapp.example/page/%1").arg(number));
    if (number % 3 == 0)
        lines.last().append(QStringLiteral(" :) (y) :D"));
    return lines.join(QLatin1Char('\n'));
}

// The wall time of each frame, and the processor time the GUI thread spent in it: a long
// frame of little processor time waited (for a core, or for another thread).
struct FrameStats
{
    QList<double> frames;
    QList<double> processor;

    void add(const std::pair<double, double>& frame)
    {
        frames.append(frame.first);
        processor.append(frame.second);
    }

    void print(const char* name, bool listSlowFrames = true) const
    {
        QList<double> sorted = frames;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.isEmpty())
            return;
        const auto at = [&](double fraction) { return sorted.at(std::min(int(sorted.size() * fraction), int(sorted.size()) - 1)); };
        const auto over = [](const QList<double>& times, double budget) {
            return int(std::count_if(times.cbegin(), times.cend(), [budget](double ms) { return ms > budget; }));
        };
        qInfo("%s: %d frames, median %.2f ms, 95th percentile %.2f ms, worst %.2f ms, %d over %.0f ms, %d over %.0f ms; "
              "the GUI thread's processor time over %.0f ms in %d frames, over %.0f ms in %d",
              name, int(sorted.size()), at(0.5), at(0.95), sorted.last(), over(frames, frameBudgetMs), frameBudgetMs,
              over(frames, busyFrameBudgetMs), busyFrameBudgetMs, frameBudgetMs, over(processor, frameBudgetMs),
              busyFrameBudgetMs, over(processor, busyFrameBudgetMs));
        if (!listSlowFrames)
            return;
        QStringList slow;
        for (int i = 0; i < frames.size(); ++i) {
            if (frames.at(i) > frameBudgetMs)
                slow.append(QStringLiteral("%1/%2@%3").arg(frames.at(i), 0, 'f', 1).arg(processor.at(i), 0, 'f', 1).arg(i));
        }
        if (!slow.isEmpty())
            qInfo("%s, frames over %.0f ms as wall/GUI thread processor ms@frame: %s", name, frameBudgetMs,
                  qPrintable(slow.join(QLatin1Char(' '))));
    }
};

double threadProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Counts the paint events of the widget it watches.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget)
    {
        widget->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The timeline over a long history: the time to the first page, then the frame time of
// each scroll step up through all pages and back down, and the memory the loaded history
// takes.
class TestTimelineBenchmark : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;

    // One frame: the scroll step and the events it gives rise to (a page that arrives, the
    // rows it brings), its painting among them. The event loop paints the viewport once the
    // scene has taken in the rows the step showed and moved, as it does in the program; a
    // repaint forced before that painted every frame twice.
    static std::pair<double, double> step(ChatMessagesView* view, int delta, PaintCounter* painted, int* unpainted)
    {
        const int paintsBefore = painted->paints;
        const double processorBefore = threadProcessorMs();
        QElapsedTimer frame;
        frame.start();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + delta);
        QCoreApplication::processEvents();
        const double ms = frame.nsecsElapsed() / 1e6;
        const double processorMs = threadProcessorMs() - processorBefore;
        if (painted->paints == paintsBefore)
            ++*unpainted;
        return {ms, processorMs};
    }

    // Runs the event loop until `done` holds, looking after every event batch and at least
    // every millisecond, so that the time measured is not rounded up to a polling step.
    template <typename Done>
    static bool runUntil(Done done, int timeoutMs)
    {
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        look.start(1);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (!done())
            loop.exec();
        return done();
    }

private slots:
    void initTestCase()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        nuvv::sim::addAccount(anna, QStringLiteral("anna-secret"));
        nuvv::sim::addContacts(me, anna);
        NuvvTest::EngineAccount peer;
        QCOMPARE(peer.signIn(anna, QStringLiteral("anna-secret")), int(nuvv::NUVV_TALK_ERROR_NONE));
        QSignalSpy arrived(m_factory->talk(), &talk::Talk::eventsInserted);
        const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-30);
        for (int i = 0; i < eventCount; ++i) {
            nuvv::sim::setClock(first.addSecs(60 * i));
            peer.sendText(me, QStringLiteral("b%1").arg(i), bodyOf(i));
        }
        nuvv::sim::resetClock();
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), eventCount, 600000);

        // A chat opens in the main window, long after the first window of the process: the
        // platform's first-window costs (the font configuration read, the session bus the
        // window joins, which a test session may have to start) are not the timeline's.
        QLabel firstWindow(QStringLiteral("ZubbApp"));
        firstWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&firstWindow));
        QTest::qWait(500);
    }

    void cleanupTestCase() { m_factory.reset(); }

    // A peer's text of unclosed brackets, marked up as a timeline message: the time grows
    // with the length, not with its square. 150 KB once took 24 s.
    void hostileMessageText()
    {
        NuvvTest::EmoticonDriverFixture emoticons;
        emoticons.make();
        const int flags = SyntaxHighlighter::HighlightLinks | SyntaxHighlighter::HighlightEmoticons
            | SyntaxHighlighter::HighlightEmoji | SyntaxHighlighter::AnimateEmoticons;
        qint64 longestMs = 0;
        for (const int length : {5000, 10000, 20000, 40000, 150000}) {
            const QString text = QStringLiteral("[::").repeated(length / 3);
            QElapsedTimer timer;
            timer.start();
            QTextDocument document;
            new SyntaxHighlighter(flags, &document, emoticons.driver.get());
            document.setPlainText(text);
            longestMs = timer.elapsed();
            qInfo("highlighting %d characters of \"[::\": %lld ms", length, static_cast<long long>(longestMs));
        }
        QVERIFY2(longestMs < 1000, "150,000 characters take longer than a second");
    }

    void openAndScroll()
    {
        const qint64 closedKib = NuvvTest::PeakMemory::residentKib(0);
        QElapsedTimer open;
        open.start();
        ChatMessagesView view(m_factory->talk(), anna, m_factory->sessionManager(), m_factory->emoticonController());
        // As the chat page does right after creating the view.
        view.fetchMore();
        view.resize(480, 640);
        view.show();
        // When each half of the wait ended, so that a slow open tells which one held it up.
        qint64 rowsMs = -1;
        qint64 exposedMs = -1;
        const auto firstPageShown = [&] {
            if (rowsMs < 0 && view.model()->rowCount() >= ChatMessagesModel::pageSize)
                rowsMs = open.elapsed();
            if (exposedMs < 0 && view.windowHandle() && view.windowHandle()->isExposed())
                exposedMs = open.elapsed();
            return rowsMs >= 0 && exposedMs >= 0;
        };
        QVERIFY(runUntil(firstPageShown, 10000));
        QCOMPARE(view.model()->rowCount(), ChatMessagesModel::pageSize);
        view.viewport()->repaint();
        const qint64 openMs = open.elapsed();
        qInfo("open: %lld ms (view created to first page painted; rows in after %lld ms, window exposed after %lld ms)",
              openMs, rowsMs, exposedMs);

        PaintCounter painted(view.viewport());
        int unpainted = 0;
        const int stepSize = view.verticalScrollBar()->singleStep() * 3;
        FrameStats up;
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 1800000) {
            if (view.verticalScrollBar()->value() > 0) {
                up.add(step(&view, -stepSize, &painted, &unpainted));
                continue;
            }
            if (!view.model()->canFetchMore(QModelIndex()) && view.model()->rowCount() >= eventCount)
                break;
            // At the top: the next page is on its way.
            QTest::qWait(1);
        }
        // The figures of a run cut short still tell where time goes.
        up.print("scrolling up while pages arrive");
        QCOMPARE(view.model()->rowCount(), eventCount);
        // The pages the allocator keeps free go back to the system once the scrolling rests.
        QTest::qWait(2000);
        const qint64 loadedKib = NuvvTest::PeakMemory::residentKib(0);
        qInfo("memory: %.1f MiB before the chat opened, %.1f MiB at rest with its %d messages loaded: %.1f KB a "
              "loaded message (goal <= %.0f); longest stall scrolling back %.1f ms (goal <= %.0f)",
              closedKib / 1024.0, loadedKib / 1024.0, eventCount, (loadedKib - closedKib) * 1.024 / eventCount,
              loadedMessageBudgetKb, *std::max_element(up.frames.cbegin(), up.frames.cend()), stallBudgetMs);

        FrameStats down;
        while (view.verticalScrollBar()->value() < view.verticalScrollBar()->maximum())
            down.add(step(&view, stepSize, &painted, &unpainted));
        down.print("scrolling down");
        FrameStats whole{up.frames + down.frames, up.processor + down.processor};
        whole.print("whole run", false);
        // Every frame measured holds its painting.
        QCOMPARE(unpainted, 0);
    }
};

NUVV_TEST_MAIN(TestTimelineBenchmark)
#include "tst_timelinebenchmark.moc"
