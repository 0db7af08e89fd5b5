#include "giphystickersmanager.h"

#include "sessionmanager.h"

GiphyStickersManager::GiphyStickersManager(SessionManager* session, const QString& language, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_language(language)
{
}

GiphyStickersManager::~GiphyStickersManager() = default;
