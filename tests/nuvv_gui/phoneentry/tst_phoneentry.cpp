/*
 * Exercises the phone number field as a user would: typing, pasting, choosing a country, pressing
 * the "+" button and picking a phone-book match. One signed-in factory, filled once with rates,
 * countries and two phone-book entries, serves all tests, while init() builds a fresh
 * PhoneLineEdit for each test and data row. Text typed into the number edit is formatted and
 * parsed there, and the country box, the "+" button and the search pop-up follow from it. The
 * checks therefore compare either normalized digits or the state of those neighbours.
 */
#include "screenshots.h"
#include "support/gui/phoneworld.h"
#include "testmain.h"

#include "activity_v2/savetophonebookdialog.h"
#include "models/phonebooksearchlistmodel.h"
#include "phoneentry/countrycombobox.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "phoneentry/searchresultitemwidget.h"
#include "phoneentry/searchresultview.h"
#include "widgets/button.h"
#include "widgets/popupwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>

namespace {

const QString me = QStringLiteral("phone-me@talk.zubbapp.example");
// Stored in Anna's entry, typed in a plusButton() row and compared with toE164() in
// phoneBookSearch(), so it has to stay in E.164 form: a plus and digits, no spaces.
const QString annaNumber = QStringLiteral("+4930111222");

} // namespace

class TestPhoneEntry : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // Built on the accounts controller of m_factory and declared after it, so it is also destroyed
    // first. cleanup() keeps the same order.
    std::unique_ptr<PhoneLineEdit> m_field;

    // These accessors need a live field, so they work between init() and cleanup() only.
    NumberLineEdit* number() const { return m_field->numberLineEdit(); }
    CountryComboBox* countryBox() const { return m_field->countryComboBox(); }
    // Looks for a Button without a name, so it depends on the "+" being the first one found in the
    // field.
    Button* addButton() const { return m_field->findChild<Button*>(); }

    // Types at the current cursor position and does not clear the field first.
    void typeInto(const QString& text) { QTest::keyClicks(number(), text); }

private slots:
    void initTestCase()
    {
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        QVERIFY(NuvvTest::receivePhoneWorld(*m_factory));
        // Both names start with "An", which gives phoneBookSearch() its two rows.
        m_factory->talk()->updateAddressBookItem(
            NuvvTest::addressBookEntry(QStringLiteral("p-anna"), QStringLiteral("Anna Alpha"), {annaNumber}));
        m_factory->talk()->updateAddressBookItem(NuvvTest::addressBookEntry(
            QStringLiteral("p-andy"), QStringLiteral("Andy Beta"), {QStringLiteral("+12015550123")}));
        // Later tests need both numbers known: a missing one would show the "+" for Anna's number
        // or leave the search one row short.
        QTRY_VERIFY_WITH_TIMEOUT(m_factory->phoneBookNumbers().size() >= 2, 10000);
    }

    void init()
    {
        m_field = std::make_unique<PhoneLineEdit>(m_factory->accountsController());
        m_field->resize(300, 32);
        m_field->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_field.get()));
        // Focus is only real in an active window, and countryPutsItsPrefix() checks hasFocus().
        QApplication::setActiveWindow(m_field.get());
        number()->setFocus();
    }

    void cleanup() { m_field.reset(); }
    void cleanupTestCase() { m_factory.reset(); }

    // Typed digits come out grouped with the cursor on the same digit, at the end and in the middle.
    void formatsKeepingTheCursor()
    {
        typeInto(QStringLiteral("+4930123456"));
        const QString formatted = number()->text();
        QCOMPARE(formatted, PhoneNumber(QStringLiteral("+4930123456")).formatted());
        // Makes sure the formatter really changed the text; otherwise the cursor checks below
        // would prove nothing.
        QVERIFY(formatted != QStringLiteral("+4930123456"));
        QCOMPARE(number()->cursorPosition(), formatted.size());
        QCOMPARE(countryBox()->currentIsoCode(), QStringLiteral("DE"));

        // A digit typed after the "30" keeps the cursor right behind it.
        const int afterThirty = formatted.indexOf(QStringLiteral("30")) + 2;
        // The digits 4930123456 contain "30" once, so the position found is that of the area code,
        // and adding 2 puts the cursor right behind it.
        number()->setCursorPosition(afterThirty);
        QTest::keyClick(number(), Qt::Key_7);
        // Normalizing the text left of the cursor drops the plus and the grouping, so "49307"
        // means the cursor stands right behind the new 7, however the digits were regrouped.
        const QString digitsBefore = PhoneNumber::normalized(number()->text().left(number()->cursorPosition()));
        QCOMPARE(digitsBefore, QStringLiteral("49307"));
        QCOMPARE(PhoneNumber::normalized(number()->text()), QStringLiteral("49307123456"));
    }

    // A space inside the number changes no parsed number, so nothing is announced.
    void spaceInsideIsNoChange()
    {
        typeInto(QStringLiteral("+4930123456"));
        // Created after the typing, so the spy counts only what the space causes.
        QSignalSpy changed(m_field.get(), &PhoneLineEdit::numberChanged);
        number()->setCursorPosition(5);
        QTest::keyClick(number(), Qt::Key_Space);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(number()->phoneNumber().toString(), QStringLiteral("+4930123456"));
    }

    void padPlus_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("digits");
        QTest::newRow("empty field") << QString() << 0 << QString();
        // In these two rows the '+' key yields a 0: "+49" becomes the digits 490, and "4" becomes
        // 40.
        QTest::newRow("already international") << QStringLiteral("+49") << 3 << QStringLiteral("490");
        QTest::newRow("after the first digit") << QStringLiteral("4") << 1 << QStringLiteral("40");
    }

    // The pad's '+' is only a '+' at the start of a number without one.
    void padPlus()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, digits);
        number()->setPhoneNumber(before);
        // The cursor is set after the number, because setting the number may move it.
        number()->setCursorPosition(cursor);
        m_field->digitButtonClicked(QLatin1Char('+'));
        QCOMPARE(PhoneNumber::normalized(number()->text()), digits);
        QVERIFY(number()->text().count(QLatin1Char('+')) <= 1);
        // Normalized digits are empty for both "" and "+", so the empty row needs the text itself
        // compared.
        if (before.isEmpty())
            QCOMPARE(number()->text(), QStringLiteral("+"));
    }

    // Another country puts its prefix in place of the number; the number's own country keeps it.
    void countryPutsItsPrefix()
    {
        typeInto(QStringLiteral("+4930123456"));
        const QString typed = number()->text();
        // The typed +49 has already selected DE, so choosing it again must not replace the number
        // with a bare prefix.
        countryBox()->setCurrentIsoCode(QStringLiteral("DE"));
        QCOMPARE(number()->text(), typed);
        countryBox()->setCurrentIsoCode(QStringLiteral("US"));
        // The whole number gives way to the prefix, not just its country code. Trimmed, as a space
        // may follow the prefix.
        QCOMPARE(number()->text().trimmed(), QStringLiteral("+1"));
        QVERIFY(number()->hasFocus());
    }

    // A country the list does not know leaves the box empty (the globe) and the number as typed.
    void unknownCountryKeepsNumber()
    {
        typeInto(QStringLiteral("+4930123456"));
        const QString typed = number()->text();
        countryBox()->setCurrentIsoCode(QStringLiteral("XX"));
        // -1 is QComboBox's index for no selection.
        QCOMPARE(countryBox()->currentIndex(), -1);
        QCOMPARE(countryBox()->currentIsoCode(), QString());
        QCOMPARE(number()->text(), typed);
        NuvvTest::saveScreenshot(m_field.get(), QStringLiteral("phone-entry-globe"));
    }

    // With the rates filter on, a number of an unlisted country keeps its digits under the globe.
    void outsideTheRatesFilter()
    {
        countryBox()->setRatesFilterEnabled(true);
        // The filter drops one of the four countries.
        QCOMPARE(countryBox()->count(), 3);
        typeInto(QStringLiteral("+442071234567"));
        // The +44 number finds no GB row to select, yet its digits have to survive, both now and
        // when the filter is switched off again.
        QVERIFY(countryBox()->currentIsoCode() != QStringLiteral("GB"));
        QCOMPARE(PhoneNumber::normalized(number()->text()), QStringLiteral("442071234567"));
        countryBox()->setRatesFilterEnabled(false);
        QCOMPARE(countryBox()->count(), 4);
        QCOMPARE(PhoneNumber::normalized(number()->text()), QStringLiteral("442071234567"));
    }

    // Letters and over-long pastes are cut at 30 characters; the parser keeps its verdict.
    void badInputIsCut()
    {
        QApplication::clipboard()->setText(QString(40, QLatin1Char('5')));
        number()->paste();
        // At most 30 rather than exactly 30, because grouping characters may count towards the
        // limit.
        QCOMPARE(number()->text().size() <= 30, true);
        QCOMPARE(PhoneNumber::normalized(number()->text()).size() <= 30, true);
        PhoneNumber::Error error = PhoneNumber::NoError;
        QVERIFY(!number()->phoneNumber().isValid(&error));
        // Even after the cut the number stays far longer than the 15 digits E.164 allows, so the
        // error is still about length.
        QCOMPARE(error, PhoneNumber::TooManyDigits);

        // Emptied first, since the field is already full and would not take the letters.
        number()->clear();
        typeInto(QStringLiteral("call me maybe"));
        QVERIFY(number()->text().size() <= 30);
        QVERIFY(!number()->phoneNumber().isValid());
    }

    // Only spaces: the field is emptied.
    void spacesAreCleared()
    {
        typeInto(QStringLiteral("   "));
        QCOMPARE(number()->text(), QString());
    }

    void plusButton_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("shown");
        // The base case, with every condition met. Each further row breaks one of them: the
        // switch, being new to the phone book, the rate or the completeness of the number.
        QTest::newRow("new number with a rate") << QStringLiteral("+4930123456") << true << true;
        QTest::newRow("switched off") << QStringLiteral("+4930123456") << false << false;
        QTest::newRow("in the phone book") << annaNumber << true << false;
        // A rate of zero hides the button just as a missing rate does in the next row.
        QTest::newRow("zero rate") << QStringLiteral("+43 1 5320000") << true << false;
        QTest::newRow("no rate at all") << QStringLiteral("+442071234567") << true << false;
        QTest::newRow("incomplete") << QStringLiteral("+4930") << true << false;
    }

    // "+" only for a valid number that is not in the phone book and has a rate.
    void plusButton()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QFETCH(bool, shown);
        m_field->setAddToContactsEnabled(enabled);
        typeInto(typed);
        // isVisible() also depends on the parent being shown, which init() has waited for, so the
        // result reflects the button's own state.
        QCOMPARE(addButton()->isVisible(), shown);
    }

    // "+" offers both phone-book dialogs; the one opened gets the formatted number.
    void plusMenuOpensDialog()
    {
        typeInto(QStringLiteral("+4930123456"));
        // Nothing was switched on here, so a new field offers the "+" by default.
        QVERIFY(addButton()->isVisible());
        QTest::mouseClick(addButton(), Qt::LeftButton);
        auto* menu = m_field->findChild<PopupWindow*>(QStringLiteral("AddToAdressbookViewPopup"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        auto* save = menu->findChild<Button*>(QStringLiteral("saveToPhoneBookButton"));
        QVERIFY(save);
        QVERIFY(menu->findChild<Button*>(QStringLiteral("addToExistingButton")));
        QTest::mouseClick(save, Qt::LeftButton);
        // The menu has to be destroyed, not just hidden. That may happen in a later turn of the
        // event loop, hence the polling.
        QTRY_VERIFY(!m_field->findChild<PopupWindow*>(QStringLiteral("AddToAdressbookViewPopup")));
        // A QPointer turns null when its object is deleted, which is how the last line sees that
        // closePopups() destroyed the dialog.
        QPointer<SaveToPhoneBookDialog> dialog = m_field->findChild<SaveToPhoneBookDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        // Asked again while it is open, the same dialog comes back.
        m_field->saveToPhoneBook(QStringLiteral("+12015550199"));
        // The second request names another number, and still no second dialog may appear.
        QCOMPARE(m_field->findChildren<SaveToPhoneBookDialog*>().size(), 1);
        m_field->closePopups();
        QTRY_VERIFY(!dialog);
    }

    // "*" first searches nothing; a name finds its numbers in a pop-up at the field, and a click takes one.
    void phoneBookSearch()
    {
        m_field->setPhoneBookSearchEnabled(true);
        auto* popup = m_field->findChild<PopupWindow*>(QStringLiteral("SearchResultViewPopup"));
        QVERIFY(popup);
        typeInto(QStringLiteral("*49"));
        // Something that must not happen cannot be polled for, so a fixed pause gives a delayed
        // search time to show itself.
        QTest::qWait(300);
        QVERIFY(!popup->isVisible());

        number()->clear();
        typeInto(QStringLiteral("An"));
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 5000);
        // The pop-up does not shrink to the field, which is 300 wide here.
        QVERIFY(popup->width() >= 450);
        // A pop-up is a top-level window, so its geometry is in screen coordinates and the field
        // is mapped to them too. The 40 pixels of margin accept it above or below the field with a
        // small gap.
        QVERIFY(popup->geometry().intersects(QRect(m_field->mapToGlobal(QPoint(0, 0)), m_field->size()).adjusted(0, -40, 0, 40)));
        auto* view = popup->findChild<SearchResultView*>();
        QCOMPARE(view->model()->rowCount(), 2);
        // The model has its rows before the view has built a widget for each, so only the widgets
        // are polled.
        QTRY_COMPARE(view->findChildren<SearchResultItemWidget*>().size(), 2);
        NuvvTest::saveScreenshot(popup, QStringLiteral("phone-entry-search"));

        // The order of the matches is not taken for granted: if row 0 is Andy, row 1 is used.
        QModelIndex anna = view->model()->index(0, 0);
        if (!anna.data(Qt::DisplayRole).toString().startsWith(QStringLiteral("Anna")))
            anna = view->model()->index(1, 0);
        QVERIFY(anna.data(Qt::DisplayRole).toString().startsWith(QStringLiteral("Anna")));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(anna).center());
        QTRY_VERIFY(!popup->isVisible());
        QCOMPARE(number()->phoneNumber().toE164(), annaNumber);

        // A text that stops matching hides the pop-up the text before it showed.
        number()->clear();
        typeInto(QStringLiteral("An"));
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 5000);
        // Set up before the next key, so it catches the answer to "Anz". The pop-up may stay up
        // until then, and checking it earlier would be too soon.
        QSignalSpy answered(m_field->findChild<PhoneBookSearchListModel*>(),
                            &PhoneBookSearchListModel::searchResultReceived);
        typeInto(QStringLiteral("z"));
        QVERIFY(answered.wait(5000));
        QCOMPARE(view->model()->rowCount(), 0);
        QVERIFY(!popup->isVisible());
        m_field->setPhoneBookSearchEnabled(false);
    }

    void screenshot()
    {
        // Not in the phone book and with a rate, so the picture includes the "+" button.
        typeInto(QStringLiteral("+4930123456"));
        NuvvTest::saveScreenshot(m_field.get(), QStringLiteral("phone-entry"));
    }
};

NUVV_TEST_MAIN(TestPhoneEntry)
#include "tst_phoneentry.moc"
