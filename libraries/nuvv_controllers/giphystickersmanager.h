#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class SessionManager;

// Search, trending list and recents of the public GIF service, in the user's language.
class GiphyStickersManager : public QObject
{
    Q_OBJECT

public:
    GiphyStickersManager(SessionManager* session, const QString& language, QObject* parent = nullptr);
    ~GiphyStickersManager() override;

    QString language() const { return m_language; }

private:
    QPointer<SessionManager> m_session;
    QString m_language;
};
