#pragma once

#include <QObject>

#include <functional>

class GpuInfo;
class QSocketNotifier;
class QTimer;

// Takes the GPU probe's verdict once its whole answer is there, so that the start never
// waits for the probe's child, and then runs `ready` once (the log header, the OpenGL choice).
// A probe silent past its limit counts as failed. A probe that waits to be started
// (GpuInfo::ProbeLater) starts with startProbe(). OpenGL content wanted before the answer
// calls take(), which waits for it, and runs a probe not yet started.
class GpuVerdict : public QObject
{
    Q_OBJECT

public:
    GpuVerdict(GpuInfo& info, std::function<void()> ready, QObject* parent = nullptr);

    // Starts the probe that waits to be started, and takes its answer when it comes.
    void startProbe();
    // Runs `ready` unless it ran, with the verdict as it stands once the probe answered.
    void take();

private:
    void watchAnswer(int answer);

    GpuInfo& m_info;
    std::function<void()> m_ready;
    QSocketNotifier* m_answer = nullptr;
    QTimer* m_limit = nullptr;
};
