/*
 * Shows a rate widget over a signed-in account with phone data and checks the lines it lays out
 * for a chosen country. The factory is shared by the whole run, while the widget is rebuilt for
 * each test or data row. Tests set a country code, then read the labels back from the grid to
 * compare text, colour and elision. The button to the full rate list is clicked with the URL
 * handlers redirected, so the address is caught inside the test.
 */
#include "screenshots.h"
#include "support/gui/phoneworld.h"
#include "testmain.h"
#include "urlcatcher.h"

#include "paidcalls/ratewidget.h"
#include "util/formatting.h"
#include "widgets/button.h"
#include "widgets/elidedlabel.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGridLayout>

#include <algorithm>

namespace {

const QString me = QStringLiteral("rates-me@talk.zubbapp.example");

} // namespace

class TestRateWidget : public QObject
{
    Q_OBJECT

private:
    // Declared before the widget, which is built on its accounts controller; members are destroyed
    // in reverse order, so the widget goes first.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<RateWidget> m_widget;

    // The rate lines by their row in the grid.
    QMap<int, ElidedLabel*> lines() const
    {
        // QMap sorts by key, so keys() lists the rows from top to bottom whatever the order of
        // items in the layout.
        QMap<int, ElidedLabel*> byRow;
        auto* grid = m_widget->findChild<QGridLayout*>();
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0;
            int column = 0;
            int rows = 0;
            int columns = 0;
            // Translates the item's index into its grid cell. The spans have to be received as
            // well but are not used.
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            // An item without a widget, such as a spacer, gives a null cast and is skipped, as are
            // labels outside column 2, which holds the rate text.
            if (auto* line = qobject_cast<ElidedLabel*>(grid->itemAt(i)->widget()); line && column == 2)
                byRow.insert(row, line);
        }
        return byRow;
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        QVERIFY(NuvvTest::receivePhoneWorld(*m_factory));
    }

    void init()
    {
        m_widget = std::make_unique<RateWidget>(m_factory->accountsController());
        m_widget->resize(520, 80);
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    }

    void cleanup() { m_widget.reset(); }
    void cleanupTestCase() { m_factory.reset(); }

    // Three zones give rows 0-2 ("Proper" dropped, "proper" kept, the country's name written even
    // before a zone that names it too); another country leaves its one line.
    void zonesMakeLines()
    {
        m_widget->setCurrentCountry(QStringLiteral("DE"));
        QMap<int, ElidedLabel*> shown = lines();
        QCOMPARE(shown.keys(), (QList<int>{0, 1, 2}));
        QStringList texts;
        for (ElidedLabel* line : shown)
            texts << line->text();
        // Sorting makes the comparison independent of which zone stands in which row. The rows
        // themselves were checked just above.
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("Germany Berlin proper from %1").arg(Util::formatCallRate(0.015)),
                                     QStringLiteral("Germany Germany from %1").arg(Util::formatCallRate(0.02)),
                                     QStringLiteral("Germany Mobile from %1").arg(Util::formatCallRate(0.12))}));
        // Black marks a known price; unknownRate() expects dark red for a missing one.
        QCOMPARE(shown.value(0)->palette().color(QPalette::WindowText), QColor(Qt::black));
        NuvvTest::saveScreenshot(m_widget.get(), QStringLiteral("rates-three-zones"));

        m_widget->setCurrentCountry(QStringLiteral("US"));
        shown = lines();
        // Going from three lines to one also shows that rows 1 and 2 of the previous country are
        // gone from the grid.
        QCOMPARE(shown.keys(), QList<int>{0});
        QCOMPARE(shown.value(0)->text(), QStringLiteral("United States from %1").arg(Util::formatCallRate(0.01)));
    }

    // As wide as it asks, the widget shows every line whole. Narrower, the lines that still
    // fit stay whole and the longest keeps its start and its price around an ellipsis.
    void linesFitWholeOrElideInTheMiddle()
    {
        m_widget->setCurrentCountry(QStringLiteral("DE"));
        const int hint = m_widget->sizeHint().width();
        m_widget->resize(hint, m_widget->sizeHint().height());
        // The window system may apply a new size later, so the width is polled before anything is
        // measured.
        QTRY_COMPARE(m_widget->width(), hint);
        QList<ElidedLabel*> byLength = lines().values();
        // Width of the full text in the label's own font, whatever part of it is currently
        // painted.
        const auto advance = [](const ElidedLabel* line) {
            return QFontMetricsF(line->font()).horizontalAdvance(line->text());
        };
        std::sort(byLength.begin(), byLength.end(),
                  [&](const ElidedLabel* a, const ElidedLabel* b) { return advance(a) > advance(b); });
        for (ElidedLabel* line : byLength) {
            QCOMPARE(line->elideMode(), Qt::ElideMiddle);
            QCOMPARE(NuvvTest::shownText(*line), line->text());
        }
        NuvvTest::saveScreenshot(m_widget.get(), QStringLiteral("rates-width-hint"));

        // Narrower by half of what the longest line has over the next one.
        ElidedLabel* longest = byLength.first();
        // With widths of 300 and 240 and a hint of 400, this gives 400 - 60 / 2 = 370. The longest
        // line then has about 270 for its 300 and must elide, while the next one still fits with
        // its 240. The difference is cut to a whole number before it is halved.
        const int narrower = hint - int(advance(longest) - advance(byLength.at(1))) / 2;
        // Requires a cut of at least three pixels. If the two longest lines were almost equally
        // wide, the resize would be too small to show anything.
        QVERIFY(narrower < hint - 2);
        m_widget->resize(narrower, m_widget->height());
        QTRY_COMPARE(m_widget->width(), narrower);
        const QString text = longest->text();
        const QString shown = NuvvTest::shownText(*longest);
        // U+2026 is the ellipsis character. The shown text must also be shorter, so the ellipsis
        // stands in for more than one character.
        QVERIFY2(shown.contains(QChar(0x2026)) && shown.size() < text.size(), qPrintable(shown));
        // Three characters at each end are enough to tell that the cut fell in the middle.
        QVERIFY(shown.startsWith(text.left(3)));
        QVERIFY(shown.endsWith(text.right(3)));
        for (ElidedLabel* line : byLength.mid(1))
            QCOMPARE(NuvvTest::shownText(*line), line->text());
        NuvvTest::saveScreenshot(m_widget.get(), QStringLiteral("rates-width-narrower"));
    }

    void unknownRate_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("line");
        // The two rows reach the same wording in different ways: GB has no rate at all, while AT
        // has one of zero, which is not shown as a free call.
        QTest::newRow("no rate data") << QStringLiteral("GB") << QStringLiteral("United Kingdom with unknown rate");
        QTest::newRow("zero rate") << QStringLiteral("AT") << QStringLiteral("Austria with unknown rate");
    }

    // Without a price there is one dark-red "unknown rate" line.
    void unknownRate()
    {
        QFETCH(QString, code);
        QFETCH(QString, line);
        m_widget->setCurrentCountry(code);
        const QMap<int, ElidedLabel*> shown = lines();
        QCOMPARE(shown.size(), 1);
        // The single line has to stand in row 0, where a priced country's first line would be.
        QCOMPARE(shown.value(0)->text(), line);
        QCOMPARE(shown.value(0)->palette().color(QPalette::WindowText), QColor(Qt::darkRed));
        NuvvTest::saveScreenshot(m_widget.get(), QStringLiteral("rates-unknown-%1").arg(code));
    }

    // An empty code hides everything together; a country shows it again.
    void emptyCodeHides()
    {
        // Looked up once and used across all three changes, so the button has to be hidden and
        // shown again, not deleted and recreated.
        auto* viewAll = m_widget->findChild<Button*>(QStringLiteral("viewAllRatesButton"));
        m_widget->setCurrentCountry(QStringLiteral("DE"));
        QVERIFY(viewAll->isVisible());
        m_widget->setCurrentCountry(QString());
        QVERIFY(!viewAll->isVisible());
        m_widget->setCurrentCountry(QStringLiteral("US"));
        QVERIFY(viewAll->isVisible());
    }

    // "View All Rates" opens the service's calling-rates page.
    void viewAllRates()
    {
        NuvvTest::UrlCatcher catcher;
        // Handlers are registered per scheme, so both are redirected and the click opens no
        // browser whichever one the link uses.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "open");
        QTest::mouseClick(m_widget->findChild<Button*>(QStringLiteral("viewAllRatesButton")), Qt::LeftButton);
        QTRY_COMPARE(catcher.urls.size(), 1);
        // The catcher is a local object, so the handlers that point to it are removed before it
        // goes out of scope.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        // Only this part of the address is fixed by the test; on a mismatch the whole URL is
        // printed.
        QVERIFY2(catcher.urls.first().toString().contains(QStringLiteral("calling-rates")),
                 qPrintable(catcher.urls.first().toString()));
    }
};

NUVV_TEST_MAIN(TestRateWidget)
#include "tst_ratewidget.moc"
