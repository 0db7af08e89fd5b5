/*
 * Plays voice messages by passing each call to a QMediaPlayer and turning its signals into those
 * of VoicePlayer. States are translated by stateOf for both the signal and the getter, so the two
 * agree. Errors reach listeners as text through failed.
 */
#include "qtvoiceplayer.h"

#include <QMetaEnum>

namespace {

VoicePlayer::State stateOf(QMediaPlayer::State state)
{
    switch (state) {
    case QMediaPlayer::PlayingState:
        return VoicePlayer::PlayingState;
    case QMediaPlayer::PausedState:
        return VoicePlayer::PausedState;
    // Leaves the switch for the common return, so a value outside the enum also counts as stopped.
    case QMediaPlayer::StoppedState:
        break;
    }
    return VoicePlayer::StoppedState;
}

} // namespace

QtVoicePlayer::QtVoicePlayer(QObject* parent)
    : VoicePlayer(parent)
    , m_player(new QMediaPlayer(this))
{
    // Position updates come every 50 ms while playing, instead of Qt's default of once a second.
    m_player->setNotifyInterval(50);
    m_player->setVolume(100);
    connect(m_player, &QMediaPlayer::stateChanged, this,
            [this](QMediaPlayer::State state) { emit stateChanged(stateOf(state)); });
    connect(m_player, &QMediaPlayer::positionChanged, this, &VoicePlayer::positionChanged);
    // In QMediaPlayer, error is both a getter and a signal, so the overload has to be named.
    connect(m_player, qOverload<QMediaPlayer::Error>(&QMediaPlayer::error), this, &QtVoicePlayer::reportError);
}

QtVoicePlayer::~QtVoicePlayer()
{
    // Cut off first, so that the stop below emits nothing from a half-destroyed object.
    m_player->disconnect(this);
    m_player->stop();
}

VoicePlayer::State QtVoicePlayer::state() const
{
    return stateOf(m_player->state());
}

QUrl QtVoicePlayer::source() const
{
    return m_player->media().request().url();
}

void QtVoicePlayer::setSource(const QUrl& url)
{
    m_player->setMedia(QMediaContent(url));
}

void QtVoicePlayer::play()
{
    m_player->play();
}

void QtVoicePlayer::pause()
{
    m_player->pause();
}

void QtVoicePlayer::stop()
{
    m_player->stop();
}

void QtVoicePlayer::setPosition(qint64 position)
{
    m_player->setPosition(position);
}

void QtVoicePlayer::reportError(QMediaPlayer::Error error)
{
    const QMetaObject& meta = QMediaPlayer::staticMetaObject;
    // Looks up the enum's name at run time, so the text reads like "QMediaPlayer::ResourceError"
    // followed by the player's own message.
    const QMetaEnum errors = meta.enumerator(meta.indexOfEnumerator("Error"));
    emit failed(QStringLiteral("QMediaPlayer::%1 %2").arg(QLatin1String(errors.valueToKey(error)), m_player->errorString()));
}

// What VoicePlayer::create resolves.
extern "C" Q_DECL_EXPORT VoicePlayer* nuvvCreateVoicePlayer(QObject* parent)
{
    return new QtVoicePlayer(parent);
}
