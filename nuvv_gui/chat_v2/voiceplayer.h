#pragma once

#include <QObject>
#include <QUrl>

// Plays one voice-message file. Qt Multimedia lives in the media module (shell/mediamodule.h),
// loaded when the first player is made.
class VoicePlayer : public QObject
{
    Q_OBJECT

public:
    enum State { StoppedState, PlayingState, PausedState };
    Q_ENUM(State)

    // Null, with `error` set, when the module cannot be loaded.
    static VoicePlayer* create(QObject* parent, QString* error = nullptr);

    virtual State state() const = 0;
    virtual QUrl source() const = 0;
    // Stops what plays and takes the file at `url`.
    virtual void setSource(const QUrl& url) = 0;

public slots:
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Milliseconds from the start.
    virtual void setPosition(qint64 position) = 0;

signals:
    void stateChanged(VoicePlayer::State state);
    void positionChanged(qint64 position);
    // The file cannot be played; `error` says why.
    void failed(const QString& error);

protected:
    using QObject::QObject;
};
