/*
 * Runs the packing of a report on a pool thread and hands the work itself to functions looked up
 * in the archive module. The slot createAttachment copies the arguments into the task, the watcher
 * reports its end, and runFinished stores the result before it emits attachmentCreated. The static
 * functions can also be called directly and touch no member.
 */
#include "attachmentscreator.h"

#include "util/logging.h"
#include "util/moduleloader.h"

#include <QtConcurrent>

namespace {

// An address in this library: the archive module lies beside it.
const char reportArchiveModuleAnchor = 0;

// The report archive module's function `name`; null, with the reason logged and in *error,
// when the module cannot be loaded.
template<typename Function>
Function reportArchiveFunction(const char* name, QString* error)
{
    // Static for each Function type, so the two callers below keep a loader of their own.
    static const Util::ModuleLoader module(QStringLiteral("nuvv_reportarchive"), &reportArchiveModuleAnchor);
    QString reason;
    const auto function = module.function<Function>(name, &reason);
    if (!function) {
        qCWarning(lcBreakpad) << "No report archives:" << reason;
        if (error)
            *error = reason;
    }
    return function;
}

} // namespace

AttachmentsCreator::AttachmentsCreator(QObject* parent)
    : QObject(parent)
{
    // Connected before a future is set, so even a very short run is noticed.
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, &AttachmentsCreator::runFinished);
}

void AttachmentsCreator::createAttachment()
{
    if (m_watcher.isRunning())
        return;
    // The task gets its own copy, so changing arguments during a run does not affect it.
    m_future = QtConcurrent::run(
        [args = arguments]() { return AttachmentsCreator::createAttachment(args); });
    m_watcher.setFuture(m_future);
}

void AttachmentsCreator::runFinished()
{
    result = m_future.resultAt(0);
    emit attachmentCreated();
}

AttachmentsCreator::Result AttachmentsCreator::createAttachment(const Arguments& arguments)
{
    using Create = void (*)(const Arguments&, Result*);
    Result result;
    // A failed lookup fills result.error and leaves both archives empty.
    if (const auto create = reportArchiveFunction<Create>("nuvvCreateReportAttachment", &result.error))
        create(arguments, &result);
    return result;
}

bool AttachmentsCreator::writeAttachment(const Arguments& arguments, qint64 dumpSize, QIODevice* device,
                                         QString* error)
{
    using Write = bool (*)(const Arguments&, qint64, QIODevice*, QString*);
    const auto write = reportArchiveFunction<Write>("nuvvWriteReportAttachment", error);
    // A null function ends the expression as false without a call.
    return write && write(arguments, dumpSize, device, error);
}
