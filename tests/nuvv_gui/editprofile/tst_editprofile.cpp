/*
 * Tests the profile editor from the outside: accounts go in through the accounts controller, keys
 * and clicks through the widgets, and the results are read from the form, the logged upload
 * requests and the controller's own account. One signed-in factory serves the whole run, while
 * init() builds a new editor per test, loads fullAccount() into it and scripts both uploads to
 * succeed. A save makes two requests, one for the account and one for the privacy table, and the
 * form stays disabled until both are settled. Tests that need another account, answer or date
 * change that starting state first and then save.
 */
#include "screenshots.h"
#include "support/gui/phoneworld.h"
#include "testmain.h"
#include "toplevelwidgets.h"

#include "editprofile/editprofilesettingspage.h"
#include "editprofile/editprofiletabbar.h"
#include "editprofile/editprofilewidget.h"
#include "editprofile/languagepicker.h"
#include "editprofile/privacycombobox.h"
#include "editprofile/profilephonewidget.h"
#include "phoneentry/countrycombobox.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "profile/profilewidget.h"
#include "talk/jid.h"
#include "util/clock.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"
#include "widgets/tooltip.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using Own = Backend::OwnAccount;
using Key = Backend::OwnAccount::PrivateSettings;
using Phone = Backend::Account::Phone;
using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

const QString me = QStringLiteral("maja@talk.zubbapp.example");
const QString accountPath = QStringLiteral("/v3/account/registration/update-account");
const QString privacyPath = QStringLiteral("/v1/registration/accounts/id-maja/privacy2");

// Builds a phone entry without a privacy value; the rows take theirs from the account's
// phoneSettings.
Phone phone(const QString& number, Backend::Account::PhoneType type, bool validated)
{
    Phone result;
    result.number = number;
    result.type = type;
    result.validated = validated;
    return result;
}

// The privacy table most tests start from. Its values are mixed on purpose of the checks: city is
// public, website for friends and about-me private, which previewsFilterByAudience() relies on,
// and the birthday is public with a private year. It holds no avatarSettings entry.
Own::PrivacySettings loadedPrivacy()
{
    return {{Key::birthdayDayMonthSettings, Own::PUBLIC}, {Key::birthdayYearSettings, Own::PRIVATE},
            {Key::genderSettings, Own::FRIENDS},          {Key::citySettings, Own::PUBLIC},
            {Key::websiteSettings, Own::FRIENDS},         {Key::aboutMeSettings, Own::PRIVATE},
            {Key::phoneSettings, Own::FRIENDS},           {Key::emailSettings, Own::PRIVATE},
            {Key::languageSettings, Own::PUBLIC},         {Key::firstNameSettings, Own::PUBLIC},
            {Key::lastNameSettings, Own::PUBLIC}};
}

// Maja's own account with every field the form shows.
Own fullAccount()
{
    Backend::Account account;
    account.fromJson(QJsonObject{{"username", me}, {"id", "id-maja"}, {"email", "maja@example.org"}});
    account.setFirstName(QStringLiteral("Maja"));
    account.setLastName(QStringLiteral("Lind"));
    account.setBirthday({5, 3, 1990});
    account.setGender(Backend::Account::Gender::FEMALE);
    // Lower case here, while the form and the uploads give DE.
    account.setCountry(QStringLiteral("de"));
    account.setCity(QStringLiteral("Berlin"));
    account.setAboutMe(QStringLiteral("Sings in a choir"));
    account.setTimezone(QStringLiteral("GMT +1"));
    account.setWebsite(QStringLiteral("www.example.org"));
    account.setLanguages({QStringLiteral("de"), QStringLiteral("en")});
    // The validated mobile number comes second here but first in the form, so phoneRows().first()
    // is the validated one in the tests.
    account.setPhones({phone("+4930123456", Backend::Account::PhoneType::HOME, false),
                       phone("+491701234567", Backend::Account::PhoneType::MOBILE, true)});
    Own own;
    own.setAccount(account);
    own.setPrivacySettings(loadedPrivacy());
    own.setNetworkSize(42);
    return own;
}

// The languages the form can name. A code outside these three, such as xx, gets no chip.
QHash<QString, Backend::LanguageInfo> languages()
{
    QHash<QString, Backend::LanguageInfo> list;
    for (const auto& entry : QList<QPair<QString, QString>>{{"de", "German"}, {"en", "English"}, {"fr", "French"}}) {
        Backend::LanguageInfo info(entry.first);
        info.setName(entry.second);
        list.insert(entry.first, info);
    }
    return list;
}

// A body that is no JSON object gives an empty object, so the checks on its values fail instead of
// crashing.
QJsonObject bodyOf(const LoggedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Reads the top-level rows across their columns, without descending into child rows.
QStringList modelTexts(const QAbstractItemModel* model)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->index(row, column).data().toString();
    }
    return texts;
}

// The box's button with this text, mnemonics left out.
Button* boxButton(MessageBox* box, const QString& text)
{
    for (Button* button : box->findChildren<Button*>()) {
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    }
    // Null when no button has this text; the callers pass the result straight to a mouse click.
    return nullptr;
}

} // namespace

class TestEditProfile : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole run, so an own account saved by one test stays in its controller until
    // the next load() replaces it.
    std::unique_ptr<Factory> m_factory;
    // Rebuilt by init() and dropped by cleanup(), so no widget state passes from one test to
    // another.
    std::unique_ptr<EditProfileWidget> m_editor;

    AccountsController* accounts() const { return m_factory->accountsController(); }
    TestService& service() const { return NuvvTest::signInService(); }
    EditProfileSettingsPage* page() const { return m_editor->settingsPage(); }
    template <class T>
    T* child(const QString& name) const
    {
        return page()->findChild<T*>(name);
    }
    QLineEdit* firstName() const { return child<QLineEdit>("firstNameEdit"); }
    QComboBox* dayBox() const { return child<QComboBox>("dayBox"); }
    QComboBox* monthBox() const { return child<QComboBox>("monthBox"); }
    QComboBox* yearBox() const { return child<QComboBox>("yearBox"); }
    QCheckBox* yearCheck() const { return child<QCheckBox>("yearCheck"); }
    // The boxes are named after the number of their key, so each is found without a name of its
    // own in the test.
    PrivacyComboBox* privacyBox(Key key) const
    {
        return child<PrivacyComboBox>(QStringLiteral("privacy_%1").arg(int(key)));
    }
    Button* saveButton() const { return child<Button>("saveBtn"); }
    QList<EditProfilePhoneWidget*> phoneRows() const { return page()->findChildren<EditProfilePhoneWidget*>(); }

    // Hands the account to the controller as if the service had sent it, then lets the form read
    // it from there; the other order would show the previous account. A freshly loaded form counts
    // as unmodified, hence the disabled save button. A QVERIFY that fails in a helper like this
    // returns from the helper alone, and the calling test runs on.
    void load(const Own& own)
    {
        accounts()->onRequestedOwnAccountReceived(own);
        m_editor->loadOwnAccountInfo();
        QVERIFY(!saveButton()->isEnabled());
    }

    // Takes the value, not the position: findData() turns the number 1985 into the index of its
    // entry. A value the box does not hold gives -1.
    void chooseNumber(QComboBox* box, int value) { NuvvTest::chooseByKeys(box, box->findData(value)); }

    void typeAtEnd(QLineEdit* edit, const QString& text)
    {
        edit->setFocus(Qt::OtherFocusReason);
        // Moves the cursor to the end and drops a selection, which the first key would otherwise
        // replace.
        edit->end(false);
        QTest::keyClicks(edit, text);
        QCoreApplication::processEvents();
    }

    // One key at a time, each handled before the next as a user types.
    void typeKeys(QLineEdit* edit, const QString& text)
    {
        for (const QChar character : text) {
            QTest::keyClick(edit, character.toLatin1());
            QCoreApplication::processEvents();
        }
    }

    // Keys typed faster than the form runs its event loop (a busy start, xdotool): all are
    // queued before the first is handled.
    void queueKeys(QLineEdit* edit, const QString& text)
    {
        for (const QChar character : text) {
            // Qt's key codes for letters are those of the capitals, so e is sent as Key_E with the
            // text "e". The text is what the line edit inserts.
            const int key = character.toUpper().unicode();
            // postEvent() takes over the events, so they must be created with new and not deleted
            // here.
            QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, character));
            QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, character));
        }
        QCoreApplication::processEvents();
    }

    void clearByKeys(QLineEdit* edit)
    {
        edit->setFocus(Qt::OtherFocusReason);
        edit->end(false);
        // Backspace by backspace, so that the edit sees user input down to the empty text, unlike
        // a call to clear().
        while (!edit->text().isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
    }

    // Saves and waits until the form is back.
    void saveAndWait()
    {
        QVERIFY(saveButton()->isEnabled());
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        // The form must be disabled by the click itself, before the event loop runs; that also
        // keeps the wait below from ending at once.
        QVERIFY(!page()->isEnabled());
        // The long limit leaves room for the retries that a server error brings.
        QTRY_VERIFY_WITH_TIMEOUT(page()->isEnabled(), 15000);
    }

    // Sets the answers for the two requests of a save separately, so that a test can let one fail
    // and the other pass.
    void scriptUploads(int accountStatus, int privacyStatus)
    {
        service().script("POST", accountPath, {TestAnswer::withStatus(accountStatus, "{}")});
        service().script("PUT", privacyPath, {TestAnswer::withStatus(privacyStatus, "{}")});
    }

private slots:
    void initTestCase()
    {
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
        // The name appears in texts the tests compare, such as the warnings about age and about
        // the validated number.
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        // Server errors are retried before an upload counts as failed; quickly here.
        qputenv("ZUBB_TIME_SCALE", "20");
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        QVERIFY(NuvvTest::receivePhoneWorld(*m_factory));
        // Given once for the run: the controller outlives the editors, and each new one finds the
        // names of its language chips there.
        accounts()->onRequestedLanguagesInfoReceived(languages(), "languages");
    }

    void init()
    {
        // Noon of 1 March 2024 local time.
        Clock::setForTest(QDateTime(QDate(2024, 3, 1), QTime(12, 0)).toUTC());
        // Request counts start from zero in each test, which lets a test expect exactly one upload
        // or none.
        service().clearLog();
        scriptUploads(200, 200);
        m_editor = std::make_unique<EditProfileWidget>(m_factory->talk(), accounts());
        m_editor->resize(800, 640);
        m_editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
        // A widget has keyboard focus only in the active window, and several tests check
        // hasFocus().
        QApplication::setActiveWindow(m_editor.get());
        // Comes last, since load() works on the editor made above.
        load(fullAccount());
    }

    void cleanup()
    {
        // Balloons and message boxes are windows of their own and may outlive a failed test; left
        // open, they would be counted by the next test that looks for a warning.
        ToolTip::hideText(0);
        for (MessageBox* box : NuvvTest::visibleTopLevels<MessageBox>())
            box->close();
        // The editor goes while the clock is still pinned, so it does not see the date jump.
        m_editor.reset();
        Clock::resetForTest();
    }

    void cleanupTestCase() { m_factory.reset(); }

    void loadFillsTheForm()
    {
        // The label shows the part of the user name before the at sign.
        QCOMPARE(child<QLabel>("userNameLabel")->text(), QString("maja"));
        QCOMPARE(firstName()->text(), QString("Maja"));
        QCOMPARE(page()->birthday(), Backend::Account::Birthday({5, 3, 1990}));
        QCOMPARE(page()->gender(), Backend::Account::Gender::FEMALE);
        QCOMPARE(page()->countryIsoCode(), QString("DE"));
        QCOMPARE(page()->timezone(), QString("GMT +1"));
        QCOMPARE(page()->languagesIsoCodes(), QStringList({"de", "en"}));
        QCOMPARE(child<QLabel>("networkLabel")->text(), QString("42"));
        QCOMPARE(child<QLabel>("emailLabel")->text(), QString("maja@example.org"));
        QCOMPARE(m_editor->tabBar()->currentIndex(), int(EditProfileTabBar::Settings));
        QCOMPARE(privacyBox(Key::genderSettings)->currentPrivacy(), Own::FRIENDS);
        QCOMPARE(privacyBox(Key::citySettings)->currentPrivacy(), Own::PUBLIC);
        // The layout follows the loaded avatar on the next turn of the event loop.
        QTest::qWait(50);
        NuvvTest::saveScreenshot(m_editor.get(), QStringLiteral("editprofile-settings"));
    }

    // Public birthday with a private year: the year box stays unchecked, and a save right
    // after loading sends the loaded table back.
    void savingAfterLoadingUploadsTheLoadedPrivacy()
    {
        QVERIFY(yearCheck()->isEnabled());
        QVERIFY(!yearCheck()->isChecked());
        QCOMPARE(page()->privacySettings(), loadedPrivacy());
        // Any change will do: it enables the save button and leaves the privacy boxes alone.
        typeAtEnd(firstName(), QStringLiteral("x"));
        saveAndWait();
        QCOMPARE(service().requestCount(privacyPath), 1);
        const QJsonObject privacy = bodyOf(service().requests(privacyPath).first());
        QCOMPARE(privacy.value("birthdayDayMonthSettings").toString(), QString("PUBLIC"));
        QCOMPARE(privacy.value("birthdayYearSettings").toString(), QString("PRIVATE"));
        QCOMPARE(privacy.value("websiteSettings").toString(), QString("FRIENDS"));
        // The controller keeps the saved table too, and the form counts as unmodified again.
        QCOMPARE(accounts()->ownAccount().privacySettings(), loadedPrivacy());
        QVERIFY(!saveButton()->isEnabled());
    }

    // Saving sends the form's fields but never the user name, e-mail or network size.
    void savingKeepsUserNameEmailAndNetwork()
    {
        typeAtEnd(child<QLineEdit>("cityEdit"), QStringLiteral(" Mitte"));
        saveAndWait();
        QCOMPARE(service().requestCount(accountPath), 1);
        const QJsonObject account = bodyOf(service().requests(accountPath).first());
        QCOMPARE(account.value("city").toString(), QString("Berlin Mitte"));
        QCOMPARE(account.value("firstName").toString(), QString("Maja"));
        QCOMPARE(account.value("country").toString(), QString("DE"));
        QCOMPARE(account.value("timezone").toString(), QString("GMT +1"));
        // Compared through userJid(), so the check is about who the user is and not about the
        // exact form in which the name is sent.
        QCOMPARE(talk::userJid(account.value("username").toString()), me);
        QCOMPARE(account.value("email").toString(), QString("maja@example.org"));
        // The network size is left out of the upload, yet the local account must still have its 42
        // afterwards: a save may not replace the whole account with what was sent.
        QVERIFY(!account.contains("networkSize"));
        QCOMPARE(accounts()->ownAccount().networkSize(), 42);
        QCOMPARE(accounts()->ownAccount().account().city(), QString("Berlin Mitte"));
    }

    void privateBirthdayUnchecksAndDisablesTheYear()
    {
        // Entry 0 of a privacy box is private and entry 1 is friends, as the checks after each
        // choice show.
        NuvvTest::chooseByKeys(privacyBox(Key::birthdayDayMonthSettings), 0);
        QVERIFY(!yearCheck()->isEnabled());
        QVERIFY(!yearCheck()->isChecked());
        QCOMPARE(page()->privacySettings().value(Key::birthdayDayMonthSettings), Own::PRIVATE);
        QCOMPARE(page()->privacySettings().value(Key::birthdayYearSettings), Own::PRIVATE);
        QVERIFY(saveButton()->isEnabled());

        // Friends again: the box comes back unchecked and the year stays private until checked.
        NuvvTest::chooseByKeys(privacyBox(Key::birthdayDayMonthSettings), 1);
        QVERIFY(yearCheck()->isEnabled());
        QVERIFY(!yearCheck()->isChecked());
        QCOMPARE(page()->privacySettings().value(Key::birthdayYearSettings), Own::PRIVATE);
        // Clicks near the left edge, where the check mark is; the middle of a wide check box can
        // lie beyond its text and miss.
        QTest::mouseClick(yearCheck(), Qt::LeftButton, {}, QPoint(5, yearCheck()->height() / 2));
        // The year has no audience of its own: once checked, it takes that of the day and month,
        // here friends.
        QCOMPARE(page()->privacySettings().value(Key::birthdayYearSettings), Own::FRIENDS);
    }

    void februaryHasTheDaysOfItsYear_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("days");
        QTest::newRow("2019") << 2019 << 28;
        QTest::newRow("2020") << 2020 << 29;
    }

    void februaryHasTheDaysOfItsYear()
    {
        QFETCH(int, year);
        QFETCH(int, days);
        chooseNumber(monthBox(), 1);
        // Day 31 does not exist in February, so the change of month below has to deal with a day
        // that is no longer in the box.
        chooseNumber(dayBox(), 31);
        chooseNumber(yearBox(), year);
        chooseNumber(monthBox(), 2);
        QCOMPARE(dayBox()->count(), days);
        // The day falls back to 1 and is not cut to the last of the month: 31 January 2019 becomes
        // 1 February, not 28 February.
        QCOMPARE(dayBox()->currentData().toInt(), 1);
        QCOMPARE(page()->birthday(), Backend::Account::Birthday({1, 2, year}));
        QVERIFY(saveButton()->isEnabled());
    }

    // An unset birthday stays unset unless a date box changes, and an unset year stays
    // unset until the year box changes.
    void unsetBirthdayAndYearStayUnset()
    {
        Own own = fullAccount();
        Backend::Account account = own.account();
        account.setBirthday({});
        own.setAccount(account);
        load(own);
        // With no birthday the year box still shows 1900, so the form has to remember apart from
        // its boxes that the date is unset. The save below must send 0, not 1900.
        QCOMPARE(yearBox()->currentText(), QString("1900"));
        typeAtEnd(firstName(), QStringLiteral("x"));
        saveAndWait();
        QJsonObject sent = bodyOf(service().requests(accountPath).last());
        QCOMPARE(sent.value("birthday2").toObject().value("year").toInt(), 0);
        QCOMPARE(sent.value("birthday2").toObject().value("day").toInt(), 0);
        QCOMPARE(accounts()->ownAccount().account().birthday(), Backend::Account::Birthday());

        // Day and month are known, the year is not. Choosing day 7 must change the day alone: {5,
        // 3, 0} becomes {7, 3, 0}, although the year box shows some year.
        account.setBirthday({5, 3, 0});
        own.setAccount(account);
        load(own);
        chooseNumber(dayBox(), 7);
        QCOMPARE(page()->birthday(), Backend::Account::Birthday({7, 3, 0}));
        saveAndWait();
        sent = bodyOf(service().requests(accountPath).last());
        QCOMPARE(sent.value("birthday2").toObject().value("day").toInt(), 7);
        // An unset year may be sent as 0 or as a negative number; both count here.
        QVERIFY(sent.value("birthday2").toObject().value("year").toInt() < 1);

        // Choosing a year is what sets it, and the day and month chosen before stay.
        chooseNumber(yearBox(), 1985);
        QCOMPARE(page()->birthday(), Backend::Account::Birthday({7, 3, 1985}));
    }

    // A birthday that cannot exist, or a year 0, loads as no birthday without harm.
    void impossibleBirthdaysLoadHarmlessly_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::newRow("31 February") << 31 << 2 << 1990;
        QTest::newRow("year 0") << 5 << 3 << 0;
        QTest::newRow("month 13") << 1 << 13 << 1990;
    }

    void impossibleBirthdaysLoadHarmlessly()
    {
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(int, year);
        Own own = fullAccount();
        Backend::Account account = own.account();
        account.setBirthday({day, month, year});
        own.setAccount(account);
        load(own);
        // A box without a selection would mean that the impossible date had been used to look up
        // an entry.
        QVERIFY(dayBox()->currentIndex() >= 0);
        QVERIFY(monthBox()->currentIndex() >= 0);
        QVERIFY(yearBox()->currentIndex() >= 0);
        typeAtEnd(firstName(), QStringLiteral("x"));
        // Such an account must still be saveable after an unrelated change, so the stored date may
        // not trip the form's own checks.
        saveAndWait();
        QCOMPARE(service().requestCount(accountPath), 1);
    }

    void minimumAge_data()
    {
        QTest::addColumn<bool>("underGdpr");
        QTest::addColumn<int>("yearsAgo");
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<bool>("passes");
        // Births are counted from the pinned 1 March 2024. 13 years to the day is 1 March 2011,
        // which passes; one day later, 2 March 2011, the user is still 12. Under GDPR the limit is
        // 16, so 15 years fail there although they would pass without it.
        QTest::newRow("13 years to the day") << false << 13 << 0 << true;
        QTest::newRow("13 years less a day") << false << 13 << 1 << false;
        QTest::newRow("GDPR, 16 years to the day") << true << 16 << 0 << true;
        QTest::newRow("GDPR, 16 years less a day") << true << 16 << 1 << false;
        QTest::newRow("GDPR, 15 years") << true << 15 << 0 << false;
    }

    void minimumAge()
    {
        QFETCH(bool, underGdpr);
        QFETCH(int, yearsAgo);
        QFETCH(int, daysLater);
        QFETCH(bool, passes);
        Own own = fullAccount();
        own.setUnderGdpr(underGdpr);
        load(own);
        const QDate born = QDate(2024, 3, 1).addYears(-yearsAgo).addDays(daysLater);
        // Year and month come before the day, because a change of month can alter the days on
        // offer and reset the day to 1.
        chooseNumber(yearBox(), born.year());
        chooseNumber(monthBox(), born.month());
        chooseNumber(dayBox(), born.day());
        // The spy is set up after the dates are chosen, so it counts what the click on save
        // brings.
        QSignalSpy failed(page(), &EditProfileSettingsPage::validationFailed);
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        auto* ageLabel = child<QLabel>("ageLabel");
        if (passes) {
            QVERIFY(failed.isEmpty());
            QVERIFY(ageLabel->text().isEmpty());
            // Waits for the save to finish, so that its answers do not arrive during the next
            // test.
            QTRY_VERIFY_WITH_TIMEOUT(page()->isEnabled(), 15000);
            return;
        }
        QCOMPARE(failed.size(), 1);
        // The signal carries the widget at fault: the year box stands for the whole date and also
        // gets the focus.
        QCOMPARE(failed.first().first().value<QWidget*>(), yearBox());
        QCOMPARE(ageLabel->text(), QString("You are too young to use ZubbAppBeta"));
        QVERIFY(yearBox()->hasFocus());
        // A refused save leaves the form modified, so the user can correct the date and try again;
        // no request may have gone out.
        QVERIFY(saveButton()->isEnabled());
        QCOMPARE(service().requestCount(accountPath), 0);
    }

    void emptyNameBlocksSaveAndScrollsToIt()
    {
        auto* scrollBar = page()->findChild<QScrollArea*>()->verticalScrollBar();
        // Starts at the bottom, so that a smaller value afterwards shows that the form scrolled up
        // to the name.
        scrollBar->setValue(scrollBar->maximum());
        clearByKeys(firstName());
        QSignalSpy failed(page(), &EditProfileSettingsPage::validationFailed);
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QCOMPARE(failed.size(), 1);
        // The name edit is both named by the signal and focused, and the form stays enabled
        // because no upload was started.
        QCOMPARE(failed.first().first().value<QWidget*>(), firstName());
        QVERIFY(firstName()->hasFocus());
        QVERIFY(scrollBar->value() < scrollBar->maximum());
        QCOMPARE(service().requestCount(accountPath), 0);
        QVERIFY(page()->isEnabled());
    }

    void blankPhoneRowBlocksSaveUntilRemoved()
    {
        // Taken from the form, so the test does not depend on how many numbers fullAccount() has.
        const int rows = phoneRows().size();
        QTest::mouseClick(child<Button>("addPhoneBtn"), Qt::LeftButton);
        QCOMPARE(phoneRows().size(), rows + 1);
        EditProfilePhoneWidget* blank = phoneRows().last();
        QSignalSpy failed(page(), &EditProfileSettingsPage::validationFailed);
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<QWidget*>(), blank->phoneLineEdit());
        QCOMPARE(service().requestCount(accountPath), 0);
        // The blank row is on screen but phones() leaves it out; the save is blocked by the row's
        // own check and not by an empty entry in the list.
        QCOMPARE(page()->phones().size(), rows);

        QTest::mouseClick(blank->findChild<Button*>("removePhoneBtn"), Qt::LeftButton);
        // The row must be gone at once, with no event loop in between, so that the next save no
        // longer finds it.
        QCOMPARE(phoneRows().size(), rows);
        saveAndWait();
        QCOMPARE(bodyOf(service().requests(accountPath).first()).value("phones").toArray().size(), rows);
    }

    void removingAValidatedNumberAsksFirst()
    {
        EditProfilePhoneWidget* validated = phoneRows().first();
        QVERIFY(validated->phone().validated);
        QTest::mouseClick(validated->findChild<Button*>("removePhoneBtn"), Qt::LeftButton);
        // The button is enabled by the click on remove, before the question is answered.
        QVERIFY(saveButton()->isEnabled());
        // The question does not block the click that opens it; it is waited for and then answered
        // like any other window.
        QTRY_COMPARE(NuvvTest::visibleTopLevels<MessageBox>().size(), 1);
        MessageBox* box = NuvvTest::visibleTopLevels<MessageBox>().first();
        QVERIFY(box->text().startsWith("This is your validated mobile phone number with ZubbAppBeta."));
        QTest::mouseClick(boxButton(box, QStringLiteral("No")), Qt::LeftButton);
        QTRY_VERIFY(NuvvTest::visibleTopLevels<MessageBox>().isEmpty());
        // Rows may be deleted through deleteLater(). Flushing those deletions first makes the
        // count prove that "No" really kept the row, and not that its removal was still pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(phoneRows().size(), 2);

        QTest::mouseClick(validated->findChild<Button*>("removePhoneBtn"), Qt::LeftButton);
        QTRY_COMPARE(NuvvTest::visibleTopLevels<MessageBox>().size(), 1);
        box = NuvvTest::visibleTopLevels<MessageBox>().first();
        QTest::mouseClick(boxButton(box, QStringLiteral("Yes")), Qt::LeftButton);
        QTRY_COMPARE(phoneRows().size(), 1);

        // Another number goes at once.
        QTest::mouseClick(phoneRows().first()->findChild<Button*>("removePhoneBtn"), Qt::LeftButton);
        QVERIFY(NuvvTest::visibleTopLevels<MessageBox>().isEmpty());
        // An unvalidated number is removed without a question and without waiting, although it has
        // become the first row by now.
        QCOMPARE(phoneRows().size(), 0);
        QVERIFY(page()->phones().isEmpty());
    }

    void validatedNumbersComeFirst()
    {
        Own own = fullAccount();
        Backend::Account account = own.account();
        // Validated and unvalidated numbers alternate, so the order given here cannot pass by
        // chance: the form must list the two validated ones first.
        account.setPhones({phone("+4930123456", Backend::Account::PhoneType::HOME, false),
                           phone("+491701234567", Backend::Account::PhoneType::MOBILE, true),
                           phone("+4940123456", Backend::Account::PhoneType::WORK, false),
                           phone("+491709876543", Backend::Account::PhoneType::MOBILE, true)});
        own.setAccount(account);
        load(own);
        // Gets rid of rows left from the account init() loaded, so phoneRows() holds those of the
        // new account alone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<Phone> shown = page()->phones();
        QCOMPARE(shown.size(), 4);
        QVERIFY(shown.at(0).validated && shown.at(1).validated);
        QVERIFY(!shown.at(2).validated && !shown.at(3).validated);
        const QList<EditProfilePhoneWidget*> rows = phoneRows();
        // The second validated row is still a "Mobile Phone", and the first unvalidated one below
        // it is a plain "Phone".
        QCOMPARE(rows.at(1)->findChild<QLabel*>()->text(), QString("Mobile Phone"));
        QCOMPARE(rows.at(2)->findChild<QLabel*>()->text(), QString("Phone"));

        // A reload makes the first new row the first row, validated or not.
        account.setPhones({phone("+4930123456", Backend::Account::PhoneType::HOME, false)});
        own.setAccount(account);
        load(own);
        QCOMPARE(phoneRows().size(), 1);
        // The label goes with the place as well as with the validation: a lone home number in the
        // first row reads "Mobile Phone" too.
        QCOMPARE(phoneRows().first()->findChild<QLabel*>()->text(), QString("Mobile Phone"));
        // The row's audience comes from phoneSettings in the loaded table.
        QCOMPARE(phoneRows().first()->privacyType(), Own::FRIENDS);
    }

    void firstLetterOfANameIsUpperCase()
    {
        clearByKeys(firstName());
        typeKeys(firstName(), QStringLiteral("anna"));
        QCOMPARE(firstName()->text(), QString("Anna"));
        // A letter typed in front becomes the capital, and the A behind it stays as it is: the
        // form changes what is typed, not the rest of the name.
        firstName()->home(false);
        typeKeys(firstName(), QStringLiteral("b"));
        QCOMPARE(firstName()->text(), QString("BAnna"));
        firstName()->end(false);
        // A letter after a hyphen stays small; the start of the text is what counts, not the start
        // of a word.
        typeKeys(firstName(), QStringLiteral("-marie"));
        QCOMPARE(firstName()->text(), QString("BAnna-marie"));
    }

    void quickTypingCapitalizesOnlyTheFirstLetter()
    {
        for (QLineEdit* edit : {firstName(), child<QLineEdit>("lastNameEdit")}) {
            clearByKeys(edit);
            // All four keys are waiting before the first is handled. A capital that was set only
            // after the event loop had turned would find more than one letter, and the cursor
            // could end up in the wrong place.
            queueKeys(edit, QStringLiteral("erin"));
            QCOMPARE(edit->text(), QString("Erin"));
        }
    }

    // Selecting the whole name and typing a new one gives it its capital too; a selection
    // inside the name is no start of it.
    void retypingASelectedNameCapitalizesIt()
    {
        for (QLineEdit* edit : {firstName(), child<QLineEdit>("lastNameEdit")}) {
            edit->setText(QStringLiteral("Maja"));
            edit->selectAll();
            queueKeys(edit, QStringLiteral("erin"));
            QCOMPARE(edit->text(), QString("Erin"));
            // Selects "ri" in "Erin". The v that replaces it stands at position 1 and stays small,
            // which gives "Evn".
            edit->setSelection(1, 2);
            queueKeys(edit, QStringLiteral("v"));
            QCOMPARE(edit->text(), QString("Evn"));
        }
    }

    // A digit first is refused with the validator's balloon; the name stays as it was.
    void digitFirstShowsTheBalloon()
    {
        clearByKeys(firstName());
        QTest::keyClick(firstName(), Qt::Key_1);
        QCOMPARE(firstName()->text(), QString());
        // The balloon is polled for, since it need not be up when the key click returns.
        QTRY_VERIFY(ToolTip::instance() && ToolTip::instance()->isVisible());
        QVERIFY(ToolTip::instance()->text().startsWith("The first name cannot start with a digit or space"));
    }

    void completionCountsTheFilledFields()
    {
        // fullAccount() fills everything that counts, so it gives the upper end of the scale.
        QCOMPARE(page()->completionPercent(), 100);
        Backend::Account account;
        account.fromJson(QJsonObject{{"username", me}, {"id", "id-maja"}});
        account.setCountry(QStringLiteral("DE"));
        Own own;
        own.setAccount(account);
        load(own);
        // Day, month, year and country of the eleven; an account without a time zone shows none.
        QCOMPARE(page()->completionPercent(), 36);
        QCOMPARE(child<QLabel>("completionLabel")->text(), QString("36%"));
    }

    void wheelOverAnUnfocusedBoxChangesNothing()
    {
        // Focus is put elsewhere, since the rule is about a box the user merely scrolls past.
        firstName()->setFocus();
        const int day = dayBox()->currentIndex();
        const QPoint centre = dayBox()->rect().center();
        // An angle of -120 is one notch downwards, which a plain combo box would take as a step to
        // the next entry.
        QWheelEvent wheel(centre, dayBox()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(dayBox(), &wheel);
        QCOMPARE(dayBox()->currentIndex(), day);
        // The save button is checked too, because a change and a change back would leave the index
        // alone but mark the form as modified.
        QVERIFY(!saveButton()->isEnabled());
    }

    // A value no choice holds (-1 is how the account reads a setting the service left out)
    // keeps the boxes and is not sent until the user picks one: the service refuses it.
    void unknownPrivacyValuesKeepTheBoxes_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << 0;
        QTest::newRow("3") << 3;
        QTest::newRow("left out") << -1;
    }

    void unknownPrivacyValuesKeepTheBoxes()
    {
        QFETCH(int, stored);
        Own own = fullAccount();
        Own::PrivacySettings privacy = loadedPrivacy();
        // avatarSettings is included although the form's usual table has no such entry, to check
        // that a value without a place in the form is not passed on either.
        for (Key key : {Key::citySettings, Key::birthdayDayMonthSettings, Key::birthdayYearSettings, Key::avatarSettings})
            privacy.insert(key, static_cast<Own::PrivacyType>(stored));
        own.setPrivacySettings(privacy);
        load(own);
        // The boxes keep what init() loaded before, public for both, as the new values match none
        // of their entries.
        QCOMPARE(privacyBox(Key::citySettings)->currentPrivacy(), Own::PUBLIC);
        QCOMPARE(privacyBox(Key::birthdayDayMonthSettings)->currentPrivacy(), Own::PUBLIC);
        // What a box shows and what is sent differ here: the box reads public, but the table
        // leaves the key out until the user chooses.
        QVERIFY(!page()->privacySettings().contains(Key::citySettings));

        typeAtEnd(firstName(), QStringLiteral("x"));
        saveAndWait();
        const QJsonObject sent = bodyOf(service().requests(privacyPath).last());
        for (const char* key : {"citySettings", "birthdayDayMonthSettings", "birthdayYearSettings", "avatarSettings"})
            QVERIFY2(!sent.contains(key), qPrintable(key));
        // Whatever is sent must be one of the three names the service takes; accountId is the one
        // entry that is no setting.
        for (auto it = sent.begin(); it != sent.end(); ++it) {
            if (it.key() != QLatin1String("accountId"))
                QVERIFY2(QStringList({"PUBLIC", "PRIVATE", "FRIENDS"}).contains(it.value().toString()), qPrintable(it.key()));
        }
        // One known setting is checked as well, so an empty upload would not pass.
        QCOMPARE(sent.value("phoneSettings").toString(), QString("FRIENDS"));

        // Picked by the user, it is sent.
        NuvvTest::chooseByKeys(privacyBox(Key::citySettings), 1);
        saveAndWait();
        QCOMPARE(bodyOf(service().requests(privacyPath).last()).value("citySettings").toString(), QString("FRIENDS"));
    }

    // A stored time zone or country that its box cannot show selects nothing, and a save of
    // another change sends it back unchanged, never the box's first item.
    void storedValuesTheBoxesCannotShowAreKept_data()
    {
        QTest::addColumn<QString>("timezone");
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("zoneShown");
        QTest::addColumn<bool>("countryShown");
        QTest::newRow("zone outside the list") << "Europe/Vienna" << "DE" << false << true;
        QTest::newRow("no zone") << "" << "DE" << false << true;
        QTest::newRow("zone in the list") << "GMT +5:45" << "DE" << true << true;
        QTest::newRow("country outside the list") << "GMT +1" << "ZZ" << true << false;
    }

    void storedValuesTheBoxesCannotShowAreKept()
    {
        QFETCH(QString, timezone);
        QFETCH(QString, country);
        QFETCH(bool, zoneShown);
        QFETCH(bool, countryShown);
        Own own = fullAccount();
        Backend::Account account = own.account();
        account.setTimezone(timezone);
        account.setCountry(country);
        own.setAccount(account);
        load(own);
        auto* zoneBox = child<QComboBox>("TimezoneComboBox");
        // Index -1 means that nothing is selected, and the box's text is then empty.
        QCOMPARE(zoneBox->currentIndex() >= 0, zoneShown);
        QCOMPARE(zoneBox->currentText(), zoneShown ? timezone : QString());
        // The country box is found by its type, not by an object name.
        QCOMPARE(page()->findChild<CountryComboBox*>()->currentIndex() >= 0, countryShown);

        typeAtEnd(child<QLineEdit>("cityEdit"), QStringLiteral(" Mitte"));
        saveAndWait();
        // The last request is read, and the city proves that it belongs to the change made here.
        const QJsonObject sent = bodyOf(service().requests(accountPath).last());
        QCOMPARE(sent.value("city").toString(), QString("Berlin Mitte"));
        QCOMPARE(sent.value("timezone").toString(), timezone);
        QCOMPARE(sent.value("country").toString(), country);
        QCOMPARE(accounts()->ownAccount().account().timezone(), timezone);

        // Chosen by the user, a zone of the list replaces it.
        NuvvTest::chooseByKeys(zoneBox, 2);
        QVERIFY(saveButton()->isEnabled());
        saveAndWait();
        QCOMPARE(bodyOf(service().requests(accountPath).last()).value("timezone").toString(), QString("GMT -10"));
    }

    void unknownLanguageCodeMakesNoChip()
    {
        Own own = fullAccount();
        Backend::Account account = own.account();
        // An unknown code next to a known one: xx is dropped, and fr must still get its chip.
        account.setLanguages({QStringLiteral("xx"), QStringLiteral("fr")});
        own.setAccount(account);
        load(own);
        QCOMPARE(page()->languagesIsoCodes(), QStringList{"fr"});
    }

    // Two failures while the first warning is open give one warning; the form stays
    // enabled and can be saved again.
    void failedUploadsWarnOnce()
    {
        // Replaces the two good answers scripted by init().
        scriptUploads(500, 500);
        typeAtEnd(firstName(), QStringLiteral("x"));
        saveAndWait();
        QTRY_COMPARE(NuvvTest::visibleTopLevels<MessageBox>().size(), 1);
        // A failed save leaves the form modified, which is what makes another attempt possible.
        QVERIFY(page()->isModified());
        QCOMPARE(NuvvTest::visibleTopLevels<MessageBox>().first()->text(), QString("Failed to update profile"));
        // The open warning is modal; the next save comes without a click.
        QVERIFY(QMetaObject::invokeMethod(page(), "saveChanges"));
        QVERIFY(!page()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(page()->isEnabled(), 15000);
        // Lets a second warning appear, if there were one, before the boxes are counted.
        QCoreApplication::processEvents();
        QCOMPARE(NuvvTest::visibleTopLevels<MessageBox>().size(), 1);
        QVERIFY(page()->isModified());
        // At least two rather than exactly two, because retries of a server error are logged as
        // requests too.
        QVERIFY(service().requestCount(accountPath) >= 2);
        QVERIFY(service().requestCount(privacyPath) >= 2);
    }

    void failedPrivacyUploadIsAFailedSave_data()
    {
        QTest::addColumn<int>("accountStatus");
        QTest::addColumn<int>("privacyStatus");
        // Each row lets at least one of the two uploads fail. The account going through does not
        // make up for a failed privacy upload, nor the other way round.
        QTest::newRow("privacy refused") << 200 << 500;
        QTest::newRow("account refused") << 500 << 200;
        QTest::newRow("privacy stopped") << 200 << 400;
    }

    void failedPrivacyUploadIsAFailedSave()
    {
        QFETCH(int, accountStatus);
        QFETCH(int, privacyStatus);
        scriptUploads(accountStatus, privacyStatus);
        typeAtEnd(firstName(), QStringLiteral("x"));
        saveAndWait();
        QVERIFY(page()->isEnabled());
        QVERIFY(page()->isModified());
        // One warning for the whole save, whichever of the two requests failed.
        QCOMPARE(NuvvTest::visibleTopLevels<MessageBox>().size(), 1);
        const MessageBox* warning = NuvvTest::visibleTopLevels<MessageBox>().first();
        QCOMPARE(warning->text(), QString("Failed to update profile"));
        QCOMPARE(warning->informativeText(), QString("Please check if you have a valid internet connection."));
    }

    void stalledUploadKeepsTheFormDisabled()
    {
        TestAnswer held = TestAnswer::withStatus(200, "{}");
        held.stall = true;
        // The account's answer is held back while the privacy upload is answered as usual, so the
        // save is half done.
        service().script("POST", accountPath, {held});
        typeAtEnd(firstName(), QStringLiteral("x"));
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QTRY_COMPARE(service().requestCount(accountPath), 1);
        // Gives a form that comes back too early the time to do so; a check right after the click
        // could not see that.
        QTest::qWait(200);
        QVERIFY(!page()->isEnabled());
        service().releaseStalled();
        QTRY_VERIFY_WITH_TIMEOUT(page()->isEnabled(), 15000);
        QVERIFY(!page()->isModified());
        // The typed name reaches the controller's account once the upload has been accepted.
        QCOMPARE(accounts()->ownAccount().account().firstName(), QString("Majax"));
    }

    // The own account also changes on its own while a save is out (its network size comes
    // with the user log): only the uploads' own answers bring the form back.
    void ownAccountChangingMidSaveIsNoAnswer()
    {
        TestAnswer held = TestAnswer::withStatus(200, "{}");
        held.stall = true;
        service().script("POST", accountPath, {held});
        // Counts accepted uploads and is set up before the click, so that the first answer cannot
        // be missed.
        QSignalSpy accepted(accounts(), &AccountsController::ownAccountUploaded);
        typeAtEnd(firstName(), QStringLiteral("x"));
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QTRY_COMPARE(service().requestCount(accountPath), 1);
        // The privacy upload is answered; the account's is held.
        QTRY_COMPARE(accepted.count(), 1);
        // Raised by hand, with nothing uploaded, at the moment when one answer is in and one is
        // out. A form that took this signal for its answer would be enabled too early.
        emit accounts()->ownAccountChanged();
        QCoreApplication::processEvents();
        QVERIFY(!page()->isEnabled());
        service().releaseStalled();
        QTRY_VERIFY_WITH_TIMEOUT(page()->isEnabled(), 15000);
        QVERIFY(!page()->isModified());
    }

    // "Public view" shows the public fields, "Friends view" also the friends' ones, and
    // the private never.
    void previewsFilterByAudience()
    {
        // Collects the texts anew at each call, so the polling checks see a preview that fills
        // after the click.
        auto texts = [this] {
            QStringList all;
            for (QAbstractItemModel* model : m_editor->preview()->findChildren<QAbstractItemModel*>())
                all << modelTexts(model);
            return all.join(QLatin1Char('\n'));
        };
        QTest::mouseClick(m_editor->tabBar()->findChild<Button*>("globeBtn"), Qt::LeftButton);
        QCOMPARE(m_editor->tabBar()->currentIndex(), int(EditProfileTabBar::Public));
        QVERIFY(m_editor->preview()->isVisible());
        QVERIFY(!page()->isVisible());
        // Berlin is waited for first: it shows that the preview is filled, and the absence of the
        // other two then means something.
        QTRY_VERIFY(texts().contains("Berlin"));
        QVERIFY(!texts().contains("www.example.org"));
        QVERIFY(!texts().contains("Sings in a choir"));
        NuvvTest::saveScreenshot(m_editor.get(), QStringLiteral("editprofile-public"));

        QTest::mouseClick(m_editor->tabBar()->findChild<Button*>("groupBtn"), Qt::LeftButton);
        QCOMPARE(m_editor->tabBar()->currentIndex(), int(EditProfileTabBar::Friend));
        // The website is for friends and so is the text that tells this view from the public one;
        // the private about-me text stays out of both.
        QTRY_VERIFY(texts().contains("www.example.org"));
        QVERIFY(texts().contains("Berlin"));
        QVERIFY(!texts().contains("Sings in a choir"));
        NuvvTest::saveScreenshot(m_editor.get(), QStringLiteral("editprofile-friends"));

        QSignalSpy changed(m_editor->tabBar(), &EditProfileTabBar::currentIndexChanged);
        // The tab is already the current one, and the signal must come all the same, once.
        m_editor->tabBar()->setCurrentIndex(EditProfileTabBar::Friend);
        QCOMPARE(changed.size(), 1);
        QTest::mouseClick(m_editor->tabBar()->findChild<Button*>("gearBtn"), Qt::LeftButton);
        QVERIFY(page()->isVisible());
    }
};

NUVV_TEST_MAIN(TestEditProfile)
#include "tst_editprofile.moc"
