#pragma once

#include <QAtomicInt>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSizeF>

class EmoticonController;
class QMovie;
class QTimer;

// Plays the animated emoticons of one view: one movie per emoticon in use, shared by every
// text of the view and counted by use, and a repaint tick while any is in use.
class EmoticonAnimationDriver : public QObject
{
    Q_OBJECT

public:
    struct Movie
    {
        explicit Movie(const QString& fileName);
        ~Movie();
        Q_DISABLE_COPY(Movie)

        QMovie* movie;
        QAtomicInt uses;
    };

    EmoticonAnimationDriver(EmoticonController* controller, QObject* parent);
    ~EmoticonAnimationDriver() override;

    EmoticonController* controller() const;

    void addEmoticon(const QString& key);
    void removeEmoticon(const QString& key);
    // Null when no movie plays for the key.
    QPixmap currentPixmap(const QString& key) const;
    QSizeF emoticonSize() const;
    void start();
    void stop();
    Movie* movie(const QString& key) const;
    bool isTicking() const;

signals:
    void advance();

private:
    QHash<QString, Movie*> m_movies;
    QPointer<EmoticonController> m_controller;
    QTimer* m_timer;
};
