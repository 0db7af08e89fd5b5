/*
 * Holds the data of one sticker message and gives access to it through a light handle class. The
 * private class fills its fields from the engine's item, from JSON or from another copy of the
 * event; the public class reads them through d_func() and changes them through setField() or
 * writable(). A catalogue sticker is told by its two ids and its url, while a GIF has
 * gifCatalogueId as its category and adds an id, two addresses and two sizes. Sizes read from the
 * engine or from JSON pass BoundedImage::saneSize() on the way in.
 */
#include "storage/stickerevent.h"

#include "storage/eventprivate.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "util/boundedimage.h"

#include "nuvv/isticker.h"

#include <QCoreApplication>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace EventStorage {

namespace {

// These strings are the field names in the JSON and are shared by fromJson() and toJson(): after a
// change to one of them, JSON written earlier no longer gives that field back.
const QLatin1String categoryIdKey("categoryId");
const QLatin1String stickerIdKey("stickerId");
using talk::json::urlKey;
const QLatin1String gifIdKey("gifId");
const QLatin1String loUrlKey("loUrl");
const QLatin1String hiUrlKey("hiUrl");
const QLatin1String stickerTypeKey("stickerType");
const QLatin1String loSizeKey("loSize");
const QLatin1String hiSizeKey("hiSize");
using talk::json::widthKey;
using talk::json::heightKey;

// A catalogue lookup finds nothing for a negative id, so an event not yet filled in
// shows no sticker.
constexpr int noCatalogueId = -1;

// The item is used without a check, so it must not be null.
QString attribute(const nuvv::ISticker* item, const char* name)
{
    return talk::fromEngineText(item->attribute(name));
}

// The leading decimal number of an attribute ("120px" is 120); no digits give 0.
int numberAttribute(const nuvv::ISticker* item, const char* name)
{
    // The bytes need a variable of their own because strtol() reads from their buffer.
    const QByteArray text = attribute(item, name).toLatin1();
    // strtol() sets errno on overflow but does not clear it on success, so an older ERANGE would
    // turn a good number into 0.
    errno = 0;
    const long number = std::strtol(text.constData(), nullptr, 10);
    // Where long has 64 bits, 3000000000 parses without ERANGE and is caught by the INT_MAX test;
    // where long is no wider than int, ERANGE catches it. Both give 0.
    if (errno == ERANGE || number > INT_MAX || number < INT_MIN)
        return 0;
    return int(number);
}

// Sizes come from the sender: they reach the widgets made fit for display.
QSize sizeFromJson(const QJsonValue& value)
{
    const QJsonObject size = talk::json::toObject(value);
    return BoundedImage::saneSize(
        QSize(talk::json::toInt(size.value(widthKey)), talk::json::toInt(size.value(heightKey))));
}

// Uses the same two keys as sizeFromJson() and writes the size unchanged; the limits are applied
// again on reading.
QJsonObject sizeToJson(const QSize& size)
{
    return QJsonObject{{widthKey, size.width()}, {heightKey, size.height()}};
}

} // namespace

// The fields behind a StickerEvent. A new field has to be added to fromJson(), toJson() and
// updateFrom() by hand; clone() takes it along through the copy constructor.
class StickerEventPrivate : public EventPrivate
{
    Q_DECLARE_TR_FUNCTIONS(StickerEventPrivate)

public:
    explicit StickerEventPrivate(const nuvv::ISticker* item = nullptr)
        : EventPrivate(talk::StickerEventRecord, engineFields(item))
    {
        // Without an item the member initialisers stand: both ids are -1 and the type is
        // CatalogueSticker.
        if (!item)
            return;
        categoryId = item->categoryId();
        stickerId = item->stickerId();
        url = QUrl(talk::fromEngineText(item->url()));
        // The category decides the kind: an item with another category keeps the type
        // CatalogueSticker and its GIF attributes are not read.
        if (categoryId != StickerEvent::gifCatalogueId)
            return;
        stickerType = StickerEvent::Gif;
        // With lo_width "120px" and lo_height "90" saneSize() gets 120 x 90; text without digits
        // counts as 0.
        loSize = BoundedImage::saneSize(QSize(numberAttribute(item, "lo_width"), numberAttribute(item, "lo_height")));
        loUrl = QUrl(attribute(item, "lo_url"));
        hiSize = BoundedImage::saneSize(QSize(numberAttribute(item, "hi_width"), numberAttribute(item, "hi_height")));
        hiUrl = QUrl(attribute(item, "hi_url"));
        gifId = attribute(item, "gif_id");
    }

    void fromJson(const QJsonObject& json) override
    {
        // The base reads the shared fields first. Each sticker field is then assigned whether or
        // not its key is present, so nothing of an earlier state is left over.
        EventPrivate::fromJson(json);
        categoryId = talk::json::toInt(json.value(categoryIdKey));
        stickerId = talk::json::toInt(json.value(stickerIdKey));
        stickerType = talk::json::toInt(json.value(stickerTypeKey));
        url = QUrl(talk::json::toString(json.value(urlKey)));
        loUrl = QUrl(talk::json::toString(json.value(loUrlKey)));
        hiUrl = QUrl(talk::json::toString(json.value(hiUrlKey)));
        gifId = talk::json::toString(json.value(gifIdKey));
        loSize = sizeFromJson(json.value(loSizeKey));
        hiSize = sizeFromJson(json.value(hiSizeKey));
    }

    QJsonObject toJson() const override
    {
        // The base's object is extended with the fields of both kinds, so a catalogue sticker
        // carries the GIF keys too.
        QJsonObject json = EventPrivate::toJson();
        json.insert(categoryIdKey, categoryId);
        json.insert(stickerIdKey, stickerId);
        json.insert(urlKey, url.toString());
        json.insert(gifIdKey, gifId);
        json.insert(loUrlKey, loUrl.toString());
        json.insert(hiUrlKey, hiUrl.toString());
        json.insert(stickerTypeKey, stickerType);
        json.insert(loSizeKey, sizeToJson(loSize));
        json.insert(hiSizeKey, sizeToJson(hiSize));
        return json;
    }

    // The other version replaces the whole sticker, empty values included.
    void updateFrom(const talk::SharedData& other) override
    {
        const auto* sticker = sameTypeAs<StickerEventPrivate>(other);
        // A null result leaves the event untouched, the base's fields included, and so does an
        // update from itself.
        if (!sticker || sticker == this)
            return;
        categoryId = sticker->categoryId;
        stickerId = sticker->stickerId;
        url = sticker->url;
        gifId = sticker->gifId;
        hiUrl = sticker->hiUrl;
        loUrl = sticker->loUrl;
        loSize = sticker->loSize;
        hiSize = sticker->hiSize;
        stickerType = sticker->stickerType;
        EventPrivate::updateFrom(other);
    }

    talk::SharedDataPrivate* clone() const override { return new StickerEventPrivate(*this); }

    // The author is named in both directions.
    QString displayText() const override
    {
        // Both texts stay whole literals inside tr(), so that the translation tools can find them.
        return fillIn(stickerType == StickerEvent::Gif ? tr("%0 sent a gif.") : tr("%0 sent a sticker."),
                      {isolatedDisplayName(authorId)});
    }

    QString gifId;
    QUrl url;
    QUrl loUrl;
    QUrl hiUrl;
    // A default QSize is -1 x -1 and thus invalid, which tells a size not yet set from one of 0 x
    // 0.
    QSize loSize;
    QSize hiSize;
    int categoryId = noCatalogueId;
    int stickerId = noCatalogueId;
    // As this is an int, a number outside the enum is kept and written back to JSON unchanged;
    // displayText() words it as a sticker.
    int stickerType = StickerEvent::CatalogueSticker;
};

StickerEvent::StickerEvent(const nuvv::ISticker* item)
    : Event(new StickerEventPrivate(item))
{
}

StickerEvent::StickerEvent(const Event& event)
    : Event(privateAs<StickerEventPrivate>(event))
{
}

QString StickerEvent::gifId() const { return d_func<StickerEventPrivate>()->gifId; }
void StickerEvent::setGifId(const QString& gifId) { setField(&StickerEventPrivate::gifId, gifId); }
QUrl StickerEvent::url() const { return d_func<StickerEventPrivate>()->url; }
void StickerEvent::setUrl(const QUrl& url) { setField(&StickerEventPrivate::url, url); }
QUrl StickerEvent::loUrl() const { return d_func<StickerEventPrivate>()->loUrl; }
void StickerEvent::setLoUrl(const QUrl& loUrl) { setField(&StickerEventPrivate::loUrl, loUrl); }
QUrl StickerEvent::hiUrl() const { return d_func<StickerEventPrivate>()->hiUrl; }
void StickerEvent::setHiUrl(const QUrl& hiUrl) { setField(&StickerEventPrivate::hiUrl, hiUrl); }
QSize StickerEvent::loSize() const { return d_func<StickerEventPrivate>()->loSize; }
void StickerEvent::setLoSize(const QSize& loSize) { setField(&StickerEventPrivate::loSize, loSize); }
QSize StickerEvent::hiSize() const { return d_func<StickerEventPrivate>()->hiSize; }
void StickerEvent::setHiSize(const QSize& hiSize) { setField(&StickerEventPrivate::hiSize, hiSize); }
int StickerEvent::categoryId() const { return d_func<StickerEventPrivate>()->categoryId; }
// Giving gifCatalogueId here does not make the event a GIF, as the type is a field of its own;
// setStickerType(Gif) sets all three.
void StickerEvent::setCategoryId(int categoryId) { setField(&StickerEventPrivate::categoryId, categoryId); }
int StickerEvent::stickerId() const { return d_func<StickerEventPrivate>()->stickerId; }
void StickerEvent::setStickerId(int stickerId) { setField(&StickerEventPrivate::stickerId, stickerId); }
int StickerEvent::stickerType() const { return d_func<StickerEventPrivate>()->stickerType; }

void StickerEvent::setStickerType(int stickerType)
{
    // An equal type returns before writable() is called, so setting Gif on a GIF does not reset
    // ids that were changed in between.
    if (d_func<StickerEventPrivate>()->stickerType == stickerType)
        return;
    StickerEventPrivate* d = writable<StickerEventPrivate>();
    // The ids are touched just on the way to Gif: after a change back to CatalogueSticker both
    // hold gifCatalogueId until the caller sets them.
    if (stickerType == Gif) {
        d->categoryId = gifCatalogueId;
        d->stickerId = gifCatalogueId;
    }
    d->stickerType = stickerType;
}

} // namespace EventStorage
