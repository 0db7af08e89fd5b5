#pragma once

#include "bugrpt/win/linuxsystemsource.h"
#include "bugrpt/win/wmiprovider.h"

// Answers WQL queries of the form "SELECT <properties | *> from <class>", optionally with
// "where <property> = <value>" or "where <property> is not null", in the namespace
// ROOT\CIMV2, from the files of this machine (below SysRoot::path()) and its system
// calls. It never starts a process. Any other query fails with InvalidQuery.
class LinuxWmiProvider : public WmiProvider
{
public:
    explicit LinuxWmiProvider(std::shared_ptr<LinuxSystemSource> source = std::make_shared<LinuxSystemSource>());

    qint32 connectServer(const QByteArray& nameSpace) override;
    qint32 execQuery(const QByteArray& nameSpace, const QByteArray& query, QVector<WmiObject>* objects) override;

private:
    std::shared_ptr<LinuxSystemSource> m_source;
};
