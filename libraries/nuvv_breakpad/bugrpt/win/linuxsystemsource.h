#pragma once

#include <QString>
#include <QVector>

// The facts the WMI provider takes from system calls instead of files: uname and the
// interface addresses. Tests replace it to describe a fixed machine.
class LinuxSystemSource
{
public:
    struct Kernel
    {
        QString release;  // "6.1.0-13-amd64"
        QString version;  // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.55-1 (2023-09-29)"
        QString machine;  // "x86_64"
        QString hostName;
    };

    struct InterfaceAddress
    {
        QString interfaceName;
        QString address;
        // Dotted mask for IPv4, prefix length for IPv6.
        QString subnet;
        bool loopback = false;
    };

    virtual ~LinuxSystemSource() = default;

    // uname; empty fields when it fails.
    virtual Kernel kernel() const;
    // The IPv4 and IPv6 addresses of every interface, in getifaddrs' order.
    virtual QVector<InterfaceAddress> interfaceAddresses() const;
};
