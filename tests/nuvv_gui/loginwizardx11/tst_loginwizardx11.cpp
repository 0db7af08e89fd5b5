/*
 * Drives a login wizard on a real X server, with xdotool pressing the Caps Lock key, and checks
 * when the warning balloon shows. A factory and a wizard are made once and shared by the balloon
 * tests, which run in their written order and pass the lock's state on from one to the next. The
 * last test builds a wizard of its own on the same factory and walks it through onboarding by
 * keyboard, measuring window and button against the screen at each page.
 */
#include "testmain.h"

#include "backend/avatar.h"
#include "backend/ownaccount.h"
#include "login/loginpage.h"
#include "login/loginwizard.h"
#include "login/onboardingprofile.h"
#include "login/onboardingprofilepicturepage.h"
#include "screenshots.h"
#include "widgets/button.h"
#include "shell/application.h"
#include "signedin.h"
#include "support/gui/xtools.h"
#include "widgets/tooltip.h"

#include <QJsonObject>
#include <QStackedWidget>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>

namespace {

bool balloonShows()
{
    // No balloon instance counts as not showing, so callers may ask before one was ever made.
    QPointer<ToolTip> tip = ToolTip::instance();
    return tip && tip->isVisible();
}

// The key toggles, so it is pressed only when the present state differs from the wanted one; a
// blind press would turn a lock that is already on off. The result is false when xdotool fails or
// the state has not followed within 5 seconds.
bool capsLockTo(bool on)
{
    if (Application::isCapsLockOn() != on && !XTools::xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}))
        return false;
    return QTest::qWaitFor([on] { return Application::isCapsLockOn() == on; }, 5000);
}

} // namespace

// Caps Lock read from the X server: the real key, pressed by xdotool, shows and hides the
// balloon at the focused password field; moving the window takes it away.
class TestLoginWizardX11 : public QObject
{
    Q_OBJECT

private:
    // Declared before the wizard, so that it outlives it: members are destroyed in reverse order,
    // and cleanupTestCase resets them in that order too.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<LoginWizard> m_wizard;

    QLineEdit* field(const QString& name) const { return m_wizard->findChild<QLineEdit*>(name); }

private slots:
    void initTestCase()
    {
        // The personal info goes on only while the service answers.
        NuvvTest::signInService();
        m_factory = NuvvTest::initializedFactory();
        QVERIFY(m_factory);
        m_wizard = std::make_unique<LoginWizard>(QStringLiteral("en"));
        m_wizard->setWindowTitle(QStringLiteral("Caps Lock check"));
        m_wizard->showLoginPage();
        m_wizard->show();
        m_wizard->activateWindow();
        // A field gains the keyboard focus only in an active window, and the tests below wait for
        // hasFocus().
        QVERIFY(QTest::qWaitForWindowActive(m_wizard.get()));
    }

    void cleanupTestCase()
    {
        // The lock belongs to the X server, not to this process, and would stay on for whatever
        // runs there next.
        QVERIFY(capsLockTo(false));
        m_wizard.reset();
        m_factory.reset();
    }

    void keyShowsAndHidesTheBalloon()
    {
        // A known start: from off, the first press below turns the lock on and the second turns it
        // off.
        QVERIFY(capsLockTo(false));
        QLineEdit* password = field(QStringLiteral("passwordEdit"));
        QVERIFY(password);
        password->setFocus();
        QTRY_VERIFY(password->hasFocus());
        QVERIFY(!balloonShows());

        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
        QTRY_VERIFY(balloonShows());
        QCOMPARE(ToolTip::instance()->text(), QStringLiteral("Warning: Caps Lock is On"));
        // At the password field: the balloon's tip lies within reach of it.
        const QRect fieldOnScreen(password->mapToGlobal(QPoint()), password->size());
        // Widening by 20 pixels on each side lets a balloon that ends 15 pixels above the field
        // still count as being at it, while one 30 pixels away fails.
        QVERIFY(ToolTip::instance()->geometry().adjusted(-20, -20, 20, 20).intersects(fieldOnScreen));

        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
        QTRY_VERIFY(!balloonShows());
    }

    void focusElsewhereShowsNothing()
    {
        field(QStringLiteral("userNameEdit"))->setFocus();
        QTRY_VERIFY(field(QStringLiteral("userNameEdit"))->hasFocus());
        // A bare toggle, which relies on the lock being off, as keyShowsAndHidesTheBalloon leaves
        // it.
        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
        QVERIFY(QTest::qWaitFor([] { return Application::isCapsLockOn(); }, 5000));
        // A balloon that stays away gives no event to wait for, so a late one gets 200 ms to
        // appear.
        QTest::qWait(200);
        QVERIFY(!balloonShows());
    }

    void movingHidesTheBalloon()
    {
        // After the previous test the lock is already on and no key is pressed; the balloon then
        // comes from the focus change alone.
        QVERIFY(capsLockTo(true));
        QLineEdit* password = field(QStringLiteral("passwordEdit"));
        password->setFocus();
        QTRY_VERIFY(balloonShows());
        m_wizard->move(m_wizard->pos() + QPoint(40, 30));
        QTRY_VERIFY(!balloonShows());
    }

    // Every page of the onboarding, at the scale and on the screen the suite runs with, lies
    // within the screen's available area, its Next reached by Tab and pressed by Return.
    void everyPageFitsTheScreenAndGoesOnByKeyboard()
    {
        SessionManager* session = m_factory->sessionManager();
        session->startConnectionMonitoring();
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), SessionManager::Reachable, 10000);
        LoginWizard wizard(QStringLiteral("en"));
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        // A new profile, no picture, the consent owed: every step page comes.
        Backend::OwnAccount account;
        const QJsonObject profile{{"id", "x1"}, {"username", "fit@talk.zubbapp.example"}};
        account.fromJson(QJsonObject{
            {"account", QJsonObject{{"account", QJsonObject{{"status", "ENABLED"}, {"account", profile}}}}}});
        account.setGdprConsentRequired(true);
        wizard.showOnboardingPage(account, Backend::Avatar(QStringLiteral("fit@talk.zubbapp.example")));
        const QRect available = wizard.screen()->availableGeometry();
        auto* next = wizard.findChild<Button*>(QStringLiteral("nextButton"));
        // The frame includes the window manager's decorations. A hidden Next has no place to
        // check, so the window alone decides then.
        const auto fits = [&] {
            const bool inside = available.contains(wizard.frameGeometry());
            const QRect nextOnScreen(next->mapToGlobal(QPoint()), next->size());
            return inside && (next->isHidden() || available.contains(nextOnScreen));
        };
        // Failure text giving the page, the window's frame and the available area, each as x,y and
        // width x height, such as "at 10,20 800x600 on 0,0 1280x720".
        const auto where = [&] {
            const QRect frame = wizard.frameGeometry();
            return QStringLiteral("page %1 at %2,%3 %4x%5 on %6,%7 %8x%9")
                .arg(wizard.currentPage())
                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                .arg(available.x()).arg(available.y()).arg(available.width()).arg(available.height());
        };

        QCOMPARE(wizard.currentPage(), LoginWizard::PersonalInfo);
        QTRY_VERIFY2(fits(), qPrintable(where()));
        wizard.findChild<QLineEdit*>(QStringLiteral("firstNameEdit"))->setText(QStringLiteral("Fay"));
        wizard.findChild<QLineEdit*>(QStringLiteral("lastNameEdit"))->setText(QStringLiteral("Fit"));
        // Called by name through the meta-object; within one thread this runs directly, so the
        // date is set before the next line.
        QMetaObject::invokeMethod(wizard.findChild<OnboardingProfile*>(), "setBirthday", Q_ARG(QDate, QDate(1991, 2, 3)));
        wizard.findChild<QWidget*>(QStringLiteral("femaleBox"))->setProperty("checked", true);
        // The fields filled above let the first page go on. Each round must end on the page the
        // next one expects, and the last on ProfilePicture.
        for (LoginWizard::WizardPage page : {LoginWizard::PersonalInfo, LoginWizard::Devices}) {
            QCOMPARE(wizard.currentPage(), page);
            QTRY_VERIFY2(fits(), qPrintable(where()));
            NuvvTest::saveScreenshot(&wizard, QStringLiteral("wizard-page%1").arg(page));
            // The page opens with the keyboard on its first field; Tab goes round to Next.
            wizard.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&wizard));
            QWidget* first = QApplication::focusWidget();
            QVERIFY(first);
            // The focus must lie within the current page of the stack, not on a button outside it.
            const auto* pages = qobject_cast<QStackedWidget*>(
                wizard.findChild<QScrollArea*>(QStringLiteral("wizardPageScroller"))->widget());
            QVERIFY(pages->currentWidget()->isAncestorOf(first));
            // Each Tab goes to whichever widget has the focus by then. The limit of 40 ends the
            // loop when Next is out of reach, and the comparison below then fails.
            for (int key = 0; key < 40 && QApplication::focusWidget() != next; ++key)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(next));
            // Return from the page's first field goes on.
            first->setFocus(Qt::TabFocusReason);
            QTest::keyClick(first, Qt::Key_Return);
            QTRY_VERIFY(wizard.currentPage() != page);
        }
        QCOMPARE(wizard.currentPage(), LoginWizard::ProfilePicture);
        QTRY_VERIFY(fits());
        QPixmap picture(600, 400);
        picture.fill(Qt::darkGreen);
        // Emitting the page's own signal takes the place of choosing a picture by hand. The wizard
        // must change page within the emit, since the next check does not wait.
        emit wizard.findChild<OnboardingProfilePicturePage*>()->imageSelected(picture);
        QCOMPARE(wizard.currentPage(), LoginWizard::CapturePicture);
        QTRY_VERIFY(fits());
        NuvvTest::saveScreenshot(&wizard, QStringLiteral("wizard-page4"));
    }
};

NUVV_TEST_MAIN(TestLoginWizardX11)
#include "tst_loginwizardx11.moc"
