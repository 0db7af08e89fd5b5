#pragma once

#include "talk/device.h"
#include "talk/mediaengine.h"
#include "widgets/applicationstyle.h"

#include "nuvv/italk.h"
#include "nuvv/sim.h"

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QStringList>
#include <QWidget>

Q_DECLARE_METATYPE(QList<talk::Device>)

namespace NuvvTest {

// What every suite of the device widgets needs first: the device types in signal spies and
// the application's style.
inline void setUpDeviceSuite()
{
    qRegisterMetaType<talk::Device>();
    qRegisterMetaType<QList<talk::Device>>();
    QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
}

// The names of the wanted operations among the engine calls, in order.
inline QStringList engineOperations(const QList<nuvv::sim::EngineCall>& calls, const QStringList& wanted)
{
    QStringList names;
    for (const nuvv::sim::EngineCall& call : calls) {
        if (wanted.contains(call.operation))
            names.append(call.operation);
    }
    return names;
}

// A call on the session's media engine with one party in the active state.
inline nuvv::ICallInstance* startActiveCall(nuvv::ITalk* session)
{
    nuvv::sim::CallSpec script;
    script.id = QStringLiteral("c1");
    script.remoteJid = QStringLiteral("anna@talk.zubbapp.example");
    nuvv::ICallInstance* call = nuvv::sim::createCall(session, script);
    nuvv::sim::initiateCall(call);
    nuvv::sim::CallSessionSpec party;
    party.id = QStringLiteral("s1");
    party.jid = script.remoteJid + QStringLiteral("/desk");
    nuvv::sim::setCallSessionState(nuvv::sim::addCallSession(call, party), nuvv::CALL_SESSION_ACTIVE);
    return call;
}

// A white page, as the settings dialog and the wizard show theirs.
inline void paintWhite(QWidget* page)
{
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);
}

// Sets the machine's devices of a kind and waits until the media engine has them.
inline bool setDevicesAndWait(talk::MediaEngine* media, nuvv::MEDIA_DEVICE_TYPE kind,
                              const QList<nuvv::sim::DeviceSpec>& devices)
{
    QSignalSpy changed(media, &talk::MediaEngine::videoDeviceListChanged);
    nuvv::sim::setDevices(kind, devices);
    return changed.wait(5000);
}

} // namespace NuvvTest
