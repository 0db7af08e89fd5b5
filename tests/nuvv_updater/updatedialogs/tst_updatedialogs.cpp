/*
 * Drives the update offer and the download window as a user and the updater would, and checks
 * texts, visibility and signals. An offer takes two calls: setVersions() hands over the entries
 * and shows the dialog, then updateAvailable() picks one by its version and fills in the texts.
 * Install, or the end of a forced entry's count-down, emits startDownload with the entry on show.
 * The count-down follows ZUBB_TIME_SCALE, which is set before each test, so a minute passes in
 * under a second.
 */
#include "screenshots.h"
#include "testmain.h"

#include "updatedialog.h"
#include "updatedownloaddialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

using Update::VersionInfo;

// QTest carries table values in QVariant, which needs the type declared before it can hold a
// function.
Q_DECLARE_METATYPE(std::function<QDialog*()>)

namespace {

// Gives every entry the same notes and a title built from the version, so the window title tells
// which entry is on show. A true force makes an offer that cannot be put off.
VersionInfo entry(const QString& version, bool force = false)
{
    VersionInfo info;
    info.version = version;
    info.title = QStringLiteral("ZubbAppBeta %1").arg(version);
    info.notes = QStringLiteral("Faster calls.\nFewer crashes.");
    info.force = force;
    return info;
}

// Finds a widget by its object name and type at any depth. A name or type that does not match
// gives null, so renaming a widget in a dialog means changing the names here too.
template<typename T>
T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

QString installText(UpdateDialog& dialog)
{
    return child<QAbstractButton>(&dialog, "installButton")->text();
}

} // namespace

class TestUpdateDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These values come back in the expected texts: the name in titles and labels, the version
        // in the sentence on what the user has.
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        QCoreApplication::setOrganizationName(QStringLiteral("ZubbApp"));
        QCoreApplication::setApplicationVersion(QStringLiteral("15.0.0"));
        // QSignalSpy stores signal arguments as QVariant and needs the type registered to record
        // those of startDownload.
        qRegisterMetaType<VersionInfo>();
    }

    void init()
    {
        // A second of the count-down lasts 10 ms.
        qputenv("ZUBB_TIME_SCALE", "100");
    }

    void cleanup() { qunsetenv("ZUBB_TIME_SCALE"); }

    void offerNamesTheVersion()
    {
        UpdateDialog dialog;
        dialog.setVersions({entry(QStringLiteral("16.0.0")), entry(QStringLiteral("15.5.0"))});
        QVERIFY(dialog.isVisible());
        dialog.updateAvailable(QStringLiteral("16.0.0"), QString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ZubbAppBeta 16.0.0"));
        QCOMPARE(child<QLabel>(&dialog, "labelTitle")->text(), QStringLiteral("A new version of ZubbAppBeta is available!"));
        QCOMPARE(child<QLabel>(&dialog, "labelVersion")->text(),
                 QStringLiteral("16.0.0 is available - you have 15.0.0.\nWould you like to download it now?"));
        QVERIFY(child<QTextEdit>(&dialog, "textEditReleaseNotes")->isVisible());
        QCOMPARE(child<QTextEdit>(&dialog, "textEditReleaseNotes")->toPlainText(),
                 QStringLiteral("Faster calls.\nFewer crashes."));
        QVERIFY(child<QCheckBox>(&dialog, "checkBoxAutoupdate")->isVisible());
        QVERIFY(child<QAbstractButton>(&dialog, "notNowButton")->isVisible());
        QCOMPARE(installText(dialog), QStringLiteral("Install Update"));
        QCOMPARE(child<QComboBox>(&dialog, "comboBoxVersions")->count(), 2);
        // The dialog must refit itself after the texts are filled in, or long notes and labels
        // would be cut.
        QCOMPARE(dialog.size(), dialog.sizeHint());
        QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!child<QLabel>(&dialog, "labelLogo")->pixmap(Qt::ReturnByValue).isNull());
        NuvvTest::saveScreenshot(&dialog, QStringLiteral("update-dialog"));
    }

    void entryWithoutTitleOrNotes()
    {
        VersionInfo bare;
        bare.version = QStringLiteral("16.0.0");
        UpdateDialog dialog;
        dialog.setVersions({bare});
        dialog.updateAvailable(bare.version, QString());
        // An entry without a title falls back to the application name and the word Update, and the
        // empty parts are hidden.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ZubbAppBeta Update"));
        QVERIFY(!child<QLabel>(&dialog, "label_4")->isVisible());
        QVERIFY(!child<QTextEdit>(&dialog, "textEditReleaseNotes")->isVisible());
    }

    void markupNotesShowAsRichText()
    {
        VersionInfo marked = entry(QStringLiteral("16.0.0"));
        marked.notes = QStringLiteral("<ul><li><b>Faster</b> calls</li></ul>");
        UpdateDialog dialog;
        dialog.setVersions({marked});
        dialog.updateAvailable(marked.version, QString());
        // Plain text drops the markup if the notes were read as rich text; shown literally, the
        // tags would still be in it. Trimming removes white space the list may add.
        QCOMPARE(child<QTextEdit>(&dialog, "textEditReleaseNotes")->toPlainText().trimmed(), QStringLiteral("Faster calls"));
    }

    void unknownVersionChangesNothing()
    {
        UpdateDialog dialog;
        dialog.setVersions({entry(QStringLiteral("16.0.0"))});
        // Taken after setVersions(), so the comparison covers just what updateAvailable() does
        // with a version that is not in the list.
        const QString title = dialog.windowTitle();
        dialog.updateAvailable(QStringLiteral("99.0.0"), QString());
        QCOMPARE(dialog.windowTitle(), title);
        QVERIFY(child<QLabel>(&dialog, "labelVersion")->text().isEmpty());
    }

    void emptyListOffersNothing()
    {
        UpdateDialog dialog;
        QSignalSpy started(&dialog, &UpdateDialog::startDownload);
        dialog.setVersions({});
        QVERIFY(!dialog.isVisible());
        // An empty version with an empty list must find no entry and must not fall back to a first
        // one.
        dialog.updateAvailable(QString(), QString());
        QVERIFY(child<QLabel>(&dialog, "labelVersion")->text().isEmpty());
        QCOMPARE(started.count(), 0);
    }

    // Install takes the entry on show, also one other than the first.
    void installEmitsTheShownEntry()
    {
        UpdateDialog dialog;
        QSignalSpy started(&dialog, &UpdateDialog::startDownload);
        dialog.setVersions({entry(QStringLiteral("16.0.0")), entry(QStringLiteral("15.5.0"))});
        dialog.updateAvailable(QStringLiteral("15.5.0"), QString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ZubbAppBeta 15.5.0"));
        child<QAbstractButton>(&dialog, "installButton")->click();
        QCOMPARE(started.count(), 1);
        // The first call on the spy takes the first emission, the second its first argument.
        QCOMPARE(started.first().first().value<VersionInfo>().version, QStringLiteral("15.5.0"));
        QVERIFY(!dialog.isVisible());
    }

    void returnInstalls()
    {
        UpdateDialog dialog;
        QSignalSpy started(&dialog, &UpdateDialog::startDownload);
        dialog.setVersions({entry(QStringLiteral("16.0.0"))});
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The key goes to the dialog and not to the button, so Return has to lead to Install from
        // anywhere in the window.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCOMPARE(started.count(), 1);
    }

    void developerChoosesAnotherVersion()
    {
        UpdateDialog dialog;
        dialog.setVersionsVisible(true);
        dialog.setVersions({entry(QStringLiteral("16.0.0")), entry(QStringLiteral("15.5.0"))});
        auto* box = child<QComboBox>(&dialog, "comboBoxVersions");
        QVERIFY(box->isVisible());
        box->setCurrentIndex(1);
        // QComboBox emits activated when the user chooses, not when the index is set by code, so
        // the signal is sent by hand.
        emit box->activated(1);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ZubbAppBeta 15.5.0"));

        UpdateDialog ordinary;
        ordinary.setVersionsVisible(false);
        ordinary.setVersions({entry(QStringLiteral("16.0.0"))});
        QVERIFY(!child<QComboBox>(&ordinary, "comboBoxVersions")->isVisible());
    }

    void autoUpdateSwitch()
    {
        UpdateDialog dialog;
        // Set before the spy exists, so that the start value cannot be counted as a change by the
        // user.
        dialog.setAutoUpdateChecked(true);
        QSignalSpy changed(&dialog, &UpdateDialog::autoUpdateChanged);
        dialog.setVersions({entry(QStringLiteral("16.0.0"))});
        auto* box = child<QCheckBox>(&dialog, "checkBoxAutoupdate");
        QVERIFY(box->isChecked());
        box->click();
        QCOMPARE(changed.count(), 1);
        // The box was checked, so one click clears it and the signal carries the new state, false.
        QCOMPARE(changed.first().first().toBool(), false);
    }

    void forcedEntryInstallsAfterTheCountDown()
    {
        UpdateDialog dialog;
        QSignalSpy started(&dialog, &UpdateDialog::startDownload);
        const VersionInfo forced = entry(QStringLiteral("16.0.0"), true);
        dialog.setVersions({forced});
        auto* timer = child<QTimer>(&dialog, "countDownTimer");
        // The spy is attached before updateAvailable() starts the timer, so the first tick is
        // counted.
        QSignalSpy ticks(timer, &QTimer::timeout);
        dialog.updateAvailable(forced.version, QString());
        // The full minute shows at once, before any tick, and the buttons for putting the offer
        // off are gone.
        QCOMPARE(installText(dialog), QStringLiteral("Install update 01:00"));
        QVERIFY(!child<QAbstractButton>(&dialog, "notNowButton")->isVisible());
        QVERIFY(!child<QCheckBox>(&dialog, "checkBoxAutoupdate")->isVisible());
        auto* install = child<QAbstractButton>(&dialog, "installButton");
        // The count-down text is longer than the ordinary one, so the button has to grow with it.
        QVERIFY(install->width() >= install->sizeHint().width());
        NuvvTest::saveScreenshot(&dialog, QStringLiteral("update-dialog-forced"));

        // 61 ticks of 10 ms take about 0.6 seconds; the long limit leaves room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 10000);
        // Sixty ticks bring 01:00 down to 00:00, and one more starts the download, so 00:00 stays
        // on show for one step.
        QCOMPARE(ticks.count(), 61);
        QCOMPARE(installText(dialog), QStringLiteral("Install update 00:00"));
        QCOMPARE(started.first().first().value<VersionInfo>().version, forced.version);
        QVERIFY(!timer->isActive());
    }

    void callHoldsTheCountDown()
    {
        UpdateDialog dialog;
        QSignalSpy started(&dialog, &UpdateDialog::startDownload);
        const VersionInfo forced = entry(QStringLiteral("16.0.0"), true);
        dialog.setVersions({forced});
        // The timer is looked up by name to hook into its ticks; a wait of fixed length could not
        // hit one exact second.
        auto* timer = child<QTimer>(&dialog, "countDownTimer");
        // A call begins right when 00:30 shows.
        connect(timer, &QTimer::timeout, &dialog, [&dialog] {
            if (installText(dialog) == QLatin1String("Install update 00:30"))
                dialog.onCallsChanged(true);
        });
        dialog.updateAvailable(forced.version, QString());
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 5000);
        // At 10 ms a tick, 200 ms would bring a running count-down from 00:30 to about 00:10, so
        // an unchanged text proves that it is held.
        QTest::qWait(200);
        QCOMPARE(installText(dialog), QStringLiteral("Install update 00:30"));
        QCOMPARE(started.count(), 0);

        // A second call ending leaves one running.
        dialog.onCallsChanged(true);
        QVERIFY(!timer->isActive());
        // The argument tells whether any call is running and is not counted: after true twice, a
        // single false lets the count-down go on from where it stood.
        dialog.onCallsChanged(false);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 10000);
    }

    void callsDoNotStartAnOrdinaryOffer()
    {
        UpdateDialog dialog;
        dialog.setVersions({entry(QStringLiteral("16.0.0"))});
        dialog.updateAvailable(QStringLiteral("16.0.0"), QString());
        // The end of a call resumes a forced count-down, but an ordinary offer has none, and
        // starting one would install without consent.
        dialog.onCallsChanged(false);
        QVERIFY(!child<QTimer>(&dialog, "countDownTimer")->isActive());
    }

    void feedChangeTexts_data()
    {
        QTest::addColumn<bool>("beta");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("beta") << true << "You are about to install the ZubbApp Beta Version:"
                              << "Please note that ZubbApp Beta is still in development and testing.\nWe encourage "
                                 "you to send us your feedback by clicking on the Send Bug Report button.\nThank you "
                                 "for helping ZubbApp community create a better world.";
        QTest::newRow("official") << false << "You are about to install the ZubbApp Official Version:"
                                  << QString::fromUtf8("We appreciate the time and effort you\u2019ve put into "
                                                       "bettering ZubbApp.\nYour suggestions and reports help us "
                                                       "deliver the ZubbApp the world needs.\nThank you for helping "
                                                       "ZubbApp community create a better world.");
    }

    void feedChangeTexts()
    {
        QFETCH(bool, beta);
        QFETCH(QString, title);
        QFETCH(QString, text);
        UpdateDialog dialog;
        // Shown first so that the hiding done by prepareFeedChange() can be seen; the dialog comes
        // back once the entries of the new feed arrive.
        dialog.show();
        dialog.prepareFeedChange(beta);
        QVERIFY(!dialog.isVisible());
        // The version is lower than the 15.0.0 set as installed: a change of feed may offer an
        // older one, so the dialog must not filter by version.
        dialog.setVersions({entry(QStringLiteral("14.0.0"))});
        dialog.updateAvailable(QStringLiteral("14.0.0"), QString());
        QVERIFY(dialog.isVisible());
        QCOMPARE(child<QLabel>(&dialog, "labelTitle")->text(), title);
        QCOMPARE(child<QLabel>(&dialog, "labelChangeFeed")->text(), text);
        QVERIFY(child<QLabel>(&dialog, "labelChangeFeed")->isVisible());
        // The switch for automatic updates belongs to the ordinary offer and is hidden while the
        // feed changes.
        QVERIFY(!child<QCheckBox>(&dialog, "checkBoxAutoupdate")->isVisible());
        if (!beta)
            NuvvTest::saveScreenshot(&dialog, QStringLiteral("update-dialog-official"));
    }

    void rejectionRestoresTheNormalTexts()
    {
        UpdateDialog dialog;
        dialog.prepareFeedChange(false);
        dialog.setVersions({entry(QStringLiteral("14.0.0"))});
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        child<QAbstractButton>(&dialog, "notNowButton")->click();
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(child<QLabel>(&dialog, "labelTitle")->text(), QStringLiteral("A new version of ZubbAppBeta is available!"));
        // Rejection hides the dialog, and isVisible() is false for all children of a hidden
        // window. isVisibleTo() tells instead whether the child would show along with its dialog.
        QVERIFY(!child<QLabel>(&dialog, "labelChangeFeed")->isVisibleTo(&dialog));
        QVERIFY(child<QCheckBox>(&dialog, "checkBoxAutoupdate")->isVisibleTo(&dialog));
    }

    void userCannotCloseEitherDialog_data()
    {
        // Rows hold functions and not dialogs, so a window is created when its row runs and
        // belongs to that run.
        QTest::addColumn<std::function<QDialog*()>>("make");
        QTest::newRow("update dialog") << std::function<QDialog*()>([] {
            auto* dialog = new UpdateDialog;
            dialog->setVersions({entry(QStringLiteral("16.0.0"))});
            return dialog;
        });
        QTest::newRow("download dialog") << std::function<QDialog*()>([] {
            auto* dialog = new UpdateDownloadDialog;
            dialog->show();
            return dialog;
        });
    }

    void userCannotCloseEitherDialog()
    {
        QFETCH(std::function<QDialog*()>, make);
        std::unique_ptr<QDialog> dialog(make());
        // With this attribute an accepted close would also schedule the deletion of the dialog,
        // which makes a wrongly accepted close show in the checks below.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QDialog> alive(dialog.get());
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Escape normally rejects a QDialog, a different path from closing the window, so both are
        // tried.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        // close() returns false when the dialog ignores the close event.
        QVERIFY(!dialog->close());
        // Deferred deletions wait for the event loop; sending them now means that alive would
        // already be null if one had been scheduled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive);
        QVERIFY(dialog->isVisible());
        // Finished is emitted for accepting as well as rejecting, so a count of 0 rules out both.
        QCOMPARE(finished.count(), 0);
        // From here the unique_ptr alone is to delete the dialog.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    }

    void downloadWindowProgress()
    {
        UpdateDownloadDialog dialog;
        auto* bar = child<QProgressBar>(&dialog, "progressBar");
        // A progress bar whose minimum and maximum are both 0 shows a busy animation, the state of
        // the window until a size is known.
        QCOMPARE(bar->maximum(), 0);
        QVERIFY(!bar->isTextVisible());
        QVERIFY(dialog.width() >= 400 && dialog.height() >= 70);
        QCOMPARE(child<QLabel>(&dialog, "label")->text(), QStringLiteral("Please wait while downloading update"));
        dialog.show();
        NuvvTest::saveScreenshot(&dialog, QStringLiteral("update-download-busy"));

        dialog.setProgress(512, 2048);
        // The bar counts in the units passed in, not in percent: 512 of 2048 fills a quarter.
        QCOMPARE(bar->maximum(), 2048);
        QCOMPARE(bar->value(), 512);
        NuvvTest::saveScreenshot(&dialog, QStringLiteral("update-download-progress"));
        dialog.setIndeterminateState();
        // Going back to busy must also work after real progress has been shown.
        QCOMPARE(bar->maximum(), 0);
    }

    // An unknown size keeps the bar busy.
    void unknownSizeStaysBusy()
    {
        UpdateDownloadDialog dialog;
        // A total of -1 stands for an unknown size. It must not reach the bar as its maximum, so
        // both ends of the range are checked.
        dialog.setProgress(0, -1);
        auto* bar = child<QProgressBar>(&dialog, "progressBar");
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
    }
};

NUVV_TEST_MAIN(TestUpdateDialogs)
#include "tst_updatedialogs.moc"
