#pragma once

#include "bugrpt/win/wmiprovider.h"

#include <QString>
#include <QStringList>

#include <memory>

// Every property with a non-empty value of a query in ROOT\CIMV2, one "name: value" line
// each; empty when the query fails.
QString dumpQuery(const QString& query, bool echo,
                  const std::shared_ptr<WmiProvider>& provider = WmiProvider::system());

// The eleven texts of the system details (make and model to Plug and Play devices), each
// composed from WMI queries in ROOT\CIMV2. A value the machine does not tell (a failing
// query) is left out with its label; the rest of the text stays as it is. Synchronous: seconds on Windows, so never on the GUI
// thread.
class WinInspect
{
public:
    explicit WinInspect(std::shared_ptr<WmiProvider> provider = WmiProvider::system());

    // The value of the first property returned; empty when there is none.
    QString runSingleResultQuery(const QString& query, bool echo) const;
    // The values of all properties returned, empty ones included.
    QStringList runStrListQuery(const QString& query, bool echo) const;
    // One "name: availability" line per adapter.
    QString runNetworkAdapterDetailsQuery() const;

    QString runComputerMakeAndModelQuery();
    QString runOperatingSystemQuery();
    QString runProcessorQuery();
    QString runNetworkConfigurationsQuery();

    // Fills the eleven texts, one query operation after the other.
    void runAllQueries();
    // The eleven texts in their order; empty texts before runAllQueries.
    QStringList results() const;

private:
    // runSingleResultQuery without echo.
    QString single(const char* query) const;
    QString mainBoard() const;
    QString bios() const;
    QString totalMemory() const;

    std::shared_ptr<WmiProvider> m_provider;
    QString m_makeAndModel;
    QString m_operatingSystem;
    QString m_processor;
    QString m_mainBoard;
    QString m_bios;
    QString m_totalMemory;
    QString m_videoMode;
    QString m_networkAdapters;
    QString m_networkConfigurations;
    QString m_audio;
    QString m_camera;
};
