/*
 * Keeps a use-counted table of playing movies under lower-cased keys, so spellings that differ
 * only in case share a movie. addEmoticon creates and starts a movie on first use and
 * removeEmoticon deletes it on the last, so the two calls must be paired. Timer ticks go out as
 * advance, and currentPixmap supplies the frame to paint.
 */
#include "emoticonanimationdriver.h"

#include "emoticoncontroller.h"

#include <QDebug>
#include <QMovie>
#include <QTimer>

EmoticonAnimationDriver::Movie::Movie(const QString& fileName)
    : movie(new QMovie(fileName))
{
}

EmoticonAnimationDriver::Movie::~Movie()
{
    // The name is read from the movie, so this must precede the delete.
    qDebug() << Q_FUNC_INFO << movie->fileName();
    delete movie;
}

EmoticonAnimationDriver::EmoticonAnimationDriver(EmoticonController* controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(controller ? controller->frameInterval() : 100);
    connect(m_timer, &QTimer::timeout, this, &EmoticonAnimationDriver::advance);
}

EmoticonAnimationDriver::~EmoticonAnimationDriver()
{
    m_timer->stop();
    qDeleteAll(m_movies);
    m_movies.clear();
}

EmoticonController* EmoticonAnimationDriver::controller() const
{
    return m_controller;
}

void EmoticonAnimationDriver::addEmoticon(const QString& key)
{
    if (!m_controller)
        return;
    const EmoticonInfo info = m_controller->emoticon(key);
    if (info.key.isEmpty() || info.category == EmoticonV2::Category::Invalid)
        return;
    const QString lowerKey = key.toLower();
    Movie* entry = m_movies.value(lowerKey);
    if (!entry) {
        entry = new Movie(EmoticonController::animatedImagePath(info));
        m_movies.insert(lowerKey, entry);
        entry->movie->start();
        if (!m_timer->isActive())
            m_timer->start();
    }
    // A new entry counts from 0, so its first use makes 1: two adds give 2, the first removal
    // leaves 1, the second deletes the movie.
    entry->uses.ref();
}

void EmoticonAnimationDriver::removeEmoticon(const QString& key)
{
    const auto it = m_movies.find(key.toLower());
    // deref returns false once the count reaches zero; an unknown key fails the first test and
    // changes no count.
    if (it != m_movies.end() && !it.value()->uses.deref()) {
        delete it.value();
        m_movies.erase(it);
    }
    if (m_movies.isEmpty())
        m_timer->stop();
}

QPixmap EmoticonAnimationDriver::currentPixmap(const QString& key) const
{
    const Movie* entry = m_movies.value(key.toLower());
    return entry ? entry->movie->currentPixmap() : QPixmap();
}

QSizeF EmoticonAnimationDriver::emoticonSize() const
{
    return QSizeF(24, 24);
}

void EmoticonAnimationDriver::start()
{
    // The timer doubles as the running flag, so a repeated call leaves the movies alone.
    if (m_movies.isEmpty() || m_timer->isActive())
        return;
    for (Movie* entry : qAsConst(m_movies))
        entry->movie->start();
    m_timer->start();
}

void EmoticonAnimationDriver::stop()
{
    m_timer->stop();
    for (Movie* entry : qAsConst(m_movies))
        entry->movie->stop();
}

EmoticonAnimationDriver::Movie* EmoticonAnimationDriver::movie(const QString& key) const
{
    return m_movies.value(key.toLower());
}

bool EmoticonAnimationDriver::isTicking() const
{
    return m_timer->isActive();
}
