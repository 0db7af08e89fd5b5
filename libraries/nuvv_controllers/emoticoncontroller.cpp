#include "emoticoncontroller.h"

EmoticonController::EmoticonController(const QString& language, QObject* parent)
    : QObject(parent)
    , m_language(language)
{
}

EmoticonController::~EmoticonController() = default;

QStringList EmoticonController::categoryEmoticons(EmoticonV2::Category category) const
{
    return m_categoryKeys.value(static_cast<int>(category));
}

void EmoticonController::replaceCategoryEmoticons(EmoticonV2::Category category, const QStringList& keys)
{
    m_categoryKeys.insert(static_cast<int>(category), keys);
}
