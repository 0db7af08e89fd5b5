#include "screenshots.h"
#include "support/gui/phoneworld.h"
#include "testmain.h"
#include "urlcatcher.h"

#include "paidcalls/ratewidget.h"
#include "util/formatting.h"
#include "widgets/button.h"

#include <QDesktopServices>
#include <QGridLayout>

namespace {

const QString me = QStringLiteral("rates-me@talk.zubbapp.example");

} // namespace

class TestRateWidget : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<RateWidget> m_widget;

    // The rate lines by their row in the grid.
    QMap<int, QLabel*> lines() const
    {
        QMap<int, QLabel*> byRow;
        auto* grid = m_widget->findChild<QGridLayout*>();
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0;
            int column = 0;
            int rows = 0;
            int columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            if (auto* line = qobject_cast<QLabel*>(grid->itemAt(i)->widget()); line && column == 2)
                byRow.insert(row, line);
        }
        return byRow;
    }

    // What a line reads: the price keeps a word joiner after its slash.
    static QString shownText(const QLabel* line) { return QString(line->text()).remove(QChar(0x2060)); }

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

    // Three zones give rows 0-2 ("Proper" dropped, "proper" kept, a zone naming the country says it
    // once); another country leaves its one line.
    void zonesMakeLines()
    {
        m_widget->setCurrentCountry(QStringLiteral("DE"));
        QMap<int, QLabel*> shown = lines();
        QCOMPARE(shown.keys(), (QList<int>{0, 1, 2}));
        QStringList texts;
        for (QLabel* line : shown)
            texts << shownText(line);
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("Germany Berlin proper from %1").arg(Util::formatCallRate(0.015)),
                                     QStringLiteral("Germany Mobile from %1").arg(Util::formatCallRate(0.12)),
                                     QStringLiteral("Germany from %1").arg(Util::formatCallRate(0.02))}));
        QCOMPARE(shown.value(0)->palette().color(QPalette::WindowText), QColor(Qt::black));
        NuvvTest::saveScreenshot(m_widget.get(), QStringLiteral("rates-three-zones"));

        m_widget->setCurrentCountry(QStringLiteral("US"));
        shown = lines();
        QCOMPARE(shown.keys(), QList<int>{0});
        QCOMPARE(shownText(shown.value(0)), QStringLiteral("United States from %1").arg(Util::formatCallRate(0.01)));
    }

    void linesAreNeverCut_data()
    {
        QTest::addColumn<QString>("width");
        QTest::newRow("as wide as it asks") << QStringLiteral("hint");
        QTest::newRow("between") << QStringLiteral("between");
        QTest::newRow("narrowest") << QStringLiteral("minimum");
    }

    // Every line shows all its words: on one row where the widget is as wide as it asks,
    // wrapped between words where it is narrower.
    void linesAreNeverCut()
    {
        QFETCH(QString, width);
        m_widget->setCurrentCountry(QStringLiteral("DE"));
        const int hint = m_widget->sizeHint().width();
        const int minimum = m_widget->minimumSizeHint().width();
        QVERIFY2(minimum < hint - 100, qPrintable(QStringLiteral("%1 %2").arg(minimum).arg(hint)));
        const int chosen = width == QLatin1String("hint") ? hint
            : width == QLatin1String("minimum")           ? minimum
                                                          : (hint + minimum) / 2;
        m_widget->resize(chosen, m_widget->heightForWidth(chosen));
        QTRY_COMPARE(m_widget->width(), chosen);
        for (QLabel* line : lines()) {
            QTRY_COMPARE(NuvvTest::unshownPart(*line), QString());
            if (width == QLatin1String("hint"))
                QVERIFY2(line->fontMetrics().horizontalAdvance(line->text()) <= line->width(), qPrintable(line->text()));
        }
        NuvvTest::saveScreenshot(m_widget.get(), QStringLiteral("rates-width-%1").arg(width));
    }

    void unknownRate_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("line");
        QTest::newRow("no rate data") << QStringLiteral("GB") << QStringLiteral("United Kingdom with unknown rate");
        QTest::newRow("zero rate") << QStringLiteral("AT") << QStringLiteral("Austria with unknown rate");
    }

    // Without a price there is one dark-red "unknown rate" line.
    void unknownRate()
    {
        QFETCH(QString, code);
        QFETCH(QString, line);
        m_widget->setCurrentCountry(code);
        const QMap<int, QLabel*> shown = lines();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shownText(shown.value(0)), line);
        QCOMPARE(shown.value(0)->palette().color(QPalette::WindowText), QColor(Qt::darkRed));
        NuvvTest::saveScreenshot(m_widget.get(), QStringLiteral("rates-unknown-%1").arg(code));
    }

    // An empty code hides everything together; a country shows it again.
    void emptyCodeHides()
    {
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
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "open");
        QTest::mouseClick(m_widget->findChild<Button*>(QStringLiteral("viewAllRatesButton")), Qt::LeftButton);
        QTRY_COMPARE(catcher.urls.size(), 1);
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        QVERIFY2(catcher.urls.first().toString().contains(QStringLiteral("calling-rates")),
                 qPrintable(catcher.urls.first().toString()));
    }
};

NUVV_TEST_MAIN(TestRateWidget)
#include "tst_ratewidget.moc"
