#pragma once

#include "util/programnames.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One command of the link between the client and its monitor: an action and named values,
// sent as one line (the Base64 of a compact JSON object, then a line feed).
class IPCCommand
{
public:
    enum Action {
        Invalid = 0,
        ClientConnected = 1,
        Ping = 2,
        Pong = 3,
        Crash = 4,
        Exit = 5,
        ProxyChanged = 6,
        LanguageChanged = 7,
        UnFreeze = 8,
        Freeze = 9,
    };

    explicit IPCCommand(int type = Invalid);
    virtual ~IPCCommand();

    IPCCommand(const IPCCommand&) = default;
    IPCCommand& operator=(const IPCCommand&) = default;

    int type() const;
    QVariantMap data() const;

    // Replaces a value of the same key.
    void setValue(const QString& key, const QVariant& value);

    // The value as a whole number: 0 when it is missing, not a number, not whole or out of
    // range. JSON brings every number back as a double.
    qint64 integerValue(const QString& key) const;

    // The same values as a command of the action class `Command`, which must fit `type()`.
    template <class Command>
    Command as() const
    {
        Command command;
        Q_ASSERT(command.type() == m_type);
        static_cast<IPCCommand&>(command).m_data = m_data;
        return command;
    }

    // The command's line, the line feed included.
    QByteArray toRawData() const;

    // The command of one line, or an invalid command (logged) when the line holds none.
    static IPCCommand fromRawData(const QByteArray& line);

    // The monitor's socket, private to the user: "zubb.monitor" in the runtime folder.
    // Empty when there is no runtime folder.
    static QString serverName();

private:
    int m_type;
    QVariantMap m_data;
};

class ClientConnectedCommand : public IPCCommand
{
public:
    ClientConnectedCommand() : IPCCommand(ClientConnected) {}
};

class PingCommand : public IPCCommand
{
public:
    PingCommand() : IPCCommand(Ping) {}
};

class PongCommand : public IPCCommand
{
public:
    PongCommand() : IPCCommand(Pong) {}
};

class CrashCommand : public IPCCommand
{
public:
    CrashCommand() : IPCCommand(Crash) {}
};

class ExitCommand : public IPCCommand
{
public:
    ExitCommand() : IPCCommand(Exit) {}
};

class ProxyChangedCommand : public IPCCommand
{
public:
    ProxyChangedCommand() : IPCCommand(ProxyChanged) {}
};

class LanguageChangedCommand : public IPCCommand
{
public:
    LanguageChangedCommand() : IPCCommand(LanguageChanged) {}
};

class UnFreezeCommand : public IPCCommand
{
public:
    UnFreezeCommand() : IPCCommand(UnFreeze) {}
};

class FreezeCommand : public IPCCommand
{
public:
    FreezeCommand() : IPCCommand(Freeze) {}
};

Q_DECLARE_METATYPE(IPCCommand)
Q_DECLARE_METATYPE(CrashCommand)
Q_DECLARE_METATYPE(FreezeCommand)
Q_DECLARE_METATYPE(ProxyChangedCommand)

// The names of the commands' values.
namespace IPCValue {

using Util::operator""_L1;

constexpr QLatin1String pid = "Pid"_L1;
constexpr QLatin1String reason = "Reason"_L1;
constexpr QLatin1String bugsplatDb = "BugsplatDB"_L1;
constexpr QLatin1String productName = "ProductName"_L1;
constexpr QLatin1String version = "Version"_L1;
constexpr QLatin1String logDir = "LogDir"_L1;
constexpr QLatin1String rotatableLogsFilter = "RotatableLogsFilter"_L1;
constexpr QLatin1String nonRotatableLogsFilter = "NonRotatableLogsFilter"_L1;
constexpr QLatin1String username = "Username"_L1;
constexpr QLatin1String dumpPath = "DumpPath"_L1;
constexpr QLatin1String crashType = "CrashType"_L1;
constexpr QLatin1String supportUrl = "SupportUrl"_L1;
constexpr QLatin1String description = "Description"_L1;
constexpr QLatin1String proxyType = "ProxyType"_L1;
constexpr QLatin1String proxyHostname = "ProxyHostname"_L1;
constexpr QLatin1String proxyPort = "ProxyPort"_L1;
constexpr QLatin1String proxyUsername = "ProxyUsername"_L1;
constexpr QLatin1String proxyPassword = "ProxyPassword"_L1;
constexpr QLatin1String lang = "Lang"_L1;
constexpr QLatin1String lastMainThreadActivity = "LastMainThreadActivity"_L1;

// "Reason" of an Exit: the client's when its watchdog stops, the monitor's when it goes.
constexpr int clientExitReason = 0;
constexpr int monitorExitReason = 2;

} // namespace IPCValue
