#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The sticker catalogues of the user's language and the recently sent stickers.
class StickersController : public QObject
{
    Q_OBJECT

public:
    explicit StickersController(const QString& language, QObject* parent = nullptr);
    ~StickersController() override;

    QStringList recentStickerIds() const { return m_recentStickerIds; }
    // The stored recents ("<catalogue>_<sticker>"), newest first.
    void setRecentStickerIds(const QStringList& ids);

private:
    QString m_language;
    QStringList m_recentStickerIds;
};
