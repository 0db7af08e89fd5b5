/*
 * Connects the updater to the call engine, the tray icon and the windows that show its state. A
 * check or download opens the busy window; what follows leads to the offer dialog, the error box
 * or the up-to-date box, and a starting installation closes the program with Restart. The two
 * dialogs are made on demand and delete themselves when closed, so their guarded pointers are
 * tested before use. createUpdater() has to run first, since the dialogs connect to m_updater as
 * they are made.
 */
#include "application.h"

#include "factory.h"
#include "mainwindow/mainwindow.h"
#include "settings/settings.h"
#include "shell/systemtrayicon.h"
#include "talk/mediaengine.h"
#include "updatedialog.h"
#include "updatedownloaddialog.h"
#include "updater.h"
#include "util/singleinstance.h"
#include "widgets/messagebox.h"

#include "backendserverenvironment.h"
#include "util/logging.h"

#include <QDesktopWidget>
#include <QInputDialog>

void Application::createUpdater()
{
    // A later start's locator brings its own engine and settings.
    delete m_updateDialog;
    delete m_updateDownloadDialog;
    delete m_updateMessageBox;
    // Takes the connections made below with it, so a repeated start does not handle a signal
    // twice.
    delete m_updater;

    Settings* settings = m_factory->settings();
    m_updater = new Updater(this);
    m_updater->setAutoUpdate(settings->autoUpdate());
    m_updater->setLanguage(settings->language());
    // The setting is read at each call, not now; the guarded pointer makes the answer false once
    // the settings are gone.
    m_updater->setAutostartReader([settings = QPointer<Settings>(settings)] { return settings && settings->autostart(); });

    if (talk::MediaEngine* engine = m_factory->mediaEngine()) {
        connect(engine, &talk::MediaEngine::callInitiated, m_updater, &Updater::stop);
        // While another call is still active the updater stays stopped; only the end of the last
        // one starts it again.
        connect(engine, &talk::MediaEngine::callDestroyed, m_updater, [this, engine] {
            if (!engine->hasActiveCalls())
                m_updater->start(false);
        });
    }
    connect(m_updater, &Updater::updateStarted, this, [this] {
        if (m_trayIcon)
            m_trayIcon->hide();
    });
    connect(m_updater, &Updater::macUpdateStarted, this, &Application::showUpdaterDownloadDialog);
    connect(m_updater, &Updater::downloadStarted, this, &Application::showUpdaterDownloadDialog);
    connect(m_updater, &Updater::checkStarted, this, &Application::showUpdaterDownloadDialog);
    // Direct, so closeApp() has been called before the updater's emit returns. The tray icon is
    // hidden by then, because its slot was connected first.
    connect(m_updater, &Updater::updateStarted, this, [this] { closeApp(Restart); }, Qt::DirectConnection);
    // The dialog connects to updateAvailable only when it is made, so the versions have to arrive
    // before the offer for this path to show it.
    connect(m_updater, &Updater::availableVersions, this, [this](const QList<Update::VersionInfo>& versions) {
        if (!m_updateDialog)
            createUpdateDialog();
        m_updateDialog->setVersions(versions);
    });
    connect(m_updater, &Updater::updateError, this, &Application::showUpdateErrorBox);
    connect(m_updater, &Updater::upToDate, this, &Application::showUpToDateBox);
}

void Application::createUpdateDialog()
{
    auto* dialog = new UpdateDialog(desktop());
    m_updateDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setVersionsVisible(m_commandLine.hiddenGems);
    dialog->setAutoUpdateChecked(m_factory->settings()->autoUpdate());
    const QPointer<talk::MediaEngine> engine = m_factory->mediaEngine();
    if (engine) {
        connect(engine, &talk::MediaEngine::callsAndActiveConversationCountChanged, dialog,
                [dialog, engine] { dialog->onCallsChanged(engine->hasActiveCalls()); });
    }
    // The engine is held by a guarded pointer because this signal comes from the updater and may
    // arrive after the engine is gone.
    connect(m_updater, &Updater::updateAvailable, dialog, [dialog, engine](const QString& version, const QString& path) {
        dialog->updateAvailable(version, path);
        // A forced offer made during a call waits for its end, or the installation would end the call.
        if (engine && engine->hasActiveCalls())
            dialog->onCallsChanged(true);
    });
    // The user's offer stays (it refuses to close), but one hidden for a change of channel
    // that brought no versions must not reappear later with the change's texts.
    const auto dismiss = [dialog] {
        // A visible offer is asked to close and may refuse; a hidden one is rejected outright,
        // which reaches Updater::clear through the rejected signal below.
        if (dialog->isVisible())
            dialog->close();
        else
            dialog->reject();
    };
    connect(m_updater, &Updater::updateStarted, dialog, dismiss);
    connect(m_updater, &Updater::updateError, dialog, dismiss);
    connect(m_updater, &Updater::upToDate, dialog, dismiss);
    // A new check makes the offer stale: it steps aside for the busy window, and the check's
    // answer shows it again or dismisses it. Closing would do nothing: the dialog refuses.
    connect(m_updater, &Updater::checkStarted, dialog, &QWidget::hide);
    connect(dialog, &QDialog::rejected, m_updater, &Updater::clear);
    connect(dialog, &UpdateDialog::startDownload, m_updater, &Updater::startDownload);
    // The choice goes to the running updater and to the settings, where createUpdater() reads it
    // at the next start.
    connect(dialog, &UpdateDialog::autoUpdateChanged, this,
            [this](bool on) {
                m_updater->setAutoUpdate(on);
                if (m_factory && m_factory->settings())
                    m_factory->settings()->setAutoUpdate(on);
            },
            Qt::DirectConnection);
}

void Application::createUpdateDownloadDialog()
{
    auto* dialog = new UpdateDownloadDialog(desktop());
    m_updateDownloadDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // These four signals end the wait. downloadStarted is not among them: it brings the window up
    // again through showUpdaterDownloadDialog().
    connect(m_updater, &Updater::updateStarted, dialog, &QDialog::reject);
    connect(m_updater, &Updater::updateError, dialog, &QDialog::reject);
    connect(m_updater, &Updater::upToDate, dialog, &QDialog::reject);
    connect(m_updater, &Updater::availableVersions, dialog, &QDialog::reject);
    connect(m_updater, &Updater::downloadProgress, dialog, &UpdateDownloadDialog::setProgress);
}

void Application::showUpdaterDownloadDialog()
{
    if (!m_updateDownloadDialog)
        createUpdateDownloadDialog();
    // A window still open from the check is reused for the download, so it goes back to the
    // indeterminate state until downloadProgress arrives.
    m_updateDownloadDialog->setIndeterminateState();
    m_updateDownloadDialog->show();
}

void Application::closeBoxOnUpdaterSignals(QWidget* widget)
{
    connect(m_updater, &Updater::availableVersions, widget, &QWidget::close);
    connect(m_updater, &Updater::updateStarted, widget, &QWidget::close);
    connect(m_updater, &Updater::macUpdateStarted, widget, &QWidget::close);
    connect(m_updater, &Updater::downloadStarted, widget, &QWidget::close);
    connect(m_updater, &Updater::checkStarted, widget, &QWidget::close);
    // The up-to-date box is made while this signal is being emitted. Qt does not call connections
    // added during an emit, so the box is not closed by the signal that brought it.
    connect(m_updater, &Updater::upToDate, widget, &QWidget::close);
}

void Application::showUpdateErrorBox()
{
    if (!m_updateMessageBox) {
        m_updateMessageBox = MessageBox::critical(
            m_singleInstance->activationWindow(),
            tr("Update unsuccessful. Please try again later over a stable internet connection."));
        m_updateMessageBox->setWindowTitle(tr("Update"));
        closeBoxOnUpdaterSignals(m_updateMessageBox);
    }
    // open() returns at once, so the updater's later signals can still close the box.
    m_updateMessageBox->open();
}

void Application::showUpToDateBox()
{
    if (!m_updateMessageBox) {
        QString text = tr("%1 is up to date.").arg(applicationName());
        // The sentence may begin with a Latin program name, which would turn its base direction to
        // left-to-right; the leading right-to-left mark (U+200F) prevents that.
        if (layoutDirection() == Qt::RightToLeft)
            text = QStringLiteral("%1%2").arg(QChar(0x200F), text);
        m_updateMessageBox = MessageBox::information(m_singleInstance->activationWindow(), text);
        m_updateMessageBox->setWindowTitle(tr("Update"));
        closeBoxOnUpdaterSignals(m_updateMessageBox);
    }
    m_updateMessageBox->open();
}

void Application::checkForUpdate()
{
    if (m_updater)
        m_updater->checkFeed(Updater::defaultFeedIndex());
}

void Application::toggleFeed()
{
    if (!m_updater)
        return;
    if (!m_updateDialog)
        createUpdateDialog();
    // The dialog is prepared before the updater changes channel, so the change's texts are in
    // place when the answer comes.
    m_updateDialog->prepareFeedChange(false);
    m_updater->setBetaFeed(false);
}

void Application::configureUpdates()
{
    if (!m_updater || !m_commandLine.hiddenGems)
        return;
    const QStringList channels = Updater::channelNames();
    // An index past the last name falls back to the first: with two names, 1 stays 1 and 2 becomes
    // 0.
    const int current = Updater::defaultFeedIndex() < channels.size() ? Updater::defaultFeedIndex() : 0;
    // Not modal to the whole program: the updater's answers keep coming while it is open.
    auto* question = new QInputDialog(m_mainWindow.data());
    question->setObjectName(QStringLiteral("updateChannelQuestion"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowTitle(tr("Updates"));
    question->setLabelText(tr("Please select which updates do you wish to receive:"));
    question->setComboBoxItems(channels);
    question->setComboBoxEditable(false);
    question->setTextValue(channels.value(current));
    // m_updater is read when the answer comes, not captured, since the program runs on while the
    // question is open. A name not found gives -1, which qMax turns into channel 0.
    connect(question, &QInputDialog::textValueSelected, this, [this, channels](const QString& chosen) {
        if (m_updater)
            m_updater->checkFeed(qMax(channels.indexOf(chosen), 0));
    });
    question->open();
}
