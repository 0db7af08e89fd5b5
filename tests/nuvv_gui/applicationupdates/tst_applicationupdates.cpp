/*
 * Runs the client's update check against a scripted test service and watches the windows, timers
 * and requests that follow. A test usually signs in, lets the sign-in's own check end, publishes a
 * feed entry and then starts another check through the menu, the application or idleness. The
 * outcome is read from the visible top-level windows and from how often the service was asked for
 * a feed or for the installer. Application, service and environment are shared by the tests, so
 * the set-up and clean-up around each test put back the feeds, the request log, the time scale and
 * the update folder.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedinapplication.h"
#include "support/core/callscript.h"
#include "toplevelwidgets.h"

#include "statuscontroller.h"
#include "talk/mediaengine.h"
#include "updatedialog.h"
#include "updatedownloaddialog.h"
#include "updatefeed.h"
#include "updater.h"
#include "util/apppath.h"
#include "util/idletimesource.h"
#include "widgets/messagebox.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

using NuvvTest::TestAnswer;

namespace {

// Used both as the scripted path and inside the feed's package URL, so the request count of this
// path tells whether a download was started.
const QString installerPath = QStringLiteral("/nuvv/releases/packages/zubbapp-16.0.0.sh");

// Takes the file name from UpdateFeed, so the scripted path follows the one the program uses for
// that channel.
QString feedPath(int channel)
{
    return QStringLiteral("/nuvv/releases/") + UpdateFeed::feedFile(channel);
}

NuvvTest::TestService& service()
{
    return NuvvTest::signInService();
}

// Offers version 16.0.0 on `channel`; its installer is served with other bytes than the
// feed's digest names unless `genuine`.
void publish(int channel, bool force, bool genuine = false)
{
    // Running this script would leave a file named "installed" in the home directory, which is
    // what tamperedInstallerIsRefused() looks for.
    const QByteArray installer = "#!/bin/sh\ntouch \"$HOME/installed\"\n";
    // The feed's length is taken from the served bytes but its digest from the unchanged
    // installer. A tampered download therefore has the announced length, and only the digest gives
    // it away.
    const QByteArray served = genuine ? installer : installer + "# tampered\n";
    service().script("GET", installerPath, {TestAnswer::withStatus(200, served)});
    const QJsonObject entry{
        {QStringLiteral("title"), QStringLiteral("ZubbApp 16")},
        {QStringLiteral("version"), QStringLiteral("16.0.0")},
        {QStringLiteral("force"), force},
        {QStringLiteral("notes"), QJsonObject{{QStringLiteral("en"), QStringLiteral("Faster calls.")}}},
        {QStringLiteral("package"),
         QJsonObject{{QStringLiteral("url"), service().origin().toString() + installerPath},
                     {QStringLiteral("length"), served.size()},
                     {QStringLiteral("sha256"),
                      QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())}}}};
    // Comes after the empty list that init() scripted for the same path, so a check made from now
    // on finds this entry.
    service().script("GET", feedPath(channel),
                     {TestAnswer::withStatus(200, QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact))});
}

// Null stands for no window as well as for two or more, so QTRY_VERIFY(shown<T>()) also checks
// that there is exactly one.
template<typename T>
T* shown()
{
    const QList<T*> found = NuvvTest::visibleTopLevels<T>();
    return found.size() == 1 ? found.first() : nullptr;
}

// The button's text carries the count-down of a forced update, as in "Install update 00:30", so
// the tests read the remaining time from it.
QString installText(UpdateDialog* dialog)
{
    return dialog->findChild<QAbstractButton*>(QStringLiteral("installButton"))->text();
}

// Signed in, with the sign-in's quiet check ended: a check asked while it runs is dropped.
std::unique_ptr<Factory> signedInAndChecked()
{
    // Waits for a request to channel 7, the one a signed-in client checks here. Returns null when
    // the sign-in fails or no request comes within 10 s, so callers verify the result first.
    std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("ulla@talk.zubbapp.example"));
    if (!factory || !QTest::qWaitFor([] { return service().requestCount(feedPath(7)) > 0; }, 10000))
        return nullptr;
    // The count rises when the service gets the request, not when the updater has dealt with the
    // answer; the pause leaves time for that.
    QTest::qWait(500);
    return factory;
}

// Reports whatever the test stores in it, so an hour without input needs no waiting.
class FixedIdleTime : public IdleTimeSource
{
public:
    unsigned int seconds = 0;
    unsigned int idleSeconds() const override { return seconds; }
};

} // namespace

// Channel 7 is the one in use after a sign-in and channel 0 the official one; the request counts
// of their two feeds show which of them a check went to.
class TestApplicationUpdates : public QObject
{
    Q_OBJECT

private slots:
    // Channels 0 to 7 all answer with an empty list, so a check finds no version unless the test
    // publishes one. The cleared log lets the tests compare request counts with absolute numbers.
    void init()
    {
        qunsetenv("ZUBB_TIME_SCALE");
        service().clearLog();
        for (int channel = 0; channel < 8; ++channel)
            service().script("GET", feedPath(channel), {TestAnswer::withStatus(200, "[]")});
    }

    // Also runs after a failed test, which may have left windows open or the time scale set. The
    // order matters: the updater's windows are rejected first, then the remaining dialogs are
    // closed.
    void cleanup()
    {
        // The updater's windows refuse to be closed by the user.
        for (QDialog* dialog : NuvvTest::visibleTopLevels<QDialog>()) {
            if (qobject_cast<UpdateDialog*>(dialog) || qobject_cast<UpdateDownloadDialog*>(dialog))
                dialog->reject();
        }
        NuvvTest::closeVisibleDialogs();
        // Objects given to deleteLater() are destroyed here, so the next test does not find them
        // among the top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qunsetenv("ZUBB_TIME_SCALE");
        // Removes what a test downloaded, so that the next one starts with an empty update folder.
        QDir(Util::appPath(Util::Update)).removeRecursively();
    }

    void signInChecksQuietly()
    {
        // Signs in directly instead of through signedInAndChecked(), because the sign-in's own
        // check is what is tested here.
        std::unique_ptr<Factory> factory = NuvvTest::signedInApplication(QStringLiteral("ulla@talk.zubbapp.example"));
        QVERIFY(factory);
        QTRY_COMPARE(service().requestCount(feedPath(7)), 1);
        // A window that must not appear cannot be waited for, so the test allows some time and
        // then looks.
        QTest::qWait(200);
        QVERIFY(NuvvTest::visibleTopLevels<MessageBox>().isEmpty());
        QVERIFY(NuvvTest::visibleTopLevels<UpdateDownloadDialog>().isEmpty());
    }

    // The Help menu's check: the busy window, then one up-to-date box, which an error
    // does not replace.
    void menuCheckIsUpToDate()
    {
        std::unique_ptr<Factory> factory = signedInAndChecked();
        QVERIFY(factory);
        Updater* updater = NuvvTest::application().updater();
        // Set up before the trigger: the count is compared straight after it, without a turn of
        // the event loop, so the check has to start within the trigger itself.
        QSignalSpy checkStarted(updater, &Updater::checkStarted);
        QAction* check = NuvvTest::menuEntry(NuvvTest::application().mainWindow(), QStringLiteral("Check for Updates..."));
        QVERIFY(check && check->isEnabled());
        check->trigger();
        QCOMPARE(checkStarted.count(), 1);
        QVERIFY(shown<UpdateDownloadDialog>());
        QTRY_VERIFY(shown<MessageBox>());
        MessageBox* box = shown<MessageBox>();
        QCOMPARE(box->text(), QStringLiteral("%1 is up to date.").arg(QCoreApplication::applicationName()));
        QCOMPARE(box->windowTitle(), QStringLiteral("Update"));
        QTRY_VERIFY(NuvvTest::visibleTopLevels<UpdateDownloadDialog>().isEmpty());
        NuvvTest::saveScreenshot(box, QStringLiteral("update-up-to-date"));

        // Emitted by hand, since the check has already ended well. Comparing the pointer as well
        // as the count shows that the first box stayed and was not swapped for another.
        emit updater->updateError();
        QCOMPARE(NuvvTest::visibleTopLevels<MessageBox>().size(), 1);
        QCOMPARE(shown<MessageBox>(), box);

        // The next check closes it.
        emit updater->checkStarted();
        QTRY_VERIFY(NuvvTest::visibleTopLevels<MessageBox>().isEmpty());
    }

    void rightToLeftMarksTheText()
    {
        std::unique_ptr<Factory> factory = signedInAndChecked();
        QVERIFY(factory);
        // Set before the check, because the box's text is put together while this direction is in
        // force.
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        NuvvTest::application().checkForUpdate();
        QTRY_VERIFY(shown<MessageBox>());
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        // U+200F is the right-to-left mark. It gives the sentence a right-to-left base direction
        // even where it begins with Latin letters.
        QCOMPARE(shown<MessageBox>()->text(),
                 QChar(0x200F) + QStringLiteral("%1 is up to date.").arg(QCoreApplication::applicationName()));
    }

    // A tampered installer ends in the error box and never runs.
    void tamperedInstallerIsRefused()
    {
        std::unique_ptr<Factory> factory = signedInAndChecked();
        QVERIFY(factory);
        // Leaves `genuine` at false, so the served bytes do not match the digest in the feed.
        publish(7, false);
        NuvvTest::application().checkForUpdate();
        QTRY_VERIFY(shown<UpdateDialog>());
        UpdateDialog* dialog = shown<UpdateDialog>();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("ZubbApp 16"));
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("comboBoxVersions"))->isVisible());
        QVERIFY(NuvvTest::visibleTopLevels<UpdateDownloadDialog>().isEmpty());
        NuvvTest::saveScreenshot(dialog, QStringLiteral("update-offer"));

        dialog->findChild<QAbstractButton*>(QStringLiteral("installButton"))->click();
        QVERIFY(shown<UpdateDownloadDialog>());
        QTRY_VERIFY(shown<MessageBox>());
        QCOMPARE(shown<MessageBox>()->text(),
                 QStringLiteral("Update unsuccessful. Please try again later over a stable internet connection."));
        NuvvTest::saveScreenshot(shown<MessageBox>(), QStringLiteral("update-error"));
        // One request shows that the installer was really fetched, so the refusal came after the
        // download and not from a failure to start it.
        QCOMPARE(service().requestCount(installerPath), 1);
        QTRY_VERIFY(NuvvTest::visibleTopLevels<UpdateDownloadDialog>().isEmpty());
        QVERIFY(NuvvTest::visibleTopLevels<UpdateDialog>().isEmpty());
        QVERIFY(!QFileInfo::exists(QDir::home().filePath(QStringLiteral("installed"))));
    }

    // A call begun at 00:30 holds a forced count-down until the last call ends; the
    // updater waits meanwhile and resumes without a check.
    void callHoldsTheForcedCountDown()
    {
        std::unique_ptr<Factory> factory = signedInAndChecked();
        QVERIFY(factory);
        // The scale divides the waits. At 20 a second of the count-down takes about 50 ms, so the
        // way from 01:00 to 00:30 takes about 1.5 s and fits into the 10 s allowed below.
        qputenv("ZUBB_TIME_SCALE", "20");
        publish(7, true);
        NuvvTest::CallScript calls(NuvvTest::newestEngineSession());
        NuvvTest::application().checkForUpdate();
        QTRY_VERIFY(shown<UpdateDialog>());
        UpdateDialog* dialog = shown<UpdateDialog>();
        auto* countDown = dialog->findChild<QTimer*>(QStringLiteral("countDownTimer"));
        bool called = false;
        // Hooked to the timer because 00:30 shows for only about 50 ms, which polling could miss.
        // `called` keeps a further tick with the same text from starting a second call.
        connect(countDown, &QTimer::timeout, dialog, [&] {
            if (!called && installText(dialog) == QLatin1String("Install update 00:30")) {
                called = true;
                calls.call(QStringLiteral("c1"), QStringLiteral("vera@talk.zubbapp.example"), true);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(factory->mediaEngine()->hasActiveCalls(), 10000);
        QTRY_VERIFY(!countDown->isActive());
        QCOMPARE(installText(dialog), QStringLiteral("Install update 00:30"));
        auto* checkTimer = NuvvTest::application().updater()->findChild<QTimer*>(QStringLiteral("checkTimer"));
        QVERIFY(!checkTimer->isActive());
        // At this scale 300 ms are about six steps, so a count-down still running would have
        // reached about 00:24.
        QTest::qWait(300);
        QCOMPARE(installText(dialog), QStringLiteral("Install update 00:30"));
        QCOMPARE(service().requestCount(installerPath), 0);

        // Noted while the call lasts. If the number is unchanged once the installer has been
        // requested, the download came from the resumed count-down and not from a new check.
        const int checks = service().requestCount(feedPath(7));
        calls.reset();
        QTRY_VERIFY(checkTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(service().requestCount(installerPath), 1, 10000);
        QCOMPARE(service().requestCount(feedPath(7)), checks);
        // The published installer is a tampered one, so the download ends in the error box.
        QTRY_VERIFY(shown<MessageBox>());
    }

    // A forced offer arriving during a call waits for its end.
    void offerDuringACallWaits()
    {
        std::unique_ptr<Factory> factory = signedInAndChecked();
        QVERIFY(factory);
        qputenv("ZUBB_TIME_SCALE", "100");
        NuvvTest::CallScript calls(NuvvTest::newestEngineSession());
        // The call is active before the offer is published, so the count-down has to be held from
        // its first second, unlike in callHoldsTheForcedCountDown().
        calls.call(QStringLiteral("c2"), QStringLiteral("vera@talk.zubbapp.example"), false);
        QTRY_VERIFY(factory->mediaEngine()->hasActiveCalls());
        publish(7, true);
        NuvvTest::application().checkForUpdate();
        QTRY_VERIFY(shown<UpdateDialog>());
        QCOMPARE(installText(shown<UpdateDialog>()), QStringLiteral("Install update 01:00"));
        // At a scale of 100 this is about thirty steps, so an unheld count-down would be near
        // 00:30. Once the call ends, the full minute takes about 0.6 s.
        QTest::qWait(300);
        QCOMPARE(installText(shown<UpdateDialog>()), QStringLiteral("Install update 01:00"));
        calls.reset();
        QTRY_COMPARE_WITH_TIMEOUT(service().requestCount(installerPath), 1, 10000);
    }

    void backToTheOfficialVersion()
    {
        std::unique_ptr<Factory> factory = signedInAndChecked();
        QVERIFY(factory);
        // Only the official channel has a version, while the client is on channel 7, so the offer
        // can come only from the switch.
        publish(0, false);
        QAction* toggle =
            NuvvTest::menuEntry(NuvvTest::application().mainWindow(), QStringLiteral("Back to Official Version"));
        QVERIFY(toggle && toggle->isEnabled());
        toggle->trigger();
        QTRY_VERIFY(shown<UpdateDialog>());
        UpdateDialog* dialog = shown<UpdateDialog>();
        QCOMPARE(service().requestCount(feedPath(0)), 1);
        const QString organisation = QCoreApplication::organizationName();
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("labelTitle"))->text(),
                 QStringLiteral("You are about to install the %1 Official Version:").arg(organisation));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("labelChangeFeed"))->text().contains(organisation));
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("checkBoxAutoupdate"))->isVisible());
        // Not now leaves the official channel.
        QSignalSpy rejected(dialog, &QDialog::rejected);
        dialog->findChild<QAbstractButton*>(QStringLiteral("notNowButton"))->click();
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(NuvvTest::application().updater()->feedIndex(), 7);
    }

    // A check started while an offer is shown puts the offer aside for the busy window; a
    // check that finds nothing then drops it, and the next offer starts afresh.
    void checkStartedWhileAnOfferIsShown()
    {
        std::unique_ptr<Factory> factory = signedInAndChecked();
        QVERIFY(factory);
        publish(7, false);
        NuvvTest::application().checkForUpdate();
        QTRY_VERIFY(shown<UpdateDialog>());
        // A QPointer turns null when its object is destroyed, which lets the test tell an offer
        // put aside from one that is gone.
        QPointer<UpdateDialog> offer = shown<UpdateDialog>();

        service().script("GET", feedPath(7), {TestAnswer::withStatus(200, "[]")});
        Updater* updater = NuvvTest::application().updater();
        QSignalSpy upToDate(updater, &Updater::upToDate);
        NuvvTest::application().checkForUpdate();
        // Checked before the event loop runs again: the offer is hidden at once but still exists
        // until the check has its result.
        QVERIFY(offer && !offer->isVisible());
        QVERIFY(shown<UpdateDownloadDialog>());
        QVERIFY(upToDate.wait(10000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!offer);
    }

    // An official channel without versions: the error, and no hidden dialog that would
    // show the change's texts with a later offer.
    void officialChannelWithoutVersions()
    {
        std::unique_ptr<Factory> factory = signedInAndChecked();
        QVERIFY(factory);
        // init() left channel 0 with an empty list. In an ordinary check that means up to date,
        // but after a change of channel it is an error.
        NuvvTest::application().toggleFeed();
        QTRY_VERIFY(shown<MessageBox>());
        QCOMPARE(shown<MessageBox>()->icon(), QMessageBox::Critical);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(NuvvTest::application().findChildren<UpdateDialog*>().isEmpty());
        bool anyDialog = false;
        // Covers dialogs without a parent, which findChildren() above cannot reach, and hidden
        // ones, which shown() leaves out.
        for (QWidget* widget : QApplication::topLevelWidgets())
            anyDialog = anyDialog || qobject_cast<UpdateDialog*>(widget);
        QVERIFY(!anyDialog);

        // An ordinary offer must carry the ordinary title, with nothing left over from the failed
        // change of channel.
        publish(7, false);
        NuvvTest::application().checkForUpdate();
        QTRY_VERIFY(shown<UpdateDialog>());
        QCOMPARE(shown<UpdateDialog>()->findChild<QLabel*>(QStringLiteral("labelTitle"))->text(),
                 QStringLiteral("A new version of %1 is available!").arg(QCoreApplication::applicationName()));
    }

    void channelChoiceNeedsHiddenGems_data()
    {
        QTest::addColumn<bool>("hiddenGems");
        QTest::newRow("without") << false;
        QTest::newRow("with -hiddenGems") << true;
    }

    void channelChoiceNeedsHiddenGems()
    {
        QFETCH(bool, hiddenGems);
        CommandLine commandLine;
        commandLine.hiddenGems = hiddenGems;
        // Signed out: a login an earlier start remembered would sign in by itself, and the
        // check a sign-in starts could take the place of the chosen channel's.
        QVERIFY(NuvvTest::forgetStoredLogin());
        std::unique_ptr<Factory> factory = NuvvTest::startedApplication(commandLine);
        QVERIFY(factory);
        NuvvTest::application().configureUpdates();
        // Looked up right after the call, so configureUpdates() has to return with the question
        // still open instead of waiting for its answer.
        QInputDialog* question = shown<QInputDialog>();
        if (!hiddenGems) {
            QVERIFY(!question);
            return;
        }
        QVERIFY(question);
        QCOMPARE(question->comboBoxItems(), Updater::channelNames());
        QCOMPARE(question->comboBoxItems().size(), 8);
        QCOMPARE(question->textValue(), Updater::channelNames().at(7));
        QCOMPARE(question->labelText(), QStringLiteral("Please select which updates do you wish to receive:"));
        // Picks a channel other than the preselected one, so a request to feed 0 can only follow
        // from this choice.
        question->setTextValue(Updater::channelNames().at(0));
        question->accept();
        QTRY_COMPARE(service().requestCount(feedPath(0)), 1);
    }

    // A download is expected when automatic updates are on or the version is forced; the last row
    // has neither.
    void idleUserGetsTheOfferedUpdate_data()
    {
        QTest::addColumn<bool>("autoUpdate");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("downloads");
        QTest::newRow("automatic updates on") << true << false << true;
        QTest::newRow("off, forced") << false << true << true;
        QTest::newRow("off") << false << false << false;
    }

    void idleUserGetsTheOfferedUpdate()
    {
        QFETCH(bool, autoUpdate);
        QFETCH(bool, force);
        QFETCH(bool, downloads);
        FixedIdleTime source;
        Application& app = NuvvTest::application();
        app.setIdleTimeSource(&source);
        publish(7, force);
        std::unique_ptr<Factory> factory =
            NuvvTest::signedInApplication(QStringLiteral("ulla@talk.zubbapp.example"), [&](Factory& f) {
                f.settings()->setAutoUpdate(autoUpdate);
                // Automatic away stays off until the offer is shown and the time scale is set, so
                // idleness cannot begin too early.
                f.settings()->setAwayAuto(false);
            });
        QVERIFY(factory);
        // The sign-in's check offers the version.
        QTRY_VERIFY(shown<UpdateDialog>());
        // The idle timer runs while the own presence is Available.
        QTRY_COMPARE_WITH_TIMEOUT(factory->statusController()->loggedUserStatus().status().presence(),
                                  int(nuvv::STATUS_AVAILABLE), 5000);
        // The user neither installs nor lets a forced count-down end.
        shown<UpdateDialog>()->onCallsChanged(true);
        // The updater's wait of 300000 ms lasts 300 ms.
        qputenv("ZUBB_TIME_SCALE", "1000");
        // An hour without input is far beyond the threshold of one minute, so the user counts as
        // idle once automatic away is switched on. That is done last, when the source already
        // reports the hour.
        factory->settings()->setAwayAutoMinutes(1);
        source.seconds = 3600;
        factory->settings()->setAwayAuto(true);
        QTRY_VERIFY_WITH_TIMEOUT(app.isIdle(), 5000);
        if (downloads) {
            QTRY_COMPARE_WITH_TIMEOUT(service().requestCount(installerPath), 1, 5000);
        } else {
            // Five times the shortened wait of 300 ms, so a download that idleness had started
            // would show up in the count.
            QTest::qWait(1500);
            QCOMPARE(service().requestCount(installerPath), 0);
        }
        app.setIdleTimeSource(nullptr);
    }
};

NUVV_TEST_MAIN_IMPL(Application, TestApplicationUpdates)
#include "tst_applicationupdates.moc"
