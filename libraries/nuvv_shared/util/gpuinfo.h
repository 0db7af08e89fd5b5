#pragma once

#include "util/displayadapter.h"
#include "util/systeminfo.h"

#include <QVariantList>
#include <QVector>

#include <memory>

class GpuInfoPrivate;
typedef struct _XDisplay Display;

// The system description plus the display adapters, the features the GPU control lists
// rule out for them and the resulting rendering verdict (gpu::Verdict). Collected and
// evaluated once, before the GUI exists; the program chooses software OpenGL when
// gpu::accelerationDisabled(flags()).
class GpuInfo : public SystemInfo
{
public:
    // When the EGL probe runs and its answer is taken: at once; in the background, taken
    // when the verdict is first read (flags, lastError, the JSON), so that the caller works
    // on while the probe's child loads the driver; or later, its child started by
    // startDueProbe() or, at the latest, run when the verdict is first read.
    enum ProbeMode { ProbeNow, ProbeInBackground, ProbeLater };

    GpuInfo();
    // A probe still running is ended.
    ~GpuInfo() override;

    // Reads the OS record, lists the adapters and matches both control lists against the
    // primary adapter; an instance that already lists adapters keeps its verdict. The
    // monitors, which the lists do not match, are left to collect().
    void evaluateControlLists(ProbeMode mode = ProbeNow);
    // Records the matched features, derives the verdict from them (bits once set stay
    // set) and, unless acceleration is already disabled, probes EGL; a failing probe
    // disables acceleration.
    void applyFeatures(const QVariantList& features, ProbeMode mode = ProbeNow);
    // Opens and initialises an EGL display on the X display, in a child process: the
    // driver it loads stays in a process for good (some 50 MiB with its shader compiler),
    // and the program needs it only once a window shows OpenGL content. On failure the
    // reason is left in lastError().
    bool probeEgl();
    // The child is this program started again: every program that probes calls this
    // first in main(). Started as the probe, it probes, answers and ends the process;
    // otherwise it returns at once.
    static void answerProbeIfAsked(int argc, char* argv[]);

    // The features one control list (a resource or file path) names for this machine.
    QVariantList matchControlList(const QString& path) const;
    bool matchesOs(const QJsonObject& os) const;

    // Lists the display adapters.
    void collectAdapters();
    QVector<DisplayAdapter> adapters() const;
    // The first adapter; without adapters, an empty one whose ids are 0x0000.
    DisplayAdapter primaryAdapter() const;

    // Whether a probe waits for startDueProbe() (ProbeLater).
    bool isProbeDue() const;
    // Starts the probe's child that waits since ProbeLater, in the background; false when
    // none was due. One that cannot run disables acceleration.
    bool startDueProbe();
    // While a background probe runs, the descriptor its answer arrives on; else -1.
    int pendingProbeAnswer() const;
    // Reads what the background probe answered so far, without waiting: true once its answer
    // is whole (the child closed it, which it does only as its process ends), or when no
    // probe runs. The verdict then takes it without waiting for the child.
    bool readProbeAnswer();
    // Ends a probe that has not answered: it counts as failed.
    void abandonProbe();

    unsigned flags() const;
    QVariantList matchedFeatures() const;
    QString lastError() const;

    // Adds one "gpu%0" per adapter, "acceleration", and either "disabledFeatures" or
    // "anglePlatform", and "lastError" when the probe failed.
    void writeJson(QJsonObject& out) const override;
    // The system description and the adapters, without the verdict: never waits for the
    // probe.
    QByteArray descriptionJson() const;

private:
    void writeDescription(QJsonObject& out) const;
    // Starts the probe's child; false (with lastError) when it cannot run.
    bool startProbe() const;
    // Starts the probe's child; one that cannot run disables acceleration.
    void startProbeOrDisable() const;
    // The running probe's answer, waited for.
    bool finishProbe() const;
    // Takes a background probe's answer into the verdict.
    void settle() const;
    bool probeEglOn(Display* nativeDisplay);

    std::unique_ptr<GpuInfoPrivate> d;
};
