#pragma once

#include "alertsound.h"

#include <QList>
#include <QObject>

namespace nuvv {
class IAudioPlayer;
} // namespace nuvv

// Plays the alert sounds through the engine's player, from the program's sounds
// folder, one at a time. The ring and ring-back sounds loop until stopped. Alerts
// honour the mute setting, a busy user and a running call; test sounds only a call.
class AudioPlayer : public QObject
{
    Q_OBJECT

public:
    // The engine's player stays the engine's; null plays nothing.
    explicit AudioPlayer(nuvv::IAudioPlayer* player, QObject* parent = nullptr);
    ~AudioPlayer() override;

    // The engine's player, owned by the engine; null without an engine.
    nuvv::IAudioPlayer* player() const { return m_player; }

    // The user's alerts, one per type in type order; empty plays nothing.
    void setAlerts(const QList<AlertSound>& alerts);
    QList<AlertSound> alerts() const { return m_alerts; }

    // Virtual so that tests can record what sounds. A type outside the list plays nothing.
    virtual void playAlert(AlertSound::Type type);
    virtual void stop();
    // The alert at `index` once, for the settings pages; refused while a call is in
    // progress or when the index is outside the list.
    void playTestSound(int index);
    // The engine's output level of the sound playing; -1 when it reports none.
    int outputLevel() const;

private:
    // Whether an alert of this type may sound now, by the mute setting, the user's
    // presence and the calls.
    static bool alertAllowed(AlertSound::Type type);
    void play(const QString& fileName, bool loop);

    QList<AlertSound> m_alerts;
    nuvv::IAudioPlayer* m_player;
};
