/*
 * Fills in an onboarding page the way a user would and compares its verdict, marks and error text
 * with what is expected. The page is reached through child widgets looked up by object name, and
 * read back through validate(), account() and the error label. Each test gets a new page, a
 * connected session and a clock fixed on 1 March 2024, so ages and leap days come out the same on
 * any day. A test that needs another account calls setAccount() with an id other than the "1"
 * given at the start, because the page treats a known id as the account it already shows.
 */
#include "testmain.h"

#include "login/onboardingprofile.h"
#include "screenshots.h"
#include "sessionmanager.h"
#include "util/clock.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// The id and username are inserted after the profile is copied, so they replace any keys of those
// names in it. The record is filled through fromJson(), which lets tests state birthday, name and
// sex as JSON fields instead of calling setters.
Backend::OwnAccount ownAccount(const QString& id, const QJsonObject& profile = {}, bool underGdpr = false)
{
    QJsonObject account = profile;
    account.insert(QStringLiteral("id"), id);
    account.insert(QStringLiteral("username"), QStringLiteral("new%1@talk.zubbapp.example").arg(id));
    Backend::Account profileRecord;
    profileRecord.fromJson(account);
    Backend::OwnAccount own;
    own.setAccount(profileRecord);
    own.setUnderGdpr(underGdpr);
    return own;
}

// A zero means that this part is unknown: birthday(5, 6, 0) has a day and a month but no year, and
// birthday(0, 0, 0) has no date at all.
QJsonObject birthday(int day, int month, int year)
{
    return {{QStringLiteral("birthday2"),
             QJsonObject{{QStringLiteral("day"), day}, {QStringLiteral("month"), month}, {QStringLiteral("year"), year}}}};
}

// An unset property yields a default QColor, which is not valid, so a widget counts as marked only
// while a real colour is stored in it.
bool isMarked(QWidget* widget)
{
    return widget->property("nuvv_frame_color").value<QColor>().isValid();
}

} // namespace

class TestOnboardingProfile : public QObject
{
    Q_OBJECT

private:
    // Declared before the page, which is given a pointer to it, so it is destroyed after the page.
    // All tests share this one object, and a test may leave it in another state; init() puts it
    // back to Connected.
    SessionManager m_session{BackendServerEnvironment::LiveBackend, QStringLiteral("agent")};
    std::unique_ptr<OnboardingProfile> m_page;

    // The child is looked up on every call because init() replaces the page for each test; a
    // stored pointer would dangle. The object names here have to match those set in the page.
    QLineEdit* firstName() const { return m_page->findChild<QLineEdit*>(QStringLiteral("firstNameEdit")); }
    QLineEdit* lastName() const { return m_page->findChild<QLineEdit*>(QStringLiteral("lastNameEdit")); }
    QComboBox* dayBox() const { return m_page->findChild<QComboBox*>(QStringLiteral("dayBox")); }
    QComboBox* monthBox() const { return m_page->findChild<QComboBox*>(QStringLiteral("monthBox")); }
    QComboBox* yearBox() const { return m_page->findChild<QComboBox*>(QStringLiteral("yearBox")); }
    QCheckBox* female() const { return m_page->findChild<QCheckBox*>(QStringLiteral("femaleBox")); }
    QCheckBox* male() const { return m_page->findChild<QCheckBox*>(QStringLiteral("maleBox")); }
    // Asks isHidden() and not isVisible(): most tests never show the page, and a child of an
    // unshown window is not visible even when nobody has hidden it.
    QString errorText() const
    {
        auto* label = m_page->findChild<QLabel*>(QStringLiteral("errorLabel"));
        return label->isHidden() ? QString() : label->text();
    }

    // A null gender leaves both boxes as they are; nothing is unchecked here. The birthday goes in
    // by method name through the meta-object, so the page has to keep setBirthday(QDate)
    // invokable, and a rename would not be noticed by the compiler.
    void fill(const QString& first, const QString& last, const QDate& born, QCheckBox* gender)
    {
        firstName()->setText(first);
        lastName()->setText(last);
        QMetaObject::invokeMethod(m_page.get(), "setBirthday", Q_ARG(QDate, born));
        if (gender)
            gender->setChecked(true);
    }

private slots:
    void initTestCase()
    {
        // The messages expected below contain this name, as in "You are too young to use
        // ZubbAppBeta".
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        QCoreApplication::setOrganizationName(QStringLiteral("ZubbApp"));
    }

    void init()
    {
        // Noon of 1 March 2024 local time, a leap year.
        Clock::setForTest(QDateTime(QDate(2024, 3, 1), QTime(12, 0)).toUTC());
        // The clock is already fixed when the page is built, since the year list is expected to
        // end with the clock's year, 2024.
        m_session.setSessionState(SessionManager::Connected);
        m_page = std::make_unique<OnboardingProfile>(&m_session);
        m_page->resize(480, 420);
        m_page->setAccount(ownAccount(QStringLiteral("1")));
    }

    void cleanup()
    {
        // The page goes first, so it never runs on the real time while it still exists.
        m_page.reset();
        Clock::resetForTest();
    }

    // The pattern's edges: spaces at the ends do not count, a digit may not lead, and a full stop,
    // an underscore or angle brackets spoil the name, while a hyphen, an apostrophe, an inner
    // space and "!" are accepted.
    void namesFollowThePattern_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("good");
        QTest::newRow("only spaces") << "   " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading space trimmed") << " Anna" << true;
        QTest::newRow("digit first") << "1Anna" << false;
        QTest::newRow("full stop") << "Anna." << false;
        QTest::newRow("underscore") << "Anna_B" << false;
        QTest::newRow("hyphen") << "Anne-Marie" << true;
        QTest::newRow("apostrophe") << "O'Neil" << true;
        QTest::newRow("diaeresis and !") << "Zoë!" << true;
        QTest::newRow("inner space") << "Jean Paul" << true;
        QTest::newRow("angle brackets") << "<b>" << false;
    }

    void namesFollowThePattern()
    {
        QFETCH(QString, name);
        QFETCH(bool, good);
        // The row's name is tried as the last name here, beside a valid first name, and further
        // down as the first name.
        fill(QStringLiteral("Anna"), name, QDate(1990, 5, 5), female());
        QCOMPARE(m_page->validate(), good);
        QCOMPARE(isMarked(lastName()), !good);
        QCOMPARE(errorText().startsWith(QStringLiteral("The last name can not start with a digit")), !good);
        // The first name is checked first; the last is then left alone.
        fill(name, QStringLiteral("x."), QDate(1990, 5, 5), female());
        // "x." is refused for its full stop, so validation fails for every row and the message
        // tells which field was reached. With "Anna." as first name the error names the first
        // name, and the mark that the last name got in the first half must be gone.
        QVERIFY(!m_page->validate());
        QCOMPARE(errorText().startsWith(QStringLiteral("The first name")), !good);
        QCOMPARE(isMarked(lastName()), good);
    }

    void firstLetterIsCapital()
    {
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        firstName()->clear();
        // The event loop gets a turn after each key, as with slow typing; the fast case follows
        // below.
        for (const QChar letter : QStringLiteral("anna")) {
            QTest::keyClick(firstName(), letter.toLatin1());
            QCoreApplication::processEvents();
        }
        QCOMPARE(firstName()->text(), QStringLiteral("Anna"));
        // Keys typed faster than the page runs its event loop (a busy start, xdotool), all
        // queued before the first is handled: only the first one becomes a capital.
        for (QLineEdit* edit : {firstName(), lastName()}) {
            edit->clear();
            for (const QChar letter : QStringLiteral("erin")) {
                // Qt's key codes for letters equal the upper-case characters, while the event's
                // text stays lower case. The field therefore receives "e" as text, and the capital
                // has to come from the page. The event queue owns the posted events and deletes
                // them.
                const int key = letter.toUpper().unicode();
                QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, letter));
                QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, letter));
            }
            QCoreApplication::processEvents();
            QCOMPARE(edit->text(), QStringLiteral("Erin"));
        }
        // A letter put in front of existing text also becomes the first letter: "a" before "nna"
        // gives "Anna".
        lastName()->setText(QStringLiteral("nna"));
        lastName()->setCursorPosition(0);
        QTest::keyClick(lastName(), 'a');
        QCoreApplication::processEvents();
        QCOMPARE(lastName()->text(), QStringLiteral("Anna"));
        QCOMPARE(firstName()->maxLength(), 40);
    }

    // Counted from 1 March 2024: someone born on 1 March 2011 turns 13 that day, and someone born
    // a day later is still 12. Under GDPR the limit is 16, so the border moves to 1 March 2008.
    void ageLimitsAtLocalMidnight_data()
    {
        QTest::addColumn<bool>("underGdpr");
        QTest::addColumn<QDate>("born");
        QTest::addColumn<bool>("good");
        QTest::newRow("13 today") << false << QDate(2011, 3, 1) << true;
        QTest::newRow("13 tomorrow") << false << QDate(2011, 3, 2) << false;
        QTest::newRow("16 today") << true << QDate(2008, 3, 1) << true;
        QTest::newRow("15 under GDPR") << true << QDate(2008, 3, 2) << false;
    }

    void ageLimitsAtLocalMidnight()
    {
        QFETCH(bool, underGdpr);
        QFETCH(QDate, born);
        QFETCH(bool, good);
        m_page->setAccount(ownAccount(QStringLiteral("2"), {}, underGdpr));
        fill(QStringLiteral("Anna"), QStringLiteral("Berg"), born, female());
        QCOMPARE(m_page->validate(), good);
        QCOMPARE(isMarked(yearBox()), !good);
        QCOMPARE(errorText(), good ? QString() : QStringLiteral("You are too young to use ZubbAppBeta"));
        // For a birth date of 2 March 2011 the limit is reached on 2 March 2024 at 00:00 local
        // time. Validation passes at that moment and fails one second earlier, at 23:59:59 on 1
        // March.
        if (!good) {
            // From that birthday's local midnight on the same date passes.
            Clock::setForTest(QDateTime(born.addYears(underGdpr ? 16 : 13), QTime(0, 0)).toUTC());
            QVERIFY(m_page->validate());
            Clock::setForTest(QDateTime(born.addYears(underGdpr ? 16 : 13), QTime(0, 0)).toUTC().addSecs(-1));
            QVERIFY(!m_page->validate());
        }
    }

    void incompleteFormIsRefused()
    {
        fill(QStringLiteral("Anna"), QStringLiteral("Berg"), QDate(1990, 5, 5), nullptr);
        QVERIFY(!m_page->validate());
        QCOMPARE(errorText(), QStringLiteral("Please select your gender"));

        // The year is the only part missing here; index -1 means that no entry is chosen.
        m_page->setAccount(ownAccount(QStringLiteral("3"), birthday(5, 6, 0)));
        fill(QStringLiteral("Anna"), QStringLiteral("Berg"), QDate(), male());
        yearBox()->setCurrentIndex(-1);
        QVERIFY(!m_page->validate());
        QCOMPARE(errorText(), QStringLiteral("Please enter your birthday"));

        // The year is still missing, yet the message is about the connection: that check comes
        // before the birthday check.
        m_session.setSessionState(SessionManager::CheckingReachability);
        QVERIFY(!m_page->validate());
        QCOMPARE(errorText(), QStringLiteral("No internet connection available. ZubbAppBeta needs an active internet "
                                             "connection to do the required action."));
    }

    // A new account's birthday is unknown: choosing only the year (or year and month)
    // is no birthday; the boxes still empty are marked and nothing goes out. The whole
    // date passes.
    void partOfTheBirthdayIsRefused()
    {
        m_page->setAccount(ownAccount(QStringLiteral("6"), birthday(0, 0, 0)));
        fill(QStringLiteral("Erin"), QStringLiteral("Ek"), QDate(), female());
        // With no month chosen the list offers all 31 days.
        QCOMPARE(dayBox()->count(), 31);
        yearBox()->setCurrentIndex(yearBox()->findText(QStringLiteral("1990")));
        QCOMPARE(dayBox()->currentIndex(), -1);
        QCOMPARE(monthBox()->currentIndex(), -1);
        QVERIFY(!m_page->validate());
        QCOMPARE(errorText(), QStringLiteral("Please enter your birthday"));
        QVERIFY(isMarked(dayBox()) && isMarked(monthBox()));
        QVERIFY(!isMarked(yearBox()));

        // Index 1 is February, the months being counted from zero. Choosing it must not fill in a
        // day on its own.
        monthBox()->setCurrentIndex(1);
        QCOMPARE(dayBox()->currentIndex(), -1);
        QVERIFY(!m_page->validate());
        QVERIFY(isMarked(dayBox()) && !isMarked(monthBox()));

        dayBox()->setCurrentIndex(dayBox()->findText(QStringLiteral("14")));
        QVERIFY(m_page->validate());
        QCOMPARE(m_page->account().birthday().day, 14);
        QCOMPARE(m_page->account().birthday().month, 2);
        QCOMPARE(m_page->account().birthday().year, 1990);
    }

    // Starting from 31 March 2024, February has 29 days and the day drops from 31 to 29; in 2023
    // it drops to 28. Going back to March brings 31 entries again, but the day stays 28, since the
    // earlier choice is not remembered.
    void daysFollowTheMonth()
    {
        QMetaObject::invokeMethod(m_page.get(), "setBirthday", Q_ARG(QDate, QDate(2024, 3, 31)));
        monthBox()->setCurrentIndex(1);
        QCOMPARE(dayBox()->count(), 29);
        QCOMPARE(dayBox()->currentText(), QStringLiteral("29"));
        yearBox()->setCurrentText(QStringLiteral("2023"));
        // On an editable combo box setCurrentText() only changes the edit text; selecting the
        // index is what makes 2023 the current entry.
        yearBox()->setCurrentIndex(yearBox()->findText(QStringLiteral("2023")));
        QCOMPARE(dayBox()->count(), 28);
        QCOMPARE(dayBox()->currentText(), QStringLiteral("28"));
        monthBox()->setCurrentIndex(2);
        QCOMPARE(dayBox()->count(), 31);
        QCOMPARE(dayBox()->currentText(), QStringLiteral("28"));
    }

    void accountFillsTheForm()
    {
        // Year 0 leaves the year box on its placeholder while day and month are still taken over;
        // month 8 is index 7.
        QJsonObject profile = birthday(7, 8, 0);
        profile.insert(QStringLiteral("firstName"), QStringLiteral("Erin"));
        profile.insert(QStringLiteral("sex"), QStringLiteral("FEMALE"));
        m_page->setAccount(ownAccount(QStringLiteral("4"), profile));
        QCOMPARE(firstName()->text(), QStringLiteral("Erin"));
        QCOMPARE(dayBox()->currentText(), QStringLiteral("7"));
        QCOMPARE(monthBox()->currentIndex(), 7);
        QCOMPARE(yearBox()->currentIndex(), -1);
        QCOMPARE(yearBox()->lineEdit()->placeholderText(), QStringLiteral("year"));
        QVERIFY(female()->isChecked());

        // The same account again keeps what was typed.
        firstName()->setText(QStringLiteral("Typed"));
        m_page->setAccount(ownAccount(QStringLiteral("4"), profile));
        QCOMPARE(firstName()->text(), QStringLiteral("Typed"));

        // All zeros are no date: the three boxes show their placeholders. No gender
        // leaves both boxes open.
        m_page->setAccount(ownAccount(QStringLiteral("5"), birthday(0, 0, 0)));
        QCOMPARE(dayBox()->currentIndex(), -1);
        QCOMPARE(monthBox()->currentIndex(), -1);
        QCOMPARE(yearBox()->currentIndex(), -1);
        QCOMPARE(dayBox()->lineEdit()->placeholderText(), QStringLiteral("day"));
        QVERIFY(!female()->isChecked() && !male()->isChecked());
        // QButtonGroup returns -1 when none of its buttons is checked.
        QCOMPARE(m_page->findChild<QButtonGroup*>()->checkedId(), -1);
        NuvvTest::saveScreenshot(m_page.get(), QStringLiteral("onboardingprofile"));
    }

    void accountCarriesTheForm()
    {
        // The spaces around the first name must not reach the account, while the id must still be
        // the one set in init().
        fill(QStringLiteral("  Anna "), QStringLiteral("Berg"), QDate(1990, 5, 6), male());
        const Backend::Account account = m_page->account();
        QCOMPARE(account.id(), QStringLiteral("1"));
        QCOMPARE(account.firstName(), QStringLiteral("Anna"));
        QCOMPARE(account.birthday().day, 6);
        QCOMPARE(account.birthday().month, 5);
        QCOMPARE(account.birthday().year, 1990);
        QCOMPARE(account.gender(), Backend::Account::Gender::MALE);

        m_page->setError(QStringLiteral("Update failed"));
        QCOMPARE(errorText(), QStringLiteral("Update failed"));
        m_page->clear();
        QCOMPARE(errorText(), QString());
        QVERIFY(firstName()->text().isEmpty());
        QVERIFY(!male()->isChecked());
    }

    void yearListEndsThisYear()
    {
        // The bounds are read from the list itself: it starts at 1900 and its last entry is the
        // year of the fixed clock.
        QCOMPARE(yearBox()->itemText(0), QStringLiteral("1900"));
        QCOMPARE(yearBox()->itemText(yearBox()->count() - 1), QStringLiteral("2024"));
        QCOMPARE(monthBox()->count(), 12);
    }
};

NUVV_TEST_MAIN(TestOnboardingProfile)
#include "tst_onboardingprofile.moc"
