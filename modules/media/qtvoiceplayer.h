/*
 * Declares a voice player that keeps no state of its own: state and source are read from the
 * QMediaPlayer it owns as a child, and control calls go straight to it.
 */
#pragma once

#include "chat_v2/voiceplayer.h"

#include <QMediaPlayer>

// VoicePlayer on Qt Multimedia's player.
class QtVoicePlayer : public VoicePlayer
{
    Q_OBJECT

public:
    explicit QtVoicePlayer(QObject* parent = nullptr);
    ~QtVoicePlayer() override;

    State state() const override;
    QUrl source() const override;
    void setSource(const QUrl& url) override;

public slots:
    void play() override;
    void pause() override;
    void stop() override;
    void setPosition(qint64 position) override;

private:
    void reportError(QMediaPlayer::Error error);

    QMediaPlayer* m_player;
};
