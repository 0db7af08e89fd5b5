/*
 * Checks how emoticon codes and emoji resolve to records, how categories are listed and changed,
 * and which picture files go with them. The tests build a controller for a language code, ask it
 * for keys through emoticon() or for whole categories, and compare the fields of the records they
 * get. A look-up answers at once, but the first one on a controller also reads the catalogues, so
 * warnings about them appear then and not at construction. Where a count or a length is expected,
 * it is partly worked out from the same JSON resources.
 */
#include "testmain.h"

#include "emoticoncontroller.h"
#include "logcapture.h"

#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

using EmoticonV2::Category;

namespace {

// A file that can't be opened and JSON that can't be parsed both end as an empty object. Callers
// therefore need a check of their own that something was read, such as the count of 58 codes in
// namesFollowTheLanguage().
QJsonObject catalogue(const QString& name)
{
    QFile file(":/nuvv_controllers/resources/emoticons/json/" + name);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Code points above U+FFFF take two UTF-16 units in a QString, so 0x1f600 gives a string of length
// 2. Building keys from code points keeps the tests free of surrogate pairs.
QString text(const QVector<uint>& codePoints)
{
    return QString::fromUcs4(codePoints.constData(), codePoints.size());
}

} // namespace

class TestEmoticonController : public QObject
{
    Q_OBJECT

private slots:
    void textEmoticonsAreFoundWhateverTheirCase()
    {
        EmoticonController controller("en", nullptr);
        // The record carries the catalogue's spelling, not the one asked for: ":P" comes back with
        // the key ":p".
        const EmoticonInfo upper = controller.emoticon(":P");
        QCOMPARE(upper.key, QString(":p"));
        QCOMPARE(upper.category, Category::Emoticons);
        QCOMPARE(controller.emoticon(":p").key, upper.key);
        QCOMPARE(controller.emoticon(":p").order, upper.order);
    }

    void emojiAreFoundByTheirTextNotTheirCode()
    {
        EmoticonController controller("en", nullptr);
        const EmoticonInfo grinning = controller.emoticon(text({0x1f600}));
        QCOMPARE(grinning.key, text({0x1f600}));
        QCOMPARE(grinning.category, Category::People);
        QCOMPARE(grinning.image, QString("1f600.png"));
        QVERIFY(!grinning.name.isEmpty());
        // The hexadecimal code appears in the picture's file name only; as a key it finds nothing.
        QVERIFY(controller.emoticon("1f600").key.isEmpty());
    }

    void joinedSequencesKeepTheirCodePointsButNotInTheFileName()
    {
        EmoticonController controller("en", nullptr);
        // Six code points, of which the joiner 0x200d and the variation selector 0xfe0f are left
        // out of the file name. The three that remain are joined by hyphens: 1f469-2764-1f469.
        const QVector<uint> couple = {0x1f469, 0x200d, 0x2764, 0xfe0f, 0x200d, 0x1f469};
        const EmoticonInfo info = controller.emoticon(text(couple));
        QCOMPARE(info.key.toUcs4(), couple);
        QCOMPARE(info.image, QString("1f469-2764-1f469.png"));
        QVERIFY(QFile::exists(EmoticonController::imagePath(info)));
    }

    void maxKeyLengthIsTheLongestCode()
    {
        int longest = 0;
        for (const QString& code : catalogue("emoticon.json").keys())
            longest = qMax(longest, code.length());
        // An unread catalogue would leave longest at 0, and a controller that read nothing would
        // then match it.
        QVERIFY(longest > 2);
        QCOMPARE(EmoticonController("en", nullptr).maxKeyLength(), longest);
        QCOMPARE(EmoticonController("en", nullptr).frameInterval(), 100);
    }

    void toolTips()
    {
        EmoticonController controller("en", nullptr);
        // A text emoticon shows its name and its code, while an emoji shows the name alone.
        QCOMPARE(EmoticonController::toolTip(controller.emoticon(":)")), QString("Smile: :)"));
        const EmoticonInfo grinning = controller.emoticon(text({0x1f600}));
        QCOMPARE(EmoticonController::toolTip(grinning), grinning.name);
    }

    void namesFollowTheLanguage()
    {
        QCOMPARE(EmoticonController("de", nullptr).emoticon(":)").name, QString("Lächeln"));
        // No file of its own: the English one.
        QCOMPARE(EmoticonController("en", nullptr).emoticon(":)").name, QString("Smile"));
        QCOMPARE(EmoticonController("xx", nullptr).emoticon("(evil)").name, QString("Evil"));

        const QStringList codes = catalogue("emoticon.json").keys();
        QCOMPARE(codes.size(), 58);
        // QJsonObject::keys() returns the keys sorted, so this compares the two sets of codes
        // whatever their order in the files. A code added to one language has to be added to the
        // other.
        QCOMPARE(catalogue("emoticon_de.json").keys(), codes);
        EmoticonController german("de", nullptr);
        QCOMPARE(german.emoticonsOfCategory(Category::Emoticons).size(), codes.size());
    }

    void writingAndReplacingACategory()
    {
        EmoticonController controller("en", nullptr);
        controller.replaceCategoryEmoticons(Category::Recent, {"x", "y", "z"});
        // Setting overwrites from the front and keeps what lies beyond the new list: a, b over x,
        // y, z leaves a, b, z. Replacing, as below, drops that tail, and an empty list clears the
        // category.
        controller.setCategoryEmoticons(Category::Recent, {"a", "b"});
        QCOMPARE(controller.emoticonsOfCategory(Category::Recent), QStringList({"a", "b", "z"}));
        controller.replaceCategoryEmoticons(Category::Recent, {"a", "b"});
        QCOMPARE(controller.emoticonsOfCategory(Category::Recent), QStringList({"a", "b"}));
        controller.replaceCategoryEmoticons(Category::Recent, {});
        QVERIFY(controller.emoticonsOfCategory(Category::Recent).isEmpty());
    }

    void categoriesInDisplayOrder()
    {
        EmoticonController controller("en", nullptr);
        const QStringList regional = controller.emoticonsOfCategory(Category::Regional);
        // The regional letters run from U+1F1E6 to U+1F1FF without a gap, which makes 26.
        QCOMPARE(regional.size(), 26);
        QCOMPARE(regional.first(), text({0x1f1e6}));
        QCOMPARE(regional.last(), text({0x1f1ff}));
        QCOMPARE(controller.emoticonsOfCategory(Category::Modifier).size(), 5);

        const QStringList emoticons = controller.emoticonsOfCategory(Category::Emoticons);
        QCOMPARE(emoticons.first(), QString(":)"));
        // Starting from 0 means the first order must be at least 1 and later ones must rise
        // strictly. A repeated order fails, and so does a listed key that can't be looked up,
        // since its record has order 0.
        int previous = 0;
        for (const QString& key : controller.emoticonsOfCategory(Category::Food)) {
            QVERIFY(controller.emoticon(key).order > previous);
            previous = controller.emoticon(key).order;
        }
    }

    void categoryTabs()
    {
        QCOMPARE(EmoticonController::categoryTitle(Category::Recent), QString("Smileys & People"));
        QCOMPARE(EmoticonController::categoryTitle(Category::Food), QString("Food & Drink"));
        QVERIFY(EmoticonController::categoryTitle(Category::Regional).isEmpty());
        QVERIFY(EmoticonController::categoryIcon(Category::Modifier).isNull());
        QVERIFY(EmoticonController::categoryIcon(Category::Invalid).isNull());
        // Walking the categories as integers relies on the enumerators from Recent to Flags having
        // consecutive values.
        for (int category = int(Category::Recent); category <= int(Category::Flags); ++category) {
            const QIcon icon = EmoticonController::categoryIcon(Category(category));
            // A QIcon made from a file name isn't null even when the file is missing, so the test
            // asks for a real pixmap.
            QVERIFY2(!icon.pixmap(24, 24).isNull(), qPrintable(QString::number(category)));
        }
    }

    void everyPictureExistsAtItsSize()
    {
        EmoticonController controller("en", nullptr);
        int pictures = 0;
        for (int category = int(Category::Emoticons); category <= int(Category::Modifier); ++category) {
            for (const QString& key : controller.emoticonsOfCategory(Category(category))) {
                const EmoticonInfo info = controller.emoticon(key);
                QStringList paths = {EmoticonController::imagePath(info)};
                if (!info.animatedImage.isEmpty())
                    paths << EmoticonController::animatedImagePath(info);
                for (const QString& path : paths) {
                    QImageReader reader(path);
                    // The reader gives an invalid size for a file that is missing or unreadable,
                    // so this one comparison covers both existence and dimensions.
                    QVERIFY2(reader.size() == QSize(32, 32), qPrintable(path));
                    ++pictures;
                }
            }
        }
        // Empty category lists would pass the loops above without a single check.
        QVERIFY(pictures > 1000);
        QVERIFY(EmoticonController::animatedImagePath(controller.emoticon(":)")).isEmpty());
        QCOMPARE(EmoticonController::animatedImagePath(controller.emoticon("(evil)")),
                 QString(":/nuvv_controllers/resources/emoticons/animated/evil.gif"));
    }

    void unknownCodesGiveAnEmptyRecord()
    {
        EmoticonController controller("en", nullptr);
        const EmoticonInfo unknown = controller.emoticon("(nothing)");
        QVERIFY(unknown.key.isEmpty());
        QCOMPARE(unknown.category, Category::Invalid);
        QCOMPARE(unknown.order, 0);
        // The path of an empty record is just the folder, not an empty string. Callers must test
        // the key to learn whether a code was found.
        QCOMPARE(EmoticonController::imagePath(unknown), QString(":/nuvv_controllers/resources/emoticons/animated/"));
        QVERIFY(EmoticonController::toolTip(unknown).isEmpty());
        QVERIFY(controller.emoticon(QString()).key.isEmpty());
    }

    void aMalformedCatalogueIsSkippedWithAWarning()
    {
        NuvvTest::LogCapture log;
        EmoticonController controller("broken", nullptr);
        // The catalogues are read when first asked for.
        QVERIFY(log.messages().isEmpty());
        QVERIFY(controller.emoticon(":)").key.isEmpty());
        // Two look-ups' worth of reading isn't needed to see the fault: the first look-up alone
        // logs the one warning.
        QCOMPARE(log.messages().size(), 1);
        QVERIFY(log.messages().first().startsWith("warning: "));
        QVERIFY(log.messages().first().contains("emoticon_broken.json"));
        // With no text codes loaded the longest length is 0, yet the emoji below are still found,
        // as they don't depend on the broken catalogue.
        QCOMPARE(controller.maxKeyLength(), 0);
        QCOMPARE(controller.emoticon(text({0x1f600})).category, Category::People);
    }

    // Text is scanned for codes on worker threads too: the first look-ups, made at once,
    // read the catalogues once and all find them whole.
    void firstLookUpsFromManyThreads()
    {
        EmoticonController controller("en", nullptr);
        QVector<QFuture<QString>> lookUps;
        for (int i = 0; i < 16; ++i)
            lookUps << QtConcurrent::run([&controller] { return controller.emoticon(":)").name; });
        // result() blocks until its look-up is done, so the loop also waits for the worker
        // threads.
        for (QFuture<QString>& name : lookUps)
            QCOMPARE(name.result(), QStringLiteral("Smile"));
    }

    void unknownAndMissingCategoryTexts()
    {
        EmoticonController controller("odd", nullptr);
        // An entry whose category text isn't recognised is kept under the value -1 and can be
        // listed by it.
        QCOMPARE(int(controller.emoticon("(odd)").category), -1);
        QCOMPARE(controller.emoticonsOfCategory(Category(-1)), QStringList({"(odd)"}));
        // Without a category the entry is no emoticon.
        QVERIFY(controller.emoticon("(bare)").key.isEmpty());
    }
};

NUVV_TEST_MAIN(TestEmoticonController)
#include "tst_emoticoncontroller.moc"
