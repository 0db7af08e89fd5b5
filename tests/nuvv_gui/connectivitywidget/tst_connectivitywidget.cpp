/*
 * Checks the connectivity banner through its public interface: the text, colour and visibility it
 * takes on for each session state, and when it looks up its translations. A recording translator
 * captures the lookups for the first test. The second test is driven by a table, where each row
 * gives a raw state number and the expected look, compared against both the label's properties and
 * the pixels it paints.
 */
#include "testmain.h"

#include "grabhelpers.h"

#include "mainwindow/connectivitywidget.h"

#include "widgets/elidedlabel.h"

#include <QSet>
#include <QTranslator>

namespace {

// Passes every text through unchanged and remembers which of the banner's it was asked for.
class RecordingTranslator : public QTranslator
{
public:
    // Returning a null string makes Qt fall back to the source text, so the banner still shows its
    // English wording while the lookup is recorded.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (QByteArray(context) == "ConnectivityWidget")
            asked << QString::fromUtf8(sourceText);
        return QString();
    }
    // With no file loaded the base class reports empty, and Qt then sends no LanguageChange event
    // on installation.
    bool isEmpty() const override { return false; }

    mutable QStringList asked;
};

} // namespace

// Qt Test runs private slots in declaration order, so a slot placed above the translation test
// that sets a state would use up the one-time lookup and make it fail.
class TestConnectivityWidget : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: the texts are looked up at the first state ever set, and never again.
    void textsAreTranslatedOnceAtFirstUse()
    {
        RecordingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        ConnectivityWidget first;
        QVERIFY(translator.asked.isEmpty());
        first.setConnectivityState(SessionManager::Connected);
        // Setting a single state must fetch all five texts; comparing as sets ignores order and
        // repeats.
        QCOMPARE(QSet<QString>(translator.asked.begin(), translator.asked.end()),
                 (QSet<QString>{"No internet connection", "Connecting", "Connected", "Wrapping Up", "Logged Out"}));
        translator.asked.clear();
        ConnectivityWidget second;
        second.setConnectivityState(SessionManager::LoggingIn);
        first.setConnectivityState(SessionManager::NotReachable);
        QVERIFY(translator.asked.isEmpty());
        QCoreApplication::removeTranslator(&translator);
    }

    void states_data()
    {
        // The state is a plain int so that rows such as 42 and -1 can lie outside the enum; they
        // expect the NotReachable text and red, but hidden.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("visible");
        const QColor red("#f24c3d");
        const QColor orange("#ff8201");
        const QString connecting = QStringLiteral("Connecting");
        QTest::newRow("NotReachable") << 0 << "No internet connection" << red << true;
        QTest::newRow("CheckingReachability") << 1 << connecting << orange << true;
        QTest::newRow("ReconnectingToJabber") << 2 << connecting << orange << true;
        QTest::newRow("Reachable") << 3 << connecting << orange << true;
        QTest::newRow("LoggingIn") << 4 << connecting << orange << true;
        QTest::newRow("LoggedIn") << 5 << connecting << orange << true;
        QTest::newRow("Connected") << 6 << "Connected" << QColor("#74c31a") << false;
        QTest::newRow("WrappingUp") << 7 << "Wrapping Up" << orange << false;
        QTest::newRow("LoggedOut") << 8 << "Logged Out" << red << false;
        QTest::newRow("Shutdown") << 9 << "No internet connection" << red << false;
        QTest::newRow("42") << 42 << "No internet connection" << red << false;
        QTest::newRow("negative") << -1 << "No internet connection" << red << false;
    }

    void states()
    {
        QFETCH(int, state);
        QFETCH(QColor, color);
        QWidget column;
        column.resize(234, 60);
        auto* banner = new ConnectivityWidget(&column);
        banner->setGeometry(0, 20, 234, 40);
        // isVisible() is true only when the parent is shown too, so the column has to be on screen
        // before the banner is judged.
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // From a visible banner, so that hiding shows.
        banner->setConnectivityState(SessionManager::LoggingIn);
        banner->setConnectivityState(SessionManager::SessionState(state));
        QTEST(banner->label()->text(), "text");
        QCOMPARE(banner->label()->palette().color(banner->label()->backgroundRole()), color);
        QTEST(banner->isVisible(), "visible");

        // The label draws the colour; drawn whether shown or not.
        const QImage image = GrabHelpers::grab(banner);
        // A pixel near the corner misses the centred text, so it shows the background alone.
        QVERIFY(GrabHelpers::sameColor(image.pixelColor(1, 1), color));
        QVERIFY(GrabHelpers::countColor(image, Qt::white, QRect(), 60) > 0);
        QCOMPARE(banner->label()->alignment(), Qt::AlignCenter);
    }
};

NUVV_TEST_MAIN(TestConnectivityWidget)
#include "tst_connectivitywidget.moc"
