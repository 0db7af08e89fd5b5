/*
 * Checks the helpers that make text from other people fit for display or for XML. Most tests are
 * tables: a _data method fills rows of input and expected text, and the method of the same name
 * runs once per row. Inputs with invisible or invalid characters are spelled as UTF-16 code units,
 * so that the source shows exactly what goes in. The helpers treat the same character differently,
 * so a row for one of them says nothing about the others.
 */
#include "testmain.h"
#include "util/directionmarks.h"
#include "util/textsanitizing.h"

namespace {

// Builds a string unit by unit without checking it, so a lone surrogate or a NUL in the middle
// goes in as given. A literal passed as a C string would end at the NUL.
QString units(std::initializer_list<ushort> codes)
{
    QString text;
    for (ushort code : codes)
        text += QChar(code);
    return text;
}

} // namespace

class TestTextSanitizing : public QObject
{
    Q_OBJECT

private slots:
    void sanitizeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("blank");
        QTest::newRow("empty") << "" << "" << true;
        QTest::newRow("letter") << "a" << "a" << false;
        // Separators turn into carriage returns one for one, so two give two and the length stays
        // the same.
        QTest::newRow("line separators") << units({0x2028, 0x2028}) << "\r\r" << true;
        QTest::newRow("paragraph and non-characters") << units({0x2029, 0xFDD0, 0xFDD1}) << "\r\r\r" << true;
        // Each control gives its own space: 0x01 becomes the one between a and b, 0x1F and 0x00
        // the two at the end.
        QTest::newRow("controls become spaces") << units({'a', 0x01, 'b', 0x1F, 0x00})
                                               << QStringLiteral("a b  ") << false;
        QTest::newRow("tab and line ends stay") << "a\tb\nc\r" << "a\tb\nc\r" << false;
        QTest::newRow("object replacement") << units({0xFFFC, ' ', '\n'}) << "  \n" << true;
        QTest::newRow("only controls") << units({0x07, 0x1B}) << "  " << true;
        // 0x7F lies outside the range of controls that are replaced, and it also counts as
        // content, so the text is not blank.
        QTest::newRow("delete is kept") << units({0x7F}) << units({0x7F}) << false;
        QTest::newRow("no-break space is text") << units({0xA0}) << units({0xA0}) << false;
        QTest::newRow("emoji kept") << QString::fromUtf8("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80") << false;
    }

    void sanitizeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, blank);
        // Starts as the opposite of the expected flag, so a call that never writes it fails in
        // every row.
        bool isBlank = !blank;
        QCOMPARE(Util::sanitizeText(text, &isBlank), expected);
        QCOMPARE(isBlank, blank);
        // The flag is optional.
        QCOMPARE(Util::sanitizeText(text), expected);
    }

    // Names others choose: whatever they hold, they come back as one isolated run of one
    // line, their letters in the order written.
    void isolatedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("inside");
        QTest::newRow("plain") << "Trip" << "Trip";
        // Without the override the letters show in the order stored, so the real ending gnp is
        // seen last.
        QTest::newRow("override goes") << units({'T', 'r', 'i', 'p', ' ', 0x202E, 'e', 'x', 'e', '.', 'g', 'n', 'p'})
                                       << "Trip exe.gnp";
        QTest::newRow("embeddings and pop go") << units({0x202A, 'a', 0x202B, 'b', 0x202C, 0x202D}) << "ab";
        // A 0x2069 inside the name would close the isolate that isolatedName() opens, and the
        // override after it would then act on the text around the name.
        QTest::newRow("a closing isolate cannot end it early") << units({'a', 0x2069, 0x202E, 'b', 0x2066, 0x2067})
                                                               << "ab";
        // Breaks are replaced one by one and not merged or trimmed: the \r and 0x2028 between b
        // and c give two spaces, and the last 0x2029 leaves one at the end.
        QTest::newRow("line breaks become spaces") << units({'a', '\n', 'b', '\r', 0x2028, 'c', 0x2029})
                                                   << "a b  c ";
        QTest::newRow("controls become spaces") << units({'a', 0x00, 0x1B, 0x85, '\t'}) << "a    ";
        QTest::newRow("right-to-left letters kept") << units({0x05D0, 0x05D1, ' ', '1'}) << units({0x05D0, 0x05D1, ' ', '1'});
        QTest::newRow("marks kept") << units({'a', 0x200F, 'b'}) << units({'a', 0x200F, 'b'});
        QTest::newRow("override and open isolate go")
            << units({'D', 'a', 'n', ' ', 0x202E, 'g', 'n', 'p', '.', 'e', 'x', 'e', 0x2066}) << "Dan gnp.exe";
        // The zero-width space and the right-to-left mark stay, while the line feed and the tab
        // each become a space.
        QTest::newRow("one line, marks kept")
            << units({'D', 'o', 'r', 'n', '\n', 'S', 'E', 'C', 'O', 'N', 'D', '\t', 'L', 'I', 'N', 'E', 0x200B, 0x200F})
            << units({'D', 'o', 'r', 'n', ' ', 'S', 'E', 'C', 'O', 'N', 'D', ' ', 'L', 'I', 'N', 'E', 0x200B, 0x200F});
        QTest::newRow("emoji kept") << QString::fromUtf8("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
    }

    void isolatedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, inside);
        // 0x2068 opens an isolate that takes its direction from its own first strong letter, and
        // 0x2069 closes it.
        QCOMPARE(Util::isolatedName(name), QChar(0x2068) + inside + QChar(0x2069));
    }

    void emptyNameStaysEmpty() { QVERIFY(Util::isolatedName(QString()).isEmpty()); }

    // Texts others wrote keep their characters, direction marks too, but take one line and
    // stay within their isolate.
    void isolatedPreviewLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Hello" << units({0x2068, 'H', 'e', 'l', 'l', 'o', 0x2069});
        // Unlike isolatedName(), the preview merges runs and trims both ends: two line feeds give
        // one space, as do 0x2029 and the tab together.
        QTest::newRow("line breaks and runs of space become one space")
            << units({' ', 'a', '\n', '\n', 'b', 0x2028, 'c', 0x2029, '\t', 'd', ' '})
            << units({0x2068, 'a', ' ', 'b', ' ', 'c', ' ', 'd', 0x2069});
        // The override may stay because its effect ends at the closing 0x2069.
        QTest::newRow("override kept as written") << units({'H', 'i', '\n', 0x202E, 'e', 'x', 'e'})
                                                  << units({0x2068, 'H', 'i', ' ', 0x202E, 'e', 'x', 'e', 0x2069});
        // With nothing left after trimming, the result is empty and carries no isolate marks
        // either.
        QTest::newRow("blank") << " \n\t"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
        // The limit is 500 units between the marks: 499 letters and the ellipsis 0x2026, so 502
        // with both marks.
        QTest::newRow("bounded") << QString(600, QLatin1Char('x'))
                                 << QChar(0x2068) + QString(499, QLatin1Char('x')) + QChar(0x2026) + QChar(0x2069);
    }

    void isolatedPreviewLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Util::isolatedPreviewLine(text), expected);
    }

    void removeInvalidXmlCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "hello" << "hello";
        QTest::newRow("emoji pair") << QString::fromUtf8("a\xF0\x9F\x98\x80z") << QString::fromUtf8("a\xF0\x9F\x98\x80z");
        QTest::newRow("lone high") << units({'a', 0xD83D, 'b'}) << "ab";
        QTest::newRow("lone high at the end") << units({'a', 0xD83D}) << "a";
        QTest::newRow("lone low") << units({'a', 0xDE00, 'b'}) << "ab";
        // Both halves are present but in the wrong order, so each counts as lone and both go.
        QTest::newRow("swapped pair") << units({0xDE00, 0xD83D}) << "";
        // The first high half has no low half right after it and is dropped; the second pairs with
        // 0xDE00 and stays.
        QTest::newRow("high high low") << units({0xD83D, 0xD83D, 0xDE00}) << units({0xD83D, 0xDE00});
        QTest::newRow("nul keeps the rest") << units({'a', 0x00, 'b', 'c'}) << "abc";
        QTest::newRow("controls") << units({0x01, '\t', 0x08, '\n', 0x0B, 0x0C, '\r', 0x1F}) << "\t\n\r";
        QTest::newRow("non-characters") << units({'x', 0xFFFE, 0xFFFF, 'y'}) << "xy";
        // These units border the ranges XML 1.0 allows: 0xD7FF and 0xE000 enclose the surrogates,
        // and 0xFFFD is the last one before the two non-characters.
        QTest::newRow("edges kept") << units({0x20, 0xD7FF, 0xE000, 0xFFFD}) << units({0x20, 0xD7FF, 0xE000, 0xFFFD});
        // The pair stands for U+10FFFF, the highest code point, which XML 1.0 still allows.
        QTest::newRow("last plane") << units({0xDBFF, 0xDFFF}) << units({0xDBFF, 0xDFFF});
    }

    void removeInvalidXmlCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Util::removeInvalidXmlCharacters(text), expected);
    }

    void literalToolTip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain name") << "Anna Alt" << "Anna Alt";
        // Text without a tag comes back untouched; a lone ampersand or angle bracket is no reason
        // to escape.
        QTest::newRow("ampersand and angle alone") << "Tom & Jerry <3" << "Tom & Jerry <3";
        // A tool tip shows text that looks like markup as rich text. The tags are therefore
        // escaped, and the paragraph around them keeps the result rich text, in which the entities
        // show as the characters typed.
        QTest::newRow("tags") << "<b>x</b><img src=y>" << "<p>&lt;b&gt;x&lt;/b&gt;&lt;img src=y&gt;</p>";
        QTest::newRow("tag after a name") << "Eve <i>(Owner)</i>" << "<p>Eve &lt;i&gt;(Owner)&lt;/i&gt;</p>";
    }

    void literalToolTip()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Util::literalToolTip(text), expected);
    }

    void directionMarks()
    {
        QCOMPARE(Util::leftToRightMark, units({0x200E}));
        QCOMPARE(Util::rightToLeftMark, units({0x200F}));
    }
};

NUVV_TEST_GUILESS_MAIN(TestTextSanitizing)
#include "tst_textsanitizing.moc"
