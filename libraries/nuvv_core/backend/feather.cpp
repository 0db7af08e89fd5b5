/*
 * Maps a level key to what the interface shows: the constructor takes the number out of the key
 * and loads both badge icons, and the other methods work out texts, colours and sizes on demand.
 * Invite counts and colours are found by the whole key, sizes by the number, so "LEVEL3" counts as
 * level 3 but finds no table row, unlike "LEVEL03". The level table and the size array are shared
 * by all objects and stay unchanged once built.
 */
#include "backend/feather.h"

#include <QFile>
#include <QHash>

#include <iterator>

// Resources of a static library must be registered by name, at global scope.
static void initLevelResources()
{
    Q_INIT_RESOURCE(nuvv_core_levels);
}

namespace Backend {

namespace {

struct LevelRow
{
    QString title;
    QString invites;
    QColor color;
};

// Built once, at first use; the titles keep the language of that moment.
const QHash<QString, LevelRow>& levelTable()
{
    static const QHash<QString, LevelRow> table{
        {QStringLiteral("LEVEL01"), {Feather::tr("the Silver Feather"), QStringLiteral("2"), QColor(0xb6, 0xb9, 0xbf)}},
        {QStringLiteral("LEVEL02"), {Feather::tr("the Blue Feather"), QStringLiteral("10"), QColor(0x61, 0xc2, 0xf2)}},
        {QStringLiteral("LEVEL03"), {Feather::tr("the Green Feather"), QStringLiteral("20"), QColor(0x74, 0xc3, 0x1a)}},
        {QStringLiteral("LEVEL04"), {Feather::tr("the Red Feather"), QStringLiteral("50"), QColor(0xed, 0x51, 0x45)}},
        {QStringLiteral("LEVEL05"), {Feather::tr("the Pink Feather"), QStringLiteral("100"), QColor(0xdf, 0x00, 0x74)}},
        {QStringLiteral("LEVEL06"), {Feather::tr("a Golden Feather"), QStringLiteral("200"), QColor(0xff, 0x82, 0x01)}},
        {QStringLiteral("LEVEL07"), {Feather::tr("two Golden Feathers"), QStringLiteral("500"), QColor(0xff, 0x82, 0x01)}},
        {QStringLiteral("LEVEL08"), {Feather::tr("the Zubb Hat"), QStringLiteral("1000"), QColor(0xdf, 0x00, 0x75)}},
    };
    return table;
}

// Badge sizes per place of use: level 7 shows two feathers, level 8 a hat.
struct UseSizes
{
    QSize level7;
    QSize level8;
    QSize other;
};

// Indexed by the use number, so inserting or moving a row changes the meaning of the uses after it
// and of notificationUse.
const UseSizes useSizes[] = {
    {{11, 16}, {17, 10}, {9, 16}},
    {{17, 24}, {14, 14}, {14, 24}},
    {{18, 26}, {28, 16}, {14, 24}},
    {{19, 28}, {31, 18}, {16, 28}},
    {{24, 28}, {32, 20}, {24, 28}},
    {{40, 44}, {70, 44}, {40, 44}},
    {{24, 26}, {24, 26}, {24, 26}},
};
const int notificationUse = 6;

QIcon levelIcon(const QString& name)
{
    // The static initialiser runs once, before the first path is looked up; the comma operator
    // turns the void call into a value to store.
    static const bool resourcesReady = (initLevelResources(), true);
    Q_UNUSED(resourcesReady)
    const QString path = QStringLiteral(":/nuvv_core/backend/resources/levels/%1.svg").arg(name);
    // A missing file gives a null icon, which callers can test for.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

bool registerMetaType()
{
    qRegisterMetaType<Feather>("Backend::Feather");
    return true;
}

} // namespace

Feather::Feather(const QString& key)
    : m_key(key)
    , m_level(levelFromKey(key))
{
    // The static makes the registration run once per process, when the first Feather is built.
    static const bool registered = registerMetaType();
    Q_UNUSED(registered)
    if (m_level >= 1) {
        // "LEVEL03" looks for LEVEL03.svg and LEVEL03_EXT.svg; for a number below 1 both icons
        // stay null.
        m_icon = levelIcon(key);
        m_extIcon = levelIcon(key + QStringLiteral("_EXT"));
    }
}

bool Feather::isValid() const
{
    return m_level > 0;
}

QString Feather::name() const
{
    return tr("LEVEL%1").arg(m_level);
}

QString Feather::requirementText() const
{
    return tr("%1+ successful invites").arg(threshold(m_key));
}

QString Feather::text() const
{
    if (m_level <= 0)
        return QString();
    const QString levelName = name();
    return levelName.isEmpty() ? requirementText() : levelName + QStringLiteral(" - ") + requirementText();
}

QSize Feather::iconSize(int use) const
{
    if (use < 0 || use >= int(std::size(useSizes)))
        return QSize();
    // For this use an unknown level has no size; for the other uses it gets the size of an
    // ordinary feather.
    if (use == notificationUse && m_level <= 0)
        return QSize();
    const UseSizes& sizes = useSizes[use];
    // For use 4, level 3 gives 24 x 28 and level 8 gives 32 x 20.
    return m_level == 7 ? sizes.level7 : m_level == 8 ? sizes.level8 : sizes.other;
}

QPixmap Feather::iconPixmap(int use) const
{
    return m_icon.pixmap(iconSize(use));
}

QPixmap Feather::pixmap(int use) const
{
    return m_extIcon.pixmap(iconSize(use));
}

QString Feather::title(const QString& key)
{
    // value() gives a default row for an unknown key and adds nothing to the table.
    return levelTable().value(key).title;
}

QString Feather::threshold(const QString& key)
{
    return levelTable().value(key).invites;
}

QColor Feather::color(const QString& key)
{
    return levelTable().value(key).color;
}

int Feather::levelFromKey(const QString& key)
{
    bool ok = false;
    // "LEVEL08" leaves "08", which base 10 reads as 8; an empty key leaves nothing to convert and
    // ends as -1. remove() changes the string it is called on, hence the copy.
    const int level = QString(key).remove(QLatin1String("LEVEL")).toInt(&ok, 10);
    return ok ? level : -1;
}

} // namespace Backend
