/*
 * Asks the C library for the kernel's names and the interface addresses and converts them to Qt
 * strings. interfaceAddresses walks the getifaddrs list, formats each IPv4 or IPv6 address and its
 * mask, and copies what it needs before the list is freed.
 */
#include "bugrpt/win/linuxsystemsource.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>

namespace {

QString socketAddressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    // Every family but AF_INET is read as sockaddr_in6 here, so both callers check the family
    // before they pass an address in.
    const void* raw = address->sa_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    if (!inet_ntop(address->sa_family, raw, text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}

// IPv6 masks read as their prefix length, as Windows reports them.
QString subnetMaskText(const sockaddr* mask)
{
    if (!mask)
        return QString();
    if (mask->sa_family == AF_INET)
        return socketAddressText(mask);
    const auto* bytes = reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr.s6_addr;
    // The set bits of a mask are contiguous, so their count is the prefix length: eight bytes of
    // ff followed by zeros give 64.
    int prefix = 0;
    for (int i = 0; i < 16; ++i)
        prefix += __builtin_popcount(bytes[i]);
    return QString::number(prefix);
}

} // namespace

LinuxSystemSource::Kernel LinuxSystemSource::kernel() const
{
    struct utsname name;
    if (uname(&name) != 0)
        return Kernel();
    return {QString::fromLocal8Bit(name.release), QString::fromLocal8Bit(name.version),
            QString::fromLocal8Bit(name.machine), QString::fromLocal8Bit(name.nodename)};
}

QVector<LinuxSystemSource::InterfaceAddress> LinuxSystemSource::interfaceAddresses() const
{
    QVector<InterfaceAddress> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test has to come before the
        // family is read.
        if (!entry->ifa_addr || (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6))
            continue;
        const QString address = socketAddressText(entry->ifa_addr);
        if (address.isEmpty())
            continue;
        found.append({QString::fromLocal8Bit(entry->ifa_name), address, subnetMaskText(entry->ifa_netmask),
                      (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    freeifaddrs(list);
    return found;
}
