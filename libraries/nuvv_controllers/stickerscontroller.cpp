#include "stickerscontroller.h"

StickersController::StickersController(const QString& language, QObject* parent)
    : QObject(parent)
    , m_language(language)
{
}

StickersController::~StickersController() = default;

void StickersController::setRecentStickerIds(const QStringList& ids)
{
    m_recentStickerIds = ids;
}
