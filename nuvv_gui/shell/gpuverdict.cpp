#include "shell/gpuverdict.h"

#include "util/gpuinfo.h"

#include <QSocketNotifier>
#include <QTimer>

#include <utility>

namespace {

// A driver that hangs on initialisation counts as a failed probe.
constexpr int probeLimitMs = 10000;

} // namespace

GpuVerdict::GpuVerdict(GpuInfo& info, std::function<void()> ready, QObject* parent)
    : QObject(parent)
    , m_info(info)
    , m_ready(std::move(ready))
{
    const int answer = info.pendingProbeAnswer();
    if (answer >= 0)
        watchAnswer(answer);
    else if (!info.isProbeDue())
        take();
}

void GpuVerdict::startProbe()
{
    if (!m_ready || !m_info.startDueProbe())
        return;
    const int answer = m_info.pendingProbeAnswer();
    if (answer >= 0)
        watchAnswer(answer);
    else
        take();
}

void GpuVerdict::watchAnswer(int answer)
{
    m_answer = new QSocketNotifier(answer, QSocketNotifier::Read, this);
    // The child writes its answer well before its process has ended and closed it: the
    // answer is read as it comes, so that taking it never waits for the end.
    connect(m_answer, &QSocketNotifier::activated, this, [this] {
        if (m_info.readProbeAnswer())
            take();
    });
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] {
        m_info.abandonProbe();
        take();
    });
    m_limit->start(probeLimitMs);
}

void GpuVerdict::take()
{
    if (!m_ready)
        return;
    // The descriptor closes once the answer is read; either may be the caller.
    if (QSocketNotifier* answer = std::exchange(m_answer, nullptr)) {
        answer->setEnabled(false);
        answer->deleteLater();
    }
    if (QTimer* limit = std::exchange(m_limit, nullptr))
        limit->deleteLater();
    std::exchange(m_ready, nullptr)();
}
