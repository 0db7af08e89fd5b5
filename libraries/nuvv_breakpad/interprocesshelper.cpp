/*
 * Turns commands into the link's text lines and back. On the way out, a command without values
 * takes a line prepared once per action, and others are encoded as JSON in Base64. On the way in,
 * a line is first compared with those prepared lines, and only a mismatch is decoded and parsed.
 * Both directions rely on the prepared lines being exactly what the encoder makes, so a change to
 * the encoding applies to both.
 */
#include "interprocesshelper.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtDebug>

#include <array>
#include <cmath>
#include <limits>

namespace {

using Util::operator""_L1;

constexpr QLatin1String actionKey = "action"_L1;
constexpr QLatin1String dataKey = "data"_L1;
constexpr QLatin1String socketName = "zubb.monitor"_L1;

// A known action number, else Invalid (fractions, text and booleans included).
int actionOf(const QJsonValue& value)
{
    const double number = value.toDouble(0);
    // The range check comes before the cast and keeps the result a valid index for the prepared
    // lines: 2.5, 0 and 10 all give Invalid.
    if (!value.isDouble() || number != std::trunc(number) || number < IPCCommand::ClientConnected
        || number > IPCCommand::Freeze)
        return IPCCommand::Invalid;
    return int(number);
}

QByteArray encode(int action, const QVariantMap& data)
{
    QJsonObject object{{actionKey, action}};
    if (!data.isEmpty())
        object.insert(dataKey, QJsonObject::fromVariantMap(data));
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64() + '\n';
}

// The line of each action without values, made once: the link's Ping and Pong, every second
// for the whole session, cost their few bytes and no JSON.
const QByteArray& bareLine(int action)
{
    // Built on first use; the static's initialisation is thread-safe. Slot 0 stays an empty array,
    // so callers pass only 1 to 9.
    static const auto lines = [] {
        std::array<QByteArray, IPCCommand::Freeze + 1> made;
        for (int action = IPCCommand::ClientConnected; action <= IPCCommand::Freeze; ++action)
            made[action] = encode(action, {});
        return made;
    }();
    return lines[action];
}

// The action whose line without values `line` is (without its line feed), else Invalid.
int bareActionOf(const QByteArray& line)
{
    for (int action = IPCCommand::ClientConnected; action <= IPCCommand::Freeze; ++action) {
        const QByteArray& bare = bareLine(action);
        // Equal but for the line feed; the size test keeps a mere prefix, or an empty line, from
        // matching.
        if (line.size() == bare.size() - 1 && bare.startsWith(line))
            return action;
    }
    return IPCCommand::Invalid;
}

} // namespace

IPCCommand::IPCCommand(int type)
    : m_type(type)
{
}

IPCCommand::~IPCCommand() = default;

int IPCCommand::type() const
{
    return m_type;
}

QVariantMap IPCCommand::data() const
{
    return m_data;
}

void IPCCommand::setValue(const QString& key, const QVariant& value)
{
    m_data.insert(key, value);
}

qint64 IPCCommand::integerValue(const QString& key) const
{
    const QVariant value = m_data.value(key);
    switch (int(value.type())) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // A value above the qint64 maximum would turn negative in the conversion, so it gives 0.
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()) ? value.toLongLong() : 0;
    case QMetaType::Double: {
        // 2^63 itself is out of range; every double below it converts exactly.
        constexpr double limit = 9223372036854775808.0;
        const double number = value.toDouble();
        // NaN and infinity must be turned away before the cast, which is undefined for them; -2^63
        // passes, being the smallest qint64.
        if (!std::isfinite(number) || number != std::trunc(number) || number >= limit || number < -limit)
            return 0;
        return qint64(number);
    }
    default:
        return 0;
    }
}

QByteArray IPCCommand::toRawData() const
{
    // The range test guards the array index, as the constructor accepts any int.
    if (m_data.isEmpty() && m_type >= ClientConnected && m_type <= Freeze)
        return bareLine(m_type);
    return encode(m_type, m_data);
}

IPCCommand IPCCommand::fromRawData(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    if (const int action = bareActionOf(trimmed); action != Invalid)
        return IPCCommand(action);
    QJsonParseError error{};
    // Decoding skips characters outside Base64, so a damaged line shows up as a JSON error or a
    // bad action.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromBase64(trimmed), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "[ERR]" << Q_FUNC_INFO << error.offset << error.errorString();
        return IPCCommand();
    }
    const QJsonObject object = document.object();
    const int action = actionOf(object.value(actionKey));
    if (action == Invalid) {
        qWarning() << "[ERR]" << Q_FUNC_INFO << "Invalid command type";
        return IPCCommand();
    }
    IPCCommand command(action);
    // Missing values, or ones that are no object, leave the map empty.
    command.m_data = object.value(dataKey).toObject().toVariantMap();
    return command;
}

QString IPCCommand::serverName()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(socketName);
}
