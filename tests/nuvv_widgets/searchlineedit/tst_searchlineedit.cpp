/*
 * Checks a search field with a magnifier icon and a clear icon: when the clear icon shows, how the
 * field is cancelled, and how icons and colours react to the colour scheme. One application style
 * is installed for the whole run, and the tests share it. Its scheme is put back to Onyx after
 * each test, because the look of a field that follows the scheme depends on it. Icons are compared
 * by their rendered pixels.
 */
#include "testmain.h"
#include "widgets/applicationstyle.h"
#include "widgets/searchlineedit.h"

#include <QAction>
#include <QPointer>
#include <QSignalSpy>

namespace {

const QString magnifier = QStringLiteral(":/nuvv_gui/mainwindow/resources/magnify_16x16.svg");
const QString magnifierWhite = QStringLiteral(":/nuvv_gui/mainwindow/resources/magnify_16x16_white.svg");
const QString clear = QStringLiteral(":/nuvv_gui/widgets/resources/clear.svg");
const QString clearWhite = QStringLiteral(":/nuvv_gui/widgets/resources/clear_white.svg");

// QIcon has no comparison of its own, so both icons are rendered at 16 x 16 and compared as
// images. Two icons that fail to load would compare equal, which is why initTestCase first checks
// the resources.
bool showsIcon(const QAction* action, const QString& file)
{
    return action->icon().pixmap(16, 16).toImage() == QIcon(file).pixmap(16, 16).toImage();
}

// Tells how many connections listen to textChanged.
class ProbedSearchLineEdit : public SearchLineEdit
{
public:
    using SearchLineEdit::SearchLineEdit;
    // receivers() is protected in QObject, hence the subclass. The base class may hold connections
    // of its own, so only differences between two counts mean anything.
    int textChangedListeners() const { return receivers(SIGNAL(textChanged(QString))); }
};

} // namespace

class TestSearchLineEdit : public QObject
{
    Q_OBJECT

private:
    // The application takes ownership of the style in setStyle. The guarded pointer becomes null
    // if the style is deleted there.
    QPointer<ApplicationStyle> m_style;

private slots:
    void initTestCase()
    {
        m_style = new ApplicationStyle(QStringLiteral("Fusion"));
        QApplication::setStyle(m_style);
        QVERIFY(!QIcon(magnifierWhite).pixmap(16, 16).isNull());
        // If both files rendered alike, showsIcon could not tell the light look from the dark one.
        QVERIFY(QIcon(magnifier).pixmap(16, 16).toImage() != QIcon(magnifierWhite).pixmap(16, 16).toImage());
    }

    void cleanup()
    {
        m_style->setColorScheme(ApplicationStyle::Onyx);
    }

    // Qt Test gives this name no special role, so it runs as an ordinary test and not before each
    // of the others.
    void setUp()
    {
        SearchLineEdit edit;
        QCOMPARE(edit.placeholderText(), QStringLiteral("Search"));
        QVERIFY(edit.actions().contains(edit.magnifierAction()));
        QVERIFY(showsIcon(edit.magnifierAction(), magnifier));
        QVERIFY(showsIcon(edit.clearAction(), clear));
        // Visibility is a property of the action itself, so it can be read although the field is
        // never shown.
        QVERIFY(!edit.clearAction()->isVisible());
        QVERIFY(edit.isClearActionEnabled());
    }

    void clearIconFollowsTheText()
    {
        SearchLineEdit edit;
        QTest::keyClicks(&edit, QStringLiteral("a"));
        QVERIFY(edit.clearAction()->isVisible());
        QTest::keyClicks(&edit, QStringLiteral("b"));
        QVERIFY(edit.clearAction()->isVisible());
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QVERIFY(!edit.clearAction()->isVisible());
    }

    void cancelEmptiesTheFieldOnce_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("clear icon") << false;
    }

    void cancelEmptiesTheFieldOnce()
    {
        QFETCH(bool, escape);
        QWidget window;
        auto* edit = new SearchLineEdit(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("anna"));
        // Created after the typing, so it records just what the cancelling itself emits.
        QSignalSpy cancelled(edit, &SearchLineEdit::cancelTriggered);
        if (escape)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            edit->clearAction()->trigger();
        // Both ways of cancelling must emit the signal exactly once, also when emptying the text
        // is part of the work.
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!edit->clearAction()->isVisible());
    }

    void disabledClearActionKeepsItsVisibility()
    {
        ProbedSearchLineEdit edit;
        // Taken while the clear action is enabled, so this count includes the connection that
        // updates the icon.
        const int listeners = edit.textChangedListeners();
        edit.setText(QStringLiteral("bob"));
        edit.setClearActionEnabled(false);
        QVERIFY(!edit.isClearActionEnabled());
        QCOMPARE(edit.textChangedListeners(), listeners - 1);
        edit.clear();
        // The text is empty, yet the icon stays as it was for "bob", because nothing listens to
        // the text any more.
        QVERIFY(edit.clearAction()->isVisible());

        edit.setClearActionEnabled(true);
        // Enabling twice must not connect twice: the count has to return to its start value and
        // not go one above it.
        edit.setClearActionEnabled(true);
        QCOMPARE(edit.textChangedListeners(), listeners);
        edit.setText(QStringLiteral("x"));
        edit.clear();
        QVERIFY(!edit.clearAction()->isVisible());
    }

    void colourSchemeLook_data()
    {
        QTest::addColumn<bool>("follow");
        QTest::newRow("following") << true;
        QTest::newRow("not following") << false;
    }

    void colourSchemeLook()
    {
        QFETCH(bool, follow);
        QWidget parent;
        parent.setForegroundRole(QPalette::WindowText);
        auto* edit = new SearchLineEdit(&parent);
        edit->setFollowColorScheme(follow);
        // Read before the parent is shown. The row that does not follow the scheme expects this
        // colour again under Misty.
        const QColor plainBackground = edit->palette().color(edit->backgroundRole());
        parent.show();

        // Comparing with the flag checks both rows: the white icon must show when following and
        // must not show otherwise.
        QCOMPARE(showsIcon(edit->magnifierAction(), magnifierWhite), follow);
        QCOMPARE(showsIcon(edit->clearAction(), clearWhite), follow);
        if (follow) {
            QCOMPARE(edit->palette().color(edit->backgroundRole()),
                     ApplicationStyle::colorSchemeColor(ApplicationStyle::Onyx, QPalette::Highlight));
            QCOMPARE(edit->palette().color(edit->foregroundRole()),
                     ApplicationStyle::colorSchemeColor(ApplicationStyle::Onyx, QPalette::WindowText));
        }

        m_style->setColorScheme(ApplicationStyle::Misty);
        // Under Misty the dark icons are right in both rows, so only the background still depends
        // on the flag.
        QVERIFY(showsIcon(edit->magnifierAction(), magnifier));
        QVERIFY(showsIcon(edit->clearAction(), clear));
        const QColor mistyBackground =
            follow ? ApplicationStyle::colorSchemeColor(ApplicationStyle::Misty, QPalette::Highlight) : plainBackground;
        QCOMPARE(edit->palette().color(edit->backgroundRole()), mistyBackground);

        // Switching back shows that the icons are chosen anew at each change of scheme, not just
        // at the first one.
        m_style->setColorScheme(ApplicationStyle::Onyx);
        QCOMPARE(showsIcon(edit->magnifierAction(), magnifierWhite), follow);
    }
};

NUVV_TEST_MAIN(TestSearchLineEdit)
#include "tst_searchlineedit.moc"
