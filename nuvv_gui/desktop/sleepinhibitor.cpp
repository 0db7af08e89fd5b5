/*
 * Asks the desktop to hold off its screen saver and later takes the request back, both by
 * asynchronous calls. setInhibited records the wish in Hold and sends Inhibit or UnInhibit if
 * needed; the answer to Inhibit is checked against the latest wish and released at once if that
 * has changed.
 */
#include "desktop/sleepinhibitor.h"

#include "util/logging.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

const int callTimeoutMs = 3000;

} // namespace

// While asking is set no second Inhibit goes out, so switching on, off and on again before the
// answer ends with one cookie, which is kept.
struct SleepInhibitor::Hold
{
    QDBusConnection bus;
    // The service's cookie of the held inhibition.
    uint cookie = 0;
    bool held = false;
    // An Inhibit call is on its way; its answer decides whether to keep or release.
    bool asking = false;
    bool wanted = false;

    // self points to this same object; the lambda's copy keeps it alive until the answer or the
    // timeout.
    void inhibit(const std::shared_ptr<Hold>& self)
    {
        QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
        call << QCoreApplication::applicationName() << QStringLiteral("A call is in progress");
        asking = true;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs));
        // The watcher is its own context and has no parent, so the answer is handled even after
        // the SleepInhibitor is destroyed.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [self, watcher] {
            watcher->deleteLater();
            self->asking = false;
            const QDBusPendingReply<uint> reply = *watcher;
            // held stays false here, so the next switch from off to on asks again.
            if (reply.isError()) {
                qCWarning(lcGui) << "[WRN] Sleep inhibition refused:" << reply.error().message();
                return;
            }
            self->cookie = reply.value();
            self->held = true;
            // The call may have ended while the desktop was answering.
            if (!self->wanted)
                self->release();
        });
    }

    void release()
    {
        QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
        call << cookie;
        // Cleared without waiting for the answer, so a new Inhibit can follow at once and bring
        // its own cookie.
        held = false;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher] {
            watcher->deleteLater();
            if (watcher->isError())
                qCWarning(lcGui) << "[WRN] Sleep inhibition not released:" << watcher->error().message();
        });
    }
};

SleepInhibitor::SleepInhibitor(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_hold(std::make_shared<Hold>(Hold{bus}))
{
}

SleepInhibitor::~SleepInhibitor()
{
    setInhibited(false);
}

void SleepInhibitor::setInhibited(bool inhibited)
{
    if (inhibited == m_inhibited)
        return;
    m_inhibited = inhibited;
    m_hold->wanted = inhibited;
    if (!m_hold->bus.isConnected()) {
        qCInfo(lcGui) << "No session bus: sleep inhibition" << inhibited << "not passed on";
        return;
    }
    if (inhibited && !m_hold->held && !m_hold->asking)
        m_hold->inhibit(m_hold);
    else if (!inhibited && m_hold->held)
        m_hold->release();
}
