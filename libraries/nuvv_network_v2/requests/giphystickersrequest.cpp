/*
 * Asks the GIF service for a page of hits and turns each into a flat JSON sticker object. The mode
 * picks the path at construction, the setters supply the query values, and sendRequest() joins
 * them into the address. asynchronousParse() converts the reply and stores the list under the base
 * class's mutex, where stickers() fetches it. The static readers then take single values out of a
 * sticker object and need no request.
 */
#include "requests/giphystickersrequest.h"

#include "backendserverenvironment.h"
#include "sessionmanager.h"
#include "talk/jsonvalue.h"
#include "util/boundedimage.h"
#include "util/devconfig.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QStringList>

namespace {

// These keys are the contract between stickerFromHit(), which writes sticker objects, and the
// static readers. Changing one makes objects stored under the old key read as empty or 0.
const QLatin1String idKey("id");
const QLatin1String stickerIdKey("sticker_id");
const QLatin1String originalUrlKey("original_url");
const QLatin1String originalWidthKey("original_width");
const QLatin1String originalHeightKey("original_height");
const QLatin1String originalSizeKey("original_size");
const QLatin1String downsampledUrlKey("downsampled_url");
const QLatin1String downsampledWidthKey("downsampled_width");
const QLatin1String downsampledHeightKey("downsampled_height");
const QLatin1String stickerHashKey("sticker_hash");

// ByIds adds no path of its own: the ids travel in the query. An unknown mode is treated the same
// way.
QString pathOf(int mode)
{
    switch (mode) {
    case GiphyStickersRequest::Trending:
        return QStringLiteral("/trending");
    case GiphyStickersRequest::Search:
        return QStringLiteral("/search");
    default:
        return QString();
    }
}

// The service sends its numbers as decimal texts; anything else reads as 0.
int decimalText(const QJsonValue& value)
{
    // The text "480" gives 480, while "480px", a missing value and a bare JSON number 480 all give
    // 0, since toString() yields an empty text for anything but a JSON string.
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    return ok ? number : 0;
}

QString queryItem(const char* key, const QString& value)
{
    // Every value is percent-encoded, so that a blank or an ampersand in a search text
    // stays inside its item.
    return QLatin1String(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The sticker object of one hit of the service's "data" array.
QJsonObject stickerFromHit(const QJsonObject& hit)
{
    // Missing objects read as empty ones, so a hit without images still becomes a sticker, with
    // empty addresses and sizes of 0, and is not dropped.
    const QJsonObject images = hit.value(QLatin1String("images")).toObject();
    const QJsonObject original = images.value(QLatin1String("original")).toObject();
    const QJsonObject downsampled = images.value(QLatin1String("fixed_width_downsampled")).toObject();
    const QString id = hit.value(idKey).toString();
    const QString url = original.value(QLatin1String("url")).toString();
    // The hash is taken over the text of the original's address, not over the image. The same GIF
    // under another address therefore gets another hash.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
    // The id is stored under two keys; stickerId() reads the first.
    return QJsonObject{
        {idKey, id},
        {stickerIdKey, id},
        {originalUrlKey, url},
        {originalWidthKey, decimalText(original.value(QLatin1String("width")))},
        {originalHeightKey, decimalText(original.value(QLatin1String("height")))},
        {originalSizeKey, decimalText(original.value(QLatin1String("size")))},
        {downsampledUrlKey, downsampled.value(QLatin1String("url")).toString()},
        {downsampledWidthKey, decimalText(downsampled.value(QLatin1String("width")))},
        {downsampledHeightKey, decimalText(downsampled.value(QLatin1String("height")))},
        {stickerHashKey, QString::fromLatin1(hash)},
    };
}

} // namespace

// The key is read once here, so a later change in the configuration reaches only requests created
// after it.
GiphyStickersRequest::GiphyStickersRequest(int mode, SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Giphy, pathOf(mode), GiphyStickers)
    , m_apiKey(DevConfig::gifApiKey())
{
}

void GiphyStickersRequest::setSearchText(const QString& searchText)
{
    m_searchText = searchText;
}

void GiphyStickersRequest::setLanguage(const QString& language)
{
    m_language = language;
}

void GiphyStickersRequest::setIds(const QString& ids)
{
    m_ids = ids;
}

void GiphyStickersRequest::setLimit(int limit)
{
    m_limit = limit;
}

void GiphyStickersRequest::setOffset(int offset)
{
    m_offset = offset;
}

QString GiphyStickersRequest::searchText() const
{
    return m_searchText;
}

QString GiphyStickersRequest::language() const
{
    return m_language;
}

QString GiphyStickersRequest::ids() const
{
    return m_ids;
}

int GiphyStickersRequest::limit() const
{
    return m_limit;
}

int GiphyStickersRequest::offset() const
{
    return m_offset;
}

QList<QJsonObject> GiphyStickersRequest::stickers() const
{
    // The lock covers the copy that is returned, so the caller's list does not change when a later
    // reply is parsed.
    QMutexLocker locker(mutex());
    return m_stickers;
}

QString GiphyStickersRequest::stickerId(const QJsonObject& sticker)
{
    return sticker.value(idKey).toString();
}

QString GiphyStickersRequest::stickerHash(const QJsonObject& sticker)
{
    return sticker.value(stickerHashKey).toString();
}

QUrl GiphyStickersRequest::originalUrl(const QJsonObject& sticker)
{
    return QUrl(sticker.value(originalUrlKey).toString());
}

// The service's sizes reach the widgets made fit for display.
QSize GiphyStickersRequest::originalSize(const QJsonObject& sticker)
{
    // Width and height come from the object as it stands, so the limit is applied at each reading
    // and not when the sticker is built.
    return BoundedImage::saneSize(
        QSize(talk::json::toInt(sticker.value(originalWidthKey)), talk::json::toInt(sticker.value(originalHeightKey))));
}

int GiphyStickersRequest::originalFileSize(const QJsonObject& sticker)
{
    return talk::json::toInt(sticker.value(originalSizeKey));
}

QUrl GiphyStickersRequest::downsampledUrl(const QJsonObject& sticker)
{
    return QUrl(sticker.value(downsampledUrlKey).toString());
}

QSize GiphyStickersRequest::downsampledSize(const QJsonObject& sticker)
{
    return BoundedImage::saneSize(QSize(talk::json::toInt(sticker.value(downsampledWidthKey)),
                                        talk::json::toInt(sticker.value(downsampledHeightKey))));
}

void GiphyStickersRequest::sendRequest()
{
    if (!readyToSend())
        return;
    // These items go out in every mode. With the default limit, the first page asks for limit=20
    // and offset=0, and the second for limit=20 and offset=20.
    QStringList items{queryItem("api_key", m_apiKey), queryItem("fmt", QStringLiteral("json")),
                      queryItem("limit", QString::number(m_limit)), queryItem("offset", QString::number(m_offset)),
                      queryItem("rating", QStringLiteral("pg"))};
    // Optional items are left out when empty. The mode is not consulted, so a search text or ids
    // left from earlier use are sent in any mode; the owner sets only what fits.
    if (!m_language.isEmpty())
        items << queryItem("lang", m_language);
    if (!m_searchText.isEmpty())
        items << queryItem("q", m_searchText);
    if (!m_ids.isEmpty())
        items << queryItem("ids", m_ids);
    QUrl target(url());
    // The items are encoded already, so the query is taken in strict mode. The search text "cats &
    // dogs" goes out as q=cats%20%26%20dogs, and only the joining ampersands separate items.
    target.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    // A plain request: the outside service gets neither our identification nor the token.
    setNetworkReply(session()->networkAccessManager()->get(QNetworkRequest(target)));
}

void GiphyStickersRequest::asynchronousParse(const QByteArray& data)
{
    // The list is built aside and then replaces the earlier one, so pages do not add up here. A
    // reply without a "data" array leaves it empty.
    QList<QJsonObject> stickers;
    const QJsonArray hits = dataToJson(data).object().value(QLatin1String("data")).toArray();
    for (const QJsonValue& hit : hits)
        stickers.append(stickerFromHit(hit.toObject()));
    QMutexLocker locker(mutex());
    m_stickers = stickers;
}
