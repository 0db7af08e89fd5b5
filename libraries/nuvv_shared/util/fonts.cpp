/*
 * Builds font presets from the desktop's message font and can load the fontconfig configuration
 * ahead of time on a second thread. The presets share one helper that changes the size and, where
 * asked, weight or slant. The load is tracked by a single future that both starting and waiting
 * use; no lock guards it, so the two calls must not run at the same time.
 */
#include "util/fonts.h"

#include "util/systemfonts.h"

#include <fontconfig/fontconfig.h>

#include <future>
#include <system_error>

namespace Fonts {

namespace {

enum Look { Normal, Bold, Italic };

QFont preset(int pointSize, Look look)
{
    // Only what is set below changes: a Normal preset keeps whatever weight and slant the desktop
    // font has.
    QFont font = Util::systemMessageFont();
    font.setPointSize(pointSize);
    if (look == Bold)
        font.setWeight(QFont::Bold);
    else if (look == Italic)
        font.setStyle(QFont::StyleItalic);
    return font;
}

} // namespace

// Unlike the presets, this keeps the desktop's own size.
QFont system() { return Util::systemMessageFont(); }
QFont normal7() { return preset(7, Normal); }
QFont normal8() { return preset(8, Normal); }
QFont bold8() { return preset(8, Bold); }
QFont normal9() { return preset(9, Normal); }
QFont bold9() { return preset(9, Bold); }
QFont normal10() { return preset(10, Normal); }
QFont bold10() { return preset(10, Bold); }
QFont normal11() { return preset(11, Normal); }
QFont bold11() { return preset(11, Bold); }
QFont normal12() { return preset(12, Normal); }
QFont italic12() { return preset(12, Italic); }
QFont bold13() { return preset(13, Bold); }
QFont normal14() { return preset(14, Normal); }
QFont bold14() { return preset(14, Bold); }
QFont bold15() { return preset(15, Bold); }
QFont normal17() { return preset(17, Normal); }
QFont normal22() { return preset(22, Normal); }
QFont bold22() { return preset(22, Bold); }
QFont normal28() { return preset(28, Normal); }
QFont normal30() { return preset(30, Normal); }

namespace {

std::future<void>& preparation()
{
    // Kept to the end of the program, whose exit waits for a load still under way.
    static std::future<void> task;
    return task;
}

} // namespace

void prepareInBackground()
{
    std::future<void>& task = preparation();
    // The future stays valid after wait(), so a finished load is not started again.
    if (task.valid())
        return;
    try {
        // The explicit async policy matters: the default one could defer the load until somebody
        // waits for it.
        task = std::async(std::launch::async, [] { FcInit(); });
    } catch (const std::system_error&) {
        // Without a thread the toolkit loads the configuration when it first needs it.
    }
}

void finishPreparation()
{
    std::future<void>& task = preparation();
    // Waiting on a future that was never started is undefined; it is also unset when no thread
    // could be created.
    if (task.valid())
        task.wait();
}

} // namespace Fonts
