// What the running instance does with the request of a second start.
#include "shell/application.h"

#include "appprotocol.h"
#include "factory.h"
#include "mainwindow/mainwindow.h"
#include "sessionmanager.h"
#include "statuscontroller.h"
#include "talk/jid.h"
#include "talk/talk.h"
#include "util/logging.h"
#include "util/singleinstance.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

namespace {

// The presences a second start may set: Online, Away, Busy and Available.
bool isSettablePresence(int presence)
{
    return presence == 1 || presence == 3 || presence == 4 || presence == 5;
}

// The account or group a "/chat" request names: a user name of the form the service gives
// (letters, digits, '.', '_' and '-', beginning with a letter or digit) or a telephone number,
// alone or on the service's domain, or a group of such a name on its conference domain. Empty
// for anything else, such as a path or another domain, which would open a chat with nobody.
QString chatRequestJid(const QString& text)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    // "+" alone counts as a telephone number, which the call page takes as its start.
    static const QRegularExpression number(QStringLiteral("^\\+[0-9]*$"));
    const int at = text.indexOf(QLatin1Char('@'));
    const QString node = text.left(at);
    const QString domain = at < 0 ? talk::jidDomain(talk::JidDomain::Service) : text.mid(at + 1);
    const bool user = domain == talk::jidDomain(talk::JidDomain::Service)
        && (name.match(node).hasMatch() || number.match(node).hasMatch());
    const bool group = domain == talk::jidDomain(talk::JidDomain::Conference) && name.match(node).hasMatch();
    return user || group ? node + QLatin1Char('@') + domain : QString();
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

void Application::showOwnConversations()
{
    if (MainWindow* window = ensureMainWindow()) {
        window->setCurrentPage(MainWindow::Chat);
        window->activateMainWindow();
    }
}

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
            showOwnConversations();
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
        const QString requested = message.mid(5).trimmed();
        qCDebug(lcGui) << "Chat request" << requested;
        const QString jid = chatRequestJid(requested);
        if (jid.isEmpty()) {
            qCWarning(lcGui) << "Chat request refused: no user name, telephone number or group of the service" << requested;
            return;
        }
        const talk::Talk* talk = m_factory ? m_factory->talk() : nullptr;
        if (talk && jid.compare(talk->ownJid(), Qt::CaseInsensitive) == 0) {
            qCWarning(lcGui) << "Chat request refused: it names the signed-in account" << requested;
            showOwnConversations();
            return;
        }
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
