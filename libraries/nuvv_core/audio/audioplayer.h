#pragma once

#include "alertsound.h"

#include <QObject>

namespace nuvv {
class IAudioPlayer;
} // namespace nuvv

// Plays the alert sounds through the engine's player, from the program's sounds
// folder. The ring and ring-back sounds loop until stopped.
class AudioPlayer : public QObject
{
    Q_OBJECT

public:
    // The engine's player stays the engine's; null plays nothing.
    explicit AudioPlayer(nuvv::IAudioPlayer* player, QObject* parent = nullptr);
    ~AudioPlayer() override;

    // The engine's player, owned by the engine; null without an engine.
    nuvv::IAudioPlayer* player() const { return m_player; }

    // Virtual so that tests can record what sounds.
    virtual void playAlert(AlertSound::Type type);
    virtual void stop();

private:
    nuvv::IAudioPlayer* m_player;
};
