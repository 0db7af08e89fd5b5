/*
 * Checks what StickersController makes of the sticker catalogues in the compiled-in resources:
 * categories, stickers, the recent list and the placeholder for unknown stickers. Each test builds
 * its own controller for a language; the constructor loads the catalogues, and the lookups then
 * give default values for what is not there. Recent stickers go in and out as texts of category
 * and sticker number, such as 1_4 for sticker 4 of category 1.
 */
#include "testmain.h"

#include "logcapture.h"
#include "stickerscontroller.h"
#include "storage/stickerevent.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>

using Category = StickersCategory::Category;

namespace {

// Reads the name straight from the resources, past the controller, for an independent expected
// value. Gives an empty text if the file cannot be opened or holds no name.
QString catalogueName(const QString& language, const QString& set)
{
    QFile file(QString(":/nuvv_controllers/resources/stickers/json/%1/stickers_category_%2.json").arg(language, set));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QJsonDocument::fromJson(file.readAll()).object().value("name").toString();
}

// ids(0, 3) gives 0_0, 0_1 and 0_2. Category 0 needs stickers with these numbers, or the
// controller drops the ids.
QStringList ids(int first, int count)
{
    QStringList ids;
    for (int i = first; i < first + count; ++i)
        ids << QString("0_%1").arg(i);
    return ids;
}

EventStorage::StickerEvent stickerEvent(int categoryId, int stickerId)
{
    EventStorage::StickerEvent event;
    event.setCategoryId(categoryId);
    event.setStickerId(stickerId);
    return event;
}

} // namespace

class TestStickersController : public QObject
{
    Q_OBJECT

private slots:
    void theLanguageChoosesTheCatalogues_data()
    {
        QTest::addColumn<QString>("language");
        // The directory whose catalogue must be used. Languages match by their full name: "pt"
        // does not find pt_BR and falls back to English, as an empty or unknown language does.
        QTest::addColumn<QString>("folder");
        QTest::newRow("German") << "de" << "de";
        QTest::newRow("English") << "en" << "en";
        QTest::newRow("no language") << "" << "en";
        QTest::newRow("unknown language") << "xx" << "en";
        QTest::newRow("language without its country") << "pt" << "en";
        QTest::newRow("Brazilian Portuguese") << "pt_BR" << "pt_BR";
    }

    void theLanguageChoosesTheCatalogues()
    {
        QFETCH(QString, language);
        QFETCH(QString, folder);
        const QString name = catalogueName(folder, "cats");
        // Without this, a wrong path would give an empty expected name, which an empty name from
        // the controller would match.
        QVERIFY(!name.isEmpty());
        QCOMPARE(StickersController(language, nullptr).category(int(Category::Cats)).name, name);
    }

    // Fixed texts, because comparing with the catalogue files would also pass if both languages
    // had the same content.
    void germanAndEnglishDiffer()
    {
        QCOMPARE(StickersController("de", nullptr).category(int(Category::Cats)).name, QString("Katzen"));
        QCOMPARE(StickersController("en", nullptr).category(int(Category::Cats)).name, QString("Cats"));
        QCOMPARE(StickersController("de", nullptr).sticker(1, 0).title, QString("Fröhliche Katze"));
    }

    void visibleCategoriesInLoadingOrder()
    {
        StickersController controller("en", nullptr);
        QList<Category> order;
        for (const StickersCategory& category : controller.categories()) {
            order << category.category;
            QCOMPARE(category.id, int(category.category));
            QVERIFY(category.visible);
        }
        // Recent comes first and the rest do not follow their ids: Cats has id 1 but comes ninth.
        QCOMPARE(order, QList<Category>({Category::Recent, Category::Words, Category::Gods, Category::Tigers,
                                         Category::CatAndMouse, Category::BabyAnimals, Category::BestFriends,
                                         Category::Dogs, Category::Cats, Category::RobinNuvv}));
        const StickersCategory recent = controller.categories().first();
        QCOMPARE(recent.name, QString("Recent"));
        QCOMPARE(recent.activeUrl, QString(":/nuvv_controllers/resources/recents_color.svg"));
        QVERIFY(QFile::exists(recent.url));
        QVERIFY(QFile::exists(recent.activeUrl));
        QCOMPARE(QMetaEnum::fromType<Category>().valueToKey(int(Category::CatAndMouse)), "CatAndMouse");
    }

    void hiddenCategoriesAreNotLoaded()
    {
        StickersController controller("en", nullptr);
        const StickersCategory christmas = controller.category(int(Category::Christmas));
        // A category that is not loaded gives a default object, whose id of -2 differs from the -1
        // of the recent stickers.
        QCOMPARE(christmas.id, -2);
        QCOMPARE(christmas.category, Category::Invalid);
        QVERIFY(christmas.name.isEmpty());
        QVERIFY(!christmas.visible);
        QVERIFY(controller.stickers(int(Category::Christmas)).isEmpty());
        QVERIFY(controller.stickers(int(Category::Animated)).isEmpty());
    }

    void stickersAreResourcePaths()
    {
        StickersController controller("en", nullptr);
        const Sticker sticker = controller.sticker(1, 4);
        QCOMPARE(sticker.categoryId, 1);
        QCOMPARE(sticker.stickerId, 4);
        QVERIFY(sticker.url.startsWith(":/"));
        QVERIFY(!sticker.title.isEmpty());
        // A missing sticker gives a default Sticker, recognisable by its category id of -1.
        QCOMPARE(controller.sticker(1, 999), Sticker());
        QCOMPARE(controller.sticker(1, 999).categoryId, -1);

        int pictures = 0;
        for (const StickersCategory& category : controller.categories()) {
            // Starting at -1 lets sticker 0 come first; strictly rising numbers also rule out
            // duplicates.
            int previous = -1;
            for (const Sticker& sticker : controller.stickers(category.id)) {
                QVERIFY(sticker.stickerId > previous);
                previous = sticker.stickerId;
                // Loading proves more than existence: a file that cannot be decoded gives a null
                // image.
                QVERIFY2(!QImage(sticker.url).isNull(), qPrintable(sticker.url));
                ++pictures;
            }
            if (category.category != Category::Recent) {
                QVERIFY(!controller.stickers(category.id).isEmpty());
                // mid(3) cuts "qrc" off "qrc:/path" and leaves the ":/path" form that QFile
                // understands.
                QVERIFY(QFile::exists(category.url.mid(3)));
                QVERIFY(QFile::exists(category.activeUrl.mid(3)));
                QVERIFY(QFile::exists(category.hoverUrl.mid(3)));
            }
        }
        // Guards against loops that ran over next to nothing and so checked nothing.
        QVERIFY(pictures > 100);
    }

    void recentsFromTheSettings()
    {
        StickersController controller("en", nullptr);
        QVERIFY(controller.stickers(-1).isEmpty());
        // 99_1 names no existing sticker and is dropped; the others keep their order.
        controller.setRecentStickerIds({"1_4", "5_0", "99_1"});
        QCOMPARE(controller.stickers(-1).size(), 2);
        QCOMPARE(controller.recentStickerIds(), QStringList({"1_4", "5_0"}));

        // Each call replaces the list. An id needs exactly two numbers with one underscore between
        // them, so just 2_2 is left.
        controller.setRecentStickerIds({"a_b", "1_2_3", "", "1_", "_4", "2_2"});
        QCOMPARE(controller.recentStickerIds(), QStringList({"2_2"}));

        // The list holds 24 at most. Of thirty ids the front ones, 0_0 to 0_23, stay, since the
        // front is where the latest stickers are.
        QStringList stored = ids(0, 30);
        controller.setRecentStickerIds(stored);
        QCOMPARE(controller.recentStickerIds(), stored.mid(0, 24));

        controller.setRecentStickerIds({});
        QVERIFY(controller.stickers(-1).isEmpty());
    }

    void sentStickersMoveToTheFront()
    {
        StickersController controller("en", nullptr);
        controller.setRecentStickerIds({"5_0", "1_4", "2_2"});
        controller.addRecentSticker(controller.sticker(1, 4));
        QCOMPARE(controller.recentStickerIds(), QStringList({"1_4", "5_0", "2_2"}));

        // With a full list the new sticker pushes out the last: 0_24 comes first, then 0_0 to
        // 0_22, and 0_23 is gone.
        controller.setRecentStickerIds(ids(0, 24));
        controller.addRecentSticker(controller.sticker(0, 24));
        QStringList expected = QStringList("0_24") + ids(0, 23);
        QCOMPARE(controller.recentStickerIds(), expected);
    }

    void unknownStickersShareOnePlaceholder()
    {
        StickersController controller("en", nullptr);
        // The result keeps the event's own numbers although no such sticker exists; just the title
        // and picture are substitutes.
        const Sticker unknown = controller.stickerForEvent(stickerEvent(42, 7));
        QCOMPARE(unknown.categoryId, 42);
        QCOMPARE(unknown.stickerId, 7);
        QCOMPARE(unknown.title, QString("Unknown sticker"));
        QVERIFY(!unknown.animated);
        QVERIFY(!unknown.url.isEmpty());
        QCOMPARE(controller.stickerForEvent(stickerEvent(43, 1)).url, unknown.url);

        // The card with "Update" written in red below its top.
        const QImage card(":/nuvv_controllers/resources/stickers/empty_sticker_unknown.png");
        const QImage placeholder(unknown.url);
        QCOMPARE(placeholder.size(), card.size());
        // Counts clearly red pixels in rows 70 to 99. The wide colour limits allow for blended
        // letter edges, and the low threshold for differences between fonts.
        int red = 0;
        for (int y = 70; y < 100; ++y) {
            for (int x = 0; x < placeholder.width(); ++x) {
                const QColor colour = placeholder.pixelColor(x, y);
                if (colour.red() > 200 && colour.green() < 100 && colour.blue() < 100)
                    ++red;
            }
        }
        QVERIFY(red > 20);

        const Sticker known = controller.stickerForEvent(stickerEvent(1, 4));
        QCOMPARE(known.url, controller.sticker(1, 4).url);
    }

    void stickerSizes()
    {
        StickersController controller("en", nullptr);
        // No sticker at all gives an invalid size, while a sticker whose picture is missing gives
        // 0 by 0, which QSize counts as valid.
        QVERIFY(!controller.stickerSize(Sticker()).isValid());
        const Sticker cat = controller.sticker(1, 4);
        QCOMPARE(controller.stickerSize(cat), QImage(cat.url).size());
        // The copy keeps the numbers of a sticker measured just before, so the size has to follow
        // from the url.
        Sticker missing = cat;
        missing.url = ":/nothing.png";
        QCOMPARE(controller.stickerSize(missing), QSize(0, 0));
    }

    void aMalformedCatalogueIsSkippedWithAWarning()
    {
        // Must exist before the controller, whose constructor already loads and logs.
        NuvvTest::LogCapture log;
        StickersController controller("zz", nullptr);
        QCOMPARE(log.messages().size(), 1);
        QVERIFY(log.messages().first().startsWith("warning: "));
        QVERIFY(log.messages().first().contains("stickers_category_words.json"));

        // Recent and the cats are left: the broken words catalogue adds no category and does not
        // stop the others from loading.
        QCOMPARE(controller.categories().size(), 2);
        const StickersCategory cats = controller.categories().at(1);
        QCOMPARE(cats.name, QString("Test cats"));
        QCOMPARE(cats.url, QString("qrc:/nuvv_controllers/resources/stickers/cats/menu_icons/cats_normal.svg"));
        // Ascending numbers; of two with one number the later counts; "QRC" is a scheme too.
        const QList<Sticker> stickers = controller.stickers(1);
        QCOMPARE(stickers.size(), 2);
        QCOMPARE(stickers.at(0).title, QString("First"));
        QCOMPARE(stickers.at(1).title, QString("Second again"));
        QCOMPARE(stickers.at(1).url, QString(":/nuvv_controllers/resources/stickers/cats/sticker_1_3.png"));
        // Category 5 has stickers in English, as 5_0 shows in recentsFromTheSettings(), so gaps
        // are not filled from there.
        QVERIFY(controller.stickers(5).isEmpty());
    }

    void loadsOnlyOnce()
    {
        StickersController controller("de", nullptr);
        // The constructor has loaded German already, so this call changes nothing: the name stays
        // German and the ten categories are not added a second time.
        controller.loadCache("en");
        QCOMPARE(controller.category(1).name, QString("Katzen"));
        QCOMPARE(controller.categories().size(), 10);
    }
};

NUVV_TEST_MAIN(TestStickersController)
#include "tst_stickerscontroller.moc"
