/*
 * Drives the login wizard through its pages as a user would and checks what it shows, sends and
 * signals. A service scripted with answers stands behind it: a test starts the wizard on a made-up
 * account and avatar, clicks or emits the pages' signals, then compares the current page with the
 * requests the service logged. One signed-in factory serves the whole suite, while the wizard, the
 * scripted answers and the request log are renewed before each test function and data row.
 * Requests finish asynchronously, so their effects are waited for, whereas page changes are
 * expected straight after the click.
 */
#include "testmain.h"

#include "backend/avatar.h"
#include "backend/ownaccount.h"
#include "logcapture.h"
#include "login/loginpage.h"
#include "login/loginwizard.h"
#include "login/onboardingchooseprofilepicturepage.h"
#include "login/onboardingconsent.h"
#include "login/onboardingprofile.h"
#include "login/onboardingprofilepicturepage.h"
#include "login/onboardingstepwidget.h"
#include "screenshots.h"
#include "settings/microphonesettingswidget.h"
#include "shell/menubar.h"
#include "signedin.h"
#include "support/gui/devicetesting.h"
#include "toplevelwidgets.h"
#include "util/apppath.h"
#include "util/clock.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

// The same name goes into the signed-in factory, the test accounts, the avatars and the folder
// lookup for the kept picture, so they all speak of one user.
const QString me = QStringLiteral("wizard@talk.zubbapp.example");
const QString updatePath = QStringLiteral("/v3/account/registration/update-account");
const QString uploadPath = QStringLiteral("/v3/avatar/upload-multipart");
const QString consentPath = QStringLiteral("/v3/gdpr/confirm");

// Initialized has names but the status INITIALIZED, Complete has names and ENABLED, and Empty is
// ENABLED without name, sex or birthday. The first and the last both lead to the personal info
// page, for different reasons.
enum Profile { Initialized, Complete, Empty };

// Builds the account from JSON in the nesting fromJson is given here. The consent flag is no part
// of that JSON and is set on the finished object.
Backend::OwnAccount ownAccount(Profile profile, bool consentRequired)
{
    QJsonObject account{{"id", "w1"}, {"username", me}};
    if (profile != Empty) {
        account.insert("firstName", "Erin");
        account.insert("lastName", "Example");
        account.insert("sex", "FEMALE");
        account.insert("birthday2", QJsonObject{{"day", 4}, {"month", 5}, {"year", 1990}});
    }
    Backend::OwnAccount own;
    const QJsonObject status{{"status", profile == Initialized ? "INITIALIZED" : "ENABLED"}, {"account", account}};
    // The user's fields end up three levels down, as account.account.account.firstName, with the
    // status beside the innermost account.
    own.fromJson(QJsonObject{{"account", QJsonObject{{"account", status}}}});
    own.setGdprConsentRequired(consentRequired);
    return own;
}

Backend::Avatar avatar(bool withEtag)
{
    Backend::Avatar picture(me);
    if (withEtag)
        picture.setEtag(QStringLiteral("\"etag-1\""));
    return picture;
}

// The informative text of the open warning and its text, which is closed; empty when none.
QStringList takeWarning()
{
    // The loop returns in its first round, so one call takes one box, even if more are open. The
    // list holds text() at index 0 and informativeText() at index 1; callers rely on that order.
    for (MessageBox* box : NuvvTest::visibleTopLevels<MessageBox>()) {
        const QStringList texts{box->text(), box->informativeText()};
        box->close();
        // Closing hides the box at once, so a following search no longer sees it; the deletion
        // waits for the event loop, as the box may still have events pending.
        box->deleteLater();
        return texts;
    }
    return {};
}

// The shown button of that text.
Button* shownButton(QWidget* wizard, const QString& text)
{
    // Several pages may hold a button of the same text. isVisible() is true just when the parents
    // are shown too, which leaves out the pages not on top, and also means that the wizard itself
    // must be on screen. Without a match the result is null.
    for (Button* button : wizard->findChildren<Button*>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

// Counts the paint events a widget is given.
struct PaintCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false lets the event go on to the widget, so counting does not suppress the
        // painting.
        return false;
    }
};

} // namespace

// init() and cleanup() run around each test function and data row, so no test may count on pages
// or requests left by an earlier one. The session behind m_factory is shared, however, and a test
// that changes it has to put it back.
class TestLoginWizard : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // Declared after the factory, so that it is destroyed first if both are still alive.
    std::unique_ptr<LoginWizard> m_wizard;

    NuvvTest::TestService& service() const { return NuvvTest::signInService(); }
    // Finds a descendant by object name and type, and gives null when there is none. A default
    // QString() matches every name, so the search then goes by type alone.
    template <typename T>
    T* child(const QString& name) const
    {
        return m_wizard->findChild<T*>(name);
    }
    // Asks whether the widget would show if the wizard did, so the answer does not depend on the
    // wizard being on screen. The name has to exist, since the result of the search is used
    // directly.
    bool isShown(const QString& name) const { return child<QWidget>(name)->isVisibleTo(m_wizard.get()); }

    // The visibility table of the pages: header, menu bar, button bar, Previous, Next.
    void checkVisibility(bool previous)
    {
        // Pages run from 0, the login, over 1 personal info, 2 devices, 3 profile picture and 4
        // capture to 5, the consent. Pages 1 to 4 are the steps with a header. The capture page
        // belongs to the third step, so page 4 gives min(4, 3) = 3, and it has no Next because its
        // own buttons lead on. A failed comparison returns from this helper alone; the calling
        // test runs on, already marked as failed.
        const int page = m_wizard->currentPage();
        const bool step = page >= 1 && page <= 4;
        QCOMPARE(isShown(QStringLiteral("wizardHeader")), step);
        QCOMPARE(m_wizard->findChild<MenuBar*>()->isVisibleTo(m_wizard.get()), page == 0);
        QCOMPARE(isShown(QStringLiteral("wizardButtonBar")), page != 5);
        QCOMPARE(isShown(QStringLiteral("previousButton")), previous);
        QCOMPARE(isShown(QStringLiteral("nextButton")), step && page != 4);
        QCOMPARE(child<QStackedWidget>(QString())->currentIndex(), page);
        if (step)
            QCOMPARE(m_wizard->findChild<OnboardingStepWidget*>()->currentStep(), std::min(page, 3));
    }

    void next() { QTest::mouseClick(child<Button>(QStringLiteral("nextButton")), Qt::LeftButton); }

    // Needs the wizard on the profile picture page. It takes the way of a chosen image: the page's
    // signal opens the capture page, and Save there returns to the picture page. Both changes are
    // checked without waiting, so they have to happen within the emit and the click.
    void pickPicture(const QColor& colour, const QSize& size = QSize(600, 400))
    {
        QPixmap picture(size);
        picture.fill(colour);
        emit m_wizard->findChild<OnboardingProfilePicturePage*>()->imageSelected(picture);
        QCOMPARE(m_wizard->currentPage(), LoginWizard::CapturePicture);
        QTest::mouseClick(shownButton(m_wizard.get(), QStringLiteral("Save")), Qt::LeftButton);
        QCOMPARE(m_wizard->currentPage(), LoginWizard::ProfilePicture);
    }

private slots:
    void initTestCase()
    {
        NuvvTest::setUpDeviceSuite();
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        QCoreApplication::setOrganizationName(QStringLiteral("ZubbApp"));
        m_factory = NuvvTest::signedInFactory(me);
        // A failure here makes QtTest skip the test functions, none of which could work without
        // the factory.
        QVERIFY(m_factory);
    }

    // The three requests are scripted to succeed anew each time, so a 500 that one test asked for
    // does not reach the next. The log is cleared before the wizard is made, so request counts
    // start at zero.
    void init()
    {
        service().script("POST", updatePath, {NuvvTest::TestAnswer::withStatus(200, "{}")});
        service().script("POST", uploadPath, {NuvvTest::TestAnswer::withStatus(200, "{}")});
        service().script("POST", consentPath, {NuvvTest::TestAnswer::withStatus(200, "{}")});
        service().clearLog();
        m_wizard = std::make_unique<LoginWizard>(m_factory->settings()->language());
        m_wizard->show();
    }

    void cleanup()
    {
        // The wizard goes first, then the dialogs still open are closed, so that a leftover
        // warning is not taken for one of the next test.
        m_wizard.reset();
        NuvvTest::closeVisibleDialogs();
    }

    void cleanupTestCase() { m_factory.reset(); }

    // The account decides the pages: personal info while the profile is unfinished, the
    // picture while there is none, the consent while it is owed.
    void flows_data()
    {
        // The pages column lists what must appear, in order. The capture page is in none of the
        // rows, as it is entered from the picture page and not by Next.
        QTest::addColumn<int>("profile");
        QTest::addColumn<bool>("withEtag");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QList<int>>("pages");
        using W = LoginWizard;
        // The names are there, but the status INITIALIZED is enough to bring up the personal info
        // page.
        QTest::newRow("initialized, names set") << int(Initialized) << true << false
                                                << QList<int>{W::PersonalInfo, W::Devices};
        // The reverse case: the status is ENABLED and the missing fields bring up the page. With
        // no picture and the consent owed, this is the longest way through.
        QTest::newRow("no names") << int(Empty) << false << true
                                  << QList<int>{W::PersonalInfo, W::Devices, W::ProfilePicture, W::Consent};
        QTest::newRow("complete with picture") << int(Complete) << true << false << QList<int>{W::Devices};
        QTest::newRow("complete with picture, consent") << int(Complete) << true << true
                                                        << QList<int>{W::Devices, W::Consent};
        QTest::newRow("complete without picture") << int(Complete) << false << false
                                                  << QList<int>{W::Devices, W::ProfilePicture};
        QTest::newRow("complete without picture, consent")
            << int(Complete) << false << true << QList<int>{W::Devices, W::ProfilePicture, W::Consent};
    }

    // Walks one row from the login page to the end. On each page it checks the page, its visible
    // parts and that the end has not been signalled yet, fills in what the page needs and goes on.
    void flows()
    {
        QFETCH(int, profile);
        QFETCH(bool, withEtag);
        QFETCH(bool, consent);
        QFETCH(QList<int>, pages);
        checkVisibility(false);
        // As large as it asks for where the screen has the room.
        QCOMPARE(m_wizard->size(), QSize(440, 480).boundedTo(m_wizard->screen()->availableGeometry().size()));
        QSignalSpy done(m_wizard.get(), &LoginWizard::onboardingDone);
        m_wizard->showOnboardingPage(ownAccount(Profile(profile), consent), avatar(withEtag));
        for (int i = 0; i < pages.size(); ++i) {
            QCOMPARE(int(m_wizard->currentPage()), pages.at(i));
            QCOMPARE(done.count(), 0);
            // Back to the personal info only while the account still counts as unfinished.
            const bool previous = (pages.at(i) == LoginWizard::Devices && profile == Initialized)
                                  || pages.at(i) == LoginWizard::ProfilePicture;
            checkVisibility(previous);
            // A second start while the onboarding runs changes nothing.
            m_wizard->showOnboardingPage(ownAccount(Complete, false), avatar(true));
            // The account of the second start is complete, with a picture and no consent owed, so
            // taking it over would lead to the device page alone. The longer rows would notice
            // that here or at a later page.
            QCOMPARE(int(m_wizard->currentPage()), pages.at(i));
            if (pages.at(i) == LoginWizard::PersonalInfo) {
                QCOMPARE(child<QLabel>(QStringLiteral("wizardTitle"))->text(), QStringLiteral("Personal info"));
                if (profile == Empty) {
                    child<QLineEdit>(QStringLiteral("firstNameEdit"))->setText(QStringLiteral("Ann"));
                    child<QLineEdit>(QStringLiteral("lastNameEdit"))->setText(QStringLiteral("Other"));
                    // Called by name through the meta-object, since the test has no typed birthday
                    // field to fill. The checked property below likewise spares it the type of the
                    // box.
                    QMetaObject::invokeMethod(m_wizard->findChild<OnboardingProfile*>(),
                                              "setBirthday", Q_ARG(QDate, QDate(1991, 2, 3)));
                    m_wizard->findChild<QWidget*>(QStringLiteral("femaleBox"))->setProperty("checked", true);
                }
            }
            if (pages.at(i) == LoginWizard::ProfilePicture)
                QCOMPARE(child<Button>(QStringLiteral("nextButton"))->text(), QStringLiteral("Start using ZubbApp"));
            if (pages.at(i) == LoginWizard::Consent) {
                auto* agree = child<Button>(QStringLiteral("agreeButton"));
                // Agree may not be enabled at once. After the click the end comes with the
                // service's answer, so it is waited for; the consent page has no Next button, and
                // the loop stops there.
                QTRY_VERIFY(agree->isEnabled());
                agree->click();
                QTRY_COMPARE(done.count(), 1);
                break;
            }
            next();
        }
        QCOMPARE(done.count(), 1);
        // One update is expected even in the initialized row, where nothing was typed. It may
        // still be on its way when the wizard ends, hence the waiting comparison.
        QTRY_COMPARE(service().requestCount(updatePath), pages.contains(LoginWizard::PersonalInfo) ? 1 : 0);
        QCOMPARE(service().requestCount(consentPath), consent ? 1 : 0);
        // Finished, the wizard may be dismissed.
        QVERIFY(!m_wizard->isVisible());
    }

    // The device check opens at its top with the keyboard on its first control, the
    // microphone's, whichever field had it on the login page; Return presses a focused button
    // and goes on from anywhere else.
    void devicePageOpensAtItsTopAndReturnPressesAFocusedButton()
    {
        // Keyboard focus and key events need an active window, so the test waits for it before
        // setting the focus on the password field.
        m_wizard->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_wizard.get()));
        child<QLineEdit>(QStringLiteral("passwordEdit"))->setFocus();
        m_wizard->showOnboardingPage(ownAccount(Complete, false), avatar(false));
        QCOMPARE(m_wizard->currentPage(), LoginWizard::Devices);
        // The focus may move only after the page change has returned, so it is waited for before
        // it is looked at.
        QTRY_VERIFY(m_wizard->focusWidget());
        QVERIFY2(m_wizard->findChild<MicrophoneSettingsWidget*>()->isAncestorOf(m_wizard->focusWidget()),
                 m_wizard->focusWidget()->metaObject()->className());
        QCOMPARE(child<QScrollArea>(QStringLiteral("wizardPageScroller"))->verticalScrollBar()->value(), 0);
        // Kept for the last part, where Return is pressed on this control again.
        QWidget* first = m_wizard->focusWidget();

        // Tab goes down the page as it is shown, the speakers' Play sound first of theirs.
        QPushButton* play = shownButton(m_wizard.get(), QStringLiteral("Play sound"));
        QVERIFY(play);
        // The limit of ten keys ends the loop if Tab never gets to the button; the comparison
        // after it then fails. Until the button is reached, each stop must lie within the
        // microphone's settings.
        for (int key = 0; key < 10 && m_wizard->focusWidget() != play; ++key) {
            QVERIFY(m_wizard->findChild<MicrophoneSettingsWidget*>()->isAncestorOf(m_wizard->focusWidget()));
            QTest::keyClick(m_wizard->focusWidget(), Qt::Key_Tab);
        }
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(m_wizard->focusWidget(), static_cast<QWidget*>(play));
        QSignalSpy played(play, &QAbstractButton::clicked);
        QTest::keyClick(play, Qt::Key_Return);
        QCOMPARE(played.count(), 1);
        // Return was spent on the button: had it also gone on as Next, the picture page would show
        // by now.
        QCOMPARE(m_wizard->currentPage(), LoginWizard::Devices);

        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(first, Qt::Key_Return);
        // The account was started without a picture so that a page follows the devices and the
        // step is visible.
        QCOMPARE(m_wizard->currentPage(), LoginWizard::ProfilePicture);
    }

    // Until the onboarding has finished, Escape does nothing and closing minimises.
    void cannotBeDismissedBeforeTheEnd()
    {
        QTest::keyClick(m_wizard.get(), Qt::Key_Escape);
        QVERIFY(m_wizard->isVisible());
        m_wizard->close();
        QVERIFY(m_wizard->isVisible());
        QVERIFY(m_wizard->isMinimized());

        // Undoes the minimising, so that Next can be clicked on a normal window.
        m_wizard->showNormal();
        // Complete, with a picture and no consent owed: the device page is the only one, and a
        // single Next finishes.
        m_wizard->showOnboardingPage(ownAccount(Complete, false), avatar(true));
        next();
        QVERIFY(!m_wizard->isVisible());
        // Having finished once is remembered: back on the login page and shown again, the wizard
        // can be dismissed by Escape and by closing.
        m_wizard->showLoginPage();
        m_wizard->show();
        QTest::keyClick(m_wizard.get(), Qt::Key_Escape);
        QVERIFY(!m_wizard->isVisible());
        m_wizard->show();
        m_wizard->close();
        QVERIFY(!m_wizard->isVisible());
    }

    // The typed values go out in one update; a failed one is told in a box as well as on
    // the form, which the wizard has already left.
    void profileUpdate_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("accepted") << 200;
        QTest::newRow("refused") << 500;
    }

    void profileUpdate()
    {
        QFETCH(int, status);
        qputenv("ZUBB_TIME_SCALE", "1000");
        service().script("POST", updatePath, {NuvvTest::TestAnswer::withStatus(status, "{}")});
        // INITIALIZED puts the personal info first and also keeps Previous on the device page,
        // which the refused row needs to get back to the form.
        m_wizard->showOnboardingPage(ownAccount(Initialized, false), avatar(false));
        child<QLineEdit>(QStringLiteral("firstNameEdit"))->setText(QStringLiteral("Erin"));
        child<QLineEdit>(QStringLiteral("lastNameEdit"))->setText(QStringLiteral("Typed"));
        next();
        QCOMPARE(m_wizard->currentPage(), LoginWizard::Devices);
        // At least one, as a refused request may be sent again before this line looks. The first
        // body is the one examined.
        QTRY_VERIFY(service().requestCount(updatePath) >= 1);
        const QJsonObject sent = QJsonDocument::fromJson(service().requests(updatePath).first().body).object();
        QCOMPARE(sent.value("firstName").toString(), QStringLiteral("Erin"));
        QCOMPARE(sent.value("lastName").toString(), QStringLiteral("Typed"));
        // The sex was not touched in the form; it comes from the account and must still be part of
        // the update.
        QCOMPARE(sent.value("sex").toString(), QStringLiteral("FEMALE"));
        if (status == 200) {
            // Nothing signals that no warning came, so the test gives a late box or a second
            // request 300 ms to turn up.
            QTest::qWait(300);
            QCOMPARE(takeWarning(), QStringList());
            QCOMPARE(service().requestCount(updatePath), 1);
        } else {
            const QString text =
                QStringLiteral("Failed to update profile. Please check if you have a valid internet connection");
            QTRY_VERIFY(!NuvvTest::visibleTopLevels<MessageBox>().isEmpty());
            QCOMPARE(takeWarning(), (QStringList{QStringLiteral("Personal info"), text}));
            // The failure does not turn the wizard back; the user stays on the page already
            // reached.
            QCOMPARE(m_wizard->currentPage(), LoginWizard::Devices);
            // The form shows it too, when the user goes back.
            QTest::mouseClick(child<Button>(QStringLiteral("previousButton")), Qt::LeftButton);
            QCOMPARE(m_wizard->findChild<OnboardingProfile*>()->findChild<QLabel*>(QStringLiteral("errorLabel"))->text(), text);
        }
        qunsetenv("ZUBB_TIME_SCALE");
    }

    // A saved picture goes out once as "Avatar_picture_<date>.jpg", kept in the avatars
    // folder; a second upload while it runs sends nothing.
    void pictureUpload()
    {
        // The time is given as local and converted to UTC, and the file name is expected in local
        // time again, so 14:07:09 becomes 14-07-09 in whatever time zone the test runs.
        Clock::setForTest(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::LocalTime).toUTC());
        NuvvTest::TestAnswer stalled = NuvvTest::TestAnswer::withStatus(200, "{}");
        // Holds the answer back until releaseStalled(), so the first upload is surely still
        // running when the second is asked for.
        stalled.stall = true;
        service().script("POST", uploadPath, {stalled});
        // The consent is owed so that a page follows the picture and the wizard stays open during
        // the upload.
        m_wizard->showOnboardingPage(ownAccount(Complete, true), avatar(false));
        next();
        QCOMPARE(m_wizard->currentPage(), LoginWizard::ProfilePicture);
        pickPicture(Qt::darkCyan);
        NuvvTest::saveScreenshot(m_wizard.get(), QStringLiteral("loginwizard-page3-picture"));
        next();
        QCOMPARE(m_wizard->currentPage(), LoginWizard::Consent);
        QVERIFY(QTest::qWaitFor([&] { return service().requestCount(uploadPath) == 1; }, 5000));
        // Asks for the second upload directly, as the pages offer no way to it from here. The wait
        // after it gives a wrongly sent request time to be logged.
        QMetaObject::invokeMethod(m_wizard.get(), "uploadAvatar");
        QTest::qWait(200);
        QCOMPARE(service().requestCount(uploadPath), 1);

        const NuvvTest::LoggedRequest upload = service().requests(uploadPath).first();
        QCOMPARE(upload.parts.size(), 1);
        // The picture sent is the one kept under its dated name.
        QFile kept(QDir(Util::avatarsPath(me)).filePath(QStringLiteral("Avatar_picture_2026-03-05_14-07-09.jpg")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(upload.parts.first().content, kept.readAll());
        const QImage sent = QImage::fromData(upload.parts.first().content);
        // The 600 by 400 picture is sent as a square crop of 350 by 350 pixels.
        QCOMPARE(sent.size(), QSize(350, 350));
        // JPEG does not keep colours exactly. Dark cyan has a green of 128, so values from 113 to
        // 143 are accepted at the centre.
        QVERIFY(qAbs(sent.pixelColor(175, 175).green() - QColor(Qt::darkCyan).green()) < 16);
        // The held answer is let through and given time to arrive, so that a warning raised on
        // completion would be seen.
        service().releaseStalled();
        Clock::resetForTest();
        QTest::qWait(200);
        QCOMPARE(takeWarning(), QStringList());
    }

    // A camera frame smaller than the crop view: the crop circle fits its shorter side, so
    // page 3 shows the frame filling a circle, never a flattened strip or an ellipse.
    void croppedFrameShowsInACircle()
    {
        m_wizard->showOnboardingPage(ownAccount(Complete, true), avatar(false));
        next();
        pickPicture(Qt::darkCyan, QSize(320, 240));
        const QImage shown = child<QLabel>(QStringLiteral("pictureLabel"))->pixmap(Qt::ReturnByValue).toImage();
        // Sizes below are parts of the side, so the test does not depend on the label's size. With
        // a side of 100 the rows checked are 4 and 96. A 320 by 240 frame fitted by its width
        // would be 75 high and leave about 12 rows empty above and below, so both checks would
        // miss the colour.
        const int side = shown.width();
        QCOMPARE(shown.height(), side);
        QVERIFY(qAbs(shown.pixelColor(side / 2, side / 2).green() - QColor(Qt::darkCyan).green()) < 16);
        // The frame reaches the circle's top and bottom; outside the circle: nothing.
        for (const int y : {side / 25, side - side / 25})
            QVERIFY(qAbs(shown.pixelColor(side / 2, y).green() - QColor(Qt::darkCyan).green()) < 16);
        // With a side of 100 this corner pixel lies about 68 from the centre, well outside the
        // radius of 50, and must be fully transparent.
        QCOMPARE(shown.pixelColor(2, 2).alpha(), 0);
        NuvvTest::saveScreenshot(m_wizard.get(), QStringLiteral("loginwizard-page3-frame"));
    }

    // The consent page follows the picture, so the wizard is still open when the upload fails. The
    // warning must come up over it without changing the page.
    void failedUploadIsTold()
    {
        qputenv("ZUBB_TIME_SCALE", "1000");
        service().script("POST", uploadPath, {NuvvTest::TestAnswer::withStatus(500, "{}")});
        m_wizard->showOnboardingPage(ownAccount(Complete, true), avatar(false));
        next();
        pickPicture(Qt::magenta);
        next();
        QTRY_VERIFY(!NuvvTest::visibleTopLevels<MessageBox>().isEmpty());
        const QStringList warning = takeWarning();
        QCOMPARE(warning.value(0), QStringLiteral("Set Profile Picture"));
        QVERIFY2(warning.value(1).startsWith(QStringLiteral("We could not set up your profile picture")),
                 qPrintable(warning.value(1)));
        QCOMPARE(m_wizard->currentPage(), LoginWizard::Consent);
        qunsetenv("ZUBB_TIME_SCALE");
    }

    // Without a saved picture the last step uploads nothing and still ends.
    void noPictureNoUpload()
    {
        // Started before the onboarding, so the message logged at its end is caught.
        NuvvTest::LogCapture log;
        QSignalSpy done(m_wizard.get(), &LoginWizard::onboardingDone);
        m_wizard->showOnboardingPage(ownAccount(Complete, false), avatar(false));
        next();
        // The first Next leaves the device page, this one the picture page; with no consent owed
        // it is the last step and the end is signalled at once.
        next();
        QCOMPARE(done.count(), 1);
        QVERIFY(!log.messages().filter(QStringLiteral("Empty avatar")).isEmpty());
        QCOMPARE(service().requestCount(uploadPath), 0);
    }

    // On the capture page exactly one of Save and Take picture shows; Take picture is
    // enabled only for a camera frame.
    void capturePageButtons()
    {
        m_wizard->showOnboardingPage(ownAccount(Complete, false), avatar(false));
        next();
        auto* capture = m_wizard->findChild<OnboardingChooseProfilePicturePage*>();
        // Stands in for the user's click on the picture page. This way leads to the capture page
        // with the camera streaming, unlike a chosen image, which can be saved straight away.
        emit m_wizard->findChild<OnboardingProfilePicturePage*>()->takePhotoClicked();
        QCOMPARE(m_wizard->currentPage(), LoginWizard::CapturePicture);
        QVERIFY(capture->isStreamingEnabled());
        checkVisibility(true);
        Button* take = shownButton(m_wizard.get(), QStringLiteral("Take picture"));
        QVERIFY(take);
        QVERIFY(!shownButton(m_wizard.get(), QStringLiteral("Save")));
        QCOMPARE(child<QLabel>(QStringLiteral("wizardTitle"))->text(), QStringLiteral("Take a picture"));
        QPixmap frame(64, 48);
        frame.fill(Qt::yellow);
        // A null pixmap means that there is no frame, so there is nothing to take.
        emit capture->pictureChanged(QPixmap());
        QVERIFY(!take->isEnabled());
        emit capture->pictureChanged(frame);
        QVERIFY(take->isEnabled());

        QSignalSpy taken(m_wizard.get(), &LoginWizard::pictureTaken);
        // The click takes the picture the page holds, so one is set first. Taking it stops the
        // stream and turns the same page from taking into cropping: Save replaces Take picture and
        // the title changes.
        capture->setPicture(frame);
        take->click();
        QCOMPARE(taken.count(), 1);
        QVERIFY(!capture->isStreamingEnabled());
        QVERIFY(shownButton(m_wizard.get(), QStringLiteral("Save")));
        QVERIFY(!shownButton(m_wizard.get(), QStringLiteral("Take picture")));
        QCOMPARE(child<QLabel>(QStringLiteral("wizardTitle"))->text(), QStringLiteral("Crop picture"));
        // Not streaming, a frame does not enable Take picture.
        emit capture->pictureChanged(frame);
        // The button is hidden by now, so shownButton() would not find it; the pointer from before
        // still serves.
        QVERIFY(!take->isEnabled());

        QTest::mouseClick(child<Button>(QStringLiteral("previousButton")), Qt::LeftButton);
        // Previous leads out to the picture page, not back to the live camera.
        QCOMPARE(m_wizard->currentPage(), LoginWizard::ProfilePicture);
    }

    // A picture arriving from elsewhere while a picture page shows ends the onboarding.
    void avatarFromElsewhereEnds()
    {
        QSignalSpy done(m_wizard.get(), &LoginWizard::onboardingDone);
        m_wizard->showOnboardingPage(ownAccount(Complete, false), avatar(false));
        // Arriving on the device page, the avatar ends nothing by itself. It does remove the
        // picture page from the way, so the Next below finds no page to go to and the current page
        // stays Devices.
        m_wizard->setAvatar(avatar(true));
        QCOMPARE(done.count(), 0);
        next();
        QCOMPARE(m_wizard->currentPage(), LoginWizard::Devices);
    }

    // The same arrival one page later: with the picture page already showing, the end is signalled
    // within setAvatar().
    void avatarOnPicturePageEnds()
    {
        QSignalSpy done(m_wizard.get(), &LoginWizard::onboardingDone);
        m_wizard->showOnboardingPage(ownAccount(Complete, false), avatar(false));
        next();
        QCOMPARE(m_wizard->currentPage(), LoginWizard::ProfilePicture);
        m_wizard->setAvatar(avatar(true));
        QCOMPARE(done.count(), 1);
    }

    // The consent page alone: no header, menu or buttons; a refused confirmation
    // re-enables Agree after the request's retries and leaves the page as it is.
    void consentOnly()
    {
        qputenv("ZUBB_TIME_SCALE", "1000");
        service().script("POST", consentPath, {NuvvTest::TestAnswer::withStatus(500, "{}")});
        // Opens the page without an onboarding account, so the wizard goes from the login page
        // straight to page 5.
        m_wizard->showConsentPage();
        checkVisibility(false);
        NuvvTest::saveScreenshot(m_wizard.get(), QStringLiteral("loginwizard-page5-consent"));
        auto* consent = m_wizard->findChild<OnboardingConsent*>();
        QSignalSpy failed(consent, &OnboardingConsent::failed);
        QSignalSpy done(m_wizard.get(), &LoginWizard::onboardingDone);
        auto* agree = child<Button>(QStringLiteral("agreeButton"));
        agree->click();
        // The page reports failure after its last retry, so the wait has to cover all of the
        // sends.
        QVERIFY(failed.wait(10000));
        // The first send and five retries.
        QCOMPARE(service().requestCount(consentPath), 6);
        QVERIFY(agree->isEnabled());
        QCOMPARE(done.count(), 0);
        QCOMPARE(m_wizard->currentPage(), LoginWizard::Consent);
        qunsetenv("ZUBB_TIME_SCALE");
    }

    // The onboarding pages are made when first shown, and show what they would have shown
    // made with the wizard, whenever the sign-in ended: before the wizard was made, between
    // it and the pages, or after them.
    void onboardingPagesMadeWhenFirstShown_data()
    {
        // Says when the session becomes connected: 0 before the wizard is made, 1 before its pages
        // are, 2 once they exist. The checks at the end are the same for all three.
        QTest::addColumn<int>("connectedAt");
        QTest::newRow("before the wizard") << 0;
        QTest::newRow("between the wizard and its pages") << 1;
        QTest::newRow("after the pages") << 2;
    }
    void onboardingPagesMadeWhenFirstShown()
    {
        QFETCH(int, connectedAt);
        SessionManager* session = m_factory->sessionManager();
        // The session belongs to the shared factory. The guard sets it back to connected even when
        // a failed check leaves the test early, so later tests find it signed in.
        const auto restore = qScopeGuard([session] { session->setSessionState(SessionManager::Connected); });
        session->setSessionState(connectedAt == 0 ? SessionManager::Connected : SessionManager::LoggingIn);
        // Replaces the wizard from init(), which was made before the session state was changed.
        m_wizard = std::make_unique<LoginWizard>(m_factory->settings()->language());
        m_wizard->show();
        m_wizard->showLoginBusy();
        // Both states of the login page are passed through first, to show that neither of them
        // makes the onboarding pages.
        m_wizard->showLoginPage();
        QVERIFY(!m_wizard->findChild<OnboardingConsent*>());
        QVERIFY(!m_wizard->findChild<OnboardingProfile*>());

        if (connectedAt == 1)
            session->setSessionState(SessionManager::Connected);
        m_wizard->showConsentPage();
        QVERIFY(m_wizard->findChild<OnboardingConsent*>());
        // Here the pages already exist, so they have to follow the change of the session and not
        // just read its state when made.
        if (connectedAt == 2)
            session->setSessionState(SessionManager::Connected);
        checkVisibility(false);
        QVERIFY(child<Button>(QStringLiteral("agreeButton"))->isEnabled());
        QVERIFY(child<Button>(QStringLiteral("readButton"))->isEnabled());
        QVERIFY(child<QLabel>(QStringLiteral("consentText"))->text().contains(QStringLiteral("Privacy Policy")));
    }

    // While the login is busy the Proxy menu entry is disabled; showing the login page again ends
    // both. Triggering the entry must raise the wizard's signal exactly once.
    void loginStates()
    {
        m_wizard->showLoginBusy();
        QVERIFY(m_wizard->loginPage()->isBusy());
        QAction* proxy = NuvvTest::menuEntry(m_wizard->findChild<MenuBar*>(), QStringLiteral("Proxy"));
        QVERIFY(proxy);
        QVERIFY(!proxy->isEnabled());
        m_wizard->showLoginPage();
        QVERIFY(!m_wizard->loginPage()->isBusy());
        QVERIFY(proxy->isEnabled());
        QSignalSpy proxyAsked(m_wizard.get(), &LoginWizard::systemProxySettingsRequested);
        proxy->trigger();
        QCOMPARE(proxyAsked.count(), 1);
        checkVisibility(false);
        NuvvTest::saveScreenshot(m_wizard.get(), QStringLiteral("loginwizard-page0-login"));
    }

    // As the application opens it: busy until the service answers, the keyboard typing on.
    void keysTypedBeforeTheFormReachIt()
    {
        m_wizard->showLoginBusy();
        m_wizard->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_wizard.get()));
        // With no widget named, QtTest sends the keys to whatever would receive typing at that
        // moment, as a real keyboard does while the form is still busy.
        QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("alice"));
        m_wizard->showLoginPage();
        QCOMPARE(m_wizard->userName(), QStringLiteral("alice"));
        // The keys must land in the user name alone, with nothing spilling into the password.
        QCOMPARE(m_wizard->password(), QString());
    }

    // The form that ends the wait is drawn at once, not after whatever else is queued.
    void formIsDrawnAsTheWaitEnds()
    {
        m_wizard->showLoginBusy();
        QVERIFY(QTest::qWaitForWindowExposed(m_wizard.get()));
        // Handles the paint events of the first showing before the counter is installed, so that
        // they are not counted.
        QCoreApplication::processEvents();
        PaintCounter paints;
        child<QLineEdit>(QStringLiteral("userNameEdit"))->installEventFilter(&paints);
        m_wizard->showLoginPage();
        // No events are processed after showLoginPage(), so a paint counted here must have
        // happened inside that call.
        QVERIFY(paints.count > 0);
    }

    // Screenshots of the onboarding pages as the user meets them.
    void pagesLookRight()
    {
        // The empty account that owes its consent passes through the most pages. Its fields are
        // filled in below because the device page is expected after Next.
        m_wizard->showOnboardingPage(ownAccount(Empty, true), avatar(false));
        NuvvTest::saveScreenshot(m_wizard.get(), QStringLiteral("loginwizard-page1-personal"));
        child<QLineEdit>(QStringLiteral("firstNameEdit"))->setText(QStringLiteral("Ann"));
        child<QLineEdit>(QStringLiteral("lastNameEdit"))->setText(QStringLiteral("Other"));
        QMetaObject::invokeMethod(m_wizard->findChild<OnboardingProfile*>(), "setBirthday",
                                  Q_ARG(QDate, QDate(1991, 2, 3)));
        m_wizard->findChild<QWidget*>(QStringLiteral("femaleBox"))->setProperty("checked", true);
        next();
        QCOMPARE(m_wizard->currentPage(), LoginWizard::Devices);
        NuvvTest::saveScreenshot(m_wizard.get(), QStringLiteral("loginwizard-page2-devices"));
        next();
        NuvvTest::saveScreenshot(m_wizard.get(), QStringLiteral("loginwizard-page3-empty"));
        QPixmap picture(600, 400);
        picture.fill(Qt::darkGreen);
        // pickPicture() would press Save and leave the capture page, so the signal is emitted
        // directly and the wizard stays on the crop view for the screenshot.
        emit m_wizard->findChild<OnboardingProfilePicturePage*>()->imageSelected(picture);
        QTest::qWait(50);
        NuvvTest::saveScreenshot(m_wizard.get(), QStringLiteral("loginwizard-page4-crop"));
        // Every page fits: nothing is cut at the wizard's edges.
        for (QWidget* widget : {child<QWidget>(QStringLiteral("wizardHeader")),
                                child<QWidget>(QStringLiteral("wizardButtonBar"))})
            QVERIFY(m_wizard->rect().contains(widget->geometry()));
    }
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so its moc output has to be
// included after it.
NUVV_TEST_MAIN(TestLoginWizard)
#include "tst_loginwizard.moc"
