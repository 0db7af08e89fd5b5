/*
 * Checks the list model of past earnings together with the wallet controller that fetches its
 * pages from a test service. fetchMore() leads to a page request, the service answers with JSON,
 * the wallet announces the page, and the model adds rows if it was waiting for that page. The
 * service and its request handler are set up once for all tests, while the session and the wallet
 * are made anew for each. Answers arrive through the event loop, so the tests wait for signals or
 * request counts before they compare.
 */
#include "models/earningshistorymodel.h"

#include "accountscontroller.h"
#include "backend/countryinfo.h"
#include "backend/earningshistory.h"
#include "models/countryinfolistmodel.h"
#include "support/network/signedinsession.h"
#include "testmain.h"
#include "testservice.h"
#include "walletcontroller.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QByteArray kToken("earnings-token");
// Both paths below contain this id, so a change has to be made in all three places.
const QString kAccountId = QStringLiteral("4711");
const QString kHistoryPath = QStringLiteral("/v1/wallet/accounts/4711/earnings/search");
const QString kEarningsPath = QStringLiteral("/v1/wallet/accounts/4711/earnings/balance");

QJsonObject earning(const QString& id, double amount, double donation)
{
    // The two countries differ, DE for the profile and FR for the earning, so a test can tell
    // which one a row used. The times are doubles, as JSON numbers are; whole values this far
    // below 2^53 read back exactly.
    return QJsonObject{{"accountId", kAccountId},     {"id", id},
                       {"profileCountry", "DE"},      {"countryCode", "FR"},
                       {"amount", amount},            {"autodonationAmount", donation},
                       {"earningDate", 1700000000000.0}, {"reportedDate", 1700000500000.0},
                       {"type", "SHOP"},              {"level", 3},
                       {"onHold", true}};
}

// The service writes the paging numbers as texts.
QJsonObject page(int number, int totalPages, const QJsonArray& earnings)
{
    // The element total follows from the page size, 3 pages giving 600, and doesn't depend on the
    // few entries a test puts in.
    return QJsonObject{{"pageNumber", QString::number(number)},
                       {"pageSize", "200"},
                       {"totalElementsNr", QString::number(totalPages * 200)},
                       {"totalPagesNr", QString::number(totalPages)},
                       {"earnings", earnings}};
}

Backend::EarningsHistory history(const QJsonObject& json)
{
    Backend::EarningsHistory parsed;
    parsed.fromJson(json);
    return parsed;
}

// toString() gives an empty text for a missing key and for a plain JSON number, so comparing the
// result with "-1" also checks that the request sends its number as a text.
QString pageNumberSent(const LoggedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object().value("pageNumber").toString();
}

// Converted to QImage because images compare by their pixels. A decoration that holds no pixmap
// ends up as a null image.
QImage picture(const QVariant& decoration)
{
    return decoration.value<QPixmap>().toImage();
}

QImage smallFlag(const QString& code)
{
    return CountryInfoListModel::flagPixmap(code, 0).toImage();
}

// Fills the process-wide flag cache the way the program does: by a country list build.
bool drawFlags(const QStringList& codes)
{
    AccountsController accounts;
    CountryInfoListModel countries(&accounts);
    // Watches before the countries are handed over, so the reset at the end of the build can't be
    // missed.
    QSignalSpy built(&countries, &QAbstractItemModel::modelReset);
    QHash<QString, Backend::CountryInfo> info;
    for (const QString& code : codes)
        info.insert(code, Backend::CountryInfo(code));
    accounts.onRequestedCountriesInfoReceived(info, "flags");
    // wait() counts only signals that come while it runs, so this relies on the build finishing
    // after the call above has returned. False means that no reset came within ten seconds.
    return built.wait(10000);
}

} // namespace

class TestEarningsHistoryModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void donationRows_data();
    void donationRows();
    void flagsOfTheRows();
    void emptyPageChangesNothing();
    void pagingStopsAtTheLastPage();
    void pageOfAnotherRequesterAddsNothing();
    void firstPageAskedAgainWhileWaitingAddsNothing();
    void earningsUpdateStartsOver();
    void failedPageIsAskedAgain();
    void clearedWalletEmptiesTheModel();
    void keptPageIsShownAtOnce();

private:
    // Answers every history request with the page it asks for (the first for -1).
    void servePages(int totalPages);
    bool waitForRequests(int count);

    // Declared first and therefore destroyed last, after the session that init() makes from it.
    TestService m_service;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<WalletController> m_wallet;
    // Set by the tests and read in the request handler; being atomic, it can be read there even if
    // the handler runs in another thread.
    std::atomic<int> m_totalPages{1};
};

void TestEarningsHistoryModel::initTestCase()
{
    // Lets file paths that begin with "qrc:" resolve to the built-in resources, which QFile by
    // itself knows only in the ":/" form.
    QDir::addSearchPath(QStringLiteral("qrc"), QStringLiteral(":/"));
    // Drawn once for the whole run, because the flag cache belongs to the process;
    // flagsOfTheRows() needs both flags in it.
    QVERIFY(drawFlags({QStringLiteral("FR"), QStringLiteral("DE")}));
    QVERIFY(startServiceForRequests(m_service));
    m_service.handle("POST", kHistoryPath, [this](const LoggedRequest& request) {
        // Both -1 and a text that is no number end up as page 0. A request for -1 thus gets the
        // entry p0, and one for 2 gets p2.
        const int asked = std::max(0, pageNumberSent(request).toInt());
        const QJsonArray earnings{earning(QStringLiteral("p%1").arg(asked), 1.0, 0.0)};
        return TestAnswer::withStatus(200, QJsonDocument(page(asked, m_totalPages, earnings)).toJson());
    });
}

void TestEarningsHistoryModel::init()
{
    m_session = NuvvTest::signedInSession(m_service, kToken);
    QVERIFY(m_session);
    m_wallet = std::make_unique<WalletController>(m_session.get());
    // The requests go to a path with the account id in it, so it is set before a test can ask for
    // a page.
    m_wallet->setAccountId(kAccountId);
}

void TestEarningsHistoryModel::cleanup()
{
    // The wallet goes first because it was given a bare pointer to the session.
    m_wallet.reset();
    m_session.reset();
}

// The handler reads the count anew at each request, so a call counts from the next answer on. The
// value stays for later tests until one of them sets another.
void TestEarningsHistoryModel::servePages(int totalPages)
{
    m_totalPages = totalPages;
    // Without answers of its own the path goes to the handler.
    m_service.script("POST", kHistoryPath, {});
}

bool TestEarningsHistoryModel::waitForRequests(int count)
{
    // Asks for the exact count: once more requests than expected have gone out, the condition
    // can't come true again and the wait ends with false after ten seconds.
    return QTest::qWaitFor([&] { return m_service.requestCount(kHistoryPath) == count; }, 10000);
}

void TestEarningsHistoryModel::donationRows_data()
{
    QTest::addColumn<double>("donation");
    QTest::addColumn<QList<double>>("amounts");

    // The list holds the expected amount of each row: the earning first, then a row for the
    // donation if there is one.
    QTest::newRow("half a unit donated") << 0.5 << QList<double>{2.25, 0.5};
    QTest::newRow("nothing donated") << 0.0 << QList<double>{2.25};
    // Above zero, yet no donation: a comparison with exactly 0.0 would add a second row here.
    QTest::newRow("tiny rounding rest") << 1e-13 << QList<double>{2.25};
}

void TestEarningsHistoryModel::donationRows()
{
    QFETCH(double, donation);
    QFETCH(QList<double>, amounts);
    EarningsHistoryModel model(m_wallet.get());
    QSignalSpy received(&model, &EarningsHistoryModel::fetchedItemsReceived);

    // Hands the page over directly, with no request involved. The signal is counted right after
    // the call, so updateData() has to emit it before it returns.
    model.updateData(history(page(0, 1, {earning("e1", 2.25, donation)})));
    QCOMPARE(received.count(), 1);
    QCOMPARE(model.rowCount(), amounts.size());
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        QCOMPARE(index.data(EarningsHistoryModel::AmountRole).toDouble(), amounts.at(row));
        // Row 0 is the earning and row 1 the donation made from it. Of the roles checked in this
        // loop just the amount and the type differ; the id, the dates and the donated amount are
        // the same in both.
        QCOMPARE(index.data(EarningsHistoryModel::TypeRole).toInt(), row == 0 ? 2 : 128);
        QCOMPARE(index.data(EarningsHistoryModel::AutodonationAmountRole).toDouble(), donation);
        QCOMPARE(index.data(EarningsHistoryModel::AccountIdRole).toString(), kAccountId);
        QCOMPARE(index.data(EarningsHistoryModel::IdRole).toString(), QStringLiteral("e1"));
        QCOMPARE(index.data(EarningsHistoryModel::ProfileCountryRole).toString(), QStringLiteral("DE"));
        QCOMPARE(index.data(EarningsHistoryModel::CountryCodeRole).toString(), QStringLiteral("FR"));
        QCOMPARE(index.data(EarningsHistoryModel::EarningDateRole).toLongLong(), 1700000000000LL);
        QCOMPARE(index.data(EarningsHistoryModel::ReportedDateRole).toLongLong(), 1700000500000LL);
        QCOMPARE(index.data(EarningsHistoryModel::LevelRole).toInt(), 3);
        QCOMPARE(index.data(EarningsHistoryModel::OnHoldRole).toBool(), true);
        QVERIFY(!index.data(Qt::DisplayRole).isValid());
        QVERIFY(!(model.flags(index) & Qt::ItemIsEditable));
    }
}

void TestEarningsHistoryModel::flagsOfTheRows()
{
    EarningsHistoryModel model(m_wallet.get());
    QJsonObject global = earning("e2", 1.0, 0.0);
    // An earning without a country code reads as GLOBAL and shows the globe, the picture that an
    // empty code gives.
    global.remove("countryCode");
    model.updateData(history(page(0, 1, {earning("e1", 2.0, 0.5), global})));
    // Two earnings make three rows: e1 has a donation and takes two, e2 has none and takes one.
    QCOMPARE(model.rowCount(), 3);

    // Two drawn flags, told apart from each other and from the globe.
    const QImage france = smallFlag(QStringLiteral("FR"));
    const QImage germany = smallFlag(QStringLiteral("DE"));
    const QImage globe = smallFlag(QString());
    // If the flags had all fallen back to one picture, the comparisons further down would pass
    // without proving anything.
    QVERIFY(france != germany);
    QVERIFY(france != globe);
    QVERIFY(germany != globe);

    // A donation shows the user's own country, an earning the country it came from.
    QCOMPARE(picture(model.index(0, 0).data(Qt::DecorationRole)), france);
    QCOMPARE(picture(model.index(1, 0).data(Qt::DecorationRole)), germany);
    QCOMPARE(model.index(2, 0).data(EarningsHistoryModel::CountryCodeRole).toString(), QStringLiteral("GLOBAL"));
    QCOMPARE(picture(model.index(2, 0).data(Qt::DecorationRole)), globe);
    for (int row = 0; row < 3; ++row) {
        const QPixmap flag = model.index(row, 0).data(Qt::DecorationRole).value<QPixmap>();
        QVERIFY(!flag.isNull());
        // A pixmap's size is in device pixels. Dividing by the ratio gives the size on screen: at
        // a ratio of 2, a pixmap of 32 x 24 counts as 16 x 12.
        QCOMPARE(flag.size() / flag.devicePixelRatio(), QSize(16, 12));
        QCOMPARE(model.index(row, 0).data(EarningsHistoryModel::FlagSizeRole).toSize(), QSize(16, 12));
    }
}

void TestEarningsHistoryModel::emptyPageChangesNothing()
{
    // The answer speaks of nine pages but has no entry, so it may neither add a row nor end the
    // model's waiting.
    m_service.script("POST", kHistoryPath, {TestAnswer::withStatus(200, QJsonDocument(page(4, 9, {})).toJson())});
    EarningsHistoryModel model(m_wallet.get());
    QSignalSpy received(&model, &EarningsHistoryModel::fetchedItemsReceived);
    QSignalSpy pages(m_wallet.get(), &WalletController::earningsHistoryPageReceived);

    model.fetchMore(QModelIndex());
    // Waits for the wallet's signal, because the model sends none for an empty page.
    QVERIFY(pages.wait(10000));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(received.isEmpty());
    // Still waiting for a page with entries: nothing more is asked.
    QVERIFY(!model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    // A request that must not happen can't be waited for, so the event loop gets a short while in
    // which a wrong one would show up.
    QTest::qWait(100);
    QCOMPARE(m_service.requestCount(kHistoryPath), 1);
}

void TestEarningsHistoryModel::pagingStopsAtTheLastPage()
{
    servePages(3);
    EarningsHistoryModel model(m_wallet.get());
    QSignalSpy received(&model, &EarningsHistoryModel::fetchedItemsReceived);

    for (int fetched = 1; fetched <= 4; ++fetched) {
        QVERIFY(model.canFetchMore(QModelIndex()));
        model.fetchMore(QModelIndex());
        // Turns false with the request itself, before its answer, which keeps a view from asking
        // for the same page twice.
        QVERIFY(!model.canFetchMore(QModelIndex()));
        QVERIFY(QTest::qWaitFor([&] { return received.count() == fetched; }, 10000));
    }
    // This fifth call sends nothing, although canFetchMore() still answers true below. The end of
    // the pages shows in the missing request, not in canFetchMore().
    model.fetchMore(QModelIndex());
    QTest::qWait(100);

    QStringList asked;
    for (const LoggedRequest& request : m_service.requests(kHistoryPath))
        asked << pageNumberSent(request);
    // The answer to -1 is numbered 0, so the next page asked is 1. With a total of 3, page 3 is
    // still asked and is the last.
    QCOMPARE(asked, QStringList({"-1", "1", "2", "3"}));
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.index(3, 0).data(EarningsHistoryModel::IdRole).toString(), QStringLiteral("p3"));
    QVERIFY(model.canFetchMore(QModelIndex()));
}

void TestEarningsHistoryModel::pageOfAnotherRequesterAddsNothing()
{
    servePages(3);
    EarningsHistoryModel model(m_wallet.get());
    QSignalSpy pages(m_wallet.get(), &WalletController::earningsHistoryPageReceived);

    m_wallet->requestEarningsHistory(1, 200);
    QVERIFY(pages.wait(10000));
    QCOMPARE(m_wallet->earningsHistory().earnings().size(), 1);
    // The wallet keeps the page, but the model didn't ask for it and leaves it alone. Its own
    // place doesn't move either: its first request is still for -1.
    QCOMPARE(model.rowCount(), 0);

    model.fetchMore(QModelIndex());
    QVERIFY(pages.wait(10000));
    QCOMPARE(pageNumberSent(m_service.requests(kHistoryPath).last()), QStringLiteral("-1"));
    QCOMPARE(model.rowCount(), 1);
}

// A refresh at a reconnect asks for the first page again while the model waits for its next
// one: that answer adds no row, whichever comes first, and each page shows once.
void TestEarningsHistoryModel::firstPageAskedAgainWhileWaitingAddsNothing()
{
    servePages(3);
    EarningsHistoryModel model(m_wallet.get());
    QSignalSpy received(&model, &EarningsHistoryModel::fetchedItemsReceived);
    QSignalSpy pages(m_wallet.get(), &WalletController::earningsHistoryPageReceived);
    model.fetchMore(QModelIndex());
    QVERIFY(received.wait(10000));

    m_wallet->requestEarningsHistory();
    model.fetchMore(QModelIndex());
    // The wallet announces three pages, p0 twice and p1 once, of which just two may reach the
    // rows.
    QVERIFY(QTest::qWaitFor([&] { return pages.count() == 3; }, 10000));
    QTest::qWait(100);
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.index(row, 0).data(EarningsHistoryModel::IdRole).toString();
    QCOMPARE(ids, QStringList({"p0", "p1"}));
    QCOMPARE(received.count(), 2);
}

void TestEarningsHistoryModel::earningsUpdateStartsOver()
{
    servePages(3);
    // Answers the balance request that updateEarningsBalance() causes below, after which the
    // wallet signals the history update.
    m_service.script("GET", kEarningsPath, {TestAnswer::withStatus(200, "{\"balance\": \"9\", \"delta\": \"3\"}")});
    EarningsHistoryModel model(m_wallet.get());
    QSignalSpy received(&model, &EarningsHistoryModel::fetchedItemsReceived);
    model.fetchMore(QModelIndex());
    QVERIFY(received.wait(10000));
    model.fetchMore(QModelIndex());
    QVERIFY(received.wait(10000));
    QCOMPARE(model.rowCount(), 2);

    QSignalSpy updated(m_wallet.get(), &WalletController::earningsHistoryUpdate);
    // Created after the paging, so the one reset it counts belongs to the update.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    m_wallet->updateEarningsBalance();
    QVERIFY(updated.wait(10000));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(reset.count(), 1);

    model.fetchMore(QModelIndex());
    QVERIFY(received.wait(10000));
    // Dropping the rows isn't enough. If the paging kept its place after p0 and p1, this request
    // would ask for page 2.
    QCOMPARE(pageNumberSent(m_service.requests(kHistoryPath).last()), QStringLiteral("-1"));
    QCOMPARE(model.rowCount(), 1);
}

void TestEarningsHistoryModel::failedPageIsAskedAgain()
{
    m_service.script("POST", kHistoryPath,
                     {TestAnswer::withStatus(200, QJsonDocument(page(0, 3, {earning("e1", 1, 0)})).toJson()),
                      TestAnswer::withStatus(500)});
    EarningsHistoryModel model(m_wallet.get());
    QSignalSpy received(&model, &EarningsHistoryModel::fetchedItemsReceived);
    QSignalSpy failed(m_wallet.get(), &WalletController::earningsHistoryRequestFailed);
    model.fetchMore(QModelIndex());
    QVERIFY(received.wait(10000));

    model.fetchMore(QModelIndex());
    QVERIFY(failed.wait(15000));
    // A failure ends the waiting, unlike an empty page; otherwise the list could never be
    // continued.
    QVERIFY(model.canFetchMore(QModelIndex()));
    QCOMPARE(model.rowCount(), 1);
    // Read here instead of assumed, so the test doesn't depend on how many requests the failed try
    // took.
    const int sent = m_service.requestCount(kHistoryPath);
    model.fetchMore(QModelIndex());
    QVERIFY(waitForRequests(sent + 1));
    // The failed page wasn't counted as shown, so the same number is asked again.
    QCOMPARE(pageNumberSent(m_service.requests(kHistoryPath).last()), QStringLiteral("1"));
}

void TestEarningsHistoryModel::clearedWalletEmptiesTheModel()
{
    EarningsHistoryModel model(m_wallet.get());
    model.updateData(history(page(0, 3, {earning("e1", 1, 0)})));
    QCOMPARE(model.rowCount(), 1);

    m_wallet->clear();
    // The rows are gone as soon as clear() returns, with no turn of the event loop between.
    QCOMPARE(model.rowCount(), 0);
    servePages(3);
    m_wallet->setAccountId(kAccountId);
    model.fetchMore(QModelIndex());
    QVERIFY(waitForRequests(1));
    QCOMPARE(pageNumberSent(m_service.requests(kHistoryPath).first()), QStringLiteral("-1"));
}

void TestEarningsHistoryModel::keptPageIsShownAtOnce()
{
    servePages(2);
    QSignalSpy pages(m_wallet.get(), &WalletController::earningsHistoryPageReceived);
    // The first page, as the sign-in refresh asks for it.
    m_wallet->requestEarningsHistory();
    QVERIFY(pages.wait(10000));

    EarningsHistoryModel model(m_wallet.get());
    // The model was made after the page came in and has sent no request, so this row comes from
    // the page the wallet keeps.
    QCOMPARE(model.rowCount(), 1);
    model.fetchMore(QModelIndex());
    QVERIFY(QTest::qWaitFor([&] { return model.rowCount() == 2; }, 10000));
    // The kept page counts as fetched: the model goes on with page 1 instead of starting at -1.
    QCOMPARE(pageNumberSent(m_service.requests(kHistoryPath).last()), QStringLiteral("1"));
}

// QPixmap needs a GUI application object, so a main without one wouldn't do for this test.
NUVV_TEST_MAIN(TestEarningsHistoryModel)

#include "tst_earningshistorymodel.moc"
