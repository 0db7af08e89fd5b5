/*
 * Checks how the combined earnings model turns service replies into rows and into the wait before
 * its next request. A test service answers from a script, so each test scripts its answers, calls
 * fetch() and then looks at the model. The service lives as long as the test class, while session,
 * model and model tester are built anew for each test and data row.
 */
#include "models/combinedearningsmodel.h"

#include "support/network/signedinsession.h"
#include "testmain.h"
#include "testservice.h"
#include "util/timing.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <climits>
#include <memory>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QByteArray kToken("earnings-token");
const QString kEarningsPath = QStringLiteral("/v3/fivetabs/combined-earnings");

// The default label is derived from the id, "Shop" giving "Shop label", so a test can tell a label
// taken from the reply from one the model supplies.
QJsonObject source(const QString& id, int order)
{
    return QJsonObject{{"id", id}, {"defaultLabel", id + " label"}, {"value", "12"}, {"valueType", "ZUBB_COIN"},
                       {"groupId", 1}, {"order", order}};
}

TestAnswer earningsAnswer(qint64 date, qint64 expireTime, qint64 interval, const QJsonArray& items)
{
    // Doubles hold whole numbers exactly up to 2^53, so even the largest expiry used here, 2^40,
    // goes into the reply unchanged.
    const QJsonObject body{{"id", "COMBINED_EARNINGS_TAB"}, {"date", double(date)}, {"expireTime", double(expireTime)},
                           {"refreshInterval", double(interval)}, {"items", items}};
    return TestAnswer::withStatus(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

const QJsonArray kOneSource{source("total", 1)};

} // namespace

class TestCombinedEarningsModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refreshWait_data();
    void refreshWait();
    void expiredAnswerIsAskedAgainLater();
    void rowsOfEachSource();
    void replyWithoutRows_data();
    void replyWithoutRows();
    void failureKeepsRowsAndTimer();

private:
    bool fetch();

    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<CombinedEarningsModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestCombinedEarningsModel::initTestCase()
{
    QVERIFY(startServiceForRequests(m_service));
}

void TestCombinedEarningsModel::init()
{
    m_session = NuvvTest::signedInSession(m_service, kToken);
    QVERIFY(m_session);
    m_model = std::make_unique<CombinedEarningsModel>(m_session.get());
    // In QtTest mode a broken model rule, such as rows changing without the matching signals,
    // fails the running test instead of only being logged.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestCombinedEarningsModel::cleanup()
{
    // The tester watches the model, and the model was built on the session's raw pointer, so they
    // go in reverse order of creation.
    m_tester.reset();
    m_model.reset();
    m_session.reset();
}

bool TestCombinedEarningsModel::fetch()
{
    // The spy has to exist before the request. wait() counts only signals emitted after it starts,
    // so the change must come from the event loop; ten seconds without one give false.
    QSignalSpy changed(m_model.get(), &CombinedEarningsModel::combinedEarningsChanged);
    m_model->requestCombinedEarnings();
    return changed.wait(10000);
}

void TestCombinedEarningsModel::refreshWait_data()
{
    // The expected wait is the smaller of the interval and expireTime minus the reply's date of
    // 1000. An expiry of 61000 leaves 60000, so an interval of 30000 wins and one of 90000 loses.
    // Zero and negative intervals are ignored.
    QTest::addColumn<qint64>("expireTime");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<int>("wait");
    QTest::newRow("interval first") << qint64(61000) << qint64(30000) << 30000;
    QTest::newRow("expiry first") << qint64(61000) << qint64(90000) << 60000;
    QTest::newRow("no interval") << qint64(61000) << qint64(0) << 60000;
    QTest::newRow("negative interval") << qint64(61000) << qint64(-5) << 60000;
    // 2^40 - 1000 is far above INT_MAX, 2147483647, so the wait has to be capped rather than cut
    // down to 32 bits.
    QTest::newRow("beyond what a timer holds") << (qint64(1) << 40) << qint64(0) << INT_MAX;
}

void TestCombinedEarningsModel::refreshWait()
{
    QFETCH(qint64, expireTime);
    QFETCH(qint64, interval);
    QCOMPARE(m_model->date(), 0);
    m_service.script("GET", kEarningsPath, {earningsAnswer(1000, expireTime, interval, kOneSource)});
    QVERIFY(fetch());
    QCOMPARE(m_model->date(), 1000);
    QVERIFY(m_model->refreshTimer()->isActive());
    QTEST(m_model->refreshTimer()->interval(), "wait");
}

void TestCombinedEarningsModel::expiredAnswerIsAskedAgainLater()
{
    // Date and expiry are both 1000, which leaves a wait of 0. Used as it is, that would send
    // requests back to back, so a fixed wait is expected instead, even though the interval is
    // valid.
    m_service.script("GET", kEarningsPath, {earningsAnswer(1000, 1000, 30000, kOneSource)});
    QVERIFY(fetch());
    QVERIFY(m_model->refreshTimer()->isActive());
    QCOMPARE(m_model->refreshTimer()->interval(), Timing::scaled(60000));
    QTest::qWait(200);
    QCOMPARE(m_service.requestCount(kEarningsPath), 1);
}

void TestCombinedEarningsModel::rowsOfEachSource()
{
    m_service.script("GET", kEarningsPath,
                     {earningsAnswer(1000, 61000, 30000,
                                     {source("total", 1), source("missed", 2), source("networkhealth", 3),
                                      source("computer", 4), source("Shop", 5)})});
    QVERIFY(fetch());
    QCOMPARE(m_model->rowCount(), 5);
    struct Expected
    {
        const char* label;
        const char* background;
        QColor foreground;
        bool enabled;
    };
    // The first four ids get labels the model supplies; "Shop" keeps its default label. An invalid
    // QColor equals only another invalid one, so black would not pass for it.
    const Expected expected[] = {
        {"Total", "#ffc44c", QColor("#74C31A"), false},
        {"Missed Earnings", "#ffc44c", QColor("#F82942"), false},
        {"Network Health", "#fc598e", QColor(), false},
        {"Computer & Web", "#fc598e", QColor(), true},
        {"Shop label", "#9a327d", QColor(), false},
    };
    for (int row = 0; row < 5; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        QCOMPARE(index.data().toString(), QString::fromUtf8(expected[row].label));
        QCOMPARE(index.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(expected[row].background));
        QCOMPARE(index.data(Qt::ForegroundRole).value<QBrush>().color(), expected[row].foreground);
        QCOMPARE(bool(m_model->flags(index) & Qt::ItemIsEnabled), expected[row].enabled);
        QVERIFY(!(m_model->flags(index) & Qt::ItemIsEditable));
        QVERIFY(!index.data(Qt::DecorationRole).value<QIcon>().isNull());
        QCOMPARE(index.data(CombinedEarningsModel::ValueRole).toString(), QStringLiteral("12"));
    }
    QCOMPARE(m_model->index(4, 0).data(CombinedEarningsModel::SourceKeyRole).toString(), QStringLiteral("Shop"));
}

void TestCombinedEarningsModel::replyWithoutRows_data()
{
    QTest::addColumn<QByteArray>("body");
    // Interval and expiry are valid and would give a wait of 30000 with rows, so the stopped timer
    // is due to the empty list alone.
    QTest::newRow("no items") << QJsonDocument(QJsonObject{{"id", "COMBINED_EARNINGS_TAB"}, {"date", 1000.0}, {"expireTime", 61000.0},
                                                           {"refreshInterval", 30000.0}, {"items", QJsonArray()}})
                                     .toJson();
    QTest::newRow("malformed") << QByteArray("{\"items\": [");
}

void TestCombinedEarningsModel::replyWithoutRows()
{
    QFETCH(QByteArray, body);
    m_service.script("GET", kEarningsPath, {TestAnswer::withStatus(200, body)});
    QVERIFY(fetch());
    QCOMPARE(m_model->rowCount(), 0);
    QVERIFY(!m_model->refreshTimer()->isActive());
}

void TestCombinedEarningsModel::failureKeepsRowsAndTimer()
{
    m_service.script("GET", kEarningsPath,
                     {earningsAnswer(1000, 61000, 30000, kOneSource), TestAnswer::withStatus(500)});
    QVERIFY(fetch());
    QSignalSpy changed(m_model.get(), &CombinedEarningsModel::combinedEarningsChanged);
    m_model->requestCombinedEarnings();
    QTRY_COMPARE(m_service.requestCount(kEarningsPath), 2);
    // The count shows only that the request reached the service; the pause gives the model time to
    // handle the 500 before the signals are checked.
    QTest::qWait(100);
    QVERIFY(changed.isEmpty());
    QCOMPARE(m_model->rowCount(), 1);
    QVERIFY(m_model->refreshTimer()->isActive());
    QCOMPARE(m_model->refreshTimer()->interval(), 30000);
}

NUVV_TEST_MAIN(TestCombinedEarningsModel)
#include "tst_combinedearningsmodel.moc"
