/*
 * Feeds country lists and call rates to an AccountsController and checks what CountryInfoListModel
 * makes of them: row order, flags, texts and change signals. A new country list is built into rows
 * on the global thread pool and arrives later as a model reset, so most tests go through
 * showCountries(), which waits for that reset. Rates and the prefix switch act on the existing
 * rows and announce themselves through dataChanged at once. Flags are also asked for through the
 * static flagPixmap(), where a globe stands for a missing flag. Each test function gets a new
 * controller, model and tester.
 */
#include "models/countryinfolistmodel.h"

#include "accountscontroller.h"
#include "backend/callrateinfo.h"
#include "backend/countrynames.h"
#include "testmain.h"
#include "util/formatting.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QSvgRenderer>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

// Makes the service's list for the given codes. No name is set, so the names the model shows must
// come from the code. DE gets the prefix 49 and all others get 1, which is enough to recognise
// Germany's row.
QHash<QString, Backend::CountryInfo> countries(const QStringList& codes)
{
    QHash<QString, Backend::CountryInfo> result;
    for (const QString& code : codes) {
        Backend::CountryInfo country(code);
        country.setParentPrefix(code == QLatin1String("DE") ? QStringLiteral("49") : QStringLiteral("1"));
        result.insert(code, country);
    }
    return result;
}

// Reads the codes from top to bottom, so a comparison checks the row order together with the
// content.
QStringList codesShown(const QAbstractItemModel& model)
{
    QStringList codes;
    for (int row = 0; row < model.rowCount(); ++row)
        codes.append(model.index(row, 0).data(CountryInfoListModel::CodeRole).toString());
    return codes;
}

} // namespace

class TestCountryInfoListModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void emptyBeforeFirstCountries();
    void sortedByTranslatedNameWithFlags();
    void flagShowsItsRealColours_data();
    void flagShowsItsRealColours();
    void everyCountryOfTheTableHasItsFlagOrTheGlobe();
    void globeForCodesWithoutFlag_data();
    void globeForCodesWithoutFlag();
    void rateTextAndHasRates();
    void prefixSwitchAnnouncesRealChangesOnly();
    void rateChangeAnnouncesAllRows();
    void latestBuildWinsOverSlowerEarlierOne();

private:
    void showCountries(const QStringList& codes);

    std::unique_ptr<AccountsController> m_accounts;
    std::unique_ptr<CountryInfoListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Not reset between test functions, so each list sent by showCountries() carries a tag of its
    // own: "1", "2" and so on.
    int m_etag = 0;
};

void TestCountryInfoListModel::init()
{
    m_accounts = std::make_unique<AccountsController>();
    m_model = std::make_unique<CountryInfoListModel>(m_accounts.get());
    // The tester watches the model's signals and structure for the whole test and reports a broken
    // model rule as a test failure.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestCountryInfoListModel::cleanup()
{
    // The hook goes first, so that no later build calls into a finished test. Then the pool is
    // drained, so that no build is running while the objects are destroyed. These go in reverse
    // order of creation, because the tester points to the model and the model to the controller.
    CountryInfoListModel::setBuildHookForTesting({});
    QThreadPool::globalInstance()->waitForDone();
    m_tester.reset();
    m_model.reset();
    m_accounts.reset();
}

// Sends a list and returns once the model has taken it over. The spy exists before the list is
// sent, so the reset can't be missed. A failing QVERIFY leaves only this helper, but the test
// still counts as failed.
void TestCountryInfoListModel::showCountries(const QStringList& codes)
{
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    m_accounts->onRequestedCountriesInfoReceived(countries(codes), QByteArray::number(++m_etag));
    QVERIFY(reset.wait());
}

void TestCountryInfoListModel::emptyBeforeFirstCountries()
{
    QCOMPARE(m_model->rowCount(), 0);
    // The standard match() would return an empty list here. This model returns one index even
    // without a hit, so callers can take first() without checking, as the tests below do.
    const QModelIndexList found = m_model->match(m_model->index(0, 0), Qt::DisplayRole, QVariant());
    QCOMPARE(found.size(), 1);
    // With no rows, the index of row 0 is the invalid one.
    QCOMPARE(found.first(), m_model->index(0, 0));
}

void TestCountryInfoListModel::sortedByTranslatedNameWithFlags()
{
    // Sorting by code would give AT, DE, FR. Sorting by name puts France before Germany, so the
    // expected order tells the two apart.
    showCountries({"FR", "DE", "AT"});
    QCOMPARE(codesShown(*m_model), (QStringList{"AT", "FR", "DE"})); // Austria, France, Germany
    QCOMPARE(m_model->index(2, 0).data().toString(), QStringLiteral("Germany"));
    QCOMPARE(m_model->index(2, 0).data(CountryInfoListModel::DialCodeRole).toString(), QStringLiteral("+49"));

    const QPixmap small = m_model->index(2, 0).data(CountryInfoListModel::SmallFlagRole).value<QPixmap>();
    const QPixmap large = m_model->index(2, 0).data(Qt::DecorationRole).value<QPixmap>();
    // Flags are 16x12 and 40x30 in logical pixels and are rendered in device pixels. At a ratio of
    // 1.25 the large one is 50x38, as 37.5 is rounded up.
    const qreal ratio = qApp->devicePixelRatio();
    QCOMPARE(small.size(), QSize(qRound(16 * ratio), qRound(12 * ratio)));
    QCOMPARE(large.size(), QSize(qRound(40 * ratio), qRound(30 * ratio)));
    // A rendered flag, not the globe.
    QVERIFY(large.toImage() != CountryInfoListModel::flagPixmap(QString(), 1).toImage());

    // The start of a name is enough: "Fr" finds France in row 1. A text that fits no row falls
    // back to row 0, as the next check shows.
    const QModelIndexList found = m_model->match(m_model->index(0, 0), Qt::DisplayRole, QStringLiteral("Fr"));
    QCOMPARE(found.first().row(), 1);
    QCOMPARE(m_model->match(m_model->index(0, 0), Qt::DisplayRole, QStringLiteral("Nowhere")).first().row(), 0);
}

void TestCountryInfoListModel::flagShowsItsRealColours_data()
{
    // A position is given as fractions of width and height, so it holds at any pixel ratio. For
    // three equal bands the centres lie at 1/6, 1/2 and 5/6.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QPointF>("where");
    QTest::addColumn<QColor>("colour");
    // Band centres, away from the anti-aliased edges; the colours are those of the flag files.
    QTest::newRow("Germany top") << "DE" << QPointF(0.5, 1.0 / 6) << QColor(Qt::black);
    QTest::newRow("Germany middle") << "DE" << QPointF(0.5, 0.5) << QColor(QStringLiteral("#ff0000"));
    QTest::newRow("Germany bottom") << "DE" << QPointF(0.5, 5.0 / 6) << QColor(QStringLiteral("#ffe600"));
    QTest::newRow("Austria top") << "AT" << QPointF(0.5, 1.0 / 6) << QColor(QStringLiteral("#df0000"));
    QTest::newRow("Austria middle") << "AT" << QPointF(0.5, 0.5) << QColor(Qt::white);
    QTest::newRow("Italy left") << "IT" << QPointF(1.0 / 6, 0.5) << QColor(QStringLiteral("#005700"));
    QTest::newRow("France right") << "FR" << QPointF(5.0 / 6, 0.5) << QColor(QStringLiteral("#f31830"));
}

// The large flag shown against the system's flag file drawn at the same size.
void TestCountryInfoListModel::flagShowsItsRealColours()
{
    QFETCH(QString, code);
    QFETCH(QPointF, where);
    QFETCH(QColor, colour);
    showCountries({code});
    const QImage shown = m_model->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    QSvgRenderer renderer(QStringLiteral(NUVV_ISO_FLAGS_DIR "/%1.svg").arg(code.toLower()));
    QVERIFY(renderer.isValid());
    // Has the size and format of the shown flag, so that one probe point means the same pixel in
    // both images.
    QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn on it.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    renderer.render(&painter, QRectF(drawn.rect()));
    painter.end();

    // On a 40x30 flag, the point (5/6, 0.5) for France becomes pixel (33, 15), well inside the
    // right band, which starts near 26.7.
    const QPoint probe(int(where.x() * shown.width()), int(where.y() * shown.height()));
    // The reference drawing is checked first. If this line fails, the installed flag file has
    // other colours than the table above expects; if only the next one fails, the model is at
    // fault.
    QCOMPARE(QColor(drawn.pixel(probe)), colour);
    QCOMPARE(QColor(shown.pixel(probe)), colour);
}

// A code of the table shows its flag wherever the system has one, and the globe only where
// not, also when the service's country list lacks it (earnings name any country).
void TestCountryInfoListModel::everyCountryOfTheTableHasItsFlagOrTheGlobe()
{
    showCountries({"AT"});
    const QStringList codes = Backend::CountryNames::table().keys();
    // An empty code has no flag, so it yields the globe to compare with, once for each size.
    const QImage smallGlobe = CountryInfoListModel::flagPixmap(QString(), 0).toImage();
    const QImage largeGlobe = CountryInfoListModel::flagPixmap(QString(), 1).toImage();
    QStringList wrong;
    for (const QString& code : codes) {
        const bool hasFile = QFileInfo::exists(QStringLiteral(NUVV_ISO_FLAGS_DIR "/%1.svg").arg(code.toLower()));
        const bool showsGlobe = CountryInfoListModel::flagPixmap(code, 0).toImage() == smallGlobe
                                || CountryInfoListModel::flagPixmap(code, 1).toImage() == largeGlobe;
        // Equal values are the two wrong cases: a globe although the file exists, or no globe
        // although it is missing. A globe in just one of the sizes counts as showing the globe.
        // Codes are collected, so one failure names them all.
        if (showsGlobe == hasFile)
            wrong.append(code);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
    // Austria is in the list shown and Italy is not, yet both flags must have the same size.
    QCOMPARE(CountryInfoListModel::flagPixmap(QStringLiteral("IT"), 1).size(),
             CountryInfoListModel::flagPixmap(QStringLiteral("AT"), 1).size());
}

void TestCountryInfoListModel::globeForCodesWithoutFlag_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("kind");
    QTest::newRow("unknown") << "XX" << 0;
    QTest::newRow("empty") << "" << 1;
    // Codes are matched exactly: "de" gets the globe even though DE is in the list and has a flag.
    QTest::newRow("lower case") << "de" << 0;
    QTest::newRow("kind 2") << "DE" << 2;
}

void TestCountryInfoListModel::globeForCodesWithoutFlag()
{
    QFETCH(QString, code);
    QFETCH(int, kind);
    showCountries({"DE"});
    // Kind 0 is the small globe and any other kind the large one, so kind 2 is compared with kind
    // 1.
    const int globeKind = kind == 0 ? 0 : 1;
    QCOMPARE(CountryInfoListModel::flagPixmap(code, kind).toImage(),
             CountryInfoListModel::flagPixmap(QStringLiteral("XX"), globeKind).toImage());
    // Without this check the test would also pass if every code gave the globe, Germany included.
    QVERIFY(CountryInfoListModel::flagPixmap(code, kind).toImage()
            != CountryInfoListModel::flagPixmap(QStringLiteral("DE"), globeKind).toImage());
    // The size falls back differently from the picture: kind 2 gets the small 16x12, while
    // flagPixmap() gives the large globe for it.
    QCOMPARE(CountryInfoListModel::flagSize(2), QSize(16, 12));
}

void TestCountryInfoListModel::rateTextAndHasRates()
{
    showCountries({"DE", "FR", "AT"});
    Backend::CallRateInfo germany(QStringLiteral("DE"));
    Backend::CallRateInfo::Rate rate;
    rate.value = 0.25;
    germany.setRates({rate});
    Backend::CallRateInfo france(QStringLiteral("FR"));
    // A rate of zero counts as having rates but gets no "from" text. Austria has no rate record at
    // all, so both answers are negative there.
    rate.value = 0.0;
    france.setRates({rate});
    m_accounts->onRequestedCallRatesInfoReceived({{"DE", germany}, {"FR", france}}, "r1");

    // Looks a row up by its code, because the rows are sorted by name and not in the order passed
    // in.
    const auto rowOf = [this](const QString& code) {
        return m_model->match(m_model->index(0, 0), CountryInfoListModel::CodeRole, code).first();
    };
    QCOMPARE(rowOf("DE").data(CountryInfoListModel::RateTextRole).toString(),
             QStringLiteral("from %0").arg(Util::formatCallRate(0.25)));
    QCOMPARE(rowOf("FR").data(CountryInfoListModel::RateTextRole).toString(), QString());
    QCOMPARE(rowOf("AT").data(CountryInfoListModel::RateTextRole).toString(), QString());
    QCOMPARE(rowOf("DE").data(CountryInfoListModel::HasRatesRole).toBool(), true);
    QCOMPARE(rowOf("FR").data(CountryInfoListModel::HasRatesRole).toBool(), true);
    QCOMPARE(rowOf("AT").data(CountryInfoListModel::HasRatesRole).toBool(), false);
}

void TestCountryInfoListModel::prefixSwitchAnnouncesRealChangesOnly()
{
    showCountries({"DE", "FR"});
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_model->setPrefixVisible(true);
    // The repeated call changes nothing and must stay silent, so the count remains 1. The single
    // signal covers rows 0 to 1 and names just the dial code role, which spares views a full
    // repaint.
    m_model->setPrefixVisible(true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    QCOMPARE(changed.first().at(2).value<QVector<int>>(), QVector<int>{CountryInfoListModel::DialCodeRole});
    QVERIFY(m_model->isPrefixVisible());
    m_model->setPrefixVisible(false);
    QCOMPARE(changed.size(), 2);
}

void TestCountryInfoListModel::rateChangeAnnouncesAllRows()
{
    showCountries({"DE", "FR", "AT"});
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_accounts->onRequestedCallRatesInfoReceived({{"DE", Backend::CallRateInfo(QStringLiteral("DE"))}}, "r2");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
    // In Qt an empty role list means that all roles may have changed. One signal spans rows 0 to
    // 2, although the new rates concern Germany alone.
    QVERIFY(changed.first().at(2).value<QVector<int>>().isEmpty());
}

// Holds the first build back until a second list has been shown, then lets it finish and checks
// that its outdated result is dropped.
void TestCountryInfoListModel::latestBuildWinsOverSlowerEarlierOne()
{
    QSemaphore releaseFirst;
    std::atomic<int> builds{0};
    CountryInfoListModel::setBuildHookForTesting([&] {
        // fetch_add() returns the value before the addition, so just the first build sees 0 and
        // blocks on the semaphore. Later ones run through.
        if (builds.fetch_add(1) == 0)
            releaseFirst.acquire();
    });
    m_accounts->onRequestedCountriesInfoReceived(countries({"DE"}), "first");
    // Waits until the first build has reached the hook. Otherwise the second one might get there
    // first and be the one held back.
    QTRY_COMPARE(builds.load(), 1);
    showCountries({"FR", "AT"});
    QCOMPARE(codesShown(*m_model), (QStringList{"AT", "FR"}));

    // Created after the reset of the second list, so any signal counted here could come only from
    // the late first build.
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    releaseFirst.release();
    QThreadPool::globalInstance()->waitForDone();
    // The pool is idle by now, but a result may still be queued for this thread. The events are
    // processed so that a wrongly accepted one would show, and the second pass takes what the
    // first one posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(reset.size(), 0);
    QCOMPARE(codesShown(*m_model), (QStringList{"AT", "FR"}));
    // Row 1 is France: its flag must also have survived the end of the older build.
    QVERIFY(m_model->index(1, 0).data(Qt::DecorationRole).value<QPixmap>().toImage()
            != CountryInfoListModel::flagPixmap(QString(), 1).toImage());
}

NUVV_TEST_MAIN(TestCountryInfoListModel)
#include "tst_countryinfolistmodel.moc"
