/*
 * Drives the settings dialog with mouse and key input and checks what reaches the settings store,
 * the simulated engine and the autostart folder. init() gives each test a new MediaFixture;
 * openDialog() builds a dialog over it, and save() presses its Save button. Where a test has to
 * prove that values were really stored, reread() closes the store and opens it again through a new
 * Factory. The engine records its calls, and the tests read from that record whether the level
 * monitor, the preview or a sound was started. The program is also its own child process: with one
 * environment variable set, main prints the interval list and runs no test.
 */
#include "testenvironment.h"

#include "alertsound.h"
#include "audio/audioplayer.h"
#include "logcapture.h"
#include "nuvv/simprivacy.h"
#include "screenshots.h"
#include "sessionmanager.h"
#include "settings/audiosettingswidget.h"
#include "settings/chatsettingswidget.h"
#include "settings/eventsettingwidget.h"
#include "settings/filteredfontdialog.h"
#include "settings/generalsettingswidget.h"
#include "settings/notificationssettingswidget.h"
#include "settings/preferenceslistwidget.h"
#include "settings/privacysettingswidget.h"
#include "settings/settingsdialog.h"
#include "settings/soundssettingsmodel.h"
#include "settings/soundssettingswidget.h"
#include "settings/videosettingswidget.h"
#include "support/core/mediafixture.h"
#include "support/gui/devicetesting.h"
#include "support/talk/engineroundtrip.h"
#include "talk/privacyitem.h"
#include "talk/talk.h"
#include "widgets/applicationcolorschemepicker.h"
#include "widgets/button.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <iostream>

namespace {

// As an unsigned number, -3 has every bit set but bit 1. Notification kind n has bit n - 1, so
// only kind 2 is off by default.
const qulonglong defaultMask = qulonglong(-3);
// Set for the child process of hiddenGemsAddShortIntervals. main() only asks whether it is set, so
// its value does not matter.
const char intervalChildVariable[] = "NUVV_PRINT_INTERVALS";

// Needs XDG_CONFIG_HOME to be set: there is no fallback to ~/.config, and an unset variable would
// give "/autostart/ZubbApp.desktop".
QString autostartFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/ZubbApp.desktop");
}

// Searches the whole tree below root and ends the program when the name is not there, so callers
// use the result without a null check. A renamed object therefore aborts the complete run, not
// just one test.
template <typename T>
T* child(QWidget* root, const QString& name)
{
    T* found = root->findChild<T*>(name);
    if (!found)
        qFatal("No child %s", qPrintable(name));
    return found;
}

// The kind is kept in Qt::UserRole and is not the row number, because the list leaves some kinds
// out. Returns null for a kind without a row.
QListWidgetItem* kindItem(QListWidget* list, int kind)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toInt() == kind)
            return list->item(row);
    }
    return nullptr;
}

// A click on the check box of a list row.
void clickRowCheck(QAbstractItemView* view, int row)
{
    // The row has to be in sight: for a row scrolled out of view the rectangle lies outside the
    // viewport and the click would not reach it.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not to
    // the view. Ten pixels from the left edge is on the check box and not on the text.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
}

// A click on a box's indicator: a box may be wider than its text.
void clickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Gives the entries in the order shown; used by the tests and by the child process that main()
// serves.
QStringList comboTexts(QComboBox* box)
{
    QStringList texts;
    for (int index = 0; index < box->count(); ++index)
        texts << box->itemText(index);
    return texts;
}

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private:
    // Holds the factory and a plain pointer to its settings. After it is replaced by an empty
    // fixture, as reread() and cleanup() do, settings() must not be used.
    NuvvTest::MediaFixture m_fixture;
    // The dialog deletes itself after it closes, which clears this pointer. Tests wait for that
    // with QTRY_VERIFY(!m_dialog), and the delete in cleanup() then does nothing.
    QPointer<SettingsDialog> m_dialog;

    Settings* settings() const { return m_fixture.settings; }

    // Loads the settings before the page is chosen and shown, so no page appears with unloaded
    // controls. A second call in one test moves m_dialog to the new dialog, so the earlier one
    // must have been closed by then. A dialog that does not appear ends the run, since every later
    // click would be meaningless.
    SettingsDialog* openDialog(SettingsDialog::SettingsPage page = SettingsDialog::General)
    {
        m_dialog = new SettingsDialog(settings(), m_fixture.factory->talk(), m_fixture.factory->audioPlayer());
        m_dialog->loadSettings();
        m_dialog->setCurrentPage(page);
        m_dialog->show();
        if (!QTest::qWaitForWindowExposed(m_dialog))
            qFatal("The settings dialog is not shown");
        return m_dialog;
    }

    // The fixture's values as a fresh settings object reads them from the same store.
    std::unique_ptr<Factory> reread()
    {
        // Read before the fixture goes, and given to the new factory below so that it reads the
        // values of the same user.
        const QString user = settings()->userName();
        QSignalSpy closed(settings(), &SqliteSettingsQueuedThread::storageClosed);
        settings()->closeStorage();
        // The spy's list is looked at first because wait() only returns true for a signal that
        // comes after the call. A store that closed at once would otherwise cost 5 s and count as
        // a failure.
        if (closed.isEmpty() && !closed.wait(5000)) {
            qWarning("The settings store did not close");
            return nullptr;
        }
        // The old factory goes before the new one is made, so two of them never work on the same
        // store.
        m_fixture = NuvvTest::MediaFixture();
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        if (factory)
            factory->settings()->setUserName(user);
        return factory;
    }

    // Presses the real button, so the dialog also closes itself; a test that goes on with the
    // dialog has to call openDialog() again.
    void save() { QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("SaveButton")), Qt::LeftButton); }

    int engineCount(const QString& operation) const { return m_fixture.engineCallCount(operation); }

    // Whether the client ever switched the engine's level monitor or preview on.
    bool everSwitchedOn(const QString& operation) const
    {
        // One call with the single argument true is enough, even if a later call switched the
        // operation off again. Tests that need the present state look at the last recorded call
        // instead.
        for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(m_fixture.engineSession, operation)) {
            if (call.arguments == QVariantList{true})
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        // Turned on before init() makes the first engine session, because the checks on monitor,
        // preview and sounds all read this record.
        nuvv::sim::recordEngineCalls(true);
        NuvvTest::setUpDeviceSuite();
        QCoreApplication::setApplicationName(QStringLiteral("ZubbApp"));
    }

    void init()
    {
        QVERIFY(m_fixture.setUp());
        m_fixture.factory->audioPlayer()->setAlerts(AlertSound::defaultAlerts());
    }

    // The dialog works on the fixture's settings, talk and player, so it goes first. The HD
    // quality switch belongs to the simulator and not to the fixture; it is put back here so that
    // lowDataWithoutHDQuality leaves nothing behind, even when it fails.
    void cleanup()
    {
        delete m_dialog;
        m_fixture = NuvvTest::MediaFixture();
        nuvv::sim::setHDQualityAvailable(true);
    }

    // Load, change every control with the mouse and keys, Save; a fresh settings object
    // reads what was shown.
    void saveStoresEveryPage()
    {
        // Each value set here differs from the one expected after Save, for example 12 minutes
        // against 42 and an interval of 30 against 180. A control that is not stored therefore
        // shows up as its old value.
        settings()->setAutoLogin(false);
        settings()->setAutostart(false);
        settings()->setMinimizeToTaskbarOnClose(false);
        settings()->setShowExitDialog(true);
        settings()->setAwayAuto(false);
        settings()->setAwayAutoMinutes(12);
        settings()->setFileAutoDownload(true);
        settings()->setVoiceMessagesAutoDownload(false);
        settings()->setEarningsNotificationInterval(30);
        settings()->setMuteAllSounds(true);
        openDialog();
        auto* general = m_dialog->findChild<GeneralSettingsWidget*>();
        QVERIFY(!general->signMeInWhenNuvvStarts());
        QVERIFY(!general->loginAutostart());
        QVERIFY(general->showQuitConfirmationDialog());
        QCOMPARE(general->autoAwayMinutes(), 12);
        for (QCheckBox* box : general->findChildren<QCheckBox*>())
            clickBox(box);
        auto* minutes = general->findChild<QSpinBox*>();
        // With the old text selected the typed digits replace it; otherwise they would be added to
        // the 12 already there.
        minutes->selectAll();
        QTest::keyClicks(minutes, QStringLiteral("42"));

        m_dialog->setCurrentPage(SettingsDialog::Chat);
        auto* chat = m_dialog->findChild<ChatSettingsWidget*>();
        QVERIFY(chat->autoDownloadFiles());
        QVERIFY(!chat->autoDownloadVoiceMessages());
        clickBox(child<QCheckBox>(chat, QStringLiteral("FileAutoDownloadCheckBox")));
        clickBox(child<QCheckBox>(chat, QStringLiteral("VoiceMessageAutoDownloadCheckBox")));
        QFont font = QApplication::font();
        font.setPointSize(17);
        // The font is set directly here; the way through the font dialog is covered by
        // fontDialogLeavesOutLegacyFamilies.
        chat->setDefaultFont(font);

        m_dialog->setCurrentPage(SettingsDialog::Notifications);
        auto* interval = child<EventSettingWidget>(m_dialog, QStringLiteral("EarningsInterval"));
        QCOMPARE(interval->timeoutInMinutes(), 30);
        auto* box = child<QComboBox>(interval, QStringLiteral("IntervalBox"));
        // Found by its text and not by a fixed index. The store holds minutes, so "3h" has to come
        // back as 180.
        box->setCurrentIndex(box->findText(QStringLiteral("3h")));

        m_dialog->setCurrentPage(SettingsDialog::Sounds);
        auto* sounds = m_dialog->findChild<SoundsSettingsWidget*>();
        QVERIFY(sounds->muteAll());
        clickBox(child<QCheckBox>(sounds, QStringLiteral("MuteAllCheckBox")));
        auto* list = child<QListView>(sounds, QStringLiteral("SoundsList"));
        // The rows of the sound list are in the order of the alert types, so the type serves as
        // row number.
        clickRowCheck(list, AlertSound::Login);
        save();

        // The same store is read by new objects, so a value that only lived in the old settings
        // object would not pass.
        std::unique_ptr<Factory> fresh = reread();
        QVERIFY(fresh);
        Settings* stored = fresh->settings();
        QCOMPARE(stored->autoLogin(), true);
        QCOMPARE(stored->autostart(), true);
        QCOMPARE(stored->minimizeToTaskbarOnClose(), true);
        QCOMPARE(stored->showExitDialog(), false);
        QCOMPARE(stored->awayAuto(), true);
        QCOMPARE(stored->awayAutoMinutes(), 42u);
        QCOMPARE(stored->colorScheme(), 0);
        QCOMPARE(stored->fileAutoDownload(), false);
        QCOMPARE(stored->voiceMessagesAutoDownload(), true);
        QCOMPARE(stored->defaultChatFont().pointSize(), 17);
        // Asked with false and answered with true, so the result cannot be the argument handed
        // back: Save stored the value although its box was not touched.
        QCOMPARE(stored->enabledHDQuality(false), true);
        QCOMPARE(stored->earningsNotificationInterval(), 180);
        QCOMPARE(stored->networkNotificationInterval(), 0);
        QCOMPARE(stored->notifications(), defaultMask);
        QCOMPARE(stored->muteAllSounds(), false);
        QCOMPARE(stored->alert(AlertSound::Login).isEnabled(), false);
        QCOMPARE(stored->alert(AlertSound::Calling).isEnabled(), true);
    }

    void opensOnThePageAsked()
    {
        openDialog(SettingsDialog::BlockedContacts);
        auto* list = m_dialog->findChild<PreferencesListWidget*>();
        // The pages are listed in the order of SettingsPage; the blocked contacts are the last of
        // seven, so row 6.
        QCOMPARE(list->currentIndex().row(), 6);
        QCOMPARE(m_dialog->currentPage(), SettingsDialog::BlockedContacts);
        QVERIFY(m_dialog->findChild<PrivacySettingsWidget*>()->isVisible());
        // Audio and video would start the monitor and the preview, but neither page was current at
        // any time. Passing over them on the way to another page must not start the devices.
        QVERIFY(!everSwitchedOn("setLevelMonitor"));
        QVERIFY(!everSwitchedOn("setPreviewRendering"));
    }

    void pageListDrivesMonitorAndPreview()
    {
        openDialog();
        auto* list = m_dialog->findChild<PreferencesListWidget*>();
        auto* audio = m_dialog->findChild<AudioSettingsWidget*>();
        // Takes a SettingsPage value as row. Clicking in the list, and not calling
        // setCurrentPage(), checks that the list itself switches the pages.
        const auto clickRow = [list](int row) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(row, 0)).center());
        };
        clickRow(SettingsDialog::Audio);
        QCOMPARE(m_dialog->currentPage(), SettingsDialog::Audio);
        QVERIFY(audio->isPollingLevels());
        clickRow(SettingsDialog::Chat);
        QCOMPARE(m_dialog->currentPage(), SettingsDialog::Chat);
        QVERIFY(!audio->isPollingLevels());
        QVERIFY(m_dialog->findChild<ChatSettingsWidget*>()->isVisible());
        // Empties the record, so that only the switch to the video page can supply the call looked
        // for next.
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        clickRow(SettingsDialog::Video);
        QVERIFY(everSwitchedOn("setPreviewRendering"));
        // The check above also makes sure that the record is not empty, which last() needs.
        QCOMPARE(nuvv::sim::engineCalls(m_fixture.engineSession, "setPreviewRendering").last().arguments,
                 QVariantList{true});
        clickRow(SettingsDialog::Sounds);
        QCOMPARE(nuvv::sim::engineCalls(m_fixture.engineSession, "setPreviewRendering").last().arguments,
                 QVariantList{false});
    }

    void closingStopsMonitorAndPreview_data()
    {
        // Both live pages are closed both ways, because Save and Cancel each have to switch the
        // device off.
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("saved");
        QTest::newRow("audio, cancel") << int(SettingsDialog::Audio) << false;
        QTest::newRow("audio, save") << int(SettingsDialog::Audio) << true;
        QTest::newRow("video, cancel") << int(SettingsDialog::Video) << false;
        QTest::newRow("video, save") << int(SettingsDialog::Video) << true;
    }

    void closingStopsMonitorAndPreview()
    {
        QFETCH(int, page);
        QFETCH(bool, saved);
        openDialog(SettingsDialog::SettingsPage(page));
        // The operation that belongs to the page. The check below asks for the other one, which
        // must not have run.
        const QString operation = page == SettingsDialog::Audio ? "setLevelMonitor" : "setPreviewRendering";
        // Only the page's own live part runs.
        QVERIFY(!everSwitchedOn(QStringLiteral("setLevelMonitor") == operation ? "setPreviewRendering"
                                                                                : "setLevelMonitor"));
        QCOMPARE(nuvv::sim::engineCalls(m_fixture.engineSession, operation).last().arguments, QVariantList{true});
        if (saved)
            save();
        else
            QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("CancelButton")), Qt::LeftButton);
        // Checked without waiting: the switch-off has to happen within the click, while the dialog
        // object itself goes only later.
        QCOMPARE(nuvv::sim::engineCalls(m_fixture.engineSession, operation).last().arguments, QVariantList{false});
        QTRY_VERIFY(!m_dialog);
    }

    void generalPageShowsTheDefaults()
    {
        openDialog();
        auto* page = m_dialog->findChild<GeneralSettingsWidget*>();
        QVERIFY(page->loginAutostart());
        QVERIFY(page->minimizeToTaskbarOnClose());
        QVERIFY(!page->showQuitConfirmationDialog());
        QVERIFY(page->signMeInWhenNuvvStarts());
        QVERIFY(page->autoAwayEnabled());
        QCOMPARE(page->autoAwayMinutes(), 5);
        QCOMPARE(page->colorScheme(), 0);
    }

    void closingWithoutSaveStoresNothing_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close button") << 2;
    }

    void closingWithoutSaveStoresNothing()
    {
        QFETCH(int, way);
        const bool autoLogin = settings()->autoLogin();
        const bool awayAuto = settings()->awayAuto();
        openDialog();
        auto* general = m_dialog->findChild<GeneralSettingsWidget*>();
        for (QCheckBox* box : general->findChildren<QCheckBox*>())
            clickBox(box);
        // An earlier test may have left an entry, so its presence is noted and compared afterwards
        // instead of being expected one way or the other.
        const bool hadAutostartEntry = QFile::exists(autostartFile());
        m_dialog->setCurrentPage(SettingsDialog::Notifications);
        // Reset changes the page as well, so closing also has to drop what the button did and not
        // only the clicked boxes.
        QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("ResetButton")), Qt::LeftButton);
        if (way == 0)
            QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("CancelButton")), Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(m_dialog, Qt::Key_Escape);
        else
            m_dialog->close();
        QTRY_VERIFY(!m_dialog);
        QCOMPARE(settings()->autoLogin(), autoLogin);
        QCOMPARE(settings()->awayAuto(), awayAuto);
        QCOMPARE(settings()->notifications(), defaultMask);
        QCOMPARE(QFile::exists(autostartFile()), hadAutostartEntry);
    }

    // The colour scheme is the exception among the controls: it is stored and told the moment it
    // is picked, so Cancel does not take it back.
    void pickedColorSchemeSurvivesCancel()
    {
        openDialog();
        QSignalSpy changed(settings(), &Settings::colorSchemeChanged);
        auto* picker = m_dialog->findChild<ApplicationColorSchemePicker*>();
        // The second button of the picker stands for scheme 1; the store starts with scheme 0.
        QTest::mouseClick(picker->findChildren<QRadioButton*>().at(1), Qt::LeftButton);
        QCOMPARE(settings()->colorScheme(), 1);
        QVERIFY(!changed.isEmpty());
        QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("CancelButton")), Qt::LeftButton);
        QCOMPARE(settings()->colorScheme(), 1);
        // Loading the stored scheme again changes nothing.
        openDialog();
        QCOMPARE(settings()->colorScheme(), 1);
        QCOMPARE(m_dialog->findChild<GeneralSettingsWidget*>()->colorScheme(), 1);
    }

    // The minutes run from 1 to 999. A stored 0 shows as 1 and a stored 1000 as 999, and Save
    // writes the shown value back to the store.
    void idleMinutesAreClamped_data()
    {
        QTest::addColumn<uint>("stored");
        QTest::addColumn<uint>("saved");
        QTest::newRow("0") << 0u << 1u;
        QTest::newRow("1000") << 1000u << 999u;
    }

    void idleMinutesAreClamped()
    {
        QFETCH(uint, stored);
        QFETCH(uint, saved);
        settings()->setAwayAutoMinutes(stored);
        openDialog();
        auto* minutes = m_dialog->findChild<GeneralSettingsWidget*>()->findChild<QSpinBox*>();
        QCOMPARE(uint(minutes->value()), saved);
        // A text that is no number gives the previous value back.
        minutes->selectAll();
        QTest::keyClicks(minutes, QStringLiteral("x"));
        // Losing the focus makes the spin box settle its text, as it does when a user moves on to
        // another control.
        minutes->clearFocus();
        QTest::keyClick(minutes, Qt::Key_Tab);
        QCOMPARE(uint(minutes->value()), saved);
        save();
        QCOMPARE(settings()->awayAutoMinutes(), saved);
    }

    void everySaveWritesTheAutostartEntry()
    {
        // Removed first, so that the entry found after Save can only have been written by that
        // Save.
        QFile::remove(autostartFile());
        openDialog();
        save();
        QVERIFY(QFile::exists(autostartFile()));
        QFile entry(autostartFile());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains("Exec="));
        // Unchanged and on: an entry removed meanwhile comes back.
        QFile::remove(autostartFile());
        openDialog();
        save();
        QVERIFY(QFile::exists(autostartFile()));
        // Off: removed, and removed again on the next Save.
        openDialog();
        clickBox(child<QCheckBox>(m_dialog, QStringLiteral("AutostartCheckBox")));
        QVERIFY(!m_dialog->findChild<GeneralSettingsWidget*>()->loginAutostart());
        save();
        QVERIFY(!QFile::exists(autostartFile()));
        // Autostart is already stored as off here. The file is put back by hand to show that Save
        // removes it even when the box has not changed.
        QFile stale(autostartFile());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        openDialog();
        save();
        QVERIFY(!QFile::exists(autostartFile()));
    }

    void openProxyRunsTheNetworkSettings()
    {
        QTemporaryDir bin;
        const QString marker = bin.filePath(QStringLiteral("marker"));
        const QString program = bin.filePath(QStringLiteral("gnome-control-center"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its arguments into the marker file, which proves both that it was run
        // and what it was asked to open.
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8());
        script.close();
        // Without the execute permission the search through PATH would pass the script over.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The folder goes to the front of PATH, so the script is found before an installed program
        // of the same name.
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        openDialog();
        QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("OpenProxyButton")), Qt::LeftButton);
        // Put back right after the click, so the program has to be looked up while the click is
        // handled. It runs on its own from there, which is why the marker is waited for.
        qputenv("PATH", path);
        QVERIFY(child<QLabel>(m_dialog, QStringLiteral("OpenProxyFailureLabel"))->isHidden());
        QTRY_VERIFY(QFile::exists(marker));
        QFile written(marker);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll().trimmed(), QByteArray("network"));
    }

    // Without the desktop's settings program the user is told so in the dialog.
    void openProxyWithoutProgramWarns()
    {
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        // PATH is replaced and not extended: with an empty folder as its only entry, an installed
        // settings program is not found either.
        qputenv("PATH", empty.path().toUtf8());
        openDialog();
        // Made after the dialog is open, so that it holds only what the click logs.
        NuvvTest::LogCapture log;
        QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("OpenProxyButton")), Qt::LeftButton);
        qputenv("PATH", path);
        QCOMPARE(log.messages().filter(QStringLiteral("No network settings program")).size(), 1);
        auto* failure = child<QLabel>(m_dialog, QStringLiteral("OpenProxyFailureLabel"));
        QVERIFY(failure->isVisible());
        QVERIFY(failure->text().startsWith(QStringLiteral("The network settings of your desktop could not be opened.")));
    }

    void lowDataActsAtOnceAndStoresOnSave()
    {
        // The box is the opposite of the stored value: HD quality off shows as low data on.
        settings()->setEnabledHDQuality(false);
        openDialog(SettingsDialog::Chat);
        auto* lowData = child<QCheckBox>(m_dialog, QStringLiteral("LowDataCheckBox"));
        QVERIFY(lowData->isChecked());
        QVERIFY(lowData->isEnabled());
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        clickBox(lowData);
        QVERIFY(!lowData->isChecked());
        const auto calls = nuvv::sim::engineCalls(m_fixture.engineSession, "setHDQualityEnabled");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments, QVariantList{true});
        // The engine already has the new value but the store still holds the old one until Save.
        // Asking with true and getting false shows that a stored value was read.
        QCOMPARE(settings()->enabledHDQuality(true), false);
        save();
        QCOMPARE(settings()->enabledHDQuality(false), true);
    }

    // When the engine offers no HD quality, the box shows low data as on and cannot be changed,
    // even though HD quality is stored as wanted.
    void lowDataWithoutHDQuality()
    {
        nuvv::sim::setHDQualityAvailable(false);
        settings()->setEnabledHDQuality(true);
        openDialog(SettingsDialog::Chat);
        auto* lowData = child<QCheckBox>(m_dialog, QStringLiteral("LowDataCheckBox"));
        QVERIFY(lowData->isChecked());
        QVERIFY(!lowData->isEnabled());
    }

    void chatFontButtons()
    {
        // A stored text that is no font falls back to the application's font. That counts as the
        // default, so the Reset button stays off.
        settings()->setUserValue(QStringLiteral("text.font"), QStringLiteral("no font at all,,,"));
        openDialog(SettingsDialog::Chat);
        auto* chat = m_dialog->findChild<ChatSettingsWidget*>();
        auto* reset = child<Button>(chat, QStringLiteral("ResetFontButton"));
        QCOMPARE(chat->defaultFont(), QApplication::font());
        QVERIFY(!reset->isEnabled());
        QFont font = QApplication::font();
        font.setPointSize(10);
        font.setFamily(QStringLiteral("DejaVu Serif"));
        chat->setDefaultFont(font);
        // The text ends with U+200E, an invisible left-to-right mark, which a comparison with
        // "DejaVu Serif (10)" alone would miss.
        QCOMPARE(child<Button>(chat, QStringLiteral("ChangeFontButton"))->text(),
                 font.family() + QStringLiteral(" (10)") + QChar(0x200E));
        QVERIFY(reset->isEnabled());
        QTest::mouseClick(reset, Qt::LeftButton);
        QCOMPARE(chat->defaultFont(), QApplication::font());
        QVERIFY(!reset->isEnabled());
    }

    void fontDialogLeavesOutLegacyFamilies()
    {
        // Four of the families exist as real fonts (fonts-wine, outside fontconfig's folders);
        // the other five come from no Debian package and are added to the list below.
        const QStringList installed{QStringLiteral("Fixedsys"), QStringLiteral("MS Sans Serif"),
                                    QStringLiteral("Small Fonts"), QStringLiteral("System")};
        for (const char* file : {"fixedsys.ttf", "ms_sans_serif.ttf", "small_fonts.ttf", "system.ttf"}) {
            const QString path = QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(file);
            // addApplicationFont() returns -1 for a file it cannot load. Without these fonts the
            // checks below would prove nothing.
            QVERIFY2(QFontDatabase::addApplicationFont(path) >= 0, qPrintable(path + " (scripts/install-deps.sh)"));
        }
        // Qt has to know the families first; only then does their absence from the dialog show
        // that the filter works and not that the font is missing.
        for (const QString& family : installed)
            QVERIFY2(QFontDatabase().families().contains(family), qPrintable(family));

        openDialog(SettingsDialog::Chat);
        QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("ChangeFontButton")), Qt::LeftButton);
        auto* dialog = m_dialog->findChild<FilteredFontDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(!dialog->visibleFamilies().isEmpty());
        for (const QString& family : installed)
            QVERIFY2(!dialog->visibleFamilies().contains(family), qPrintable(family));
        // The dialog refills its list when the writing system changes; the filter holds.
        QStringListModel* model = nullptr;
        // The dialog has more than one list, so the family list is recognised by its content: the
        // string list that holds the first visible family.
        for (QListView* view : dialog->findChildren<QListView*>()) {
            auto* candidate = qobject_cast<QStringListModel*>(view->model());
            if (candidate && candidate->stringList().contains(dialog->visibleFamilies().first()))
                model = candidate;
        }
        QVERIFY(model);
        QStringList missing = FilteredFontDialog::excludedFamilies();
        for (const QString& family : installed)
            missing.removeAll(family);
        // Nine families are excluded and four of them are installed, so five are left to be added
        // by hand. A change to the excluded list has to be followed here.
        QCOMPARE(missing.size(), 5);
        // The last entry has a foundry in brackets, the way Qt lists a family that several
        // foundries offer. The filter has to know "Terminal [Misc]" as Terminal.
        model->setStringList(model->stringList() + missing + QStringList{QStringLiteral("Terminal [Misc]")});
        // The installed ones are in the dialog's own list, hidden.
        QStringList listed;
        for (const QString& entry : model->stringList())
            listed << entry.section(QStringLiteral(" ["), 0, 0);
        for (const QString& family : installed)
            QVERIFY2(listed.contains(family), qPrintable(family));
        // The suffix is cut off before the comparison; with it "Terminal [Misc]" would not equal
        // any excluded name and would slip through unnoticed.
        for (const QString& family : dialog->visibleFamilies()) {
            QVERIFY2(!FilteredFontDialog::excludedFamilies().contains(family.section(QStringLiteral(" ["), 0, 0)),
                     qPrintable(family));
        }
        // Accepting a font makes it the chat font.
        QFont chosen = QApplication::font();
        chosen.setPointSize(21);
        dialog->setCurrentFont(chosen);
        dialog->accept();
        QCOMPARE(m_dialog->findChild<ChatSettingsWidget*>()->defaultFont().pointSize(), 21);
    }

    // The mask keeps every kind the page does not offer.
    void notificationMaskOnSave_data()
    {
        QTest::addColumn<qulonglong>("stored");
        // The kind whose box is clicked before Save; 0 means that nothing is clicked.
        QTest::addColumn<int>("uncheckKind");
        QTest::addColumn<qulonglong>("saved");
        // Bits 1, 9, 10 and everything from 14 up, which are the kinds 2, 10, 11 and from 15 on.
        // The page has no row for them, so Save must hand them through as they were.
        const qulonglong unlisted = (qulonglong(1) << 1) | (qulonglong(1) << 9) | (qulonglong(1) << 10)
            | (~qulonglong(0) << 14);
        // The number is 2^64 - 3, the default mask written out. Bits 5 and 6 are already set in
        // it, so Save changes nothing.
        QTest::newRow("default unchanged") << defaultMask << 0 << qulonglong(18446744073709551613ull);
        // 96 is 32 + 64, the bits 5 and 6. Save sets these two whatever was stored, so even an
        // empty mask comes back as 96.
        QTest::newRow("zero") << qulonglong(0) << 0 << qulonglong(96);
        QTest::newRow("message received off") << defaultMask << 1 << (defaultMask & ~qulonglong(1));
        QTest::newRow("unlisted kinds kept") << (unlisted | 1) << 0 << (unlisted | 1 | 96);
        // 0x1fff sets bits 0 to 12, so kind 13, which has bit 12, starts checked and can be
        // clicked off. Only that bit goes; the unlisted ones stay and 96 is added.
        QTest::newRow("unlisted kinds kept, one off") << (unlisted | 0x1fff) << 13 << ((unlisted | 0x1fff | 96) & ~(qulonglong(1) << 12));
    }

    void notificationMaskOnSave()
    {
        QFETCH(qulonglong, stored);
        QFETCH(int, uncheckKind);
        QFETCH(qulonglong, saved);
        settings()->setNotifications(stored);
        openDialog(SettingsDialog::Notifications);
        // Opening the page must not write anything: the two extra bits are added by Save alone.
        QCOMPARE(settings()->notifications(), stored);
        auto* list = child<QListWidget>(m_dialog, QStringLiteral("NotificationKindList"));
        QCOMPARE(list->count(), 9);
        if (uncheckKind) {
            // The row is searched by kind, and it has to start checked, or the click would switch
            // the kind on instead of off.
            QListWidgetItem* item = kindItem(list, uncheckKind);
            QCOMPARE(item->checkState(), Qt::Checked);
            clickRowCheck(list, list->row(item));
            QCOMPARE(item->checkState(), Qt::Unchecked);
        }
        save();
        QCOMPARE(settings()->notifications(), saved);
    }

    void notificationKindsFollowTheStore()
    {
        settings()->setNotifications(0);
        openDialog(SettingsDialog::Notifications);
        auto* list = child<QListWidget>(m_dialog, QStringLiteral("NotificationKindList"));
        for (int row = 0; row < list->count(); ++row)
            QCOMPARE(list->item(row)->checkState(), Qt::Unchecked);
        // Changed behind the open dialog. The rows are compared at once, so the list has to follow
        // within the call and without being opened again.
        settings()->setNotifications(defaultMask);
        for (int row = 0; row < list->count(); ++row)
            QCOMPARE(list->item(row)->checkState(), Qt::Checked);
    }

    void intervalOnSave_data()
    {
        QTest::addColumn<qlonglong>("stored");
        QTest::addColumn<bool>("realtime");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qlonglong>("saved");
        // Only a listed interval shows in the box; "Realtime" and any other value leave it empty.
        QTest::newRow("realtime") << qlonglong(0) << true << QString() << qlonglong(0);
        QTest::newRow("listed") << qlonglong(60) << false << QStringLiteral("1h") << qlonglong(60);
        // 45 lies between the listed 30 and 60 and is not rounded to either. The box stays empty,
        // and Save then writes 0, which is realtime.
        QTest::newRow("not listed") << qlonglong(45) << false << QString() << qlonglong(0);
        QTest::newRow("longer than all") << qlonglong(1000) << false << QString() << qlonglong(0);
    }

    void intervalOnSave()
    {
        QFETCH(qlonglong, stored);
        QFETCH(bool, realtime);
        QFETCH(QString, shown);
        QFETCH(qlonglong, saved);
        settings()->setEarningsNotificationInterval(stored);
        openDialog(SettingsDialog::Notifications);
        auto* interval = child<EventSettingWidget>(m_dialog, QStringLiteral("EarningsInterval"));
        auto* box = child<QComboBox>(interval, QStringLiteral("IntervalBox"));
        QCOMPARE(child<QRadioButton>(interval, QStringLiteral("RealtimeButton"))->isChecked(), realtime);
        // A value that is not listed still selects this button: the choice of button depends only
        // on whether the interval is 0, not on whether the box can show it.
        QCOMPARE(child<QRadioButton>(interval, QStringLiteral("OnceEveryButton"))->isChecked(), !realtime);
        QCOMPARE(box->currentText(), shown);
        // The index is compared as well, because an empty text alone could also come from an entry
        // without a label.
        QCOMPARE(box->currentIndex() < 0, shown.isEmpty());
        QCOMPARE(box->isEnabled(), !realtime);
        save();
        QCOMPARE(settings()->earningsNotificationInterval(), saved);
    }

    void choosingAnInterval()
    {
        openDialog(SettingsDialog::Notifications);
        auto* interval = child<EventSettingWidget>(m_dialog, QStringLiteral("EarningsInterval"));
        auto* box = child<QComboBox>(interval, QStringLiteral("IntervalBox"));
        QCOMPARE(comboTexts(box), (QStringList{"15m", "30m", "1h", "3h", "6h"}));
        QTest::mouseClick(child<QRadioButton>(interval, QStringLiteral("OnceEveryButton")), Qt::LeftButton);
        QVERIFY(box->isEnabled());
        // The box takes a choice only after the button above has been clicked, since it is
        // disabled in realtime mode.
        box->setCurrentIndex(box->findText(QStringLiteral("3h")));
        save();
        QCOMPARE(settings()->earningsNotificationInterval(), 180);
    }

    // The list reads the command line once, so the switch needs a process of its own.
    void hiddenGemsAddShortIntervals()
    {
        // The local name hides the child() helper for the rest of this method.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(intervalChildVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // Starts this very program. main() sees the variable, prints the interval texts separated
        // by spaces and returns before the test library reads the switch.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-hiddenGems")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
                 QStringLiteral("1m 3m 15m 30m 1h 3h 6h"));
    }

    void resetNotificationsStoresNothing()
    {
        // Both stored values differ from the defaults that Reset shows, so a Reset that wrote to
        // the store would be noticed at the end.
        settings()->setNotifications(0);
        settings()->setEarningsNotificationInterval(60);
        openDialog(SettingsDialog::Notifications);
        QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("ResetButton")), Qt::LeftButton);
        auto* list = child<QListWidget>(m_dialog, QStringLiteral("NotificationKindList"));
        for (int row = 0; row < list->count(); ++row)
            QCOMPARE(list->item(row)->checkState(), Qt::Checked);
        auto* interval = child<EventSettingWidget>(m_dialog, QStringLiteral("EarningsInterval"));
        QVERIFY(child<QRadioButton>(interval, QStringLiteral("RealtimeButton"))->isChecked());
        QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("CancelButton")), Qt::LeftButton);
        QCOMPARE(settings()->notifications(), qulonglong(0));
        QCOMPARE(settings()->earningsNotificationInterval(), 60);
    }

    void muteHidesAndKeepsTheRows()
    {
        openDialog(SettingsDialog::Sounds);
        auto* list = child<QListView>(m_dialog, QStringLiteral("SoundsList"));
        QAbstractItemModel* model = list->model();
        QCOMPARE(model->rowCount(), AlertSound::TypeCount);
        QCOMPARE(model->index(AlertSound::FriendOnline, 0).data().toString(), QStringLiteral("Friend Online"));
        // Reads the state the model shows, which while muted is not the state it keeps for the
        // row.
        const auto checked = [model](int row) {
            return model->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        };
        QVERIFY(checked(AlertSound::Login));
        QVERIFY(!checked(AlertSound::FriendOnline));
        auto* mute = child<QCheckBox>(m_dialog, QStringLiteral("MuteAllCheckBox"));
        clickBox(mute);
        // Mute shows every row as unchecked but does not overwrite the rows' own states: Login is
        // back after the second click on Mute without having been touched.
        for (int row = 0; row < model->rowCount(); ++row)
            QVERIFY(!checked(row));
        // A click while muted enables the row underneath, still shown unchecked.
        clickRowCheck(list, AlertSound::FriendOnline);
        QVERIFY(!checked(AlertSound::FriendOnline));
        clickBox(mute);
        QVERIFY(checked(AlertSound::Login));
        QVERIFY(checked(AlertSound::FriendOnline));
    }

    void resetSoundsThenSave()
    {
        QList<AlertSound> alerts = AlertSound::defaultAlerts();
        for (AlertSound& alert : alerts)
            alert.setEnabled(false);
        settings()->setAlerts(alerts);
        settings()->setMuteAllSounds(true);
        openDialog(SettingsDialog::Sounds);
        QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("ResetToDefaultButton")), Qt::LeftButton);
        // Reset has changed the page only; the two checks below find the store as it was before.
        // Save then takes both the alerts and the mute switch over.
        QVERIFY(!child<QCheckBox>(m_dialog, QStringLiteral("MuteAllCheckBox"))->isChecked());
        QVERIFY(!settings()->alert(AlertSound::Login).isEnabled());
        QVERIFY(settings()->muteAllSounds());
        save();
        // By default every alert is on except Friend Online.
        for (const AlertSound& alert : settings()->alerts())
            QCOMPARE(alert.isEnabled(), alert.type() != AlertSound::FriendOnline);
        QVERIFY(!settings()->muteAllSounds());
    }

    void playThisSoundPlaysTheCurrentRow()
    {
        openDialog(SettingsDialog::Sounds);
        auto* list = child<QListView>(m_dialog, QStringLiteral("SoundsList"));
        QCOMPARE(list->currentIndex().row(), 0);
        const QModelIndex calling = list->model()->index(AlertSound::Calling, 0);
        // The row may lie below the visible part of the list, where a click would not reach it.
        list->scrollTo(calling);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(calling).center());
        QCOMPARE(list->currentIndex().row(), int(AlertSound::Calling));
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        QTest::mouseClick(child<Button>(m_dialog, QStringLiteral("testAlertSoundButton")), Qt::LeftButton);
        const auto plays = nuvv::sim::engineCalls(m_fixture.engineSession, "play");
        QCOMPARE(plays.size(), 1);
        // The engine gets a full path, so only its end is compared. value(0) gives an invalid
        // variant for a call without arguments, where at(0) would stop the program.
        QVERIFY2(plays.first().arguments.value(0).toString().endsWith(AlertSound(AlertSound::Calling).fileName()),
                 qPrintable(plays.first().arguments.value(0).toString()));
        QCOMPARE(plays.first().arguments.value(1), QVariant(false));
    }

    // A page built on its own, without a dialog that loads it, has no current row. The click
    // handler has to cope with that and must not start a sound.
    void playThisSoundWithoutRowDoesNothing()
    {
        SoundsSettingsWidget page;
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        page.testAlertSoundClicked();
        QCOMPARE(engineCount("play"), 0);
    }

    void testButtonsFollowCalls()
    {
        openDialog(SettingsDialog::Sounds);
        auto* test = child<Button>(m_dialog, QStringLiteral("testAlertSoundButton"));
        auto* speakerTest = child<Button>(m_dialog, QStringLiteral("playTestSoundButton"));
        // An active call switches both test buttons off, and its end brings them back. The state
        // arrives through the event loop, so the first button is waited for.
        nuvv::ICallInstance* call = NuvvTest::startActiveCall(m_fixture.engineSession);
        QTRY_VERIFY(!test->isEnabled());
        QVERIFY(!speakerTest->isEnabled());
        nuvv::sim::destroyCall(call);
        QTRY_VERIFY(test->isEnabled());
        QVERIFY(speakerTest->isEnabled());
    }

    // Over a signed-in session whose privacy list blocks three contacts.
    void blockedContactsPage()
    {
        // The factory that init() made goes first, because this test signs in with a factory of
        // its own.
        m_fixture = NuvvTest::MediaFixture();
        const QStringList blocked{QStringLiteral("zed@talk.zubbapp.example"), QStringLiteral("amy@talk.zubbapp.example"),
                                  QStringLiteral("max@talk.zubbapp.example")};
        for (const QString& jid : blocked)
            nuvv::sim::addAccount(jid, QStringLiteral("pw"));
        const QString account = QStringLiteral("privacy@talk.zubbapp.example");
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(account);
        QVERIFY(factory);
        talk::Talk* talk = factory->talk();
        // The session that belongs to the factory just signed in; the calls recorded further down
        // are read from it and not from the fixture's.
        nuvv::ITalk* engine = NuvvTest::newestEngineSession();
        for (const QString& jid : blocked)
            talk->sendContactBlockUpdate(jid, true);
        // The service also lists a contact as allowed: it gives no row.
        const QString allowed = QStringLiteral("ann@talk.zubbapp.example");
        nuvv::sim::putPrivacyItem(account, allowed, talk::PrivacyItem::Allowed);
        // Three blocked contacts and one allowed make four items, but the table may only show the
        // three blocked ones.
        QTRY_COMPARE(talk->privacyItems().size(), 4);
        QCOMPARE(talk->privacyItems().value(allowed).action(), talk::PrivacyItem::Allowed);

        // Built by hand because openDialog() uses the fixture, which is empty in this test.
        m_dialog = new SettingsDialog(factory->settings(), talk, factory->audioPlayer());
        m_dialog->loadSettings();
        m_dialog->setCurrentPage(SettingsDialog::BlockedContacts);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
        auto* table = child<QTableWidget>(m_dialog, QStringLiteral("BlockedContactsTable"));
        QCOMPARE(table->rowCount(), 3);
        QVERIFY(table->findItems(QStringLiteral("ann"), Qt::MatchFixedString).isEmpty());
        QStringList names;
        for (int row = 0; row < table->rowCount(); ++row) {
            names << table->item(row, 0)->text();
            // Column 0 has the display name and column 1 the user name without its domain.
            QVERIFY((QStringList{"zed", "amy", "max"}).contains(table->item(row, 1)->text()));
            QVERIFY(table->rowHeight(row) >= 33);
        }
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);
        QVERIFY(table->isEnabled());

        nuvv::sim::clearEngineCalls(engine);
        // The rows are sorted by name and not in the order of blocking, so max's row is looked up
        // instead of assumed.
        const int maxRow = table->findItems(QStringLiteral("max"), Qt::MatchFixedString).first()->row();
        auto* remove = table->cellWidget(maxRow, 2)->findChild<Button*>(QStringLiteral("RemoveButton"));
        QCOMPARE(remove->sizeHint().height() + 10, table->rowHeight(maxRow));
        QTest::mouseClick(remove, Qt::LeftButton);
        // Compared without waiting: the row has to go within the click, before the service has
        // answered.
        QCOMPARE(table->rowCount(), 2);
        const auto updates = nuvv::sim::engineCalls(engine, QStringLiteral("updatePrivacyItems"));
        QCOMPARE(updates.size(), 1);
        const QVariantList items = updates.first().arguments.value(0).toList();
        QCOMPARE(items.size(), 1);
        // Only the contact that was removed is sent, not the whole list.
        QCOMPARE(items.first().toMap().value("jid").toString(), blocked.at(2));
        QCOMPARE(items.first().toMap().value("action").toInt(), 1);
        // Shown at once; the service holds it after a round trip.
        QVERIFY(!talk->privacyItems().contains(blocked.at(2)));
        // The service's answer comes back through this round trip, and it must not bring the
        // removed row back.
        QVERIFY(NuvvTest::EngineRoundTrip(engine).pass());
        QCOMPARE(table->rowCount(), 2);
        QVERIFY(table->findItems(QStringLiteral("max"), Qt::MatchFixedString).isEmpty());
        // A contact no longer listed: nothing is sent.
        auto* page = m_dialog->findChild<PrivacySettingsWidget*>();
        nuvv::sim::clearEngineCalls(engine);
        page->removeBlockedContact(blocked.at(2));
        QCOMPARE(nuvv::sim::engineCalls(engine, QStringLiteral("updatePrivacyItems")).size(), 0);
        // A whole list that turns a blocked contact allowed drops its row; Remove then sends nothing.
        nuvv::sim::putPrivacyItem(account, blocked.at(1), talk::PrivacyItem::Allowed);
        QTRY_COMPARE(talk->privacyItems().value(blocked.at(1)).action(), talk::PrivacyItem::Allowed);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("zed"));
        page->removeBlockedContact(blocked.at(1));
        QCOMPARE(nuvv::sim::engineCalls(engine, QStringLiteral("updatePrivacyItems")).size(), 0);

        // Zed shows under a display name that is amy's user name: Remove of amy takes amy's
        // row, not zed's.
        talk->sendContactBlockUpdate(blocked.at(1), true);
        QTRY_COMPARE(talk->privacyItems().value(blocked.at(1)).action(), talk::PrivacyItem::Blocked);
        QTRY_COMPARE(table->rowCount(), 2);
        const int zedRow = table->findItems(QStringLiteral("zed"), Qt::MatchFixedString).first()->row();
        // Display names show isolated.
        const QString shownAmy = QStringLiteral("\u2068amy\u2069");
        table->item(zedRow, 0)->setText(shownAmy);
        // Two rows now show "amy" as display name, but only one has it as user name. Finding the
        // row by its shown text would be ambiguous, so the removal has to go by the contact's id.
        QCOMPARE(table->findItems(shownAmy, Qt::MatchFixedString).size(), 2);
        QCOMPARE(table->findItems(QStringLiteral("amy"), Qt::MatchFixedString).size(), 1);
        // The unblock shows at once: the table is rebuilt with zed's row alone.
        page->removeBlockedContact(blocked.at(1));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("zed"));
        // Nobody blocked any more: the rebuilt table is empty, with nothing drawn over it.
        page->removeBlockedContact(blocked.at(0));
        QCOMPARE(table->rowCount(), 0);
        QTRY_VERIFY(!talk->privacyItems().contains(blocked.at(0)));
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(table->columnCount(), 3);
        // The Remove buttons are children of the viewport and may be deleted only when the event
        // loop runs, so their end is waited for.
        QTRY_VERIFY(table->viewport()->findChildren<QWidget*>().isEmpty());

        SessionManager* session = factory->sessionManager();
        // The list can be edited only while connected. The loop goes back to Connected after each
        // state, so every state is checked as a change of its own, LoggedIn included.
        for (SessionManager::SessionState state :
             {SessionManager::NotReachable, SessionManager::LoggingIn, SessionManager::LoggedIn}) {
            session->setSessionState(state);
            QVERIFY(!table->isEnabled());
            session->setSessionState(SessionManager::Connected);
            QVERIFY(table->isEnabled());
        }
        // The dialog works on this factory's objects, so it has to go first. cleanup() then finds
        // the pointer already cleared.
        delete m_dialog;
        factory.reset();
    }

    void settingsGoneWhileOpen()
    {
        openDialog();
        auto* settingsObject = m_fixture.settings;
        // The settings go with the factory while the dialog is still open. Loading, changing the
        // page and Save must all get by without them, and Save still has to close the dialog.
        m_fixture.factory.reset();
        QVERIFY(!Factory::instance());
        Q_UNUSED(settingsObject)
        m_dialog->loadSettings();
        m_dialog->setCurrentPage(SettingsDialog::Notifications);
        save();
        QTRY_VERIFY(!m_dialog);
    }

    void screenshots()
    {
        settings()->setNotifications(defaultMask);
        openDialog();
        // At least 640 by 520, and larger where the hint asks for more: a hint of 600 by 700 gives
        // 640 by 700.
        m_dialog->resize(m_dialog->sizeHint().expandedTo(QSize(640, 520)));
        // One name per page in the order of SettingsPage. A page added between General and
        // BlockedContacts needs a name here, or at() runs past the end.
        const QStringList names{"general", "chat", "notifications", "audio", "video", "sounds", "blocked"};
        for (int page = SettingsDialog::General; page <= SettingsDialog::BlockedContacts; ++page) {
            m_dialog->setCurrentPage(SettingsDialog::SettingsPage(page));
            QVERIFY(!NuvvTest::saveScreenshot(m_dialog, QStringLiteral("settings-") + names.at(page)).isEmpty());
        }
    }
};

int main(int argc, char** argv)
{
    // The environment has to be ready before QApplication is constructed, since Qt reads it there.
    // The 96 dpi setting also comes first, so that sizes do not depend on the screen.
    NuvvTest::TestEnvironment::prepare();
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QApplication app(argc, argv);
    // The child of hiddenGemsAddShortIntervals ends in this branch. It comes after QApplication,
    // which a widget needs, and returns before qExec(), which would reject -hiddenGems as an
    // unknown option.
    if (qEnvironmentVariableIsSet(intervalChildVariable)) {
        EventSettingWidget widget;
        std::cout << qPrintable(comboTexts(widget.findChild<QComboBox*>()).join(QLatin1Char(' '))) << std::endl;
        return 0;
    }
    TestSettingsDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsdialog.moc"
