#pragma once

#include "sticker.h"
#include "stickerscategory.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

class QSize;

namespace EventStorage {
class StickerEvent;
}

// The built-in sticker sets of the application language, read once from the resources,
// and the user's recent stickers (category -1, newest first, at most 24). Stickers are
// named outside by the text "<categoryId>_<stickerId>".
class StickersController : public QObject
{
    Q_OBJECT

public:
    StickersController(const QString& language, QObject* parent);

    // Reads the catalogues of the language (English when it has none); only once.
    void loadCache(const QString& language);

    // Recent first, then the visible catalogue categories in loading order.
    QList<StickersCategory> categories() const;
    // The invalid category when no loaded category has the number.
    StickersCategory category(int id) const;
    // Ascending sticker number; for -1 the recent stickers.
    QList<Sticker> stickers(int categoryId) const;
    // The empty sticker when the category has no such sticker.
    Sticker sticker(int categoryId, int stickerId) const;
    // An unknown sticker gets a placeholder that asks for an update.
    Sticker stickerForEvent(const EventStorage::StickerEvent& event) const;
    // Invalid for no sticker; 0 x 0 when its picture cannot be loaded.
    QSize stickerSize(const Sticker& sticker) const;

    // The user sent the sticker: it moves to the front of the recents.
    void addRecentSticker(const Sticker& sticker);
    QStringList recentStickerIds() const;
    // Ids of stickers this build does not have, and malformed ids, are dropped.
    void setRecentStickerIds(const QStringList& ids);

    // The placeholder picture, written once per process to a temporary file; empty when it
    // cannot be written.
    static QString unknownStickerImage();

private:
    QList<StickersCategory> m_categories;
    QHash<int, QList<Sticker>> m_stickers;
};
