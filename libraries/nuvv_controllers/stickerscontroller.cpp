/*
 * Loads the sticker categories and their stickers from JSON catalogues in the resources, then
 * answers lookups by category and sticker number. m_categories holds the categories in loading
 * order with Recent first; m_stickers maps a category number to its stickers, and the recents sit
 * in it under -1. The constructor loads the catalogues, which setRecentStickerIds() depends on,
 * since it looks up each stored id. An event whose sticker is not found gets a placeholder
 * picture, drawn at first need into a temporary file.
 */
#include "stickerscontroller.h"

#include "cataloguefile.h"
#include "storage/stickerevent.h"
#include "util/fonts.h"

#include <QDir>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QTemporaryFile>

namespace {

const QString stickerCatalogueFolder = QStringLiteral(":/nuvv_controllers/resources/stickers/json/%1/");
const QString recentStickersIcon = QStringLiteral(":/nuvv_controllers/resources/recents_white.svg");
const QString recentStickersActiveIcon = QStringLiteral(":/nuvv_controllers/resources/recents_color.svg");
const QString unknownStickerCard = QStringLiteral(":/nuvv_controllers/resources/stickers/empty_sticker_unknown.png");
// Has the same value as StickersCategory::Category::Recent, so category() finds the record and
// stickers() the list under one number.
constexpr int recentStickersCategory = -1;
constexpr int maxRecentStickers = 24;

// In loading order.
const char* const stickerCatalogueFiles[] = {
    "stickers_category_christmas.json",  "stickers_category_words.json",
    "stickers_category_gods.json",       "stickers_category_tigers.json",
    "stickers_category_cat_and_mouse.json", "stickers_category_baby_animals.json",
    "stickers_category_best_friends.json", "stickers_category_dogs.json",
    "stickers_category_cats.json",       "stickers_category_robinnuvv.json",
    "stickers_category_animated.json",
};

// A missing key or a value that is not a string gives an empty string, not an error.
QString stickerString(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// "qrc:/x/y.png" -> ":/x/y.png"
QString stickerResourcePath(QString url)
{
    if (url.startsWith(QLatin1String("qrc"), Qt::CaseInsensitive))
        url.remove(0, 3);
    return url;
}

StickersCategory recentStickersCategoryRecord()
{
    StickersCategory recent;
    // A free function has no tr() of its own; going through the class also puts the text in its
    // translation context.
    recent.name = StickersController::tr("Recent");
    recent.description = StickersController::tr("Recent category");
    recent.url = recentStickersIcon;
    recent.activeUrl = recentStickersActiveIcon;
    recent.hoverUrl = recentStickersIcon;
    recent.id = recentStickersCategory;
    recent.category = StickersCategory::Category::Recent;
    recent.visible = true;
    return recent;
}

QString writeUnknownStickerImage(QTemporaryFile& file)
{
    // Opening is what creates the file and gives it a name.
    if (!file.open())
        return QString();
    QPixmap picture(unknownStickerCard);
    {
        // The inner block ends the painter before the picture is saved; a pixmap should not be
        // saved while it is still being painted on.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const int width = picture.width();
        painter.setPen(QColor(255, 21, 0));
        painter.setFont(Fonts::bold15());
        // The three lines of text are centred over the full width in rows that meet without
        // overlapping: 70 to 100, 100 to 120 and 120 to 140.
        painter.drawText(QRect(0, 70, width, 30), Qt::AlignHCenter, StickersController::tr("Update"));
        painter.setPen(QColor(123, 123, 123));
        painter.setFont(Fonts::bold9());
        painter.drawText(QRect(0, 100, width, 20), Qt::AlignHCenter, StickersController::tr("to see this"));
        painter.drawText(QRect(0, 120, width, 20), Qt::AlignHCenter, StickersController::tr("sticker"));
    }
    // On success the file stays open, because unknownStickerImage() takes an open file as the sign
    // that the picture is ready. On failure it is closed, so the next call tries again.
    if (!picture.save(file.fileName(), "PNG")) {
        file.close();
        file.remove();
        return QString();
    }
    return file.fileName();
}

} // namespace

StickersController::StickersController(const QString& language, QObject* parent)
    : QObject(parent)
{
    loadCache(language);
}

void StickersController::loadCache(const QString& language)
{
    // The Recent record is added on every load, so the list is never empty afterwards, even if no
    // catalogue could be used. A second call with another language therefore changes nothing.
    if (!m_categories.isEmpty())
        return;
    QString folder = stickerCatalogueFolder.arg(language);
    // An empty language is tested separately, because the path built from it would point at the
    // json folder itself and could pass the exists() test.
    if (language.isEmpty() || !QDir(folder).exists())
        folder = stickerCatalogueFolder.arg(QStringLiteral("en"));

    m_categories.append(recentStickersCategoryRecord());
    for (const char* fileName : stickerCatalogueFiles) {
        const QJsonObject root = CatalogueFile::read(folder + QLatin1String(fileName));
        // A catalogue without a true "visible" is left out along with its stickers. Lookups then
        // miss them, so events naming them get the placeholder and stored recents drop them.
        if (!root.value(QLatin1String("visible")).toBool())
            continue;
        StickersCategory category;
        category.id = root.value(QLatin1String("id")).toInt();
        // The number from the file is used directly as the enum value, and category() compares
        // against it. A new catalogue needs an id that matches the enum.
        category.category = static_cast<StickersCategory::Category>(category.id);
        category.name = stickerString(root, "name");
        category.description = stickerString(root, "description");
        category.url = stickerString(root, "url");
        category.activeUrl = stickerString(root, "activeUrl");
        category.hoverUrl = stickerString(root, "hoverUrl");
        category.visible = true;
        category.animated = root.value(QLatin1String("animated")).toBool();
        m_categories.append(category);

        // The map sorts by sticker number and keeps the last of equal numbers: ids 3, 1, 3 in the
        // file give 1 and then the second 3.
        QMap<int, Sticker> byNumber;
        const QJsonArray stickers = root.value(QLatin1String("stickers")).toArray();
        for (const QJsonValue& value : stickers) {
            const QJsonObject object = value.toObject();
            Sticker sticker;
            sticker.stickerId = object.value(QLatin1String("id")).toInt();
            sticker.url = stickerResourcePath(stickerString(object, "url"));
            sticker.title = stickerString(object, "title");
            sticker.categoryId = category.id;
            sticker.animated = category.animated;
            byNumber.insert(sticker.stickerId, sticker);
        }
        m_stickers.insert(category.id, byNumber.values());
    }
}

QList<StickersCategory> StickersController::categories() const
{
    return m_categories;
}

StickersCategory StickersController::category(int id) const
{
    for (const StickersCategory& category : m_categories) {
        if (int(category.category) == id)
            return category;
    }
    // An unknown number gives the invalid category, so the caller has to check for it.
    return StickersCategory();
}

QList<Sticker> StickersController::stickers(int categoryId) const
{
    return m_stickers.value(categoryId);
}

Sticker StickersController::sticker(int categoryId, int stickerId) const
{
    for (const Sticker& sticker : m_stickers.value(categoryId)) {
        if (sticker.stickerId == stickerId)
            return sticker;
    }
    return Sticker();
}

Sticker StickersController::stickerForEvent(const EventStorage::StickerEvent& event) const
{
    Sticker found = sticker(event.categoryId(), event.stickerId());
    // A failed lookup returns a default Sticker, whose numbers are both -1.
    if (found.categoryId >= 0 && found.stickerId >= 0)
        return found;
    Sticker placeholder;
    placeholder.url = unknownStickerImage();
    placeholder.title = tr("Unknown sticker");
    // The placeholder keeps the numbers of the event, so it still compares equal to the sticker
    // that was sent. Its url is empty if the picture could not be written.
    placeholder.categoryId = event.categoryId();
    placeholder.stickerId = event.stickerId();
    return placeholder;
}

QSize StickersController::stickerSize(const Sticker& sticker) const
{
    if (sticker.categoryId < 0 || sticker.stickerId < 0)
        return QSize();
    // The header tells the size of most formats; a picture is decoded only for the others.
    QImageReader reader(sticker.url);
    const QSize size = reader.size();
    // A picture that cannot be read gives 0 x 0, whereas a sticker with negative numbers gives the
    // invalid QSize above.
    return size.isValid() ? size : reader.read().size();
}

void StickersController::addRecentSticker(const Sticker& sticker)
{
    QList<Sticker> recents = m_stickers.value(recentStickersCategory);
    // Stickers are equal when both numbers match, so one that is sent again moves to the front
    // instead of appearing twice.
    recents.removeAll(sticker);
    recents.prepend(sticker);
    // The list grows by one at most, so one removal is enough: a new sticker turns 24 into 25 and
    // the oldest goes, while a repeated one goes from 24 to 23 and back to 24.
    if (recents.size() > maxRecentStickers)
        recents.removeLast();
    m_stickers.insert(recentStickersCategory, recents);
}

QStringList StickersController::recentStickerIds() const
{
    QStringList ids;
    for (const Sticker& sticker : m_stickers.value(recentStickersCategory))
        ids << QStringLiteral("%1_%2").arg(sticker.categoryId).arg(sticker.stickerId);
    return ids;
}

void StickersController::setRecentStickerIds(const QStringList& ids)
{
    QList<Sticker> recents;
    // The limit applies before the ids are checked, so a bad id uses up a place: 30 ids with 2
    // unknown ones among the first 24 leave 22 recents.
    for (const QString& id : ids.mid(0, maxRecentStickers)) {
        const QStringList numbers = id.split(QLatin1Char('_'));
        if (numbers.size() != 2)
            continue;
        // Text that is no number would otherwise name sticker 0 of category 0.
        bool categoryOk = false;
        bool stickerOk = false;
        const int categoryId = numbers.at(0).toInt(&categoryOk);
        const int stickerId = numbers.at(1).toInt(&stickerOk);
        if (!categoryOk || !stickerOk)
            continue;
        // Ids that the loaded catalogues do not know are dropped, and recentStickerIds() will not
        // return them afterwards.
        const Sticker known = sticker(categoryId, stickerId);
        if (known.categoryId >= 0 && known.stickerId >= 0)
            recents << known;
    }
    // Replaces the whole list, so recents added before this call are lost unless their ids are in
    // the argument.
    m_stickers.insert(recentStickersCategory, recents);
}

QString StickersController::unknownStickerImage()
{
    // Static, so all controllers share one picture. It has to outlive this call because only the
    // path is returned, and QTemporaryFile deletes the file when it is destroyed.
    static QTemporaryFile file;
    if (file.isOpen())
        return file.fileName();
    return writeUnknownStickerImage(file);
}
