/*
 * Drives the add-to-contact and save-number dialogs with mouse and keyboard against a simulated
 * service, then reads the recorded engine calls to see which contact fields were sent. The slots
 * share one signed-in factory and its engine session, set up once with a roster of Anna and Bob
 * and a contact record for Anna. The call record is cleared before each test, so call counts start
 * from zero, while contacts and saved entries carry over from test to test. Order matters: one
 * slot replaces the factory halfway, and the last one logs out.
 */
#include "screenshots.h"
#include "signedin.h"
#include "support/core/searchfixture.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "activity_v2/addtophonebookdialog.h"
#include "activity_v2/conversationview.h"
#include "activity_v2/savetophonebookdialog.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "util/phonenumber.h"
#include "widgets/button.h"
#include "widgets/searchlineedit.h"

#include "sim/contactinfo.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

// Must stay above the addresses built from it: globals in one source file are initialised from top
// to bottom, and the others append this one.
const QString domain = QStringLiteral("@talk.zubbapp.example");
const QString me = QStringLiteral("me") + domain;
const QString anna = QStringLiteral("anna") + domain;
const QString bob = QStringLiteral("bob") + domain;

// The fields of a described contact as "code/type/value", sorted.
QStringList fieldsOf(const QVariant& described)
{
    // Expects a map whose "fields" entry is a list of maps. If the key is missing the list is
    // empty, so a call that was not made compares as having no fields instead of crashing.
    QStringList fields;
    for (const QVariant& field : described.toMap().value(QStringLiteral("fields")).toList()) {
        const QVariantMap map = field.toMap();
        // The value goes in last, so a "%1" inside a name would not be filled by a later arg().
        // Code 11, type 7 and value 4915550003 give "11/7/4915550003".
        fields << QStringLiteral("%1/%2/%3")
                      .arg(map.value(QStringLiteral("code")).toInt())
                      .arg(map.value(QStringLiteral("type")).toInt())
                      .arg(map.value(QStringLiteral("value")).toString());
    }
    // The order is that of strings, not of numbers: "1/1/Gus" comes before "11/7/..." because '/'
    // sorts before '1', and "11/7/..." before "4/1/...". Expected lists have to be written in this
    // order.
    fields.sort();
    return fields;
}

} // namespace

// Qt Test runs the slots in the order they are declared. A test that looks up what it saved with
// entriesWith() needs a number of its own, because the lookup goes through the whole address book,
// including entries left by earlier tests.
class TestPhoneBookDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // Borrowed, not deleted here. It has to be fetched again whenever m_factory is replaced,
    // because init() and calls() go through it.
    nuvv::ITalk* m_engine = nullptr;

    // Holds what was recorded since init() last cleared the list, oldest first, so first() and
    // last() tell two calls of one test apart.
    QList<nuvv::sim::EngineCall> calls(const char* operation) const
    {
        return nuvv::sim::engineCalls(m_engine, QLatin1String(operation));
    }

    // Picks the contact in the dialog's list and presses Add.
    bool addTo(const QString& number, const QString& jid, const QString& screenshot = QString())
    {
        // The dialog lives only for this call, so a second addTo() starts with nothing chosen.
        AddToPhoneBookDialog dialog(number);
        dialog.showAt(QRect(300, 40, 20, 20));
        if (!QTest::qWaitForWindowExposed(&dialog))
            return false;
        auto* list = dialog.findChild<ConversationView*>();
        auto* add = dialog.findChild<Button*>(QStringLiteral("addToContactButton"));
        auto* model = qobject_cast<AbstractConversationModel*>(list->model());
        // The contacts may arrive after the window shows, hence the wait of up to 5 seconds. An
        // Add button that is on before a contact is chosen counts as a failure too.
        if (!QTest::qWaitFor([&] { return model->indexOf(jid).isValid(); }, 5000) || add->isEnabled())
            return false;
        // visualRect() answers in viewport coordinates, which is why the click below goes to the
        // viewport and not to the view itself.
        const QRect row = list->visualRect(model->indexOf(jid));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        if (!add->isEnabled())
            return false;
        if (!screenshot.isEmpty())
            NuvvTest::saveScreenshot(&dialog, screenshot);
        QTest::mouseClick(add, Qt::LeftButton);
        // There is no waiting here: the dialog has to be hidden by the time the click returns.
        return !dialog.isVisible();
    }

    // Saves `number` under the names through the dialog; true when it closed.
    bool save(const QString& number, const QString& first, const QString& last)
    {
        SaveToPhoneBookDialog dialog(number);
        dialog.showAt(QRect(300, 40, 20, 20));
        if (!QTest::qWaitForWindowExposed(&dialog))
            return false;
        // Relies on the first name being created before the last name, as findChildren() returns
        // the edits in that order. saveNumber() checks that there are exactly two.
        const QList<QLineEdit*> names = dialog.findChildren<QLineEdit*>();
        QTest::keyClicks(names.value(0), first);
        QTest::keyClicks(names.value(1), last);
        QTest::mouseClick(dialog.findChild<Button*>(QStringLiteral("acceptButtonSaveToPhoneBook")), Qt::LeftButton);
        // Unlike addTo(), this allows up to 10 seconds for the dialog to close.
        return QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, 10000);
    }

    // The address-book entries holding `number`.
    QList<talk::ContactInfo> entriesWith(const QString& number) const
    {
        QList<talk::ContactInfo> found;
        const QHash<QString, talk::ContactInfo> book = m_factory->talk()->addressBook();
        // Both sides are normalized, so "+4915550009" also finds a phone stored as "4915550009".
        // An entry with two matching phones is still listed once, and the order of the results is
        // that of the hash, thus unspecified.
        for (const talk::ContactInfo& entry : book) {
            const QList<talk::Field> phones = entry.phones();
            if (std::any_of(phones.cbegin(), phones.cend(), [&number](const talk::Field& phone) {
                    return PhoneNumber::normalized(phone.value()) == PhoneNumber::normalized(number);
                }))
                found.append(entry);
        }
        return found;
    }

    // The address-book entry holding `number`; an empty one when there is none.
    talk::ContactInfo entryWith(const QString& number) const
    {
        // The fallback entry has an empty id, so callers can poll id() for both cases at once: no
        // entry yet, and an entry the service has not given an id. With several matches the choice
        // is arbitrary; use entriesWith() to count.
        return entriesWith(number).value(0, talk::ContactInfo(QString()));
    }

private slots:
    void initTestCase()
    {
        // Recording and the reset come before the sign-in, so that the session starts out under
        // both.
        nuvv::sim::recordEngineCalls(true);
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        // The lists of the sign-in are in before these take their place.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        NuvvTest::receiveRoster(m_engine, {{anna}, {bob}}, 10);
        // Anna's contact information already holds her name and a note.
        nuvv::sim::ContactInfo info;
        // Two fields are enough to show that adding a number keeps what was there: they come back
        // as "4/1/Anna Lind" and "41/1/choir" in the first test.
        info.setJid(nuvv::sim::jid(anna).get());
        nuvv::sim::Field name;
        name.setId("name");
        name.setValue("Anna Lind");
        name.setType(1);
        name.setCode(4);
        info.addField(&name);
        nuvv::sim::Field note;
        note.setId("note");
        note.setValue("choir");
        note.setType(1);
        note.setCode(41);
        info.addField(&note);
        m_engine->contactInfoChanged(&info, 20);
        QTRY_VERIFY(m_factory->talk()->hasContactInfo(anna));
    }
    // Also runs before each data row, so saveNumber() can expect exactly one call per row.
    void init() { nuvv::sim::clearEngineCalls(m_engine); }
    void cleanupTestCase() { m_factory.reset(); }

    // The number joins the contact's fields; the same number added twice gives two fields.
    void addKeepsFieldsAndAddsOne()
    {
        QVERIFY(addTo(QStringLiteral("+4915550003"), anna, QStringLiteral("add-to-phone-book-dialog")));
        QCOMPARE(calls("updateContactInfo").size(), 1);
        const QVariant first = calls("updateContactInfo").first().arguments.value(0);
        QCOMPARE(first.toMap().value(QStringLiteral("jid")).toString(), anna);
        QCOMPARE(fieldsOf(first), (QStringList{"11/7/4915550003", "4/1/Anna Lind", "41/1/choir"}));
        // Once the service has told the change back, the same number again.
        QTRY_COMPARE(m_factory->talk()->contactInfo(anna).fields().size(), 3);
        // The new dialog now starts from three fields and sends four. Without the wait above it
        // could start from the old two, and the first copy of the number would be missing.
        QVERIFY(addTo(QStringLiteral("+4915550003"), anna));
        QCOMPARE(fieldsOf(calls("updateContactInfo").last().arguments.value(0)),
                 (QStringList{"11/7/4915550003", "11/7/4915550003", "4/1/Anna Lind", "41/1/choir"}));
    }

    // A contact without contact information gets a record of its own.
    void addToContactWithoutInformation()
    {
        // Bob is on the roster, but initTestCase() delivered no information for him. The test
        // depends on no earlier slot having given him any.
        QVERIFY(!m_factory->talk()->hasContactInfo(bob));
        QVERIFY(addTo(QStringLiteral("+4915550004"), bob));
        // value(0) yields an empty call if none was recorded, so the comparison below fails
        // cleanly instead of reading past the end of the list.
        const QVariant sent = calls("updateContactInfo").value(0).arguments.value(0);
        QCOMPARE(sent.toMap().value(QStringLiteral("jid")).toString(), bob);
        QCOMPARE(fieldsOf(sent), QStringList{"11/7/4915550004"});
    }

    // A section header is no contact: choosing it leaves Add off, and nothing is sent.
    void sectionHeaderIsNoContact()
    {
        AddToPhoneBookDialog dialog(QStringLiteral("+4915550007"));
        dialog.showAt(QRect(300, 40, 20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* list = dialog.findChild<ConversationView*>();
        auto* model = qobject_cast<AbstractConversationModel*>(list->model());
        QTRY_VERIFY(model->indexOf(anna).isValid());
        // Contacts are children of their section in the model, so the parent of Anna's row is a
        // header.
        const QModelIndex header = model->indexOf(anna).parent();
        QVERIFY(header.isValid());
        list->setCurrentIndex(header);
        auto* add = dialog.findChild<Button*>(QStringLiteral("addToContactButton"));
        QVERIFY(!add->isEnabled());
        // Pressing the disabled button anyway has to change nothing: the dialog stays open and no
        // call is recorded.
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QVERIFY(calls("updateContactInfo").isEmpty());
    }

    // The list follows the search text.
    void searchFilters()
    {
        AddToPhoneBookDialog dialog(QStringLiteral("+4915550005"));
        dialog.showAt(QRect(300, 40, 20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* model = qobject_cast<AbstractConversationModel*>(dialog.findChild<ConversationView*>()->model());
        // Both contacts have to be listed before typing. Otherwise Anna's absence could just mean
        // that the list was still empty.
        QTRY_VERIFY(model->indexOf(anna).isValid() && model->indexOf(bob).isValid());
        QTest::keyClicks(dialog.findChild<SearchLineEdit*>(), QStringLiteral("bo"));
        // Polled because the filter may take effect after the last key. Once Anna is gone, Bob is
        // checked right away, as "bo" has to keep him.
        QTRY_VERIFY(!model->indexOf(anna).isValid());
        QVERIFY(model->indexOf(bob).isValid());
        QVERIFY(calls("updateContactInfo").isEmpty());
    }

    // Save: enabled by any name, blanks included; names simplified and cut at 40.
    void saveNumber_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("fields");
        // Where Return is pressed to save: -1 clicks the button.
        QTest::addColumn<int>("returnIn");
        // Outer blanks go and inner runs shrink to one: "  Gus " is sent as "Gus" and "van   Dam"
        // as "van Dam". The first name has code 1, the last name code 3, the number code 11.
        QTest::newRow("both names") << QStringLiteral("  Gus ") << QStringLiteral("van   Dam")
                                    << QStringList{"1/1/Gus", "11/7/4915550006", "3/1/van Dam"} << -1;
        // Three blanks are enough to enable the button but simplify to nothing, so the number is
        // sent without a name field.
        QTest::newRow("blanks only") << QStringLiteral("   ") << QString() << QStringList{"11/7/4915550006"} << -1;
        QTest::newRow("cut at 40") << QString(50, QLatin1Char('g')) << QString()
                                   << QStringList{"1/1/" + QString(40, QLatin1Char('g')), "11/7/4915550006"} << -1;
        // The last column is an index into the dialog's line edits: 1 is the last name, 0 the
        // first name.
        QTest::newRow("Return in the last name")
            << QStringLiteral("Gus") << QStringLiteral("Dam") << QStringList{"1/1/Gus", "11/7/4915550006", "3/1/Dam"}
            << 1;
        QTest::newRow("Return in the first name")
            << QStringLiteral("Gus") << QString() << QStringList{"1/1/Gus", "11/7/4915550006"} << 0;
    }
    void saveNumber()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QStringList, fields);
        QFETCH(int, returnIn);
        // Goes through the dialog by hand rather than through save(), because the button has to be
        // seen off before the names are typed and on afterwards.
        SaveToPhoneBookDialog dialog(QStringLiteral("+4915550006"));
        dialog.showAt(QRect(300, 40, 20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QList<QLineEdit*> names = dialog.findChildren<QLineEdit*>();
        QCOMPARE(names.size(), 2);
        auto* save = dialog.findChild<Button*>(QStringLiteral("acceptButtonSaveToPhoneBook"));
        QVERIFY(!save->isEnabled());
        QTest::keyClicks(names.at(0), first);
        QTest::keyClicks(names.at(1), last);
        QVERIFY(save->isEnabled());
        // currentDataTag() is a plain char pointer; the QLatin1String makes this compare the text
        // and not the address. One row is enough for the picture.
        if (QTest::currentDataTag() == QLatin1String("both names"))
            NuvvTest::saveScreenshot(&dialog, QStringLiteral("save-to-phone-book-dialog"));
        if (returnIn < 0)
            QTest::mouseClick(save, Qt::LeftButton);
        else
            QTest::keyClick(names.at(returnIn), Qt::Key_Return);
        // Closed once the entry is kept.
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(calls("updateAddressBookItem").size(), 1);
        QCOMPARE(fieldsOf(calls("updateAddressBookItem").first().arguments.value(0)), fields);
    }

    // Opened from the number field, by keyboard only, as fast as a typist goes: the first
    // name, Tab, the last name and Return right after it shows save both names; after keys
    // dialled into the number field, the same.
    void keyboardOnlySaveKeepsBothNames_data()
    {
        QTest::addColumn<QString>("dialled");
        // The digit is appended to the number, so the rows use +4915550021 and +49155500217.
        QTest::newRow("right after it opens") << QString();
        QTest::newRow("after a dialled number") << QStringLiteral("7");
    }

    void keyboardOnlySaveKeepsBothNames()
    {
        QFETCH(QString, dialled);
        // The field is a child of this window and is destroyed with it at the end of each row.
        QWidget window;
        auto* field = new PhoneLineEdit(m_factory->accountsController(), &window);
        field->setAddToContactsEnabled(true);
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        // The window has to be active, not merely exposed, since the keys below follow the
        // keyboard focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->numberLineEdit()->setFocus();
        QTest::keyClicks(field->numberLineEdit(), QStringLiteral("+4915550021") + dialled);
        // Nothing waits between opening the dialog and the first key. Letting events run here
        // would hide a dialog that takes the focus too late.
        field->saveToPhoneBook(QStringLiteral("+4915550021") + dialled);
        auto* dialog = window.findChild<SaveToPhoneBookDialog*>();
        QVERIFY(dialog);
        // For a null widget QTest looks up the receiver at each key, so Tab really moves the
        // typing on to the last name. The variable has a type because a bare nullptr would fit
        // both the widget and the window overloads.
        QWidget* const typedInto = nullptr; // wherever the keyboard goes
        QTest::keyClicks(typedInto, QStringLiteral("Zed"));
        QTest::keyClick(typedInto, Qt::Key_Tab);
        QTest::keyClicks(typedInto, QStringLiteral("Zulu"));
        QTest::keyClick(typedInto, Qt::Key_Return);
        QTRY_COMPARE(calls("updateAddressBookItem").size(), 1);
        const QStringList fields = fieldsOf(calls("updateAddressBookItem").first().arguments.value(0));
        QVERIFY2(fields.contains(QStringLiteral("1/1/Zed")) && fields.contains(QStringLiteral("3/1/Zulu")),
                 qPrintable(fields.join(QLatin1Char(' '))));
        // Spaces are dropped because the field groups digits. What remains must be the number
        // alone: a letter of the names that landed here would show up.
        QCOMPARE(field->numberLineEdit()->text().remove(QLatin1Char(' ')), QStringLiteral("+4915550021") + dialled);
    }

    // Return with no name sends nothing and leaves the dialog open.
    void returnWithoutANameSavesNothing()
    {
        SaveToPhoneBookDialog dialog(QStringLiteral("+4915550007"));
        dialog.showAt(QRect(300, 40, 20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QList<QLineEdit*> names = dialog.findChildren<QLineEdit*>();
        // The main Return key and the keypad's Enter are different key codes, so each is tried, in
        // a different field. No name was typed, not even the blanks that would enable saving.
        QTest::keyClick(names.at(0), Qt::Key_Return);
        QTest::keyClick(names.at(1), Qt::Key_Enter);
        QVERIFY(dialog.isVisible());
        QVERIFY(calls("updateAddressBookItem").isEmpty());
    }

    // A new entry gets its id from the service, joins the phone book, and is there again
    // after a restart.
    void savedEntryOutlivesARestart()
    {
        const QString number = QStringLiteral("+4915550009");
        QVERIFY(save(number, QStringLiteral("Paul"), QStringLiteral("Plumber")));
        QTRY_VERIFY(!entryWith(number).id().isEmpty());
        // The phone book lists numbers in normalized form, without the plus sign.
        QTRY_VERIFY(m_factory->phoneBookNumbers().contains(QStringLiteral("4915550009")));

        // Reset first, so the old session is gone before the new one is built; a plain assignment
        // would have both alive for a moment. The simulated world is not reset, as the entry has
        // to come back from it.
        m_factory.reset();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // The old pointer belongs to the session just destroyed.
        m_engine = NuvvTest::newestEngineSession();
        QTRY_VERIFY(!entryWith(number).id().isEmpty());
        QCOMPARE(entryWith(number).firstName(), QStringLiteral("Paul"));
        QCOMPARE(entryWith(number).lastName(), QStringLiteral("Plumber"));
        QTRY_VERIFY(m_factory->phoneBookNumbers().contains(QStringLiteral("4915550009")));
    }

    // Saved while the service does not answer: the entry is kept, so the dialog closes at once
    // without a word of failure (which would have the user save a second entry), and the
    // service files it once when it answers.
    void saveWhileTheServiceDoesNotAnswer()
    {
        const QString number = QStringLiteral("+4915550011");
        // A failed QVERIFY returns from the function at once. The destructor then still resumes
        // the service, so the tests that follow do not run against a paused one.
        struct Resume {
            ~Resume() { nuvv::sim::setServicePaused(false); }
        } resume;
        nuvv::sim::setServicePaused(true);
        SaveToPhoneBookDialog dialog(number);
        dialog.showAt(QRect(300, 40, 20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(dialog.findChildren<QLineEdit*>().value(0), QStringLiteral("Gina"));
        QTest::mouseClick(dialog.findChild<Button*>(QStringLiteral("acceptButtonSaveToPhoneBook")), Qt::LeftButton);
        // Checked without polling, as the service is paused and cannot have answered: closing must
        // not depend on its reply.
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("saveToPhoneBookFailure"))->isVisible());

        nuvv::sim::setServicePaused(false);
        QTRY_VERIFY(!entryWith(number).id().isEmpty());
        // A full round trip gives a duplicate filing time to arrive before the entries and calls
        // are counted.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        QCOMPARE(entriesWith(number).size(), 1);
        QCOMPARE(calls("updateAddressBookItem").size(), 1);
    }

    // Signed out nothing can be saved: the dialog says so and stays. Last: it signs the
    // session out.
    void saveSignedOutSaysSo()
    {
        m_factory->talk()->logout();
        QTRY_VERIFY(!m_factory->talk()->isLoggedIn());
        SaveToPhoneBookDialog dialog(QStringLiteral("+4915550010"));
        dialog.showAt(QRect(300, 40, 20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A name is typed so that Save is enabled and the refusal can come from being signed out,
        // not from a missing name.
        QTest::keyClicks(dialog.findChildren<QLineEdit*>().value(0), QStringLiteral("Nora"));
        QTest::mouseClick(dialog.findChild<Button*>(QStringLiteral("acceptButtonSaveToPhoneBook")), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        auto* failure = dialog.findChild<QLabel*>(QStringLiteral("saveToPhoneBookFailure"));
        QVERIFY(failure && failure->isVisible());
        QCOMPARE(failure->text(), QStringLiteral("The number could not be saved. Please try again when you are online."));
        NuvvTest::saveScreenshot(&dialog, QStringLiteral("save-to-phone-book-failed"));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
NUVV_TEST_MAIN(TestPhoneBookDialogs)
#include "tst_phonebookdialogs.moc"
