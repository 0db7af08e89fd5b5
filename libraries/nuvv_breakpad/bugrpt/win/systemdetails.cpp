/*
 * Collects the machine's details on a pool thread and delivers them on the object's own thread.
 * runQuery reads the graphics data, then starts collectSystemDetails with its own copies of the
 * arguments. When the task ends, the watcher triggers onCollected, which stores the map and emits
 * finished. toText turns such a map into UTF-8 lines.
 */
#include "bugrpt/win/systemdetails.h"

#include "bugrpt/win/machinetexts.h"
#include "util/dxdiagnostics.h"
#include "util/gpuinfo.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QMetaEnum>
#include <QTextCodec>
#include <QTextStream>
#include <QtConcurrent>

class SystemDetailsPrivate
{
public:
    QMap<SystemDetails::DetailType, QString> details;
    QFuture<QMap<SystemDetails::DetailType, QString>> future;
    QFutureWatcher<QMap<SystemDetails::DetailType, QString>> watcher;
    std::shared_ptr<WmiProvider> provider = WmiProvider::system();
};

namespace {

// The pool task: shares nothing with the object.
QMap<SystemDetails::DetailType, QString> collectSystemDetails(const std::shared_ptr<WmiProvider>& provider,
                                                              const QByteArray& gpuJson)
{
    QMap<SystemDetails::DetailType, QString> details;
    WinInspect inspect(provider);
    inspect.runAllQueries();
    const QStringList texts = inspect.results();
    // The enum values double as indexes into results(). value() gives an empty text for an index
    // past the end, so a short list would yield "N/A" rather than a crash.
    for (int type = SystemDetails::ComputerMakeAndModel; type <= SystemDetails::Camera; ++type) {
        const QString text = texts.value(type);
        details.insert(SystemDetails::DetailType(type), text.isEmpty() ? QStringLiteral("N/A") : text);
    }
    QByteArray directX;
    if (gpu::dxDiagnosticsJson(&directX))
        details.insert(SystemDetails::DirectXInfo, QString::fromUtf8(directX));
    details.insert(SystemDetails::GPUInfo, QString::fromUtf8(gpuJson));
    return details;
}

} // namespace

SystemDetails::SystemDetails(QObject* parent)
    : QObject(parent)
    , d(new SystemDetailsPrivate)
{
    connect(&d->watcher, &QFutureWatcherBase::finished, this, &SystemDetails::onCollected);
}

SystemDetails::~SystemDetails()
{
    // A task started by QtConcurrent::run cannot be cancelled, so this can block for as long as
    // the queries take. Without any runQuery the future is empty and the wait returns at once.
    d->future.waitForFinished();
}

void SystemDetails::setWmiProvider(std::shared_ptr<WmiProvider> provider)
{
    d->provider = std::move(provider);
}

QMap<SystemDetails::DetailType, QString> SystemDetails::details() const
{
    return d->details;
}

void SystemDetails::runQuery()
{
    if (d->watcher.isRunning())
        return;
    GpuInfo gpu;
    gpu.collect();
    d->future = QtConcurrent::run(collectSystemDetails, d->provider, gpu.toJson());
    d->watcher.setFuture(d->future);
}

void SystemDetails::onCollected()
{
    // Stored before the signal, so that a directly connected handler already reads the new map
    // from details().
    d->details = d->future.resultAt(0);
    emit finished();
}

QByteArray SystemDetails::toText(const QMap<DetailType, QString>& details)
{
    const QMetaEnum names = QMetaEnum::fromType<DetailType>();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the stream, which flushes its held-back text, before the buffer
        // is closed.
        QTextStream stream(&buffer);
        // UTF-8 whatever the locale, so that no name or device text is lost.
        stream.setCodec(QTextCodec::codecForName("UTF-8"));
        for (auto it = details.constBegin(); it != details.constEnd(); ++it)
            stream << names.valueToKey(it.key()) << ": " << it.value() << '\n';
    }
    buffer.close();
    return bytes;
}
