/*
 * Checks the history model against a real DoGoodController that talks to a scripted local service.
 * Requesting the status replaces the model's rows, which are sorted from oldest to newest.
 * fetchMore() then asks the history path for entries older than the first row and adds them on
 * top. The tests follow hasMore() and isFetching() through success, an empty batch, a failure and
 * an empty model. The service lives as long as the test object, while session, controller and
 * model belong to a single test function.
 */
#include "models/dogoodhistorymodel.h"

#include "dogoodcontroller.h"
#include "support/network/signedinsession.h"
#include "testmain.h"
#include "testservice.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QByteArray kToken("history-token");
const QString kStatusPath = QStringLiteral("/v3/do-good/status");
const QString kHistoryPath = QStringLiteral("/v3/do-good/history");

QJsonObject entry(const QString& id, qint64 time)
{
    return QJsonObject{{"id", id}, {"time", double(time)}, {"amount", "0.10"}, {"status", "INCREASED"}};
}

// Status and history answers have the same form, so one helper serves both paths. Only the items
// vary; the other fields are fixed fillers.
TestAnswer itemsAnswer(const QJsonArray& items)
{
    const QJsonObject state{{"expireTime", 0.0}, {"counter", 1}, {"highscore", 1}, {"items", items}};
    return TestAnswer::withStatus(200, QJsonDocument(state).toJson(QJsonDocument::Compact));
}

QList<qint64> timesShown(const QAbstractItemModel& model)
{
    QList<qint64> times;
    for (int row = 0; row < model.rowCount(); ++row)
        times.append(model.index(row, 0).data(DoGoodHistoryModel::TimeRole).toLongLong());
    return times;
}

} // namespace

class TestDoGoodHistoryModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsOldestFirst();
    void oneRequestForTwoFetches();
    void emptyBatchEndsPaging();
    void failureLetsPagingGoOn();
    void emptyModelFetchesNothing();

private:
    // The controller's state becomes `items`; the model (made at first) shows them.
    void showState(const QJsonArray& items);

    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<DoGoodController> m_controller;
    std::unique_ptr<DoGoodHistoryModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestDoGoodHistoryModel::initTestCase()
{
    QVERIFY(startServiceForRequests(m_service));
}

void TestDoGoodHistoryModel::init()
{
    m_session = NuvvTest::signedInSession(m_service, kToken);
    QVERIFY(m_session);
    m_controller = std::make_unique<DoGoodController>(m_session.get());
}

void TestDoGoodHistoryModel::cleanup()
{
    // Reverse order of creation: the tester points to the model, the model to the controller and
    // the controller to the session, so each goes before what it uses.
    m_tester.reset();
    m_model.reset();
    m_controller.reset();
    m_session.reset();
}

void TestDoGoodHistoryModel::showState(const QJsonArray& items)
{
    // Made while empty: the tester calls fetchMore once when it attaches.
    if (!m_model) {
        m_model = std::make_unique<DoGoodHistoryModel>(m_controller.get());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // The answer must be scripted before the request goes out, and the spy must exist by then too.
    // The wait allows ten seconds for the way through the service.
    m_service.script("GET", kStatusPath, {itemsAnswer(items)});
    QSignalSpy changed(m_controller.get(), &DoGoodController::doGoodChanged);
    m_controller->requestDoGood();
    QVERIFY(changed.wait(10000));
}

void TestDoGoodHistoryModel::rowsOldestFirst()
{
    // Given out of order, so the times 30, 10, 20 must come out as 10, 20, 30.
    showState({entry("c", 30), entry("a", 10), entry("b", 20)});
    QCOMPARE(timesShown(*m_model), (QList<qint64>{10, 20, 30}));
    QCOMPARE(m_model->index(0, 0).data(DoGoodHistoryModel::IdRole).toString(), QStringLiteral("a"));
    QCOMPARE(m_model->index(0, 0).data(DoGoodHistoryModel::StatusRole).toInt(), int(Backend::DoGoodItem::INCREASED));
    QCOMPARE(m_model->index(0, 0).data(DoGoodHistoryModel::AmountRole).toString(), QStringLiteral("0.10"));
    QVERIFY(!(m_model->flags(m_model->index(0, 0)) & Qt::ItemIsEditable));
    // Any entry at all means there may be older ones. Only an empty batch proves the end.
    QVERIFY(m_model->hasMore());
    QVERIFY(!m_model->isFetching());

    // A model made over a controller that already holds a state shows it at once.
    const DoGoodHistoryModel second(m_controller.get());
    QCOMPARE(timesShown(second), (QList<qint64>{10, 20, 30}));
    QVERIFY(second.hasMore());
}

void TestDoGoodHistoryModel::oneRequestForTwoFetches()
{
    showState({entry("c", 30), entry("a", 10), entry("b", 20)});
    // Just one answer is scripted, since the second fetchMore() must notice the running request
    // and send nothing.
    m_service.script("POST", kHistoryPath, {itemsAnswer({entry("old", 5)})});
    QSignalSpy received(m_model.get(), &DoGoodHistoryModel::fetchedItemsReceived);
    m_model->fetchMore({});
    m_model->fetchMore({});
    QVERIFY(m_model->isFetching());
    QVERIFY(received.wait(10000));
    QCOMPARE(m_service.requestCount(kHistoryPath), 1);
    // Paging goes by id: "a" has the lowest time, 10, and is thus the first row, so the service is
    // asked for entries older than it.
    QCOMPARE(m_service.requests(kHistoryPath).first().body, QByteArray("{\"olderThanId\":\"a\"}"));
    QCOMPARE(timesShown(*m_model), (QList<qint64>{5, 10, 20, 30}));
    QVERIFY(!m_model->isFetching());
    // The batch held an entry, so paging may go on from the new first row.
    QVERIFY(m_model->hasMore());
}

void TestDoGoodHistoryModel::emptyBatchEndsPaging()
{
    showState({entry("a", 10)});
    // An answer without items is the service's sign that nothing older exists. It leaves the rows
    // alone and switches hasMore() off.
    m_service.script("POST", kHistoryPath, {itemsAnswer({})});
    QSignalSpy received(m_model.get(), &DoGoodHistoryModel::fetchedItemsReceived);
    m_model->fetchMore({});
    QVERIFY(received.wait(10000));
    QCOMPARE(m_model->rowCount(), 1);
    QVERIFY(!m_model->hasMore());
    QVERIFY(!m_model->isFetching());
}

void TestDoGoodHistoryModel::failureLetsPagingGoOn()
{
    showState({entry("a", 10)});
    m_service.script("POST", kHistoryPath, {TestAnswer::withStatus(500)});
    // A failure is reported by the controller and brings no batch, so the test waits for its
    // signal rather than the model's.
    QSignalSpy failed(m_controller.get(), &DoGoodController::requestFailed);
    m_model->fetchMore({});
    QVERIFY(failed.wait(10000));
    QVERIFY(!m_model->isFetching());
    // A failed request says nothing about older entries, so hasMore() stays on and a later
    // fetchMore() can try again.
    QVERIFY(m_model->hasMore());
    QCOMPARE(m_model->rowCount(), 1);
}

void TestDoGoodHistoryModel::emptyModelFetchesNothing()
{
    showState({});
    // Without a row there is no id to ask from, so the model offers no paging and fetchMore() must
    // send no request.
    QVERIFY(!m_model->hasMore());
    m_model->fetchMore({});
    QVERIFY(!m_model->isFetching());
    QCOMPARE(m_service.requestCount(kHistoryPath), 0);

    // A new state replaces the rows.
    showState({entry("a", 10)});
    QCOMPARE(m_model->rowCount(), 1);
    // An empty state must also clear rows already shown and end paging with them.
    showState({});
    QCOMPARE(m_model->rowCount(), 0);
    QVERIFY(!m_model->hasMore());
}

NUVV_TEST_MAIN(TestDoGoodHistoryModel)
#include "tst_dogoodhistorymodel.moc"
