#pragma once

#include "interprocesshelper.h"

#include <QNetworkProxy>
#include <QStringList>

#include <memory>

class Listener;
class Monitor;
class QTranslator;
class ReportDialog;
class Reporter;

// The monitor's four working objects, wired to each other and to the application: the
// command listener, the report pipeline, the report dialog and the client supervisor.
class MonitorSession
{
public:
    // The monitor's single-instance id; the client has its own, so both run side by side.
    static const QString instanceId;

    // Creates and wires the objects; null when the listener cannot listen, before any
    // report object exists. `arguments`: the monitor's command line, handed to a restarted
    // client. `translator` is installed and emptied as the client's language changes.
    static std::unique_ptr<MonitorSession> start(const QStringList& arguments, QTranslator* translator);
    // Destroys the supervisor, the dialog, the pipeline and the listener, in that order.
    ~MonitorSession();

    Listener* listener() const { return m_listener.get(); }
    Reporter* reporter() const { return m_reporter.get(); }
    ReportDialog* dialog() const { return m_dialog.get(); }
    Monitor* monitor() const { return m_monitor.get(); }

    // Whether `language` may name a translation file: letters, digits, "_" and "-" only.
    static bool isLanguageName(const QString& language);
    // Loads "translations/nuvv_<language>.qm" beside the program into `translator` and
    // installs it; a missing file or an unsafe name leaves it removed.
    static bool loadTranslation(QTranslator* translator, const QString& language);
    // The proxy the client reported; a type outside Qt's numbering reads as the default.
    static QNetworkProxy proxyFrom(const ProxyChangedCommand& command);

private:
    MonitorSession() = default;

    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<Reporter> m_reporter;
    std::unique_ptr<ReportDialog> m_dialog;
    std::unique_ptr<Monitor> m_monitor;
};
