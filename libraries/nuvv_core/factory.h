#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

class AudioPlayer;
class Settings;

namespace talk {
class MediaEngine;
class Talk;
} // namespace talk

// The client's service locator: one instance, reached through instance(), that owns
// the non-visual objects of the client.
class Factory : public QObject
{
    Q_OBJECT

public:
    explicit Factory(QObject* parent = nullptr);
    ~Factory() override;

    // The one instance; null before construction and after destruction.
    static Factory* instance();

    // The locale of the user-interface language; dates and names of months and days
    // are written in it.
    QLocale locale() const;
    void setLocale(const QLocale& locale);

    // The settings; null until createSettings().
    Settings* settings() const;
    // Creates the settings, once, and opens their store: settingsLoaded follows.
    Settings* createSettings();

    // The engine wrapper; null until createTalk().
    talk::Talk* talk() const;
    // Creates the engine wrapper, once, and starts its engine with the API-log folder.
    talk::Talk* createTalk();
    // The engine wrapper's media engine; null without one.
    talk::MediaEngine* mediaEngine() const;
    // The alert-sound player over the media engine's player; made with the engine
    // wrapper, null before.
    AudioPlayer* audioPlayer() const { return m_audioPlayer; }
    // Takes over `player` in place of the current one (tests record the sounds).
    void setAudioPlayer(AudioPlayer* player);

    // The name the user interface shows for a contact or group JID. Any thread.
    QString conversationDisplayName(const QString& jid);

private:
    QLocale m_locale;
    Settings* m_settings = nullptr;
    talk::Talk* m_talk = nullptr;
    AudioPlayer* m_audioPlayer = nullptr;
};
