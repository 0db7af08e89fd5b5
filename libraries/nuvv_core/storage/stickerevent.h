#pragma once

#include "storage/event.h"

#include <QSize>
#include <QString>
#include <QUrl>

namespace nuvv {
class ISticker;
} // namespace nuvv

namespace EventStorage {

// A sticker of the program's catalogues, or an animated GIF of the GIF service with a
// small and a large rendition.
class StickerEvent : public Event
{
public:
    enum StickerType {
        CatalogueSticker = 0,
        Gif = 1,
    };

    // The ids a GIF carries in place of a catalogue position.
    static constexpr int gifCatalogueId = 2147483647;

    // The engine's sticker; without one an empty sticker of the signed-in user.
    explicit StickerEvent(const nuvv::ISticker* item = nullptr);
    // A view of an event of type 14 (an empty sticker for an event of another class).
    explicit StickerEvent(const Event& event);

    // The GIF's id at the GIF service; empty for catalogue stickers.
    QString gifId() const;
    void setGifId(const QString& gifId);
    // Image of a catalogue sticker.
    QUrl url() const;
    void setUrl(const QUrl& url);
    QUrl loUrl() const;
    void setLoUrl(const QUrl& loUrl);
    QUrl hiUrl() const;
    void setHiUrl(const QUrl& hiUrl);
    QSize loSize() const;
    void setLoSize(const QSize& loSize);
    QSize hiSize() const;
    void setHiSize(const QSize& hiSize);
    int categoryId() const;
    void setCategoryId(int categoryId);
    int stickerId() const;
    void setStickerId(int stickerId);
    int stickerType() const;
    // Becoming a GIF also gives both ids the GIF value.
    void setStickerType(int stickerType);
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::StickerEvent)
