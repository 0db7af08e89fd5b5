/*
 * Runs a real LoginPage widget through Qt Test and checks what its fields, labels, focus and
 * signals do. A new page is built before each test row and destroyed after it, so state such as a
 * remembered name or keys kept during a busy spell cannot pass from one row to the next. Tests
 * find the page's inner widgets by object name or type, then move the page between its states with
 * showBusy, showWaiting, showIdle and setError, sending key events in between. Slots ending in
 * _data fill the table that the slot of the same name without the suffix reads with QFETCH. Tests
 * that depend on focus show and activate the window first, because Qt gives keyboard focus to a
 * widget only in an active window.
 */
#include "testmain.h"

#include "util/phonenumber.h"

#include "login/logininformationlinks.h"
#include "login/loginpage.h"
#include "login/picturelabel.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "screenshots.h"
#include "shell/application.h"
#include "urlcatcher.h"
#include "widgets/button.h"
#include "widgets/tooltip.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTextDocumentFragment>

namespace {

// Catches what the desktop services are asked to open while it exists.
struct CaughtUrls
{
    // The member catcher is already constructed when this body runs, so the handler registered for
    // both schemes is a live object. Qt calls the slot by its name, "open", so that name has to
    // exist as a slot on the catcher.
    CaughtUrls()
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    }
    // URL handlers are global to the process. This body runs before the member catcher is
    // destroyed, so Qt is never left with a pointer to a dead object, and later tests start
    // without a handler.
    ~CaughtUrls()
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    NuvvTest::UrlCatcher catcher;
};

// The mark is a dynamic property holding a colour. If the property was never set, the empty
// QVariant converts to a default QColor, which is invalid, so an untouched field counts as
// unmarked.
bool isMarked(QWidget* field)
{
    return field->property("nuvv_frame_color").value<QColor>().isValid();
}

// The tip instance may be null, so that case counts as no balloon instead of being dereferenced.
bool balloonShows()
{
    QPointer<ToolTip> tip = ToolTip::instance();
    return tip && tip->isVisible();
}

} // namespace

class TestLoginPage : public QObject
{
    Q_OBJECT

private:
    // Null outside the span from init() to cleanup(). The helpers below dereference it unchecked,
    // so they may be called only from within a test.
    std::unique_ptr<LoginPage> m_page;

    // These lookups rely on the object names set in the page. findChild returns null when no child
    // has the name and type, so renaming a widget there means changing the string here too.
    QLineEdit* userNameEdit() const { return m_page->findChild<QLineEdit*>(QStringLiteral("userNameEdit")); }
    QLineEdit* passwordEdit() const { return m_page->findChild<QLineEdit*>(QStringLiteral("passwordEdit")); }
    Button* signIn() const { return m_page->findChild<Button*>(QStringLiteral("signInButton")); }
    QLabel* errorLabel() const { return m_page->findChild<QLabel*>(QStringLiteral("errorLabel")); }
    QLabel* helpLabel() const { return m_page->findChild<QLabel*>(QStringLiteral("helpLabel")); }
    QLabel* forgotLabel() const { return m_page->findChild<QLabel*>(QStringLiteral("forgotLabel")); }
    // Found by type alone, so this depends on the page holding a single PhoneLineEdit.
    PhoneLineEdit* phoneEntry() const { return m_page->findChild<PhoneLineEdit*>(); }

    // Returns false if the window does not become active before the timeout. Callers wrap it in
    // QVERIFY, which ends the test there instead of letting later focus checks fail for an unclear
    // reason.
    bool showActive()
    {
        m_page->show();
        m_page->activateWindow();
        return QTest::qWaitForWindowActive(m_page.get());
    }

private slots:
    void initTestCase()
    {
        // Qt derives the default places for settings and application data from these two names, so
        // they are set before the first page is created.
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        QCoreApplication::setOrganizationName(QStringLiteral("ZubbApp"));
    }

    void init()
    {
        // The language given here is what forgotLinkOnlyAsks later looks for as "lang=de" in the
        // link.
        m_page = std::make_unique<LoginPage>(QStringLiteral("de"));
        m_page->resize(440, 480);
    }

    void cleanup()
    {
        // The tip is reached through a static instance and not through the page, so it is hidden
        // explicitly. Otherwise a balloon from one test could still be showing when the next one
        // asks balloonShows().
        ToolTip::hideText(0);
        m_page.reset();
    }

    void signInNeedsBothFields_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("both") << false << "alice" << "secret" << true;
        // A password made only of spaces counts as missing, just as a blank name or number does.
        QTest::newRow("password only spaces") << false << "alice" << "   " << false;
        QTest::newRow("name only spaces") << false << "  " << "secret" << false;
        QTest::newRow("no password") << false << "alice" << "" << false;
        QTest::newRow("number and password") << true << "660 1234" << "secret" << true;
        QTest::newRow("number only spaces") << true << "   " << "secret" << false;
    }

    void signInNeedsBothFields()
    {
        QFETCH(bool, phone);
        QFETCH(QString, identity);
        QFETCH(QString, password);
        QFETCH(bool, enabled);
        // The mode is chosen before any text is set, because switching it moves what was typed
        // from one field to the other.
        m_page->setPhoneNumberEntryVisible(phone);
        if (phone)
            phoneEntry()->numberLineEdit()->setText(identity);
        else
            userNameEdit()->setText(identity);
        passwordEdit()->setText(password);
        QCOMPARE(signIn()->isEnabled(), enabled);
        // With the phone entry shown, a name in the hidden field does not count.
        if (phone) {
            // The result must stay the same in both directions: "alice" in the hidden field
            // neither enables the button for a blank number nor disables it for a good one.
            userNameEdit()->setText(QStringLiteral("alice"));
            QCOMPARE(signIn()->isEnabled(), enabled);
        }
    }

    void telephoneNumberComesBackAsDigits()
    {
        m_page->setPhoneNumberEntryVisible(true);
        // isHidden() reports the widget's own state and so works on a page that was never shown.
        // isVisible() would be false for both fields here.
        QVERIFY(userNameEdit()->isHidden());
        QVERIFY(!phoneEntry()->isHidden());
        // The plus sign, spaces, brackets and hyphen are dropped and the digits keep their order:
        // 43, 660, 123 and 4567 become 436601234567.
        QTest::keyClicks(phoneEntry()->numberLineEdit(), QStringLiteral("+43 (660) 123-4567"));
        QCOMPARE(m_page->userName(), QStringLiteral("436601234567"));
        // No country is chosen without the country list.
        QCOMPARE(m_page->countryIsoCode(), QString());

        m_page->setPhoneNumberEntryVisible(false);
        userNameEdit()->setText(QStringLiteral(" Alice "));
        // A name comes back exactly as typed, with its outer spaces. Only the number is reduced to
        // digits.
        QCOMPARE(m_page->userName(), QStringLiteral(" Alice "));
    }

    // What was typed moves to the field that is shown, so the user never types it twice.
    void theTypedNumberMovesToTheShownField()
    {
        userNameEdit()->setText(QStringLiteral("6601000001"));
        m_page->setPhoneNumberEntryVisible(true);
        QCOMPARE(m_page->userName(), QStringLiteral("6601000001"));
        // Compared with the password field's actual state, so the check says that the moved number
        // counts as an identity and the password alone decides whether the button is enabled.
        QVERIFY(signIn()->isEnabled() == !passwordEdit()->text().isEmpty());
        phoneEntry()->numberLineEdit()->setText(QStringLiteral("6601000002"));
        m_page->setPhoneNumberEntryVisible(false);
        // Compared in normalized form, so the check does not depend on how the number is formatted
        // when it moves back.
        QCOMPARE(PhoneNumber::normalized(m_page->userName()), QStringLiteral("6601000002"));
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "Unknown error";
        // Whitespace matters only for deciding that there is no message. A text with something in
        // it is shown unchanged, including its outer spaces, as the last row checks.
        QTest::newRow("blank") << " \t " << "Unknown error";
        QTest::newRow("with spaces around") << "  Wrong password " << "  Wrong password ";
    }

    void errorTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // Both fields are filled first, so that the empty password and disabled button checked
        // below are the effect of setError and not the starting state.
        m_page->setUserName(QStringLiteral("alice"));
        m_page->setPassword(QStringLiteral("secret"));
        m_page->setError(text);
        QCOMPARE(errorLabel()->text(), shown);
        QCOMPARE(m_page->password(), QString());
        QVERIFY(!signIn()->isEnabled());
        QVERIFY(isMarked(userNameEdit()));
        QVERIFY(isMarked(passwordEdit()));
    }

    void errorWithPhoneEntryLeavesThePasswordUnmarked()
    {
        m_page->setPhoneNumberEntryVisible(true);
        m_page->setError(QStringLiteral("No account has this number"));
        // The name field is hidden in this mode, yet it still carries the mark.
        QVERIFY(isMarked(userNameEdit()));
        QVERIFY(!isMarked(passwordEdit()));
    }

    void errorStaysWhileTyping()
    {
        m_page->setError(QStringLiteral("Wrong password"));
        // The keys go straight to the fields, so the page need not be shown. Editing either field
        // leaves both the text and the marks in place until clearError() is called.
        QTest::keyClicks(passwordEdit(), QStringLiteral("abc"));
        QTest::keyClicks(userNameEdit(), QStringLiteral("x"));
        QCOMPARE(errorLabel()->text(), QStringLiteral("Wrong password"));
        QVERIFY(isMarked(userNameEdit()));
        QVERIFY(isMarked(passwordEdit()));
        m_page->clearError();
        QVERIFY(!isMarked(userNameEdit()));
        QVERIFY(!isMarked(passwordEdit()));
    }

    void idleFocusesAnIncompleteForm()
    {
        QVERIFY(showActive());
        m_page->setUserName(QStringLiteral("alice"));
        m_page->setPassword(QStringLiteral("secret"));
        // The form is complete, so showIdle must leave the focus where it was. The password field
        // is chosen because an incomplete form would move the focus to the name.
        passwordEdit()->setFocus();
        m_page->showIdle();
        QVERIFY(passwordEdit()->hasFocus());

        // With the password gone the form is incomplete. Focus goes to the name field although the
        // password is the empty one, and the name is selected so that typing replaces it.
        m_page->setPassword(QString());
        m_page->showIdle();
        QVERIFY(userNameEdit()->hasFocus());
        QCOMPARE(userNameEdit()->selectedText(), QStringLiteral("alice"));
    }

    void keyboardSignsInOnce()
    {
        QVERIFY(showActive());
        QSignalSpy requested(m_page.get(), &LoginPage::loginRequested);
        userNameEdit()->setFocus();
        QTest::keyClicks(userNameEdit(), QStringLiteral("alice"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), passwordEdit());
        // Return while Sign in is disabled does nothing.
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QCOMPARE(requested.count(), 0);
        QTest::keyClicks(passwordEdit(), QStringLiteral("secret"));
        // Tab reaches the button only now that both fields are filled, since Qt skips disabled
        // widgets in the tab order.
        QTest::keyClick(passwordEdit(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), signIn());
        // Sent to the password field although the button has the focus, to check that Return in
        // the field itself asks for exactly one sign-in.
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QCOMPARE(requested.count(), 1);
    }

    // Typed at a window whose form has not shown yet: a word with a typo mended, a shortcut
    // and Escape between, and the rest of the word once the form shows.
    void keysTypedWhileBusyReachTheForm_data()
    {
        QTest::addColumn<QString>("rememberedName");
        QTest::addColumn<QString>("rememberedPassword");
        QTest::addColumn<bool>("withError");
        QTest::addColumn<QString>("expectedPassword");
        QTest::newRow("empty fields") << QString() << QString() << false << QString();
        QTest::newRow("remembered name") << QStringLiteral("bob") << QString() << false << QString();
        QTest::newRow("remembered name and password")
            << QStringLiteral("bob") << QStringLiteral("secret") << false << QStringLiteral("secret");
        // setError clears the password, so the remembered "secret" is expected to be gone even
        // though only a name was typed.
        QTest::newRow("error instead of the form") << QStringLiteral("bob") << QStringLiteral("secret") << true
                                                   << QString();
    }

    void keysTypedWhileBusyReachTheForm()
    {
        QFETCH(QString, rememberedName);
        QFETCH(QString, rememberedPassword);
        QFETCH(bool, withError);
        QFETCH(QString, expectedPassword);
        m_page->setUserName(rememberedName);
        m_page->setPassword(rememberedPassword);
        m_page->showBusy();
        QVERIFY(showActive());
        // While busy, the page itself holds the focus, which is how it receives the keys meant for
        // a form that is not showing yet.
        QCOMPARE(QApplication::focusWidget(), m_page.get());
        QWidget* const typedInto = nullptr; // wherever the focus is, as the keyboard would
        // The kept keys work out as "alx", minus one by Backspace, plus "ic", giving "alic". If
        // Ctrl+A were replayed as well, Backspace would erase the whole word and leave "ic".
        QTest::keyClicks(typedInto, QStringLiteral("alx"));
        QTest::keyClick(typedInto, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(typedInto, Qt::Key_Escape);
        QTest::keyClick(typedInto, Qt::Key_Backspace);
        QTest::keyClicks(typedInto, QStringLiteral("ic"));
        // Nothing reaches the fields during the busy spell. The keys are handed over when the form
        // or an error shows.
        QCOMPARE(userNameEdit()->text(), rememberedName);

        if (withError)
            m_page->setError(QStringLiteral("Please check your internet connection."));
        else
            m_page->showIdle();
        // Typed text replaces a remembered name instead of joining it: "bob" becomes "alic", not
        // "bobalic".
        QCOMPARE(userNameEdit()->text(), QStringLiteral("alic"));
        QCOMPARE(passwordEdit()->text(), expectedPassword);
        QCOMPARE(QApplication::focusWidget(), userNameEdit());
        // A select-all still pending from the focus must not swallow what was typed.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // If a late select-all had run, this key would replace the selection and leave just "e".
        QTest::keyClick(typedInto, Qt::Key_E);
        QCOMPARE(userNameEdit()->text(), QStringLiteral("alice"));

        // Given once: the next busy spell and form bring nothing back.
        m_page->showBusy();
        m_page->showIdle();
        QCOMPARE(userNameEdit()->text(), QStringLiteral("alice"));
    }

    // Tab typed before the form shows takes what follows to the next field, as it would in the
    // form: the password typed after the name never shows in the name's field. A paste is
    // kept too, and Return, which signs in once with what was typed; keys after it go.
    void keysTypedWhileBusyKeepTheirFields_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedPassword");
        QTest::newRow("name, Tab, password") << QString() << QStringLiteral("alice") << QStringLiteral("alice-demo");
        // A clipboard value makes the test paste the name with Ctrl+V. An empty one makes it type
        // "alice".
        QTest::newRow("pasted name") << QStringLiteral("bob") << QStringLiteral("bob") << QStringLiteral("alice-demo");
    }

    void keysTypedWhileBusyKeepTheirFields()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedPassword);
        QSignalSpy requested(m_page.get(), &LoginPage::loginRequested);
        m_page->showBusy();
        QVERIFY(showActive());
        QWidget* const typedInto = nullptr;
        if (clipboard.isEmpty()) {
            QTest::keyClicks(typedInto, QStringLiteral("alice"));
        } else {
            QGuiApplication::clipboard()->setText(clipboard);
            QTest::keyClick(typedInto, Qt::Key_V, Qt::ControlModifier);
        }
        QTest::keyClick(typedInto, Qt::Key_Tab);
        // Tab has moved the target to the password, so Backspace must edit that field's kept text:
        // "alice-demx" loses its x and gains an o, giving "alice-demo".
        QTest::keyClicks(typedInto, QStringLiteral("alice-demx"));
        QTest::keyClick(typedInto, Qt::Key_Backspace);
        QTest::keyClick(typedInto, Qt::Key_O);
        QTest::keyClick(typedInto, Qt::Key_Return);
        // These follow the kept Return, so they must appear in neither field.
        QTest::keyClicks(typedInto, QStringLiteral("zz"));
        QCOMPARE(userNameEdit()->text(), QString());
        QCOMPARE(requested.count(), 0);

        QStringList namesAtRequest;
        // Reads the fields at the moment of the signal, which proves they were filled before the
        // sign-in was requested and not just by the end of the test.
        connect(m_page.get(), &LoginPage::loginRequested, this,
                [&] { namesAtRequest << m_page->userName() << m_page->password(); });
        m_page->showIdle();
        QCOMPARE(userNameEdit()->text(), expectedName);
        QCOMPARE(passwordEdit()->text(), expectedPassword);
        QCOMPARE(QApplication::focusWidget(), passwordEdit());
        // The request may come from a later turn of the event loop than showIdle, so it is waited
        // for. The pause after it gives a second, unwanted request time to show up.
        QTRY_COMPARE(requested.count(), 1);
        QCOMPARE(namesAtRequest, (QStringList{expectedName, expectedPassword}));
        QTest::qWait(50);
        QCOMPARE(requested.count(), 1);
    }

    // Return kept while the form was on its way signs in nobody when the form shows incomplete,
    // or with an error instead: the user sees the form and types on.
    void aKeptReturnNeedsACompleteForm_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("withError");
        QTest::newRow("no password") << QStringList{QStringLiteral("alice")} << false;
        QTest::newRow("error instead of the form")
            << QStringList{QStringLiteral("alice"), QStringLiteral("secret")} << true;
    }

    void aKeptReturnNeedsACompleteForm()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, withError);
        QSignalSpy requested(m_page.get(), &LoginPage::loginRequested);
        m_page->showBusy();
        QVERIFY(showActive());
        for (int i = 0; i < fields.size(); ++i) {
            // Tab goes between fields and not before the first, so {"alice", "secret"} is typed as
            // alice, Tab, secret.
            if (i > 0)
                QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
            QTest::keyClicks(static_cast<QWidget*>(nullptr), fields.at(i));
        }
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        if (withError)
            m_page->setError(QStringLiteral("Please check your internet connection."));
        else
            m_page->showIdle();
        // A request can arrive after the form shows, so checking for zero at once would prove
        // nothing.
        QTest::qWait(50);
        QCOMPARE(requested.count(), 0);
        QCOMPARE(userNameEdit()->text(), QStringLiteral("alice"));
        // Empty in both rows: in the first no password was typed, and in the second the typed one
        // does not survive the error.
        QCOMPARE(passwordEdit()->text(), QString());
    }

    // A character composed with a dead key comes through the input method, as committed
    // text: it is kept in its place among the keys.
    void composedCharactersTypedWhileBusyReachTheForm()
    {
        m_page->showBusy();
        QVERIFY(showActive());
        // A widget that does not report ImEnabled is not offered composed text by the platform.
        // The event below is sent directly and would skip that condition, so it is checked
        // separately.
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QCoreApplication::sendEvent(m_page.get(), &query);
        QVERIFY(query.value(Qt::ImEnabled).toBool());
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_R);
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("\u00e9"));
        QCoreApplication::sendEvent(QApplication::focusWidget(), &composed);
        QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("sum"));
        m_page->showIdle();
        // The committed character must sit between the plain keys: r, then é, then "sum". Keeping
        // keys and committed text in separate lists would lose that order.
        QCOMPARE(userNameEdit()->text(), QStringLiteral("r\u00e9sum"));
    }

    // A remembered name and password sign in by themselves as the form first shows, in the
    // same turn: the keys typed during the wait go, as during any sign-in, and the remembered
    // name is what the form shows afterwards.
    void keysTypedBeforeARememberedSignInAreNotKept()
    {
        m_page->setUserName(QStringLiteral("bob"));
        m_page->setPassword(QStringLiteral("secret"));
        m_page->showBusy();
        QVERIFY(showActive());
        QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("zz"));
        // No events are processed between these two calls. With the same remembered values,
        // keysTypedWhileBusyReachTheForm finds the typed text in the name field straight after
        // showIdle, so going busy again has to bring "bob" back.
        m_page->showIdle();
        m_page->showBusy();
        QCOMPARE(userNameEdit()->text(), QStringLiteral("bob"));
        QCOMPARE(passwordEdit()->text(), QStringLiteral("secret"));
        // The error shows the form once more, and the dropped "zz" must not return with it.
        m_page->setError(QStringLiteral("Username or password is not correct."));
        QCOMPARE(userNameEdit()->text(), QStringLiteral("bob"));
    }

    // Once the form has shown, the page goes busy for a sign-in: asked for, or the remembered
    // one that starts by itself.
    void keysTypedWhileSigningInAreNotKept()
    {
        QVERIFY(showActive());
        m_page->setUserName(QStringLiteral("alice"));
        m_page->setPassword(QStringLiteral("secret"));
        // This first showing of the form is what makes the difference: the busy spells after it
        // belong to a sign-in, so their keys are dropped.
        m_page->showIdle();
        m_page->showBusy();
        QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("zz"));
        m_page->setError(QStringLiteral("Username or password is not correct."));
        QCOMPARE(userNameEdit()->text(), QStringLiteral("alice"));
        QCOMPARE(passwordEdit()->text(), QString());
        // A spell that follows an error is treated the same way, even though the password is now
        // empty.
        m_page->showBusy();
        QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("zz"));
        m_page->showIdle();
        QCOMPARE(userNameEdit()->text(), QStringLiteral("alice"));
    }

    // A sign-in that waits for the service says why beside its spinner and offers Cancel, by
    // click or Escape; the plain spinner and the form say nothing of it.
    void waitingSaysWhyAndCancels()
    {
        QSignalSpy cancelled(m_page.get(), &LoginPage::cancelRequested);
        QVERIFY(showActive());
        m_page->showWaiting(QStringLiteral("Please check your internet connection."));
        // Waiting is a kind of busy: both flags are true here, while the plain spinner below
        // clears only isWaiting().
        QVERIFY(m_page->isBusy());
        QVERIFY(m_page->isWaiting());
        auto* cancel = m_page->findChild<Button*>(QStringLiteral("cancelButton"));
        QVERIFY(cancel->isVisible());
        QVERIFY(m_page->findChild<QLabel*>(QStringLiteral("waitingLabel"))->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        // The click and this Escape each give one cancelRequested, which makes the count of 2.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 2);

        m_page->showBusy();
        QVERIFY(!m_page->isWaiting());
        QVERIFY(!cancel->isVisible());
        // Escape during the plain spinner must not cancel, so the count checked at the end is
        // still 2.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
        m_page->showIdle();
        QCOMPARE(m_page->waitingText(), QString());
        QCOMPARE(cancelled.count(), 2);
    }

    void busyHidesTheHelpLink()
    {
        // isVisible() is false for any child of a window that is not shown, so without this the
        // hidden check would pass for the wrong reason.
        QVERIFY(showActive());
        m_page->showBusy();
        QVERIFY(m_page->isBusy());
        QVERIFY(!helpLabel()->isVisible());
        NuvvTest::saveScreenshot(m_page.get(), QStringLiteral("loginpage-busy"));
        m_page->showIdle();
        QVERIFY(helpLabel()->isVisible());
    }

    void capsLockBalloonAtThePasswordField()
    {
        QVERIFY(showActive());
        // Off X11 the keyboard cannot be asked: the balloon never shows.
        QVERIFY(!Application::isCapsLockOn());
        passwordEdit()->setFocus();
        QTest::keyClick(passwordEdit(), Qt::Key_CapsLock);
        QTRY_VERIFY(!balloonShows());

        // Calls the warning directly, so the balloon and its text can be checked where the key's
        // state cannot be read.
        m_page->showCapsLockWarning(true);
        QVERIFY(balloonShows());
        QCOMPARE(ToolTip::instance()->text(), QStringLiteral("Warning: Caps Lock is On"));
        // Leaving the field hides it.
        userNameEdit()->setFocus();
        QTRY_VERIFY(!balloonShows());
    }

    void forgotLinkOnlyAsks()
    {
        CaughtUrls caught;
        QSignalSpy redirect(m_page.get(), &LoginPage::forgotPasswordRedirect);
        // The closing quote in the pattern ends the link's address, so the language has to be its
        // last part.
        QVERIFY(forgotLabel()->text().contains(QStringLiteral("/forgot-password?lang=de\"")));
        // Emitting the label's signal stands for a click, with no need to find the link's position
        // in the text. The page passes it on as forgotPasswordRedirect and opens nothing itself.
        emit forgotLabel()->linkActivated(QStringLiteral("https://zubbapp.example/forgot-password?lang=de"));
        QCOMPARE(redirect.count(), 1);
        QVERIFY(caught.catcher.urls.isEmpty());
    }

    void helpLinkOpensTheDialog()
    {
        QVERIFY(showActive());
        // In place before any link is activated, so the article address is recorded instead of
        // opening a browser.
        CaughtUrls caught;
        emit helpLabel()->linkActivated(QStringLiteral("Need help?"));
        auto* dialog = m_page->findChild<LoginInformationLinks*>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QStringList texts;
        // The labels hold HTML links, so they are reduced to plain text before comparing. The
        // expected list also fixes their order.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts.append(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
        QCOMPARE(texts, QStringList({QStringLiteral("Trouble signing in?"), QStringLiteral("How do I use the invite I received?"),
                                     QStringLiteral("How can I join ZubbApp?")}));
        NuvvTest::saveScreenshot(dialog, QStringLiteral("logininformationlinks"));
        NuvvTest::saveScreenshot(m_page.get(), QStringLiteral("loginpage"));

        QLabel* first = dialog->findChildren<QLabel*>().first();
        const QUrl url = LoginInformationLinks::articleUrl(ServiceHosts::HelpArticle::TroubleSigningIn, QStringLiteral("de"));
        emit first->linkActivated(url.toString());
        // Exactly one address is opened, and the label's own markup has to contain the same one.
        QCOMPARE(caught.catcher.urls, QList<QUrl>({url}));
        QVERIFY(first->text().contains(url.toString()));
    }

    void articlesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::newRow("pt_PT") << "pt_PT" << "pt";
        // A language code is matched as a whole: "pt_PT" has a locale of its own, while plain "pt"
        // falls back to "en-us", as do an empty code and one in the wrong case.
        QTest::newRow("pt") << "pt" << "en-us";
        QTest::newRow("empty") << "" << "en-us";
        QTest::newRow("zh_CN") << "zh_CN" << "zh-cn";
        QTest::newRow("zh") << "zh" << "en-us";
        QTest::newRow("es") << "es" << "es-es";
        QTest::newRow("case differs") << "DE" << "en-us";
    }

    void articlesFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        // Pairs each article with its position in helpArticleIds. Reordering that array without
        // changing these numbers makes the path comparison fail.
        const QList<QPair<ServiceHosts::HelpArticle, int>> articles = {
            {ServiceHosts::HelpArticle::TroubleSigningIn, 0},
            {ServiceHosts::HelpArticle::UsingAnInvite, 1},
            {ServiceHosts::HelpArticle::JoiningTheService, 2},
        };
        for (const auto& article : articles) {
            const QUrl url = LoginInformationLinks::articleUrl(article.first, language);
            // For "pt_PT" the path is /hc/pt/articles/ followed by the article's id.
            QCOMPARE(url.path(), QStringLiteral("/hc/%1/articles/%2")
                                     .arg(locale, QLatin1String(ServiceHosts::helpArticleIds[article.second])));
            QCOMPARE(url.scheme(), QStringLiteral("https"));
            QCOMPARE(url.host(), QLatin1String(ServiceHosts::helpCentreHost));
        }
    }

    void logosAreDrawnOncePerSize()
    {
        const QString wordmark = QStringLiteral(":/nuvv_gui/login/resources/wordmark.svg");
        const QPixmap first = LoginPictures::pixmap(wordmark, QSize(232, 32));
        QVERIFY(!first.isNull());
        // A pixmap's size is in device pixels. Dividing by the ratio gives the size on screen, so
        // the test also holds on high-density displays.
        const QSize shown = first.size() / first.devicePixelRatio();
        QVERIFY(shown.width() <= 232 && shown.height() <= 32);
        // Together with the line above: the picture fits inside the box and fills it in at least
        // one direction, so it is scaled as large as its proportions allow.
        QVERIFY(shown.width() == 232 || shown.height() == 32);
        // Equal cache keys mean both pixmaps share the same contents, so the second request did
        // not draw again. Another size must have a key of its own.
        QCOMPARE(LoginPictures::pixmap(wordmark, QSize(232, 32)).cacheKey(), first.cacheKey());
        QVERIFY(LoginPictures::pixmap(wordmark, QSize(116, 16)).cacheKey() != first.cacheKey());
        // A missing resource gives a null pixmap and not a blank one of the requested size.
        QVERIFY(LoginPictures::pixmap(QStringLiteral(":/nuvv_gui/login/resources/none.svg"), QSize(60, 60)).isNull());
    }
};

// The Q_OBJECT class is defined in a .cpp, so its generated meta-object code is included below. Qt
// Test finds the test slots through it.
NUVV_TEST_MAIN(TestLoginPage)
#include "tst_loginpage.moc"
