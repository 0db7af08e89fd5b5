/*
 * Answers GIF listings and serves the pictures they link to, all from the gifs table. The listing
 * routes share one lambda that checks the key, reads paging and filters, walks the rows by
 * position and cuts the page out of the hits. Each entry links to two renditions under
 * /gif-media/, which the last route serves. The listing reads columns by number, so it depends on
 * the order in gifColumns.
 */
#include "devgifs.h"
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

// The limit a request may ask for at most, and the one it gets when it names none.
constexpr qint64 largestGifPage = 50;
constexpr qint64 defaultGifPage = 25;

// Read by index in matches() and the listing: 0 id, 1 title, 2 tags, 3 rating, then size, width
// and height of the original (4 to 6) and of the downsampled picture (7 to 9). length() yields the
// sizes without fetching the pictures themselves.
const char* const gifColumns = "SELECT id, title, tags, rating, length(original), original_width, original_height, "
                               "length(downsampled), downsampled_width, downsampled_height FROM gifs";

// A missing or empty item gives the fallback; anything else must be a decimal number within the
// bounds, both included. For "limit", 1 and 50 pass, while 0, 51 and "0x10" are refused.
qint64 pagingItem(const RestRequest& request, const QString& name, qint64 fallback, qint64 lowest, qint64 highest)
{
    const QString text = request.queryItem(name);
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    if (!ok || number < lowest || number > highest)
        RestError::raise(400, QStringLiteral("query item \"%1\" must be a number from %2 to %3").arg(name).arg(lowest).arg(highest));
    return number;
}

// The picture of one rendition as the public GIF service describes it: numbers as texts.
QJsonObject rendition(const QString& url, const QVariant& size, const QVariant& width, const QVariant& height)
{
    return QJsonObject{{QStringLiteral("url"), url},
                       {QStringLiteral("width"), QString::number(width.toLongLong())},
                       {QStringLiteral("height"), QString::number(height.toLongLong())},
                       {QStringLiteral("size"), QString::number(size.toLongLong())}};
}

// Whether every word of `words` is in the title or a tag of the row.
bool matches(const QVariantList& row, const QStringList& words)
{
    // Title and tags are joined by spaces and the search words contain none, so a word cannot
    // match across two tags. It may match inside a longer one, as "cat" does in "scatter". Tags
    // that are not a JSON array leave only the title.
    const QString text = row.at(1).toString() + QLatin1Char(' ')
        + QJsonDocument::fromJson(row.at(2).toString().toUtf8()).toVariant().toStringList().join(QLatin1Char(' '));
    for (const QString& word : words) {
        if (!text.contains(word, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

} // namespace

void DevRestService::addGifRoutes()
{
    // The public GIF service's three calls: trending, search and by ids. They take its
    // access key and no token, and list the world's GIFs by position.
    const auto list = [this](RestRequest& request, const QString& mode) {
        if (request.queryItem(QStringLiteral("api_key")) != m_options.gifApiKey)
            RestError::raise(403, QStringLiteral("query item \"api_key\" is missing or unknown"));
        const qint64 limit = pagingItem(request, QStringLiteral("limit"), defaultGifPage, 1, largestGifPage);
        const qint64 offset = pagingItem(request, QStringLiteral("offset"), 0, 0, 4999);
        const QString rating = request.queryItem(QStringLiteral("rating")).toLower();
        // The last position in DevGifs::ratings() that is still listed. Without a rating that is
        // the end of the list; a rating not found there gives -1 and is refused below.
        const int mildest = rating.isEmpty() ? DevGifs::ratings().size() - 1 : DevGifs::ratings().indexOf(rating);
        if (mildest < 0)
            RestError::raise(400, QStringLiteral("query item \"rating\" must be y, g, pg, pg-13 or r"));
        // Stays empty for the other modes, and matches() accepts every row when there are no
        // words.
        QStringList words;
        if (mode == QLatin1String("search")) {
            words = request.queryItem(QStringLiteral("q")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                RestError::raise(400, QStringLiteral("query item \"q\" is missing"));
        }
        // Read in every mode, so ids also narrow a search or the trending list when given.
        const QStringList ids = request.queryItem(QStringLiteral("ids")).split(QLatin1Char(','), Qt::SkipEmptyParts);

        // All hits are gathered before the page is cut, because total_count needs their full
        // number. They keep the order of position, not that of the ids asked for.
        QList<QVariantList> hits;
        for (const QVariantList& row : request.db.query((QByteArray(gifColumns) + " ORDER BY position").constData())) {
            if (DevGifs::ratings().indexOf(row.at(3).toString()) <= mildest && matches(row, words)
                && (ids.isEmpty() || ids.contains(row.at(0).toString())))
                hits.append(row);
        }
        // Asked on each request, as main() sets the origin only once the service listens.
        const QString media = origin().toString() + QStringLiteral("/gif-media/");
        QJsonArray data;
        // With 30 hits, offset 25 and limit 25, this yields 5 entries: count is 5 and total_count
        // 30. An offset past the end gives an empty page.
        for (const QVariantList& row : hits.mid(int(offset), int(limit))) {
            const QString id = row.at(0).toString();
            data.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("gif")},
                {QStringLiteral("id"), id},
                {QStringLiteral("title"), row.at(1).toString()},
                {QStringLiteral("rating"), row.at(3).toString()},
                {QStringLiteral("images"),
                 QJsonObject{{QStringLiteral("original"),
                              rendition(media + id + QStringLiteral("/original.gif"), row.at(4), row.at(5), row.at(6))},
                             {QStringLiteral("fixed_width_downsampled"),
                              rendition(media + id + QStringLiteral("/downsampled.gif"), row.at(7), row.at(8), row.at(9))}}}});
        }
        return jsonAnswer(QJsonObject{
            {QStringLiteral("data"), data},
            {QStringLiteral("pagination"),
             QJsonObject{{QStringLiteral("total_count"), hits.size()},
                         {QStringLiteral("count"), data.size()},
                         {QStringLiteral("offset"), offset}}},
            {QStringLiteral("meta"), QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("msg"), QStringLiteral("OK")}}}});
    };
    // The routes hold copies of the lambda, since the local one ends with this method.
    addOpen("GET", QStringLiteral("/v1/gifs"), [list](RestRequest& request) {
        // Checked here because the shared listing takes missing ids as no limit.
        if (request.queryItem(QStringLiteral("ids")).isEmpty())
            RestError::raise(400, QStringLiteral("query item \"ids\" is missing"));
        return list(request, QStringLiteral("ids"));
    });
    addOpen("GET", QStringLiteral("/v1/gifs/(trending|search)"),
            [list](RestRequest& request) { return list(request, request.captures.at(0)); });

    // The path must stay in step with the links built in the listing. The pattern admits just two
    // rendition names, so the column comes from one of two fixed statements and only the id is
    // bound as a value.
    addOpen("GET", QStringLiteral("/gif-media/([^/]+)/(original|downsampled)\\.gif"), [](RestRequest& request) {
        const QVariant picture = request.captures.at(1) == QLatin1String("original")
            ? request.db.value("SELECT original FROM gifs WHERE id = ?", {request.captures.at(0)})
            : request.db.value("SELECT downsampled FROM gifs WHERE id = ?", {request.captures.at(0)});
        if (picture.isNull())
            RestError::raise(404, QStringLiteral("no GIF %1").arg(request.captures.at(0)));
        NuvvTest::TestAnswer answer = NuvvTest::TestAnswer::withStatus(200, picture.toByteArray());
        answer.contentType = "image/gif";
        return answer;
    });
}
