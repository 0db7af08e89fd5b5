#pragma once

#include <QObject>

namespace nuvv {
class IAudioPlayer;
} // namespace nuvv

// Plays the alert sounds through the engine's alert-sound player. Without an engine
// there is no player and nothing sounds.
class AudioPlayer : public QObject
{
    Q_OBJECT

public:
    explicit AudioPlayer(nuvv::IAudioPlayer* player, QObject* parent = nullptr);
    ~AudioPlayer() override;

    // The engine's player, owned by the engine; null without an engine.
    nuvv::IAudioPlayer* player() const { return m_player; }

private:
    nuvv::IAudioPlayer* m_player;
};
