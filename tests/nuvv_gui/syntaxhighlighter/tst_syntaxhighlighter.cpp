#include "support/gui/emoticondriverfixture.h"
#include "testmain.h"
#include "textmarkup/syntaxhighlighter.h"
#include "util/phonenumber.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QUrl>

#include <memory>

namespace {

const int timelineFlags = SyntaxHighlighter::HighlightLinks | SyntaxHighlighter::HighlightEmoticons
    | SyntaxHighlighter::HighlightEmoji | SyntaxHighlighter::AnimateEmoticons;
const int inputFlags = SyntaxHighlighter::HighlightEmoticons | SyntaxHighlighter::HighlightEmoji;
const int profileFlags = SyntaxHighlighter::HighlightLinks | SyntaxHighlighter::HighlightPhoneNumbers;
const QChar object = QChar::ObjectReplacementCharacter;

struct Link
{
    QString text;
    QString href;
    bool operator==(const Link& other) const { return text == other.text && href == other.href; }
};

struct Picture
{
    int position;
    QString emoticonKey;
    QString emojiKey;
    int objectType;
};

QList<Link> linksIn(const QTextDocument& doc)
{
    QList<Link> links;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isAnchor())
                continue;
            // Neighbouring fragments of one link share the href.
            if (!links.isEmpty() && links.last().href == format.anchorHref()
                && it != block.begin())
                links.last().text += it.fragment().text();
            else
                links.append({it.fragment().text(), format.anchorHref()});
        }
    }
    return links;
}

QList<Picture> picturesIn(const QTextDocument& doc)
{
    QList<Picture> pictures;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat() && format.objectType() != SyntaxHighlighter::AnimatedEmoticonObject)
                continue;
            for (int i = 0; i < fragment.length(); ++i) {
                pictures.append({fragment.position() + i,
                                 format.property(SyntaxHighlighter::EmoticonKey).toString(),
                                 format.property(SyntaxHighlighter::EmojiKey).toString(), format.objectType()});
            }
        }
    }
    return pictures;
}

QString href(const QString& userInput)
{
    return QUrl::fromUserInput(userInput).toString();
}

class CountingHighlighter : public SyntaxHighlighter
{
public:
    explicit CountingHighlighter(QTextDocument* doc)
        : SyntaxHighlighter(HighlightLinks, doc, nullptr)
    {
    }

    int runs = 0;

protected:
    void highlightBlock(const QString& text) override
    {
        ++runs;
        SyntaxHighlighter::highlightBlock(text);
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<Link>)

namespace QTest {
template <>
char* toString(const Link& link)
{
    return qstrdup(QStringLiteral("%1 -> %2").arg(link.text, link.href).toUtf8().constData());
}
} // namespace QTest

class tst_SyntaxHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PhoneNumber::initMetadata();
    }

    void init()
    {
        m_emoticons.make();
    }

    void cleanup()
    {
        m_emoticons.reset();
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Link>>("links");
        QTest::addColumn<int>("pictures");

        const auto one = [](const QString& text, const QString& userInput) {
            return QList<Link>{{text, href(userInput)}};
        };
        const QString idn = QStringLiteral("пример.рф");
        const QString ace = QStringLiteral("xn--e1afmkfd.xn--p1ai");
        QTest::newRow("host name") << "example.com" << one("example.com", "example.com") << 0;
        QTest::newRow("file name of a known domain") << "file.zip" << one("file.zip", "file.zip") << 0;
        QTest::newRow("scheme and single host") << "http://localhost/x" << one("http://localhost/x", "http://localhost/x")
                                                << 0;
        QTest::newRow("IDN") << idn << one(idn, idn) << 0;
        QTest::newRow("IDN, ACE form") << ace << one(ace, ace) << 0;
        QTest::newRow("e-mail") << "user@example.com" << one("user@example.com", "mailto:user@example.com") << 0;
        QTest::newRow("mailto once") << "mailto:a@example.com" << one("mailto:a@example.com", "mailto:a@example.com")
                                     << 0;
        QTest::newRow("https with path and query")
            << "see https://example.org/a/b?c=d#e now"
            << one("https://example.org/a/b?c=d#e", "https://example.org/a/b?c=d#e") << 0;
        QTest::newRow("unknown domain") << "file.txt" << QList<Link>() << 0;
        QTest::newRow("single word") << "localhost" << QList<Link>() << 0;
        QTest::newRow("file scheme") << "file:///etc/passwd" << QList<Link>() << 0;
        QTest::newRow("other scheme") << "smb://host/x" << QList<Link>() << 0;
        QTest::newRow("script scheme") << "javascript://example.com/%0Aalert(1)" << QList<Link>() << 0;
        QTest::newRow("in parentheses") << "(example.com)" << one("example.com", "example.com") << 0;
        QTest::newRow("before a full stop") << "example.com." << one("example.com", "example.com") << 0;
        QTest::newRow("parentheses and full stop") << "(example.com)." << QList<Link>() << 0;
        QTest::newRow("path before a full stop") << "example.de/a." << one("example.de/a", "example.de/a") << 0;
        QTest::newRow("emoticon ending an address") << "example.com/a:)" << one("example.com/a:", "example.com/a:")
                                                    << 0;
        QTest::newRow("emoticon beside an address") << "example.com :)" << one("example.com", "example.com") << 1;
        QTest::newRow("mailto of an unknown domain") << "mailto:x@y.z" << QList<Link>() << 0;
        QTest::newRow("code in a user part") << "a:)b@y.z :)" << QList<Link>() << 1;
        QTest::newRow("code in an address of another scheme") << "smb://host/x:p" << QList<Link>() << 0;
        QTest::newRow("bracketed host") << "http://[::1]/x" << one("http://[::1]/x", "http://[::1]/x") << 0;
        QTest::newRow("two addresses") << "a.com b.org" << (one("a.com", "a.com") + one("b.org", "b.org")) << 0;
    }

    void links()
    {
        QFETCH(QString, text);
        QFETCH(QList<Link>, links);
        QFETCH(int, pictures);

        QTextDocument doc;
        new SyntaxHighlighter(timelineFlags, &doc, m_driver.get());
        doc.setPlainText(text);
        QCOMPARE(linksIn(doc), links);
        QCOMPARE(picturesIn(doc).size(), pictures);
        for (const Link& link : links)
            QVERIFY2(!link.href.startsWith(QLatin1String("mailto:mailto:")), qPrintable(link.href));
    }

    // An address someone wrote may hold markup; its tool tip, which Qt reads as rich text when
    // it looks like some, shows it as text.
    void linkToolTipsShowTheAddressAsText()
    {
        QTextDocument doc;
        new SyntaxHighlighter(timelineFlags, &doc, m_driver.get());
        doc.setPlainText(QStringLiteral("see https://example.org/<img src=\"/etc/hostname\"><b>x</b> now"));
        QStringList tips;
        for (auto it = doc.begin().begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                tips << it.fragment().charFormat().toolTip();
        }
        QVERIFY(!tips.isEmpty());
        for (const QString& tip : tips)
            QVERIFY2(!Qt::mightBeRichText(tip), qPrintable(tip));
    }

    void inputMarksNoLinks()
    {
        QTextDocument doc;
        new SyntaxHighlighter(inputFlags, &doc, m_driver.get());
        doc.setPlainText(QStringLiteral("example.com :) user@example.com"));
        QVERIFY(linksIn(doc).isEmpty());
        QCOMPARE(picturesIn(doc).size(), 1);
    }

    void telephoneNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("link");
        QTest::newRow("one number") << "+12015550123" << true;
        QTest::newRow("number and a word") << "+12015550123 office" << false;
        QTest::newRow("not a number") << "12" << false;
    }

    void telephoneNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, link);
        if (link)
            QCOMPARE(int(PhoneNumber::validate(text, QString())), int(PhoneNumber::NoError));

        QTextDocument doc;
        new SyntaxHighlighter(profileFlags, &doc, nullptr);
        doc.setPlainText(text);
        const QList<Link> expected = link ? QList<Link>{{text, href(QStringLiteral("tel:") + text)}} : QList<Link>();
        QCOMPARE(linksIn(doc), expected);
        if (link)
            QVERIFY(expected.first().href.startsWith(QLatin1String("tel:")));
    }

    void emoticonsAndEmoji_data()
    {
        QTest::addColumn<int>("flags");
        QTest::newRow("input") << inputFlags;
        QTest::newRow("timeline") << timelineFlags;
    }

    void emoticonsAndEmoji()
    {
        QFETCH(int, flags);
        const bool animated = flags & SyntaxHighlighter::AnimateEmoticons;
        QTextDocument doc;
        auto* highlighter = new SyntaxHighlighter(flags, &doc, m_driver.get());
        doc.setPlainText(QStringLiteral("a :) b (evil) 😀 c :P (sun)"));

        const QString shown = doc.toRawText();
        QCOMPARE(shown, QStringLiteral("a %1 b %1 %1 c %1 %1").arg(object));
        const QList<Picture> pictures = picturesIn(doc);
        QCOMPARE(pictures.size(), 5);
        const int image = QTextFormat::ImageObject;
        const int gif = animated ? int(SyntaxHighlighter::AnimatedEmoticonObject) : image;
        const QList<QVariantList> expected{
            {2, ":)", "", image}, {6, "(evil)", "", gif}, {8, "", "😀", image}, {12, ":p", "", gif},
            {14, "(sun)", "", gif}};
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(pictures.at(i).position, expected.at(i).at(0).toInt());
            QCOMPARE(pictures.at(i).emoticonKey, expected.at(i).at(1).toString());
            QCOMPARE(pictures.at(i).emojiKey, expected.at(i).at(2).toString());
            QCOMPARE(pictures.at(i).objectType, expected.at(i).at(3).toInt());
        }
        QCOMPARE(highlighter->hasAnimatedEmoticons(), animated);
        QCOMPARE(bool(m_driver->movie(QStringLiteral("(evil)"))), animated);

        // A second run finds only pictures and leaves the counts alone.
        const int sunUses = animated ? int(m_driver->movie(QStringLiteral("(sun)"))->uses) : 0;
        highlighter->rehighlight();
        QCOMPARE(doc.toRawText(), shown);
        QCOMPARE(picturesIn(doc).size(), 5);
        if (animated) {
            QCOMPARE(int(m_driver->movie(QStringLiteral("(sun)"))->uses), sunUses);
            QCOMPARE(highlighter->animatedEmoticonCount(QStringLiteral("(sun)")), 1);
        }
    }

    // A timeline makes a document for every row it fills: a still picture is decoded once for
    // all of them, not read and decoded again at each document's first paint.
    void aStillPictureIsDecodedOnceForEveryDocument()
    {
        const auto pictureOf = [](const QTextDocument& doc) {
            for (auto it = doc.begin().begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat()) {
                    QString name = format.toImageFormat().name();
                    if (name.startsWith(QLatin1String(":/")))
                        name.prepend(QLatin1String("qrc"));
                    return doc.resource(QTextDocument::ImageResource, QUrl(name)).value<QPixmap>();
                }
            }
            return QPixmap();
        };
        QTextDocument first;
        new SyntaxHighlighter(timelineFlags, &first, m_driver.get());
        first.setPlainText(QStringLiteral("a :) b"));
        QTextDocument second;
        new SyntaxHighlighter(timelineFlags, &second, m_driver.get());
        second.setPlainText(QStringLiteral(":) again"));
        const QPixmap picture = pictureOf(first);
        QVERIFY(!picture.isNull());
        QCOMPARE(pictureOf(second).cacheKey(), picture.cacheKey());
    }

    void adjacentAnimatedEmoticonsKeepTheirCounts()
    {
        QTextDocument doc;
        auto* highlighter = new SyntaxHighlighter(timelineFlags, &doc, m_driver.get());
        doc.setPlainText(QStringLiteral("(evil)(evil)(evil)"));
        QCOMPARE(picturesIn(doc).size(), 3);
        QCOMPARE(int(m_driver->movie(QStringLiteral("(evil)"))->uses), 3);
        highlighter->rehighlight();
        QCOMPARE(int(m_driver->movie(QStringLiteral("(evil)"))->uses), 3);
        QCOMPARE(highlighter->animatedEmoticonCount(QStringLiteral("(evil)")), 3);
    }

    void deletedTextGivesItsEmoticonsBack()
    {
        QTextDocument doc;
        new SyntaxHighlighter(timelineFlags, &doc, m_driver.get());
        doc.setPlainText(QStringLiteral("one (evil)\ntwo (sun)"));
        QVERIFY(m_driver->movie(QStringLiteral("(sun)")));
        QTextCursor cursor(doc.lastBlock());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        QVERIFY(!m_driver->movie(QStringLiteral("(sun)")));
        QVERIFY(m_driver->movie(QStringLiteral("(evil)")));
        doc.clear();
        QVERIFY(!m_driver->movie(QStringLiteral("(evil)")));
        QVERIFY(!m_driver->isTicking());
    }

    void unknownCodesStayText()
    {
        QTextDocument doc;
        new SyntaxHighlighter(timelineFlags, &doc, m_driver.get());
        doc.setPlainText(QStringLiteral("(facepalm) d-_-b (notakey)"));
        QCOMPARE(doc.toRawText(), QStringLiteral("(facepalm) d-_-b (notakey)"));
        QVERIFY(picturesIn(doc).isEmpty());
    }

    void catalogueCodesMissingFromThePattern()
    {
        QTextDocument doc;
        new SyntaxHighlighter(inputFlags, &doc, m_driver.get());
        doc.setPlainText(QStringLiteral(":'( (sun) (brokenheart) :-/"));
        QStringList keys;
        for (const Picture& picture : picturesIn(doc))
            keys.append(picture.emoticonKey);
        QCOMPARE(keys, QStringList({":'(", "(sun)", "(brokenheart)", ":-/"}));
    }

    void withoutDriverNoPictures()
    {
        QTextDocument doc;
        new SyntaxHighlighter(timelineFlags, &doc, nullptr);
        doc.setPlainText(QStringLiteral("example.com :) 😀"));
        QCOMPARE(linksIn(doc).size(), 1);
        QVERIFY(picturesIn(doc).isEmpty());
    }

    void animatedEmoticonIsDrawnWithTheDriversFrame()
    {
        QTextDocument doc;
        new SyntaxHighlighter(timelineFlags, &doc, m_driver.get());
        doc.setPlainText(QStringLiteral("(evil)"));
        const QTextFormat format = picturesIn(doc).size() == 1 ? doc.begin().begin().fragment().charFormat()
                                                              : QTextFormat();
        QCOMPARE(format.objectType(), int(SyntaxHighlighter::AnimatedEmoticonObject));
        QTextObjectInterface* handler = doc.documentLayout()->handlerForObject(format.objectType());
        QVERIFY(handler);
        QCOMPARE(handler->intrinsicSize(&doc, 0, format), QSizeF(24, 24));

        QTRY_VERIFY(!m_driver->currentPixmap(QStringLiteral("(evil)")).isNull());
        m_driver->stop();
        const QImage drawn = draw(handler, &doc, format);
        QImage expected(24, 24, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.drawPixmap(QRectF(0, 0, 24, 24), m_driver->currentPixmap(QStringLiteral("(evil)")),
                               QRectF(m_driver->currentPixmap(QStringLiteral("(evil)")).rect()));
        }
        QCOMPARE(drawn, expected);

        // Without the driver the still picture takes the same place.
        m_driver.reset();
        QCOMPARE(handler->intrinsicSize(&doc, 0, format), QSizeF(24, 24));
        const QImage still = draw(handler, &doc, format);
        QVERIFY(hasInk(still));
    }

    void documentGoesFirst()
    {
        QPointer<QTextDocument> doc = new QTextDocument;
        QPointer<SyntaxHighlighter> highlighter = new SyntaxHighlighter(timelineFlags, doc, m_driver.get());
        doc->setPlainText(QStringLiteral("(evil) (sun)\n:P"));
        QVERIFY(m_driver->isTicking());
        delete doc;
        QVERIFY(!highlighter);
        QVERIFY(!m_driver->movie(QStringLiteral("(evil)")));
        QVERIFY(!m_driver->movie(QStringLiteral(":p")));
        QVERIFY(!m_driver->isTicking());
    }

    void highlighterGoesFirst()
    {
        auto doc = std::make_unique<QTextDocument>();
        auto* highlighter = new SyntaxHighlighter(timelineFlags, doc.get(), m_driver.get());
        doc->setPlainText(QStringLiteral("(evil) (sun)\n:P"));
        delete highlighter;
        QVERIFY(!m_driver->movie(QStringLiteral("(evil)")));
        QVERIFY(!m_driver->isTicking());
        // The blocks' records find their highlighter gone, and the document still draws.
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        doc->drawContents(&painter);
        painter.end();
        doc->clear();
        doc.reset();
        QVERIFY(!m_driver->isTicking());
    }

    void driverGoesFirst()
    {
        QTextDocument doc;
        new SyntaxHighlighter(timelineFlags, &doc, m_driver.get());
        doc.setPlainText(QStringLiteral("(evil)"));
        m_driver.reset();
        doc.setPlainText(QStringLiteral("(sun) :)"));
        QVERIFY2(picturesIn(doc).isEmpty(), "no pictures without a driver");
    }

    void setHighlightWithTheSameValuesDoesNotRehighlight()
    {
        QTextDocument doc;
        auto* highlighter = new CountingHighlighter(&doc);
        doc.setPlainText(QStringLiteral("find me here"));
        QTextCharFormat format;
        format.setBackground(Qt::yellow);
        highlighter->setHighlight(5, 2, format);
        const QVector<QTextLayout::FormatRange> formats = doc.begin().layout()->formats();
        QCOMPARE(formats.size(), 1);
        QCOMPARE(formats.first().start, 5);
        QCOMPARE(formats.first().length, 2);

        const int runs = highlighter->runs;
        highlighter->setHighlight(5, 2, format);
        QCOMPARE(highlighter->runs, runs);
        highlighter->setHighlight(0, 4, format);
        QVERIFY(highlighter->runs > runs);
    }

    // Bad input: long, broken and mixed text neither crashes nor hangs, and every object
    // character is either one the text brought or one picture.
    void longBlock()
    {
        const QString unit = QStringLiteral("ab :) 😀 example.com (evil) ");
        const QString text = unit.repeated(20000 / unit.size() + 1).left(20000);
        QTextDocument doc;
        new SyntaxHighlighter(timelineFlags, &doc, m_driver.get());
        doc.setPlainText(text);
        const int units = text.count(unit);
        QVERIFY(picturesIn(doc).size() >= 3 * units);
        QCOMPARE(doc.toRawText().count(object), picturesIn(doc).size());
    }

    // Unclosed brackets once made every "[" scan to the block's end.
    void unclosedBrackets()
    {
        const QString text = QStringLiteral("[::").repeated(3000) + QStringLiteral(" example.com");
        QTextDocument doc;
        new SyntaxHighlighter(timelineFlags, &doc, m_driver.get());
        doc.setPlainText(text);
        QCOMPARE(linksIn(doc), (QList<Link>{{QStringLiteral("example.com"), href(QStringLiteral("example.com"))}}));
    }

    void brokenText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pictures");
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + QStringLiteral(" :) x.com 😀") << 2;
        QTest::newRow("lone low surrogate") << QStringLiteral("😀") + QChar(0xDC00) + QStringLiteral(":)") << 2;
        QTest::newRow("typed object character") << QStringLiteral("a %1 :) %1example.com/%1").arg(object) << 1;
        QTest::newRow("object in a user part") << QStringLiteral("a%1@example.com").arg(object) << 0;
    }

    void brokenText()
    {
        QFETCH(QString, text);
        QFETCH(int, pictures);
        QTextDocument doc;
        new SyntaxHighlighter(timelineFlags, &doc, m_driver.get());
        doc.setPlainText(text);
        QCOMPARE(picturesIn(doc).size(), pictures);
        QCOMPARE(doc.toRawText().count(object), text.count(object) + pictures);
        for (const Link& link : linksIn(doc))
            QVERIFY2(!link.text.contains(object), qPrintable(link.text));
    }

    void randomBlocks()
    {
        const QStringList pieces{QStringLiteral(":)"), QStringLiteral("(evil)"), QStringLiteral(":P"),
                                 QStringLiteral("(sun)"), QStringLiteral("😀"), QStringLiteral("👨‍👩‍👧"),
                                 QStringLiteral("🇩🇪"), QStringLiteral("❤️"), QStringLiteral("example.com"),
                                 QStringLiteral("user@example.com"), QStringLiteral("http://x.org/a:)"),
                                 QStringLiteral("(facepalm)"), QString(object), QStringLiteral(" "),
                                 QStringLiteral("("), QStringLiteral("."), QStringLiteral("word")};
        QRandomGenerator random(74);
        QStringList blocks;
        for (int i = 0; i < 2000; ++i) {
            QString block;
            const int count = random.bounded(1, 12);
            for (int j = 0; j < count; ++j)
                block += pieces.at(random.bounded(pieces.size()));
            blocks.append(block);
        }
        const QString text = blocks.join(QLatin1Char('\n'));

        QTextDocument doc;
        auto* highlighter = new SyntaxHighlighter(timelineFlags, &doc, m_driver.get());
        doc.setPlainText(text);
        const QList<Picture> pictures = picturesIn(doc);
        QVERIFY(!pictures.isEmpty());
        QCOMPARE(doc.toRawText().count(object), text.count(object) + pictures.size());
        for (const Picture& picture : pictures) {
            const QString key = picture.emoticonKey.isEmpty() ? picture.emojiKey : picture.emoticonKey;
            QVERIFY2(!m_catalogue->emoticon(key).key.isEmpty(), qPrintable(key));
        }
        const QString shown = doc.toRawText();
        highlighter->rehighlight();
        const QString after = doc.toRawText();
        int at = 0;
        while (at < shown.size() && at < after.size() && shown.at(at) == after.at(at))
            ++at;
        QCOMPARE(after.mid(qMax(0, at - 30), 60), shown.mid(qMax(0, at - 30), 60));
        QCOMPARE(after, shown);
    }

private:
    static QImage draw(QTextObjectInterface* handler, QTextDocument* doc, const QTextFormat& format)
    {
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        handler->drawObject(&painter, QRectF(0, 0, 24, 24), doc, 0, format);
        return image;
    }

    static bool hasInk(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 0)
                    return true;
            }
        }
        return false;
    }

    NuvvTest::EmoticonDriverFixture m_emoticons;
    std::unique_ptr<EmoticonController>& m_catalogue = m_emoticons.catalogue;
    std::unique_ptr<EmoticonAnimationDriver>& m_driver = m_emoticons.driver;
};

NUVV_TEST_MAIN(tst_SyntaxHighlighter)
#include "tst_syntaxhighlighter.moc"
