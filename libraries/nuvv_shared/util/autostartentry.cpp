#include "util/autostartentry.h"

#include "util/commandline.h"
#include "util/devconfig.h"
#include "util/logging.h"

namespace Util {

void setAutostart(bool enable)
{
    if (!enable) {
        AutostartEntry::system().remove();
        return;
    }
    // A login would start this program without the development service's address in its
    // environment, so against a service it cannot reach.
    const QUrl service = DevConfig::serviceUrl();
    if (service.isValid()) {
        qCInfo(lcShared).noquote() << "No login item added: this client runs against the development service"
                                   << service.toString();
        return;
    }
    const QString program = executableFilePath();
    if (!program.isEmpty())
        AutostartEntry::system().install(program);
}

} // namespace Util
