/*
 * Turns what an installed provider reports about the display devices into nested variant maps, and
 * those maps into JSON text. The JSON call goes through the map call, which asks the provider for
 * a container tree and flattens it. One process-wide lock covers both the query and the installing
 * of a provider, so a change from another thread waits until a running query is done.
 */
#include "util/dxdiagnostics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRecursiveMutex>

namespace gpu {

namespace {

QRecursiveMutex& diagnosticsMutex()
{
    // Recursive, so that a provider calling back into these functions on the same thread does not
    // block on itself.
    static QRecursiveMutex mutex;
    return mutex;
}

std::shared_ptr<DiagnosticsProvider>& installedProvider()
{
    static std::shared_ptr<DiagnosticsProvider> provider;
    return provider;
}

QVariant propertyValue(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::QString:
        return value;
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QVariant();
    }
}

} // namespace

void setDiagnosticsProvider(std::shared_ptr<DiagnosticsProvider> provider)
{
    QMutexLocker locker(&diagnosticsMutex());
    installedProvider() = std::move(provider);
}

bool GetDxDiagnostics(QMap<QString, QVariant>& output)
{
    QMutexLocker locker(&diagnosticsMutex());
    // The copy keeps the provider alive to the end of the query, even if the query itself installs
    // another one on this thread.
    const std::shared_ptr<DiagnosticsProvider> provider = installedProvider();
    if (!provider)
        return false;
    DiagnosticsContainer displayDevices;
    if (!provider->displayDevices(&displayDevices))
        return false;
    // Depth 1 takes the container's own properties and its direct children; those are read at
    // depth 0, so grandchildren are left out.
    readDxDiagContainer(output, displayDevices, 1);
    return true;
}

void readDxDiagContainer(QVariantMap& output, const DiagnosticsContainer& container, int depth)
{
    for (const auto& property : container.properties) {
        const QVariant value = propertyValue(property.second);
        if (!property.first.isEmpty() && value.isValid())
            output.insert(property.first, value);
    }
    if (depth < 1)
        return;
    for (const DiagnosticsContainer& child : container.children) {
        if (child.name.isEmpty())
            continue;
        QVariantMap childOutput;
        readDxDiagContainer(childOutput, child, depth - 1);
        // Children are inserted after the properties, so a child replaces a property of the same
        // name.
        output.insert(child.name, childOutput);
    }
}

bool dxDiagnosticsJson(QByteArray* out)
{
    if (!out)
        return false;
    QVariantMap diagnostics;
    if (!GetDxDiagnostics(diagnostics))
        return false;
    *out = QJsonDocument(QJsonObject::fromVariantMap(diagnostics)).toJson(QJsonDocument::Indented);
    return true;
}

} // namespace gpu
