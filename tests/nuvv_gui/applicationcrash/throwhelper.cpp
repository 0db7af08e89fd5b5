// A client application object whose event handler lets an exception escape.
#include "shell/application.h"

#include "breakpad.h"

#include "util/programnames.h"

#include <stdexcept>

#include <sys/resource.h>

namespace {

class Thrower : public QObject
{
public:
    bool event(QEvent* event) override
    {
        // Only User events throw; the rest keep QObject's handling.
        if (event->type() == QEvent::User)
            throw std::runtime_error("escaped from an event handler");
        return QObject::event(event);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    // Soft and hard limits of zero keep the deliberate crash from leaving a core file.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // These static setters work before an application object exists, so Breakpad is constructed
    // with both values already set.
    QCoreApplication::setApplicationName(Util::applicationName);
    QCoreApplication::setApplicationVersion(Util::programVersion);
    Breakpad breakpad;
    Application app(argc, argv);
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    return app.exec();
}
