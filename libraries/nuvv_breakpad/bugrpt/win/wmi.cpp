/*
 * Runs a WQL query against a provider and flattens the returned objects into one list of names and
 * value texts. The constructor connects and throws on failure, so runQuery can use the provider
 * without checking it again. Each value passes through wmiValueText, which also writes the echo.
 */
#include "bugrpt/win/wmi.h"

#include <QDebug>
#include <QStringList>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void throwWmiFailure(const char* message, qint32 code)
{
    // The log shows the code in hexadecimal, the exception in decimal: InvalidNamespace ends the
    // exception's text as -2147217394.
    qWarning().noquote() << QLatin1String(message) + QString::number(code, 16);
    throw std::runtime_error(message + std::to_string(code));
}

void echoToStdout(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

// The value text of one property, and its echo line when asked for.
QByteArray wmiValueText(const WmiProperty& property, bool echo)
{
    const QVariant& value = property.second;
    QByteArray text;
    QByteArray echoed = property.first + ": ";
    if (value.userType() == QMetaType::QString) {
        text = value.toString().toUtf8();
        echoed += text;
    } else if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList) {
        const bool numbers = value.userType() == QMetaType::QVariantList;
        const QVariantList elements = value.toList();
        for (const QVariant& element : elements) {
            // Integers print as unsigned 32-bit numbers, so an element of -1 reads 4294967295.
            const QByteArray item =
                numbers ? QByteArray::number(quint32(element.toInt())) : element.toString().toUtf8();
            text += ' ' + item;
            echoed += item + ' ';
        }
    } else {
        // Null and other types leave here without an echo line. Their pair still enters the result
        // with empty text, which callers that read by position depend on.
        return text;
    }
    if (echo)
        echoToStdout(echoed + '\n');
    return text;
}

} // namespace

WMI::WMI(const QByteArray& nameSpace, std::shared_ptr<WmiProvider> provider)
    : m_provider(std::move(provider))
    , m_nameSpace(nameSpace)
{
    const qint32 code = m_provider ? m_provider->connectServer(nameSpace) : WmiProvider::InvalidNamespace;
    if (code < 0)
        throwWmiFailure("Could not connect to WMI Server. Error code ", code);
}

WMI::~WMI() = default;

WMI::Result WMI::runQuery(const QByteArray& query, bool echo)
{
    QVector<WmiObject> objects;
    const qint32 code = m_provider->execQuery(m_nameSpace, query, &objects);
    if (code < 0)
        throwWmiFailure("WMI query failed. Error code ", code);

    Result result;
    for (const WmiObject& object : qAsConst(objects)) {
        for (const WmiProperty& property : object)
            result.append(qMakePair(property.first, wmiValueText(property, echo)));
        if (echo)
            echoToStdout("\n");
    }
    if (echo)
        std::fflush(stdout);
    return result;
}
