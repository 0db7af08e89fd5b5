/*
 * Drives the two text editors through typing, the clipboard and their limits, and checks the text,
 * the cursor, the height and the files that pasted pictures leave behind. The helpers at the top
 * put text, decoded pictures or encoded bytes on the clipboard and paste them, and others read the
 * inline pictures back out of the document. Before each test the clock is set to a fixed moment
 * and the picture folder is removed, so the name of the first saved picture is known in advance.
 * Encoded pictures are read in the background, so their tests wait for the reading to finish
 * before they judge the document.
 */
#include "declaredpicture.h"
#include "filesizelimit.h"
#include "grabhelpers.h"
#include "heldpool.h"
#include "logcapture.h"
#include "testmain.h"
#include "util/apppath.h"
#include "util/clock.h"
#include "util/pictureloader.h"
#include "widgets/plaintextedit.h"
#include "widgets/textedit.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>

using namespace GrabHelpers;

namespace {

// The clipboard takes ownership of the mime data, so it is neither deleted nor reused here. HTML
// is offered beside the plain text only when given.
void pasteText(TextEdit& edit, const QString& text, const QString& html = QString())
{
    auto* data = new QMimeData;
    data->setText(text);
    if (!html.isEmpty())
        data->setHtml(html);
    QApplication::clipboard()->setMimeData(data);
    edit.paste();
}

// Takes a variant so that a test can offer a QImage, a QPixmap or a value that is no picture at
// all.
void pasteImage(TextEdit& edit, const QVariant& image)
{
    auto* data = new QMimeData;
    data->setImageData(image);
    QApplication::clipboard()->setMimeData(data);
    edit.paste();
}

// Picture bytes as another program offers them on the clipboard: encoded, under their type.
void pasteBytes(TextEdit& edit, const QString& type, const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(type, bytes);
    QApplication::clipboard()->setMimeData(data);
    edit.paste();
}

// Whether the editor has no picture still being read.
bool nothingBeingRead(const TextEdit& edit)
{
    // A loader is a child of its editor while it works, so an editor without such children has
    // nothing outstanding.
    return edit.findChildren<PictureLoader*>().isEmpty();
}

// 40 x 30 pixels of one colour. Later checks read the pixel at (20, 15), the middle, where it is
// far from any edge.
QImage picture(const QColor& color, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(40, 30, format);
    image.fill(color);
    return image;
}

// The inline pictures of a document, in order.
QList<QTextImageFormat> imageFormats(const QTextDocument* document)
{
    // Walks the blocks and, inside each, the fragments. A fragment is a run of one format, so
    // neighbouring pictures with an identical format count once; pictures saved under different
    // names stay apart.
    QList<QTextImageFormat> formats;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                formats << it.fragment().charFormat().toImageFormat();
    return formats;
}

QStringList imageNames(const QTextDocument* document)
{
    QStringList names;
    for (const QTextImageFormat& format : imageFormats(document))
        names << format.name();
    return names;
}

QString printScreens()
{
    return Util::appPath(Util::PrintScreens);
}

void putCursor(TextEdit& edit, int position)
{
    // textCursor() returns a copy, so the moved cursor has to be set on the editor to take effect.
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(position);
    edit.setTextCursor(cursor);
}

void insertEmoticon(QTextCursor& cursor, const QString& text, int property)
{
    QImage face(8, 8, QImage::Format_RGB32);
    face.fill(Qt::yellow);
    const QString name = QStringLiteral("emoticon:") + text;
    // The image is registered under its name first, so the document can find it when it lays out
    // the inline picture. The text it stands for travels in the property chosen by the caller.
    cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), face);
    QTextImageFormat format;
    format.setName(name);
    format.setProperty(property, text);
    cursor.insertImage(format);
}

const QDateTime pasteTime(QDate(2026, 3, 5), QTime(14, 7, 9, 42), Qt::UTC);
// Built from the fixed time: day, month and year, then hours, minutes, seconds and three digits of
// milliseconds, so 14:07:09 and 42 ms give 140709042.
const QString pictureName = QStringLiteral("IMG_05032026_140709042.jpg");

} // namespace

class TestTextEditors : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and before each data row, so no row sees pictures saved by an
    // earlier one.
    void init()
    {
        Clock::setForTest(pasteTime);
        Util::removePath(Util::PrintScreens);
    }

    void cleanup()
    {
        Clock::resetForTest();
    }

    void limitKeepsTheStartOfTheText()
    {
        TextEdit edit;
        edit.setMaxLength(5);
        QTest::keyClicks(&edit, QStringLiteral("abcdef"));
        QCOMPARE(edit.toPlainText(), QStringLiteral("abcde"));

        // Typing at the start of a full text pushes the last character out.
        putCursor(edit, 0);
        // The text becomes "xabcde", six characters, and is cut at the end to "xabcd". The cursor
        // stays behind the typed letter.
        QTest::keyClicks(&edit, QStringLiteral("x"));
        QCOMPARE(edit.toPlainText(), QStringLiteral("xabcd"));
        QCOMPARE(edit.textCursor().position(), 1);
    }

    void newLimitCutsAtOnceAndNeverHalvesACharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        // One visible character that QString stores as two units, a surrogate pair. Lengths and
        // limits count units.
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("plain") << "abcdef" << 3 << "abc";
        QTest::newRow("shorter than the limit") << "ab" << 3 << "ab";
        // For TextEdit a limit of 0 means no limit.
        QTest::newRow("no limit") << "abcdef" << 0 << "abcdef";
        // Six units with a limit of 5 would cut between the two halves, so the whole character
        // goes and only four units remain.
        QTest::newRow("pair across the limit") << "abcd" + smile << 5 << "abcd";
        // Two letters and the pair make exactly 4 units, so the character is kept whole.
        QTest::newRow("pair inside the limit") << "ab" + smile + "cd" << 4 << "ab" + smile;
    }

    void newLimitCutsAtOnceAndNeverHalvesACharacter()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        TextEdit edit;
        edit.setPlainText(text);
        edit.setMaxLength(limit);
        QCOMPARE(edit.toPlainText(), expected);
        PlainTextEdit plain;
        plain.setPlainText(text);
        // The row without a limit passes 32767 here, far more than its six letters, so the text
        // must stay complete.
        plain.setMaxLength(limit > 0 ? limit : 32767);
        QCOMPARE(plain.toPlainText(), expected);
    }

    void hugePasteStaysWithinTheLimit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("expectedStart");
        QTest::newRow("empty editor") << "" << 0 << "xxxx";
        QTest::newRow("after some text") << "abc" << 3 << "abcx";
        // Pasting in front pushes the old "abc" beyond the limit, so the text starts with x only.
        QTest::newRow("before some text") << "abc" << 0 << "xxxx";
    }

    void hugePasteStaysWithinTheLimit()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, expectedStart);
        TextEdit edit;
        edit.setMaxLength(100);
        edit.setPlainText(before);
        putCursor(edit, cursor);
        // Five million characters against a limit of 100.
        pasteText(edit, QString(5 * 1000 * 1000, QLatin1Char('x')));
        QCOMPARE(edit.toPlainText().size(), 100);
        QVERIFY(edit.toPlainText().startsWith(expectedStart));
    }

    void pasteIsSanitizedPlainText()
    {
        TextEdit edit;
        // The three control characters each become a space. A hexadecimal escape takes in every
        // hex digit that follows, so a letter from a to f directly behind one would change the
        // character.
        pasteText(edit, QStringLiteral("one\x01two\x07three\x1b"), QStringLiteral("<b>bold</b>"));
        QCOMPARE(edit.toPlainText(), QStringLiteral("one two three "));
        // The clipboard offers HTML as well, but neither its text nor its bold weight may reach
        // the document.
        QVERIFY(!edit.toHtml().contains(QStringLiteral("bold")));
        QCOMPARE(edit.document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Normal);
        // Three words of 3, 3 and 5 letters plus three spaces make 14, so the cursor is at the end
        // of the pasted text.
        QCOMPARE(edit.textCursor().position(), 14);
    }

    void returnKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true;
        // The keypad key arrives with a modifier of its own, which must not be taken for Shift or
        // the like.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    }

    void returnKeys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, emitted);
        TextEdit edit;
        edit.setPlainText(QStringLiteral("Hello"));
        edit.moveCursor(QTextCursor::End);
        QSignalSpy returned(&edit, &TextEdit::returnPressed);
        QTest::keyClick(&edit, Qt::Key(key), modifiers);
        QCOMPARE(returned.count(), emitted ? 1 : 0);
        // The text stays unchanged exactly when the signal is emitted. Shift+Return is the
        // opposite case: a new line and no signal.
        QCOMPARE(edit.toPlainText() == QStringLiteral("Hello"), emitted);
    }

    void autoHeightFollowsTheLinesUpToTheMaximum()
    {
        TextEdit edit;
        // With a fixed width the wrapping cannot change, so the height depends on the number of
        // lines.
        edit.setFixedWidth(200);
        edit.setAutoResize(true);
        edit.setMaximumAutoHeight(100);
        edit.show();
        const int oneLine = edit.height();
        QVERIFY(oneLine > 10 && oneLine < 50);

        QList<int> heights{oneLine};
        for (int line = 0; line < 8; ++line) {
            QTest::keyClicks(&edit, QStringLiteral("line"));
            QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
            heights << edit.height();
        }
        QCOMPARE(heights.last(), 100);
        // Each added line must make the editor higher unless it is already at the maximum of 100.
        // On failure the message lists all heights.
        for (int i = 1; i < heights.size(); ++i)
            QVERIFY2(heights.at(i) > heights.at(i - 1) || heights.at(i) == 100,
                     qPrintable(QStringLiteral("heights %1").arg(QVariant::fromValue(heights).toStringList().join(','))));

        edit.clear();
        QCOMPARE(edit.height(), oneLine);
        // With automatic height off, a further line must leave the height as it is.
        edit.setAutoResize(false);
        QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(edit.height(), oneLine);
    }

    void pastingManyLinesAtOnceReachesTheMaximum()
    {
        TextEdit edit;
        edit.setFixedWidth(200);
        edit.setAutoResize(true);
        edit.setMaximumAutoHeight(100);
        edit.show();
        QStringList lines;
        for (int i = 0; i < 30; ++i)
            lines << QStringLiteral("line %1").arg(i);
        // All 30 lines arrive in a single change, so the height has to jump to the maximum in one
        // go and not line by line.
        pasteText(edit, lines.join('\n'));
        QCOMPARE(edit.height(), 100);
    }

    void pastedPictureIsSavedAsJpegAndShownInline()
    {
        TextEdit edit;
        edit.resize(300, 200);
        edit.setPlainText(QStringLiteral("Look: "));
        edit.moveCursor(QTextCursor::End);
        pasteImage(edit, picture(Qt::red));

        const QString path = printScreens() + '/' + pictureName;
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(40, 30));
        // The inline picture is named by the encoded URL of its file, not by the bare path.
        QCOMPARE(imageNames(edit.document()), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
        const QTextImageFormat format = imageFormats(edit.document()).constFirst();
        // The inline size is 100 x 100 although the file holds 40 x 30 pixels.
        QCOMPARE(format.width(), 100.0);
        QCOMPARE(format.height(), 100.0);

        // The picture is drawn at 100 x 100 points of a 96 dpi screen.
        edit.show();
        // On a 96 dpi screen this is 100 pixels; at 120 dpi it would be 125.
        const int side = qRound(100.0 * edit.viewport()->logicalDpiY() / 96);
        const QImage image = grab(&edit);
        // Grows to the smallest rectangle around all reddish pixels.
        QRect drawn;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (sameColor(image.pixelColor(x, y), Qt::red, 40))
                    drawn |= QRect(x, y, 1, 1);
        QCOMPARE(drawn.size(), QSize(side, side));
        // Every pixel of that rectangle must be red, so the picture is drawn without gaps.
        QCOMPARE(countColor(image, Qt::red, drawn, 40), side * side);
    }

    // A device too full for the picture: nothing half-written is kept or shown to be sent.
    void pastedPictureOnAFullDiskIsLeftOut()
    {
        TextEdit edit;
        // The folder is made before the limit applies, so that saving the file is the step that
        // fails.
        QDir().mkpath(printScreens());
        {
            // Applies until the end of this block, so the checks below run without it.
            const NuvvTest::FileSizeLimit full{64};
            pasteImage(edit, picture(Qt::red));
        }
        QVERIFY(imageNames(edit.document()).isEmpty());
        // Hidden files are listed too, so a leftover temporary file would also be noticed.
        QCOMPARE(QDir(printScreens()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void picturesOfTheSameMillisecondKeepTheirOwnFiles()
    {
        TextEdit edit;
        pasteImage(edit, picture(Qt::red));
        // The clock stands still, so this picture gets the same name as the first and has to
        // receive the suffix _1. It is offered as a pixmap, the other type a picture may come in.
        pasteImage(edit, QPixmap::fromImage(picture(Qt::blue)));
        const QStringList files = QDir(printScreens()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files, (QStringList{pictureName, "IMG_05032026_140709042_1.jpg"}));
        QCOMPARE(imageNames(edit.document()).size(), 2);
        const QImage second(printScreens() + '/' + files.at(1));
        QVERIFY(sameColor(second.pixelColor(20, 15), Qt::blue, 20));
    }

    void transparentPictureIsSavedOnWhite()
    {
        TextEdit edit;
        // JPEG stores no transparency, so the picture has to be laid on a colour before it is
        // saved.
        pasteImage(edit, picture(Qt::transparent, QImage::Format_ARGB32));
        const QImage saved(printScreens() + '/' + pictureName);
        QVERIFY(sameColor(saved.pixelColor(20, 15), Qt::white, 10));
    }

    void pictureThatCannotBeSavedInsertsNothing_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::newRow("read-only folder") << "read-only";
        QTest::newRow("no folder") << "no folder";
        QTest::newRow("unreadable picture") << "unreadable";
    }

    void pictureThatCannotBeSavedInsertsNothing()
    {
        QFETCH(QString, problem);
        const QString folder = printScreens();
        // The path must be free, because the rows below put a link or a plain file in its place.
        QVERIFY(QDir(folder).removeRecursively());
        if (problem == QLatin1String("read-only")) {
            // A folder of a file system nobody can create files in, root included.
            QVERIFY(QFile::link(QStringLiteral("/proc/self"), folder));
        } else if (problem == QLatin1String("no folder")) {
            // A plain file with the name of the folder keeps the folder from being created.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }

        TextEdit edit;
        edit.setPlainText(QStringLiteral("Text"));
        edit.moveCursor(QTextCursor::End);
        // Compared with the state after the paste, so a stray character or format change would be
        // noticed too.
        const QString html = edit.toHtml();
        if (problem == QLatin1String("unreadable"))
            pasteImage(edit, QVariant(QStringLiteral("not a picture")));
        else
            pasteImage(edit, picture(Qt::red));

        QCOMPARE(edit.toHtml(), html);
        QVERIFY(imageNames(edit.document()).isEmpty());
        // A picture saved with an empty folder path would end up in the root directory.
        QVERIFY(!QFile::exists(QStringLiteral("/") + pictureName));
        // Removes the plain file, or the link itself and not the directory it points to, so later
        // tests can create the folder again.
        QFile::remove(folder);
    }

    // Another program's picture is read on the pool: the paste returns at once, the text typed
    // meanwhile stays, and the picture lands where the paste was once it is read.
    void offeredPictureIsReadOffTheWindowThread()
    {
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture(Qt::red).save(&buffer, "PNG"));

        TextEdit edit;
        edit.setPlainText(QStringLiteral("ab"));
        putCursor(edit, 1);
        // Keeps the pool busy until release(), so the picture cannot be read before the typing
        // below is done.
        NuvvTest::HeldPool pool;
        QVERIFY(pool.isHeld());
        pasteBytes(edit, QStringLiteral("image/png"), png);
        // Runs the event loop for a while, so a picture inserted too early would have had time to
        // show up.
        QTest::qWait(100);
        QVERIFY(imageNames(edit.document()).isEmpty());
        edit.moveCursor(QTextCursor::End);
        QTest::keyClicks(&edit, QStringLiteral("cd"));
        pool.release();

        QTRY_COMPARE(imageNames(edit.document()).size(), 1);
        // The paste was made at position 1, between a and b, and the picture lands there although
        // the cursor has moved on since.
        QCOMPARE(edit.toPlainText(), QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("bcd"));
        // The user's cursor stayed where the typing left it.
        QCOMPARE(edit.textCursor().position(), edit.toPlainText().size());
        const QImage saved(printScreens() + '/' + pictureName);
        QCOMPARE(saved.size(), QSize(40, 30));
        QVERIFY(sameColor(saved.pixelColor(20, 15), Qt::red, 20));
    }

    // Each bomb of the picture corpus offered by another program is refused before it is
    // decoded: nothing is inserted and no file is saved.
    void offeredPictureBombInsertsNothing_data()
    {
        NuvvTest::addPictureBombRows();
    }

    void offeredPictureBombInsertsNothing()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        TextEdit edit;
        edit.setPlainText(QStringLiteral("Text"));
        const QString html = edit.toHtml();
        const NuvvTest::LogCapture log;
        // The type is formed from the file suffix, so a file ending in png is offered as
        // image/png.
        pasteBytes(edit, QStringLiteral("image/") + QFileInfo(path).suffix(), file.readAll());
        // Without this wait the unchanged document could merely mean that the reading had not
        // finished.
        QTRY_VERIFY_WITH_TIMEOUT(nothingBeingRead(edit), 20000);
        QCOMPARE(edit.toHtml(), html);
        // The folder may be absent or empty; both mean that no picture was saved.
        QVERIFY(!QDir(printScreens()).exists() || QDir(printScreens()).isEmpty());
    }

    void copyTurnsEmoticonsBackIntoText()
    {
        TextEdit edit;
        QTextCursor cursor(edit.document());
        cursor.insertText(QStringLiteral("  Hi "));
        insertEmoticon(cursor, QStringLiteral(":)"), TextEdit::ImageText);
        cursor.insertText(QStringLiteral(" there"));
        // A line separator is a break inside a block. It must be copied as a line feed, just like
        // the start of a new block.
        cursor.insertText(QString(QChar::LineSeparator));
        cursor.insertText(QStringLiteral("wink"));
        insertEmoticon(cursor, QStringLiteral(";)"), TextEdit::ImageFallbackText);
        // Two equal pictures side by side form one fragment of two characters, so the copied text
        // has to repeat ";)" for each character.
        insertEmoticon(cursor, QStringLiteral(";)"), TextEdit::ImageFallbackText);
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("bye  "));

        edit.selectAll();
        edit.copy();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        // The spaces at the very start and end of the selection are dropped, while those between
        // words and emoticons remain.
        QCOMPARE(data->text(), QStringLiteral("Hi :) there\nwink;);)\nbye"));
        QVERIFY(!data->hasHtml());

        // A selection starting inside the first line and ending on the second picture of a pair.
        cursor.setPosition(3);
        // Position 3 lies between H and i. At the other end, 5 covers the four letters of "wink"
        // and one picture, so a single ";)" is expected.
        cursor.setPosition(edit.toPlainText().indexOf(QStringLiteral("wink")) + 5, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
        edit.copy();
        QCOMPARE(QApplication::clipboard()->mimeData()->text(), QStringLiteral("i :) there\nwink;)"));
    }

    void plainTextEditKeepsTheStartWithTheCursorAtTheEnd()
    {
        PlainTextEdit edit;
        edit.setPlainText(QStringLiteral("abcdef"));
        edit.moveCursor(QTextCursor::Start);
        edit.setMaxLength(3);
        QCOMPARE(edit.toPlainText(), QStringLiteral("abc"));
        // The cursor was at the start before the cut, so position 3 shows that setting the limit
        // moved it to the end.
        QCOMPARE(edit.textCursor().position(), 3);

        QTest::keyClicks(&edit, QStringLiteral("xyz"));
        QCOMPARE(edit.toPlainText(), QStringLiteral("abc"));
    }
};

NUVV_TEST_MAIN(TestTextEditors)
#include "tst_texteditors.moc"
