// What the running instance does with the request of a second start.
#include "shell/application.h"

#include "appprotocol.h"
#include "factory.h"
#include "mainwindow/mainwindow.h"
#include "sessionmanager.h"
#include "statuscontroller.h"
#include "talk/jid.h"
#include "util/logging.h"
#include "util/singleinstance.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace {

// The presences a second start may set: Online, Away, Busy and Available.
bool isSettablePresence(int presence)
{
    return presence == 1 || presence == 3 || presence == 4 || presence == 5;
}

// The program's shown dialogs.
QList<QPointer<QDialog>> shownDialogs()
{
    QList<QPointer<QDialog>> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            shown << dialog;
    }
    return shown;
}

} // namespace

void Application::messageReceived(const QString& message)
{
    qCDebug(lcGui) << "Instance message" << message;
    // A question the request raises belongs to a program the user is not looking at: it is
    // raised and activated after the window it came with, once both are mapped, or the
    // window system leaves it behind the window in use.
    const QList<QPointer<QDialog>> before = shownDialogs();
    const auto raiseQuestions = qScopeGuard([before] {
        for (const QPointer<QDialog>& dialog : shownDialogs()) {
            if (before.contains(dialog))
                continue;
            QTimer::singleShot(0, dialog.data(), [dialog] {
                dialog->raise();
                dialog->activateWindow();
            });
        }
    });
    if (message.startsWith(QLatin1String("/quit")))
        closeApp(Quit);
    else if (message == QLatin1String("Buzz!"))
        showActivationWindow();

    if (message.startsWith(AppProtocol::scheme)) {
        const AppProtocol request(message);
        if (!request.showUnread || !m_factory || !m_factory->sessionManager())
            return;
        const QString login = m_factory->sessionManager()->username();
        if (request.username == login || request.email.contains(login)) {
            // The account's conversations, where the unread ones stand out: a chat with the
            // account itself would only offer to add it as a contact.
            if (MainWindow* window = ensureMainWindow()) {
                window->setCurrentPage(MainWindow::Chat);
                window->activateMainWindow();
            }
            return;
        }
        MessageBox::warning(m_singleInstance->activationWindow(), tr("Information"),
                            tr("You need to login on the account with the username %1 \nin order to view your "
                               "unread messages")
                                .arg(request.username));
    } else if (message.startsWith(QLatin1String("/status"))) {
        const QString text = message.mid(7).trimmed();
        bool converted = false;
        const int presence = text.toInt(&converted, 10);
        qCDebug(lcGui) << "Presence request" << text << presence << converted;
        if (converted && isSettablePresence(presence) && m_factory && m_factory->statusController())
            m_factory->statusController()->setPresence(nuvv::STATUS_SHOW_TYPE(presence));
    } else if (message.startsWith(QLatin1String("/chat"))) {
        const QString jid = message.mid(5).trimmed();
        qCDebug(lcGui) << "Chat request" << jid;
        MainWindow* window = ensureMainWindow();
        if (!window)
            return;
        if (talk::isPhoneNumber(talk::jidNode(jid)))
            window->audioCall(jid);
        else
            window->showChat(jid);
    } else if (message.startsWith(QLatin1String("/signout"))) {
        logout();
    } else if (message.startsWith(QLatin1String("/cleanup"))) {
        cleanup();
    }
}
