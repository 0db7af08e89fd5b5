#include "util/autostartentry.h"

#include "util/commandline.h"

namespace Util {

void setAutostart(bool enable)
{
    if (!enable) {
        AutostartEntry::system().remove();
        return;
    }
    const QString program = executableFilePath();
    if (!program.isEmpty())
        AutostartEntry::system().install(program);
}

} // namespace Util
