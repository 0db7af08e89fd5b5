#include "testmain.h"

#include "nuvv/signinbounds.h"
#include "sim/accounttable.h"
#include "sim/loginchecks.h"

#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>

#include <QThread>

#include <algorithm>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace nuvv;

namespace {

const QString anna = QStringLiteral("anna@chat.example");
const QString password = QStringLiteral("secret");

// The process's address space bounded to what it maps now and `headroom` more, for the
// object's life: a thread whose stack is larger than the headroom cannot be made.
class LittleAddressSpaceLeft
{
public:
    explicit LittleAddressSpaceLeft(qint64 headroom)
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        const qint64 pages = statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ').value(0).toLongLong() : 0;
        m_set = pages > 0 && ::getrlimit(RLIMIT_AS, &m_previous) == 0;
        rlimit lowered = m_previous;
        lowered.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + headroom);
        m_set = m_set && ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~LittleAddressSpaceLeft()
    {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_previous);
    }
    LittleAddressSpaceLeft(const LittleAddressSpaceLeft&) = delete;
    LittleAddressSpaceLeft& operator=(const LittleAddressSpaceLeft&) = delete;

    bool isSet() const { return m_set; }

private:
    rlimit m_previous = {};
    bool m_set = false;
};

constexpr qint64 headroom = 512 * 1024 * 1024;
// Larger than the headroom: no checking thread can start under it.
constexpr qint64 hugeStack = 3LL * 1024 * 1024 * 1024;

// The answers of checks, as they come.
class Answers : public QObject
{
public:
    std::function<void(NUVV_TALK_ERROR_CODE)> collect()
    {
        return [this](NUVV_TALK_ERROR_CODE code) { codes.append(int(code)); };
    }
    bool waitFor(int count) { return QTest::qWaitFor([&] { return codes.size() >= count; }, 10000); }

    QVector<int> codes;
};

} // namespace

class TestLoginChecks : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_accounts = std::make_unique<sim::AccountTable>();
        m_accounts->add(anna, password);
    }

    void cleanup()
    {
        sim::LoginChecks::setStackBytes(0);
        m_gate.release(10000);
        m_accounts.reset();
    }

    // While no thread can be made, each login is refused after the pause rather than
    // waiting for good, and gives its place back: once threads can be made again, logins
    // are checked, however many were refused before. Nothing is left to wait for at the end.
    void loginsAreRefusedWhileNoThreadStarts()
    {
        auto checks = std::make_unique<sim::LoginChecks>(m_accounts.get());
        Answers answers;
        constexpr int refused = sim::signin::maxChecks + 4;
        sim::LoginChecks::setStackBytes(hugeStack);
        {
            LittleAddressSpaceLeft bounded(headroom);
            QVERIFY(bounded.isSet());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Sign-ins refused")));
            for (int i = 0; i < refused; ++i) {
                QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Thread creation error")));
                checks->check(anna, password, &answers, answers.collect());
            }
        }
        QVERIFY(answers.waitFor(refused));
        QCOMPARE(answers.codes, QVector<int>(refused, int(NUVV_TALK_ERROR_TIMEOUT)));

        sim::LoginChecks::setStackBytes(0);
        answers.codes.clear();
        checks->check(anna, password, &answers, answers.collect());
        checks->check(anna, QStringLiteral("guess"), &answers, answers.collect());
        QVERIFY(answers.waitFor(2));
        // Two threads check them side by side: either may answer first.
        std::sort(answers.codes.begin(), answers.codes.end());
        QVector<int> expected{int(NUVV_TALK_ERROR_NONE), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED)};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(answers.codes, expected);
        checks->waitForDone();
        checks.reset();
    }

    // One thread started before the others failed: logins wait for it and are all checked.
    void loginsWaitForTheThreadThatStarted()
    {
        sim::LoginChecks checks(m_accounts.get());
        Answers answers;
        checks.check(anna, password, &answers, answers.collect());
        QVERIFY(answers.waitFor(1));
        sim::LoginChecks::setStackBytes(hugeStack);
        {
            LittleAddressSpaceLeft bounded(headroom);
            QVERIFY(bounded.isSet());
            for (int i = 0; i < sim::signin::maxChecksPerAccount; ++i) {
                QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Thread creation error")));
                checks.check(anna, password, &answers, answers.collect());
            }
        }
        QVERIFY(answers.waitFor(1 + sim::signin::maxChecksPerAccount));
        QCOMPARE(answers.codes, QVector<int>(1 + sim::signin::maxChecksPerAccount, int(NUVV_TALK_ERROR_NONE)));
    }

    // Ending with checks waiting for a long check: only those underway finish, those
    // waiting are dropped unchecked, and no answer comes.
    void endingDropsTheChecksWaiting()
    {
        QAtomicInt checked;
        m_gate.tryAcquire(m_gate.available());
        QSemaphore* gate = &m_gate;
        m_accounts->setPasswordChecker([gate, &checked](const QString&, const QString&) {
            checked.fetchAndAddOrdered(1);
            gate->acquire();
            return true;
        });
        Answers answers;
        auto checks = std::make_unique<sim::LoginChecks>(m_accounts.get());
        for (int i = 0; i < sim::signin::maxChecks; ++i) {
            const QString jid = QStringLiteral("guest%1@chat.example").arg(i);
            m_accounts->add(jid, password);
            checks->check(jid, password, &answers, answers.collect());
        }
        QVERIFY(QTest::qWaitFor([&] { return checked.loadAcquire() >= sim::signin::checkingThreads; }, 10000));
        // The threads take no further check once the end began; the passes let those underway end.
        std::thread opener([gate] {
            QThread::msleep(500);
            gate->release(10000);
        });
        checks.reset();
        opener.join();
        QCOMPARE(checked.loadAcquire(), sim::signin::checkingThreads);
        QTest::qWait(0);
        QVERIFY(answers.codes.isEmpty());
    }

private:
    std::unique_ptr<sim::AccountTable> m_accounts;
    QSemaphore m_gate;
};

NUVV_TEST_GUILESS_MAIN(TestLoginChecks)
#include "tst_loginchecks.moc"
