// Files and the pop-ups of the conversation page.
#include "mainwindow/pages/conversationpageconentwidget.h"

#include "mainwindow/pages/composerpickers.h"

#include "activity_v2/createconversationpopup.h"
#include "chat_v2/callmenu.h"

#include "factory.h"
#include "sessionmanager.h"
#include "statuscontroller.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/statusset.h"
#include "talk/talk.h"
#include "util/logging.h"
#include "widgets/messagebox.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>

namespace {

// One file dialog serves the whole process.
QPointer<QFileDialog>& sendFileDialog()
{
    // The function hands out a reference, so sendFilesClicked can store a new dialog in it.
    // QPointer falls back to null once the dialog is destroyed, which is how the next click learns
    // that none is open.
    static QPointer<QFileDialog> dialog;
    return dialog;
}

void showFileNotice(const QString& text)
{
    MessageBox::information(nullptr, QGuiApplication::applicationDisplayName(), text);
}

} // namespace

void ConversationPageConentWidget::sendFiles(QStringList files, qlonglong duration, bool isVoiceMessage)
{
    // An empty list, a missing service or no open chat ends the call silently; the cases further
    // down tell the user.
    if (files.isEmpty() || !m_sessionManager || !m_statuses || currentConversationJid.isEmpty())
        return;
    const SessionManager::SessionState state = m_sessionManager->sessionState();
    if (state == SessionManager::NotReachable || state == SessionManager::CheckingReachability ||
        state == SessionManager::ReconnectingToJabber) {
        showFileNotice(tr("You seem to be offline and therefore you can not send files. We recommend that you check "
                          "your internet connection."));
        return;
    }
    talk::MediaEngine* engine = mediaEngine();
    const int running = engine ? engine->transferCount() : 0;
    // Transfers already running count against the limit, and the batch is refused whole, not
    // trimmed: with a limit of 5, 3 running and 3 chosen give 6, so none of the 3 is sent. Without
    // a media engine the running count is 0 and each sendFile below fails instead.
    if (files.size() + running > talk::MediaEngine::maxConcurrentTransfers()) {
        showFileNotice(tr("Sorry, you can only send %1 files at the same time")
                           .arg(talk::MediaEngine::maxConcurrentTransfers()));
        return;
    }
    QString error;
    bool allSent = true;
    // sendFile stands left of && so that it runs for each file even after a failure; swapped, the
    // first failure would skip the rest.
    for (const QString& file : qAsConst(files))
        allSent = sendFile(file, duration, isVoiceMessage, &error) && allSent;
    if (allSent)
        return;
    // A single file can show the reason canSendFiles wrote to error. The text stays empty when
    // sendFile fails elsewhere, for example on a missing file, hence the general wording.
    if (files.size() == 1)
        showFileNotice(error.isEmpty() ? tr("File could not be sent") : error);
    else
        showFileNotice(tr("Sorry, some of your files could not be sent"));
}

// Returns whether a transfer was started, not whether it completed. error must not be null, as it
// is dereferenced for the log when canSendFiles refuses.
bool ConversationPageConentWidget::sendFile(const QString& file, qlonglong duration, bool isVoiceMessage,
                                            QString* error)
{
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        return false;
    Factory* factory = Factory::instance();
    talk::MediaEngine* engine = mediaEngine();
    if (!factory || !engine)
        return false;
    const QString jid = currentConversationJid;
    if (!factory->canSendFiles(file, jid, error)) {
        qCDebug(lcGui) << "File" << file << "can not be send: " << *error;
        return false;
    }
    // The cloud route needs both a size within maxFileSize and a recipient that is a conference or
    // offline. Only that route is given the duration and the voice message flag.
    bool cloud = false;
    if (info.size() <= talk::MediaEngine::maxFileSize())
        cloud = talk::isConferenceJid(jid) || m_statuses->status(jid).isOffline();
    const bool started = cloud ? engine->sendCloudFile(m_sessionManager, jid, file, duration, isVoiceMessage)
                               : engine->sendP2PFile(jid, file);
    qCDebug(lcGui) << "File" << file << " sent: " << started;
    return started;
}

void ConversationPageConentWidget::sendFilesClicked()
{
    QPointer<QFileDialog>& dialog = sendFileDialog();
    if (dialog)
        return;
    dialog = new QFileDialog(this, tr("Send File"),
                             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // sendFiles takes the recipient from currentConversationJid when the files are chosen, not
    // when the dialog opens; being modal, the dialog keeps the user from clicking over to another
    // chat in between.
    dialog->setModal(true);
    // The deletion also empties the shared QPointer; without it the check above would block later
    // clicks.
    connect(dialog, &QFileDialog::finished, dialog, &QObject::deleteLater, Qt::QueuedConnection);
    connect(dialog, &QFileDialog::filesSelected, this,
            [this](const QStringList& selected) { sendFiles(selected, 0, false); });
    // Files chosen for a signed-out account or past a private session's change must not go out.
    if (m_sessionManager)
        connect(m_sessionManager, &SessionManager::loggedOut, dialog, &QDialog::reject);
    if (m_talk) {
        // Rejecting ends the dialog without filesSelected, so nothing is sent. The signals are not
        // filtered by contact: a change to another contact's session closes the dialog too.
        connect(m_talk, &talk::Talk::privateSessionAdded, dialog, &QDialog::reject);
        connect(m_talk, &talk::Talk::privateSessionUpdated, dialog, &QDialog::reject);
        connect(m_talk, &talk::Talk::privateSessionRemoved, dialog, &QDialog::reject);
    }
    dialog->show();
}

void ConversationPageConentWidget::sendFiles(QStringList files, qlonglong duration)
{
    sendFiles(files, duration, false);
}

void ConversationPageConentWidget::sendFiles(QStringList files)
{
    sendFiles(files, 0, false);
}

void ConversationPageConentWidget::closePopups()
{
    m_pickers->closeAll();
    // This popup exists only once addPeopleToChat has opened it, hence the test.
    if (m_addPeoplePopup)
        m_addPeoplePopup->close();
    if (m_callMenu)
        m_callMenu->close();
}
