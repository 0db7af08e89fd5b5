#include "signedin.h"
#include "support/core/callscript.h"
#include "testmain.h"

#include "activity_v2/callsview.h"
#include "mainwindow/callpopupwidget.h"
#include "shell/qmlsceneview.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "util/usableprocessors.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace {

const QString me = QStringLiteral("answer@talk.zubbapp.example");

// Keeps every core this process may use but one busy while it lives: under `taskset -c 0,1`
// one spinning thread, not one for each core of the machine.
class BusyCores
{
public:
    BusyCores()
    {
        const int count = qMax(1, Util::usableProcessorCount() - 1);
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back(QThread::create([this] {
                volatile quint64 spin = 0;
                while (!m_stop)
                    spin = spin + 1;
            }));
            m_threads.back()->start();
        }
    }
    ~BusyCores()
    {
        m_stop = true;
        for (const auto& thread : m_threads)
            thread->wait();
    }
    int count() const { return int(m_threads.size()); }

private:
    std::atomic_bool m_stop{false};
    std::vector<std::unique_ptr<QThread>> m_threads;
};

// Notes the first paint of a widget after it was armed.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    void arm() { painted = false; }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    bool painted = true;
};

} // namespace

// Answer to the call pop-up's in-call state (its list painted with the running call), for
// the first video call after start, which loads the media module, and for the second.
class TestAnswerBenchmark : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    NuvvTest::CallScript m_script;

    talk::MediaEngine* media() const { return m_factory->mediaEngine(); }

    // Milliseconds from the answer (the engine confirming at once) to the pop-up's paint
    // of the answered call; -1 when it never came.
    qint64 answerToInCall(CallPopupWidget* popup, const QString& id, const QString& remote)
    {
        nuvv::sim::CallSpec scripted;
        scripted.id = id;
        scripted.remoteJid = remote;
        scripted.incoming = true;
        scripted.video = true;
        nuvv::ICallInstance* engineCall = m_script.call(scripted);
        nuvv::sim::CallSessionSpec party;
        party.id = id + QStringLiteral("-party");
        party.jid = remote + QStringLiteral("/desk");
        party.state = nuvv::CALL_SESSION_RINGING;
        nuvv::ICallSession* caller = nuvv::sim::addCallSession(engineCall, party);
        talk::CallInstance* call = media()->callInstance(remote);
        if (!call || !QTest::qWaitFor([&] { return popup->isVisible(); }, 5000)
            || !QTest::qWaitForWindowExposed(popup))
            return -1;
        PaintWatch paints(popup->callsView()->viewport());
        QTest::qWait(200);

        QElapsedTimer answered;
        answered.start();
        call->accept(true);
        nuvv::sim::setCallSessionState(caller, nuvv::CALL_SESSION_ACTIVE);
        paints.arm();
        if (!QTest::qWaitFor([&] { return call->isInProgress() && paints.painted; }, 30000))
            return -1;
        const qint64 elapsed = answered.elapsed();
        // The picture follows.
        const bool pictured = QTest::qWaitFor([&] { return popup->videoView() && popup->videoView()->isVisible(); }, 30000);
        nuvv::sim::destroyCall(engineCall);
        const bool ended = QTest::qWaitFor([&] { return !media()->hasActiveCalls(); }, 5000);
        return pictured && ended ? elapsed : -1;
    }

private slots:
    void initTestCase()
    {
        m_factory = NuvvTest::signedInForCalls(me, m_script);
        QVERIFY(m_factory);
    }
    void cleanupTestCase() { m_factory.reset(); }

    void firstAndSecondAnswer()
    {
        CallPopupWidget popup(m_factory->callsModel(), media(), m_factory->sessionManager());
        connect(media(), &talk::MediaEngine::callInitiated, &popup, &CallPopupWidget::onCallInitiated);
        connect(media(), &talk::MediaEngine::callDestroyed, &popup, &CallPopupWidget::onCallDestroyed);
        const BusyCores busy;
        const qint64 first = answerToInCall(&popup, QStringLiteral("first"), QStringLiteral("anna@talk.zubbapp.example"));
        const qint64 second = answerToInCall(&popup, QStringLiteral("second"), QStringLiteral("bob@talk.zubbapp.example"));
        qInfo("Answer to in-call state with %d other cores busy: first call %lld ms, second call %lld ms (target: the "
              "first within 300 ms of the second)",
              busy.count(), first, second);
        QVERIFY(first >= 0 && second >= 0);
    }
};

NUVV_TEST_MAIN(TestAnswerBenchmark)
#include "tst_answerbenchmark.moc"
