/*
 * Turns one entry of the world's GIF list into one row of the table gifs. seed() checks the id,
 * tags and rating first, then has readGif() load each named file and measure it, and inserts
 * everything with a single statement. Every check raises before that INSERT, so a refused entry
 * adds no row. The picture bytes go into the database, so the files are not needed again to serve
 * the row.
 */
#include "devgifs.h"

#include "resterror.h"
#include "restrequest.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace DevGifs {

namespace {

struct GifFile
{
    QByteArray bytes;
    QSize size;
};

// Returns the whole file with the size its header declares. Asking the reader for format and size
// decodes no frames, so damage further into the picture goes unnoticed here.
GifFile readGif(const QDir& folder, const QString& name)
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        RestError::raise(400, QStringLiteral("cannot read %1: %2").arg(name, file.errorString()));
    GifFile gif{file.readAll(), QSize()};
    QBuffer buffer(&gif.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format comes from the content, not the file name: a PNG named cat.gif is refused.
    if (reader.format() != "gif" || !reader.size().isValid())
        RestError::raise(400, QStringLiteral("%1 is no GIF picture").arg(name));
    gif.size = reader.size();
    return gif;
}

} // namespace

// The order carries meaning: a smaller index is a milder rating, so "pg" at 2 ranks below "r" at
// 4. The list is built on the first call and lives until the program ends, so the reference stays
// valid.
const QStringList& ratings()
{
    static const QStringList mildestFirst = {QStringLiteral("y"), QStringLiteral("g"), QStringLiteral("pg"),
                                             QStringLiteral("pg-13"), QStringLiteral("r")};
    return mildestFirst;
}

void seed(DevDatabase::Transaction& db, const QJsonObject& entry, int position, const QDir& worldFolder)
{
    static const QRegularExpression idForm(QStringLiteral("^[A-Za-z0-9_-]+$"));
    const QString id = RestRequest::text(entry, QStringLiteral("id"));
    // The id is a path segment of the GIF's links, and the client reads it back from there.
    if (!idForm.match(id).hasMatch())
        RestError::raise(400, QStringLiteral("field \"id\" may hold only letters, digits, \"-\" and \"_\""));
    // Asking first gives an error that names the id; the query also sees rows inserted earlier in
    // this transaction.
    if (!db.value("SELECT id FROM gifs WHERE id = ?", {id}).isNull())
        RestError::raise(400, QStringLiteral("the GIF id %1 is taken").arg(id));
    const QStringList tags =
        RestRequest::texts(RestRequest::optionalArray(entry, QStringLiteral("tags")), QStringLiteral("tags"));
    const QString rating = RestRequest::optionalText(entry, QStringLiteral("rating"), QStringLiteral("g"));
    // The comparison is exact, so "PG" is refused; a missing rating has already become "g".
    if (!ratings().contains(rating))
        RestError::raise(400, QStringLiteral("field \"rating\" must be y, g, pg, pg-13 or r"));
    const GifFile original = readGif(worldFolder, RestRequest::text(entry, QStringLiteral("original")));
    // Without a "downsampled" file the same bytes and size fill both sets of columns.
    const GifFile downsampled = entry.contains(QStringLiteral("downsampled"))
        ? readGif(worldFolder, RestRequest::text(entry, QStringLiteral("downsampled")))
        : original;
    // The tags become one compact JSON text, such as ["cat","fun"], or [] when there are none.
    db.exec("INSERT INTO gifs (id, position, title, tags, rating, original, original_width, original_height, "
            "downsampled, downsampled_width, downsampled_height) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, position, RestRequest::optionalText(entry, QStringLiteral("title")),
             QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(tags)).toJson(QJsonDocument::Compact)), rating,
             original.bytes, original.size.width(), original.size.height(), downsampled.bytes,
             downsampled.size.width(), downsampled.size.height()});
}

} // namespace DevGifs
