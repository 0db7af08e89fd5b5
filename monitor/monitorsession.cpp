/*
 * Builds the monitor's four objects and connects them; after that, work runs through their
 * signals. A crash or freeze command goes from the listener to the reporter, whose signals open
 * the dialog; the user's decision returns to the reporter, which can ask the monitor to start the
 * client again. An unfreeze command or a new client connection calls the reporter's unfreeze() and
 * closes the dialog. The static helpers turn the client's language and proxy commands into
 * application-wide settings.
 */
#include "monitorsession.h"

#include "listener.h"
#include "monitor.h"
#include "reportdialog.h"
#include "reporter.h"

#include "util/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTranslator>

const QString MonitorSession::instanceId = QStringLiteral("5eacce30-10f4-4a12-a5c2-ca1ab9d11f26");

MonitorSession::~MonitorSession()
{
    // Defined here, where the four types are complete, as the header only declares them. The
    // listener's language handler holds a bare pointer to the dialog, so no command may be
    // dispatched once the dialog is gone.
    m_monitor.reset();
    m_dialog.reset();
    m_reporter.reset();
    m_listener.reset();
}

std::unique_ptr<MonitorSession> MonitorSession::start(const QStringList& arguments, QTranslator* translator)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<MonitorSession> session(new MonitorSession);

    auto* listener = new Listener;
    session->m_listener.reset(listener);
    QObject::connect(listener, &Listener::quit, qApp, &QCoreApplication::quit);
    QObject::connect(listener, &Listener::proxyChanged, listener, [](const ProxyChangedCommand& command) {
        QNetworkProxy::setApplicationProxy(proxyFrom(command));
    }, Qt::DirectConnection);
    if (!listener->run())
        return nullptr;

    auto* reporter = new Reporter;
    session->m_reporter.reset(reporter);
    QObject::connect(listener, &Listener::crash, reporter, &Reporter::crash);
    QObject::connect(listener, &Listener::unfreeze, reporter, &Reporter::unfreeze);
    QObject::connect(listener, &Listener::clientConnected, reporter, &Reporter::unfreeze);
    QObject::connect(listener, &Listener::freeze, reporter, &Reporter::freeze);
    QObject::connect(reporter, &Reporter::quit, qApp, &QCoreApplication::quit);
    QObject::connect(reporter, &Reporter::crashOnFreeze, listener, &Listener::crashOnFreeze);

    auto* dialog = new ReportDialog;
    session->m_dialog.reset(dialog);
    // close() reaches ReportDialog::closeEvent(), which accepts without reject(), so a recovery
    // does not trigger cancelReport().
    QObject::connect(listener, &Listener::unfreeze, dialog, &QWidget::close);
    QObject::connect(listener, &Listener::clientConnected, dialog, &QWidget::close);
    QObject::connect(reporter, &Reporter::showCrash, dialog, &ReportDialog::crash);
    QObject::connect(reporter, &Reporter::showFreeze, dialog, &ReportDialog::freeze);
    QObject::connect(reporter, &Reporter::progress, dialog, &ReportDialog::progress);
    QObject::connect(reporter, &Reporter::networkError, dialog, &ReportDialog::networkError);
    QObject::connect(reporter, &Reporter::reportSent, dialog, &ReportDialog::reportSent);
    QObject::connect(dialog, &ReportDialog::userActionDone, reporter, &Reporter::userActionDone);
    QObject::connect(dialog, &ReportDialog::retry, reporter, &Reporter::sendReport);
    QObject::connect(dialog, &QDialog::rejected, reporter, &Reporter::cancelReport);
    QObject::connect(dialog, &QDialog::accepted, reporter, &Reporter::finish);
    QObject::connect(dialog, &ReportDialog::wait, reporter, &Reporter::wait);

    QObject::connect(listener, &Listener::languageChanged, listener, [translator, dialog](const QString& language) {
        // Installing or removing the translator makes Qt send a LanguageChange event, on which the
        // dialog rewrites its texts; setLanguage() only stores the name for reading the feed.
        loadTranslation(translator, language);
        dialog->setLanguage(language);
    }, Qt::DirectConnection);

    auto* monitor = new Monitor(arguments);
    session->m_monitor.reset(monitor);
    QObject::connect(reporter, &Reporter::restart, monitor, &Monitor::startClient);
    QObject::connect(monitor, &Monitor::quit, qApp, &QCoreApplication::quit);
    QObject::connect(listener, &Listener::clientConnected, monitor, &Monitor::setClientPid);
    // A crashed client's process may end while its report is still open, and checkPid() would then
    // quit the monitor. setClientPid() or a successful startClient() resumes the checks.
    QObject::connect(listener, &Listener::crash, monitor, &Monitor::stopMonitoring);
    return session;
}

bool MonitorSession::isLanguageName(const QString& language)
{
    // "pt_BR" and "zh-TW" pass; "../en" fails on its dots and slash, and an empty name on the "+".
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return name.match(language).hasMatch();
}

bool MonitorSession::loadTranslation(QTranslator* translator, const QString& language)
{
    // Removed first, so that a refused name or a failed load does not leave the earlier language
    // in use.
    QCoreApplication::removeTranslator(translator);
    // The language comes from another process and names a file.
    if (!isLanguageName(language)) {
        qCWarning(lcMonitor) << "Not a language name:" << language;
        return false;
    }
    const QString path = QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("translations")
        + QDir::separator() + QStringLiteral("nuvv_%1.qm").arg(language);
    if (!translator->load(path))
        return false;
    QCoreApplication::installTranslator(translator);
    return true;
}

QNetworkProxy MonitorSession::proxyFrom(const ProxyChangedCommand& command)
{
    const QVariantMap values = command.data();
    QNetworkProxy proxy;
    proxy.setHostName(values.value(IPCValue::proxyHostname).toString());
    const qint64 port = command.integerValue(IPCValue::proxyPort);
    // The range is checked before the cast, which would wrap: 70000 would become port 4464.
    // Anything outside 1 to 65535 gives 0.
    proxy.setPort(port > 0 && port <= 65535 ? quint16(port) : 0);
    proxy.setUser(values.value(IPCValue::proxyUsername).toString());
    proxy.setPassword(values.value(IPCValue::proxyPassword).toString());
    const qint64 type = command.integerValue(IPCValue::proxyType);
    proxy.setType(type >= QNetworkProxy::DefaultProxy && type <= QNetworkProxy::FtpCachingProxy
                      ? QNetworkProxy::ProxyType(type)
                      : QNetworkProxy::DefaultProxy);
    return proxy;
}
