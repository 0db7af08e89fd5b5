/*
 * Drives the chat search bar with synthetic clicks, keys and focus events and counts the signals
 * it emits. The focus tests build a BarWindow and first wait until it is active, because Qt gives
 * no widget the focus in an inactive window. Signal spies are created after the field has been
 * prepared, so their counts start at zero for the action being tested. The style is shared by the
 * whole application: it is installed once, and its scheme is set back before each test because the
 * colour test changes it.
 */
#include "testmain.h"

#include "chat_v2/chatsearchmessageswidget.h"

#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/searchlineedit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// Relies on initTestCase() having installed an ApplicationStyle; with another style class the cast
// gives null.
ApplicationStyle* appStyle()
{
    return qobject_cast<ApplicationStyle*>(QApplication::style());
}

// The bar in a shown, active window beside a second field that can take the focus.
struct BarWindow
{
    // Must stay the first member: the initialisers below pass its address as parent. It is
    // destroyed with the struct and deletes both children.
    QWidget window;
    ChatSearchMessagesWidget* bar = new ChatSearchMessagesWidget(&window);
    QLineEdit* elsewhere = new QLineEdit(&window);

    BarWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(bar);
        layout->addWidget(elsewhere);
        window.resize(400, 100);
        window.show();
        // This only asks for activation. The window system may grant it later, so tests still wait
        // with qWaitForWindowActive().
        QApplication::setActiveWindow(&window);
    }
};

} // namespace

class TestChatSearchBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QApplication takes ownership of the style, so nothing here deletes it.
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
    }

    void init()
    {
        appStyle()->setColorScheme(ApplicationStyle::Onyx);
    }

    void previousAndNextKeepTheFocusInTheField_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("previous");
        QTest::newRow("previous") << QStringLiteral("previousButton") << true;
        QTest::newRow("next") << QStringLiteral("nextButton") << false;
    }

    void previousAndNextKeepTheFocusInTheField()
    {
        QFETCH(QString, button);
        QFETCH(bool, previous);
        BarWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QTest::keyClicks(w.bar->lineEdit(), QStringLiteral("word"));
        // The focus starts outside the bar, so finding it in the field later proves that the
        // button click moved it there. The typed word keeps the field from being left empty, which
        // would count as a close.
        w.elsewhere->setFocus();
        QSignalSpy previousSpy(w.bar, &ChatSearchMessagesWidget::scrollToPreviousClicked);
        QSignalSpy nextSpy(w.bar, &ChatSearchMessagesWidget::scrollToNextClicked);
        QSignalSpy closeSpy(w.bar, &ChatSearchMessagesWidget::closeClicked);

        QTest::mouseClick(w.bar->findChild<Button*>(button), Qt::LeftButton);

        QCOMPARE(previousSpy.count(), previous ? 1 : 0);
        QCOMPARE(nextSpy.count(), previous ? 0 : 1);
        QVERIFY(w.bar->lineEdit()->hasFocus());
        QCOMPARE(closeSpy.count(), 0);
    }

    void closeButtonAndEscapeClose()
    {
        BarWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // The focus is given to the bar, and the next check shows that it arrives in the line edit
        // inside it.
        w.bar->setFocus();
        QVERIFY(w.bar->lineEdit()->hasFocus());
        QTest::keyClicks(w.bar->lineEdit(), QStringLiteral("abc"));
        QSignalSpy closeSpy(w.bar, &ChatSearchMessagesWidget::closeClicked);

        QTest::keyClick(w.bar->lineEdit(), Qt::Key_Escape);
        QCOMPARE(closeSpy.count(), 1);
        // Escape emptied the field; with text again, leaving it for the button is no close.
        QTest::keyClicks(w.bar->lineEdit(), QStringLiteral("abc"));
        QTest::mouseClick(w.bar->findChild<Button*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QCOMPARE(closeSpy.count(), 2);

        // Escape outside the bar is someone else's.
        QTest::keyClicks(w.bar->lineEdit(), QStringLiteral("abc"));
        // The field holds "abc" at this point, so losing the focus closes nothing and the count
        // can only change through the Escape below.
        w.elsewhere->setFocus();
        QTest::keyClick(w.elsewhere, Qt::Key_Escape);
        QCOMPARE(closeSpy.count(), 2);
    }

    void leavingTheFieldClosesOnlyWhenEmpty_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("closes");
        QTest::newRow("empty, click elsewhere") << QString() << int(Qt::MouseFocusReason) << 1;
        QTest::newRow("empty, tab") << QString() << int(Qt::TabFocusReason) << 1;
        // A pop-up such as a context menu borrows the focus for a while, so even an empty bar has
        // to stay open.
        QTest::newRow("empty, pop-up") << QString() << int(Qt::PopupFocusReason) << 0;
        QTest::newRow("text, click elsewhere") << QStringLiteral("hello") << int(Qt::MouseFocusReason) << 0;
    }

    void leavingTheFieldClosesOnlyWhenEmpty()
    {
        QFETCH(QString, text);
        QFETCH(int, reason);
        QFETCH(int, closes);
        BarWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.bar->setFocus();
        QTest::keyClicks(w.bar->lineEdit(), text);
        QSignalSpy closeSpy(w.bar, &ChatSearchMessagesWidget::closeClicked);

        // The event is built by hand so that the row can choose the reason. The real focus does
        // not move, and sendEvent() delivers before it returns, so the count can be read at once.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::FocusReason(reason));
        QApplication::sendEvent(w.bar->lineEdit(), &focusOut);

        QCOMPARE(closeSpy.count(), closes);
    }

    void clickingAnotherWidgetWithAnEmptyFieldCloses()
    {
        BarWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.bar->setFocus();
        QSignalSpy closeSpy(w.bar, &ChatSearchMessagesWidget::closeClicked);
        // Here a real click moves the focus, so the reason comes from Qt and not from the test.
        QTest::mouseClick(w.elsewhere, Qt::LeftButton);
        QVERIFY(w.elsewhere->hasFocus());
        QCOMPARE(closeSpy.count(), 1);
    }

    void coloursFollowTheScheme()
    {
        ChatSearchMessagesWidget bar;
        bar.show();
        // init() has set Onyx, so starting with Misty makes both passes a real change on a bar
        // that is already shown.
        for (auto scheme : {ApplicationStyle::Misty, ApplicationStyle::Onyx}) {
            appStyle()->setColorScheme(scheme);
            QCOMPARE(bar.palette().color(bar.backgroundRole()),
                     ApplicationStyle::colorSchemeColor(scheme, QPalette::Highlight));
        }
        QCOMPARE(bar.lineEdit()->isClearActionEnabled(), false);
        QVERIFY(bar.lineEdit()->followsColorScheme());
    }
};

NUVV_TEST_MAIN(TestChatSearchBar)
#include "tst_chatsearchbar.moc"
