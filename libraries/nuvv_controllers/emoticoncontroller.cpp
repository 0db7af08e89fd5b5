/*
 * Loads the emoticon and emoji catalogues from JSON resources and answers look-ups by key and by
 * category. The first call that needs the data runs loadCatalogues() through ensureLoaded(); it
 * fills one hash for text codes, one for emoji, and an index from category and order to key. The
 * picker reads the keys of a category from that index and turns each into a record with
 * emoticon(). The static helpers work on a record or a category alone and need no loaded
 * catalogue.
 */
#include "emoticoncontroller.h"

#include "cataloguefile.h"

#include <QFile>
#include <QIcon>
#include <QJsonObject>
#include <QMetaEnum>

using EmoticonCategory = EmoticonV2::Category;

namespace {

const QString emoticonFolder = QStringLiteral(":/nuvv_controllers/resources/emoticons/");
const QString emojiSet = QStringLiteral("emoji_32x32");
const QString animatedSet = QStringLiteral("animated");

EmoticonInfo parseEmoticonInfo(const QString& key, const QJsonObject& object)
{
    EmoticonInfo info;
    info.key = key;
    info.name = object.value(QLatin1String("name")).toString();
    info.shortname = object.value(QLatin1String("shortname")).toString();
    info.image = object.value(QLatin1String("image")).toString();
    info.animatedImage = object.value(QLatin1String("animatedImage")).toString();
    info.order = object.value(QLatin1String("order")).toInt();
    // A missing category reads as Invalid, which is 0. A name the enum lacks gives -1 instead, so
    // the two cases stay distinct.
    const QString category = object.value(QLatin1String("category")).toString(QStringLiteral("Invalid"));
    bool known = false;
    const int value = QMetaEnum::fromType<EmoticonCategory>().keyToValue(category.toLatin1().constData(), &known);
    info.category = static_cast<EmoticonCategory>(known ? value : -1);
    return info;
}

// "1f469-200d-2764-fe0f" -> the emoji's UTF-16 text; parts that read as 0 are left out.
QString emojiText(const QString& code)
{
    QString text;
    for (const QString& part : code.split(QLatin1Char('-'))) {
        // Text that is no hexadecimal number reads as 0 and is skipped below.
        const uint codePoint = part.toUInt(nullptr, 16);
        if (codePoint == 0)
            continue;
        // Code points above FFFF need two UTF-16 units: 1f469 becomes D83D DC69, while 200d, 2764
        // and fe0f take one each, so the example above gives five units.
        if (QChar::requiresSurrogates(codePoint)) {
            text += QChar(QChar::highSurrogate(codePoint));
            text += QChar(QChar::lowSurrogate(codePoint));
        } else {
            text += QChar(codePoint);
        }
    }
    return text;
}

struct CategoryTab
{
    QString icon;
    QString title;
};

// Built once at the first use and holding paths and titles only. Invalid, Regional and Modifier
// have no entry, and look-ups must cope with that.
const QHash<int, CategoryTab>& categoryTabs()
{
    static const QHash<int, CategoryTab> tabs = [] {
        const QString people = QStringLiteral("Smileys & People");
        const auto icon = [](const char* name) {
            return emoticonFolder + QLatin1String("category_icons/") + QLatin1String(name) + QLatin1String(".svg");
        };
        return QHash<int, CategoryTab>{
            {int(EmoticonCategory::Recent), {icon("recent"), people}},
            {int(EmoticonCategory::Emoticons), {icon("zubb"), QStringLiteral("Emoticons")}},
            {int(EmoticonCategory::People), {icon("people"), people}},
            {int(EmoticonCategory::Nature), {icon("nature"), QStringLiteral("Animals & Nature")}},
            {int(EmoticonCategory::Food), {icon("food"), QStringLiteral("Food & Drink")}},
            {int(EmoticonCategory::Activity), {icon("activity"), QStringLiteral("Activity")}},
            {int(EmoticonCategory::Travel), {icon("travel"), QStringLiteral("Travel & Places")}},
            {int(EmoticonCategory::Objects), {icon("objects"), QStringLiteral("Objects")}},
            {int(EmoticonCategory::Symbols), {icon("symbols"), QStringLiteral("Symbols")}},
            {int(EmoticonCategory::Flags), {icon("flags"), QStringLiteral("Flags")}},
        };
    }();
    return tabs;
}

} // namespace

EmoticonController::EmoticonController(const QString& language, QObject* parent)
    : QObject(parent)
    , m_language(language)
{
}

void EmoticonController::ensureLoaded() const
{
    // Other threads wait here until the first one has finished loading. The flag is set last, so
    // isLoaded() is true only once the hashes are filled.
    std::call_once(m_loaded, [this] {
        loadCatalogues();
        m_isLoaded = true;
    });
}

void EmoticonController::loadCatalogues() const
{
    QString path = emoticonFolder + QStringLiteral("json/emoticon_%1.json").arg(m_language);
    // The general file stands in only when the language has none; a language file that cannot be
    // parsed leaves the text emoticons empty.
    if (!QFile::exists(path))
        path = emoticonFolder + QStringLiteral("json/emoticon.json");
    const QJsonObject textEmoticons = CatalogueFile::read(path);
    for (auto it = textEmoticons.begin(); it != textEmoticons.end(); ++it) {
        // Lower-cased to match emoticon(), which lowers the key it is asked for. Codes that differ
        // only in case share one entry, and the later one stays.
        const QString key = it.key().toLower();
        const EmoticonInfo info = parseEmoticonInfo(key, it.value().toObject());
        m_textEmoticons.insert(key, info);
        index(info);
        m_maxKeyLength = qMax(m_maxKeyLength, key.length());
    }

    const QJsonObject emojis = CatalogueFile::read(emoticonFolder + QStringLiteral("json/emoji.json"));
    for (auto it = emojis.begin(); it != emojis.end(); ++it) {
        const EmoticonInfo info = parseEmoticonInfo(emojiText(it.key().toLower()), it.value().toObject());
        m_emojis.insert(info.key, info);
        index(info);
    }
}

void EmoticonController::index(const EmoticonInfo& info) const
{
    // The order is the map key, so the values come out sorted by it. Of two entries with the same
    // order in one category the one indexed last stays listed; both are still found by key.
    m_categoryIndex[int(info.category)].insert(info.order, info.key);
}

EmoticonInfo EmoticonController::emoticon(const QString& key) const
{
    ensureLoaded();
    const auto text = m_textEmoticons.constFind(key.toLower());
    // A text entry of category Invalid is passed over, and the key is then tried as an emoji.
    if (text != m_textEmoticons.constEnd() && text->category != EmoticonCategory::Invalid)
        return *text;
    return m_emojis.value(key);
}

QStringList EmoticonController::emoticonsOfCategory(EmoticonCategory category) const
{
    ensureLoaded();
    return m_categoryIndex.value(int(category)).values();
}

void EmoticonController::setCategoryEmoticons(EmoticonCategory category, const QStringList& keys)
{
    // Loading must come first: run later, it would write the catalogue's keys over the ones set
    // here.
    ensureLoaded();
    QMap<int, QString>& positions = m_categoryIndex[int(category)];
    // With a, b, c stored at 0 to 2, the list x, y leaves x, y, c.
    for (int i = 0; i < keys.size(); ++i)
        positions.insert(i, keys.at(i));
}

void EmoticonController::replaceCategoryEmoticons(EmoticonCategory category, const QStringList& keys)
{
    ensureLoaded();
    m_categoryIndex.remove(int(category));
    setCategoryEmoticons(category, keys);
}

QString EmoticonController::imagePath(const EmoticonInfo& info)
{
    // A record without a key or with category Invalid is looked for in the animated set, like the
    // text emoticons.
    const bool emoji = !info.key.isEmpty() && info.category != EmoticonCategory::Invalid
        && info.category != EmoticonCategory::Emoticons;
    return emoticonFolder + (emoji ? emojiSet : animatedSet) + QLatin1Char('/') + info.image;
}

QString EmoticonController::animatedImagePath(const EmoticonInfo& info)
{
    if (info.animatedImage.isEmpty())
        return QString();
    return emoticonFolder + animatedSet + QLatin1Char('/') + info.animatedImage;
}

QString EmoticonController::toolTip(const EmoticonInfo& info)
{
    // Both texts go into one arg() call, so a percent sign with a digit inside the name is not
    // taken for a placeholder.
    if (info.category == EmoticonCategory::Emoticons)
        return QStringLiteral("%1: %2").arg(info.name, info.key);
    return info.name;
}

QIcon EmoticonController::categoryIcon(EmoticonCategory category)
{
    // The icon is made at each call: a static one would outlive the application's icon
    // engines.
    const auto tab = categoryTabs().constFind(int(category));
    return tab == categoryTabs().constEnd() ? QIcon() : QIcon(tab->icon);
}

QString EmoticonController::categoryTitle(EmoticonCategory category)
{
    return categoryTabs().value(int(category)).title;
}

int EmoticonController::maxKeyLength() const
{
    // Without loading first the length would still be 0.
    ensureLoaded();
    return m_maxKeyLength;
}

int EmoticonController::frameInterval() const
{
    return m_frameInterval;
}
