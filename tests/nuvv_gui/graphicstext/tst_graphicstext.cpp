/*
 * Checks the rich and the plain text widgets of a graphics scene: selection, highlighting,
 * emoticon animation, links, eliding and above all the sizes they report to layouts. One helper
 * turns a document position into a scene point for hit tests and mouse input, and another runs the
 * layout passes that give a text a width and then its height. The size tests hold two rules
 * against each other: an answer must fit the current text, yet a known width must not cause
 * another text layout, which they watch through the document layout's update signal. The emoticon
 * fixture is rebuilt around each test, so no driver or highlighter is carried over.
 */
#include "graphics/graphicssimpletext.h"
#include "graphics/graphicstext.h"
#include "logcapture.h"
#include "support/gui/emoticondriverfixture.h"
#include "support/gui/graphicsscenefixture.h"
#include "testmain.h"
#include "textmarkup/syntaxhighlighter.h"
#include "toplevelwidgets.h"
#include "urlcatcher.h"
#include "util/desktoplinks.h"
#include "widgets/desktoplinknotice.h"
#include "widgets/messagebox.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QGraphicsLinearLayout>
#include <QGraphicsSceneHelpEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

using NuvvTest::GraphicsSceneFixture;

namespace {

// Long enough to wrap at 80 and 120 pixels, yet under 100 pixels high at 600. The size tests need
// both, so a shorter sentence could make their comparisons meaningless.
const QString kSentence = QStringLiteral("The quick brown fox jumps over the lazy dog, again and again and again.");

// The scene point at the middle of a document position's character.
QPointF characterPoint(TextGraphicsWidget* widget, int position)
{
    // Text layouts count positions from the start of their block, hence the subtraction of the
    // block's position in the calls below.
    const QTextBlock block = widget->textItem()->document()->findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const QPointF blockTopLeft = widget->textItem()->document()->documentLayout()->blockBoundingRect(block).topLeft();
    // The two cursor positions are the left and right edges of the character. Aiming halfway
    // between them keeps the point off the boundary, where the neighbouring character could be hit
    // instead.
    const qreal x = line.cursorToX(position - block.position());
    const qreal next = line.cursorToX(position - block.position() + 1);
    // The line's coordinates are relative to its block, so the block's top left is added to get
    // item coordinates before mapping to the scene.
    return widget->textItem()->mapToScene(blockTopLeft + QPointF((x + next) / 2, line.y() + line.height() / 2));
}

// A text widget in a vertical layout of a container, the way chat items hold one.
struct LaidOutText
{
    // The scene takes over the container, which in turn holds the layout and the text. Nothing is
    // deleted here, and the two pointers are good only as long as the scene lives, so the fixture
    // must be declared before this struct.
    explicit LaidOutText(QGraphicsScene& scene)
    {
        container = new GraphicsWidget;
        auto* layout = new QGraphicsLinearLayout(Qt::Vertical, container);
        // Without margins the text gets the container's full width, so that heightAt(80) really
        // wraps it at 80.
        layout->setContentsMargins(0, 0, 0, 0);
        text = new TextGraphicsWidget;
        layout->addItem(text);
        scene.addItem(container);
    }

    // Lays the container out at a width and returns the height the text ended up with. The text
    // stays laid out at that width afterwards, which several tests build on.
    qreal heightAt(qreal width)
    {
        container->resize(width, container->size().height());
        // Width first, then the height that width calls for.
        container->layout()->activate();
        // The hint is asked with the width fixed and the height left open (-1), which makes the
        // text answer with its wrapped height. The second activation then hands that height down
        // to the text.
        container->resize(width, container->effectiveSizeHint(Qt::PreferredSize, QSizeF(width, -1)).height());
        container->layout()->activate();
        return text->geometry().height();
    }

    GraphicsWidget* container;
    TextGraphicsWidget* text;
};

} // namespace

// Qt Test runs the private slots without parameters in the order they are declared. A slot ending
// in _data fills the table for the test of the same name, which then runs once for each row.
class TestGraphicsText : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so tests may change the driver's state freely.
    void init() { m_emoticons.make(); }
    // Called after the test function has returned, when its local widgets and scene are already
    // destroyed. No widget is then left holding the driver that goes away here.
    void cleanup() { m_emoticons.reset(); }

    // An end of -1 stands for the end of the text. Otherwise the second argument is a position and
    // not a length: select(2, 5) takes characters 2, 3 and 4.
    void selectToTheEnd()
    {
        TextGraphicsWidget widget;
        widget.setPlainText(QStringLiteral("0123456789"));
        QSignalSpy changed(&widget, &TextGraphicsWidget::selectionChanged);
        widget.select(3, -1);
        QCOMPARE(widget.textCursor().selectionStart(), 3);
        QCOMPARE(widget.textCursor().selectionEnd(), 10);
        QCOMPARE(widget.textCursor().selectedText(), QStringLiteral("3456789"));
        // The number of signals for one selection is left open; the test asks just for at least
        // one.
        QVERIFY(changed.count() >= 1);
        widget.select(2, 5);
        QCOMPARE(widget.textCursor().selectedText(), QStringLiteral("234"));
        widget.clearSelection();
        QVERIFY(!widget.textCursor().hasSelection());
    }

    // Takes scene points and converts them to a document position. With an exact hit, a point off
    // the text gives position 0 and not the nearest character, both beyond the end of the text and
    // before its start.
    void cursorForPosition()
    {
        GraphicsSceneFixture fixture(QSize(400, 200));
        auto* widget = new TextGraphicsWidget;
        fixture.scene.addItem(widget);
        // Moved off the origin so that scene and widget coordinates differ and a forgotten mapping
        // shifts the hit.
        widget->setPos(10, 10);
        widget->setPlainText(QStringLiteral("0123456789"));
        QCOMPARE(widget->cursorForPosition(characterPoint(widget, 4), Qt::ExactHit).position(), 4);
        QCOMPARE(widget->cursorForPosition({390, 190}, Qt::ExactHit).position(), 0);
        QCOMPARE(widget->cursorForPosition({-50, -50}, Qt::ExactHit).position(), 0);
    }

    // Follows one widget through three states: a first driver, a second one in its place, and
    // none. Each change must destroy the former highlighter, and without a driver the widget must
    // stop reacting to ticks and help events.
    void highlighterFollowsTheDriver()
    {
        GraphicsSceneFixture fixture;
        auto* widget = new TextGraphicsWidget;
        fixture.scene.addItem(widget);
        widget->setAnimationDriver(m_emoticons.driver.get());
        // QPointer becomes null when its object is destroyed, which is how the checks below tell a
        // replaced highlighter from one that merely lingers.
        QPointer<SyntaxHighlighter> first = widget->highlighter();
        QVERIFY(first);
        QCOMPARE(first->flags(), SyntaxHighlighter::HighlightLinks | SyntaxHighlighter::HighlightEmoticons
                                     | SyntaxHighlighter::HighlightEmoji | SyntaxHighlighter::AnimateEmoticons);
        widget->setPlainText(QStringLiteral("a (evil) b"));
        QVERIFY(widget->highlighter()->hasAnimatedEmoticons());

        // Animated emoticons repaint on every tick.
        QSignalSpy changed(&fixture.scene, &QGraphicsScene::changed);
        // The scene emits changed from the event loop, so the repaint caused by setting the text
        // is still pending. It has to be delivered and cleared first, or it would be counted as a
        // repaint of the tick.
        QCoreApplication::processEvents();
        changed.clear();
        widget->advance(2);
        // The signal arrives later, for the same reason, so the check is repeated while events
        // run.
        QTRY_VERIFY(changed.count() > 0);

        // A second driver replaces the highlighter.
        EmoticonAnimationDriver second(m_emoticons.catalogue.get(), nullptr);
        // The second driver lives on the stack and is destroyed before the scene and its widget.
        // Setting null further down also detaches the widget from it in time.
        widget->setAnimationDriver(&second);
        QVERIFY(widget->highlighter());
        QVERIFY(!first);

        // Null removes it: no highlight, no filtered help events, no repaints.
        QPointer<SyntaxHighlighter> last = widget->highlighter();
        widget->setAnimationDriver(nullptr);
        QVERIFY(!last);
        QVERIFY(!widget->highlighter());
        // Must be harmless without a highlighter to receive the range.
        widget->setHighlightRange(0, 3, QTextCharFormat());
        QGraphicsSceneHelpEvent help(QEvent::GraphicsSceneHelp);
        help.setScenePos(characterPoint(widget, 2));
        // Graphics scene events start out accepted. Clearing the flag makes it tell whether
        // anything handled the event.
        help.setAccepted(false);
        QCoreApplication::sendEvent(widget->textItem(), &help);
        QVERIFY(!help.isAccepted());
        QCoreApplication::processEvents();
        // Again drops what was pending, here the repaints from removing the highlighter, so that
        // zero below speaks for the tick alone.
        changed.clear();
        widget->advance(2);
        // Gives a wrong repaint the chance to show up; without it the count would be zero in any
        // case.
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
    }

    // Sends a help event over the emoticon and expects the tool tip that its character format
    // carries. The event goes straight to the text item, so no mouse movement or hover delay is
    // involved.
    void emoticonToolTipAnswersAHelpEvent()
    {
        GraphicsSceneFixture fixture(QSize(300, 100));
        auto* widget = new TextGraphicsWidget;
        fixture.scene.addItem(widget);
        widget->setPos(5, 5);
        widget->setAnimationDriver(m_emoticons.driver.get());
        widget->setPlainText(QStringLiteral("a (evil) b"));
        QTextCursor cursor(widget->textItem()->document());
        // A cursor reports the format of the character before it, so position 3 reads character 2,
        // the first one of the emoticon in "a (evil) b". That is also the character the event
        // points at.
        cursor.setPosition(3);
        const QString expected = cursor.charFormat().toolTip();
        QVERIFY(!expected.isEmpty());

        QGraphicsSceneHelpEvent help(QEvent::GraphicsSceneHelp);
        help.setScenePos(characterPoint(widget, 2));
        // Tool tips are placed on the screen, so the event needs a global position besides the
        // scene position.
        help.setScreenPos(fixture.view.mapToGlobal(fixture.view.mapFromScene(help.scenePos())));
        help.setAccepted(false);
        QCoreApplication::sendEvent(widget->textItem(), &help);
        QVERIFY(help.isAccepted());
        // The tip may appear a little later than the event is accepted, so its text is polled.
        QTRY_COMPARE(QToolTip::text(), expected);
        // Hidden so that its text cannot be taken for the result of another test.
        QToolTip::hideText();
    }

    void searchHighlightReachesTheHighlighter()
    {
        TextGraphicsWidget widget;
        widget.setAnimationDriver(m_emoticons.driver.get());
        widget.setPlainText(QStringLiteral("find the needle here"));
        QTextCharFormat format;
        format.setBackground(QColor("#ffff00"));
        // Start and length: "needle" begins at character 9 and is 6 long.
        widget.setHighlightRange(9, 6, format);
        // Highlights live in the block's layout and not in the document's own character formats,
        // so that is where the range has to be looked up.
        const QTextBlock block = widget.textItem()->document()->firstBlock();
        bool found = false;
        // The layout may hold ranges of other highlights as well, so one exact match is enough.
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            found |= range.start == 9 && range.length == 6 && range.format.background() == format.background();
        QVERIFY(found);
    }

    // Guards against the bold format staying on the cursor: selecting and clearing moves it
    // through the bold text, and text inserted after that could inherit its format.
    void plainTextAfterBoldHtmlIsUnformatted()
    {
        TextGraphicsWidget widget;
        widget.setHtml(QStringLiteral("<b>bold</b>"));
        widget.select(0, -1);
        widget.clearSelection();
        widget.setPlainText(QStringLiteral("plain"));
        QTextCursor cursor(widget.textItem()->document());
        cursor.setPosition(3);
        QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Normal));
        QCOMPARE(widget.textItem()->toPlainText(), QStringLiteral("plain"));
    }

    void narrowerWidthGivesATallerWidget()
    {
        GraphicsSceneFixture fixture;
        LaidOutText laidOut(fixture.scene);
        laidOut.text->setPlainText(kSentence);
        const qreal wide = laidOut.heightAt(600);
        const qreal narrow = laidOut.heightAt(80);
        QVERIFY2(narrow > wide, qPrintable(QStringLiteral("%1 at 80, %2 at 600").arg(narrow).arg(wide)));
        // The widget must be exactly as high as its wrapped text; a smaller height would clip the
        // last lines.
        QCOMPARE(narrow, laidOut.text->textItem()->boundingRect().height());
        // Also bounds the wide height, since the comparison alone would pass if both heights were
        // far too large.
        QVERIFY(wide < 100);
    }

    // Layouts ask the unconstrained size at any time; that must not unwrap the text shown.
    void askingASizeKeepsTheShownTextWrapped()
    {
        GraphicsSceneFixture fixture;
        LaidOutText laidOut(fixture.scene);
        laidOut.text->setPlainText(kSentence);
        const qreal narrow = laidOut.heightAt(80);
        // With no width given, the text answers with what it would need without wrapping to 80.
        const QSizeF unwrapped = laidOut.text->effectiveSizeHint(Qt::PreferredSize);
        QVERIFY(unwrapped.width() > 80);
        // Asked through the container, so the question reaches the text by way of the layout, as
        // it does in a real row.
        laidOut.container->effectiveSizeHint(Qt::MaximumSize);
        QCOMPARE(laidOut.text->textItem()->textWidth(), 80.0);
        QCOMPARE(laidOut.text->textItem()->boundingRect().height(), narrow);
        // A new geometry rewraps at its width.
        laidOut.text->setGeometry(0, 0, 600, narrow);
        // Compared with the widget's own width and not with 600, because setGeometry limits a size
        // to the widget's minimum and maximum hints.
        QCOMPARE(laidOut.text->textItem()->textWidth(), laidOut.text->size().width());
        QVERIFY(laidOut.text->effectiveSizeHint(Qt::PreferredSize, QSizeF(600, -1)).height() < narrow);
    }

    // Once laid out, the widget still answers each width with that width's height: a
    // height held from the former width would leave a narrowed row clipping its text.
    void aLaidOutTextAnswersANewWidthWithItsHeight()
    {
        GraphicsSceneFixture fixture;
        LaidOutText laidOut(fixture.scene);
        laidOut.text->setPlainText(kSentence);
        const qreal wide = laidOut.heightAt(600);
        // Asks for 80 while the text is still laid out at 600. The answer must already equal the
        // height that laying it out at 80 gives two lines further down.
        const qreal narrowAsked = laidOut.container->effectiveSizeHint(Qt::PreferredSize, QSizeF(80, -1)).height();
        QVERIFY2(narrowAsked > wide, qPrintable(QStringLiteral("%1 at 80, %2 at 600").arg(narrowAsked).arg(wide)));
        QCOMPARE(laidOut.heightAt(80), narrowAsked);
        // The reverse question, asked while the text is 80 wide.
        QCOMPARE(laidOut.container->effectiveSizeHint(Qt::PreferredSize, QSizeF(600, -1)).height(), wide);
    }

    // Sizes measured for a width are kept; each change of the text, its font or its
    // formats must measure anew, or a row keeps the height of what it showed before.
    void aChangedTextIsMeasuredAnew_data()
    {
        // The number picks the branch of the switch in the test. The last row, 3, is handled by
        // the default branch.
        QTest::addColumn<int>("change");
        QTest::newRow("longer plain text") << 0;
        QTest::newRow("larger font") << 1;
        QTest::newRow("html heading") << 2;
        QTest::newRow("emoticons") << 3;
    }

    // Measures a text, changes it and measures again, then compares it with a second widget that
    // got the same change without having been measured. The second one cannot hold an old size, so
    // it gives the right answer without fixed pixel numbers.
    void aChangedTextIsMeasuredAnew()
    {
        QFETCH(int, change);
        // Shared by both widgets, so that their contents cannot drift apart.
        const auto apply = [change](TextGraphicsWidget* text) {
            QFont large = text->textItem()->font();
            large.setPixelSize(40);
            switch (change) {
            case 0:
                text->setPlainText(kSentence + QLatin1Char(' ') + kSentence);
                break;
            case 1:
                text->setTextFont(large);
                break;
            case 2:
                text->setHtml(QStringLiteral("<h1>The quick brown fox</h1><p>") + kSentence + QStringLiteral("</p>"));
                break;
            default:
                text->setPlainText(kSentence + QStringLiteral(" :) (y) :D :) (y) :D :) (y) :D"));
            }
        };
        // A height of -1 leaves that side open: the question is how high the text gets at 120
        // pixels.
        const QSizeF width(120, -1);
        TextGraphicsWidget text;
        text.setAnimationDriver(m_emoticons.driver.get());
        text.setPlainText(kSentence);
        // Besides giving the old height, this makes the widget keep a size for 120 pixels, which
        // the change then has to discard. The next line does the same for the maximum size.
        const qreal before = text.effectiveSizeHint(Qt::PreferredSize, width).height();
        text.effectiveSizeHint(Qt::MaximumSize);
        apply(&text);

        TextGraphicsWidget fresh;
        fresh.setAnimationDriver(m_emoticons.driver.get());
        fresh.setPlainText(kSentence);
        apply(&fresh);
        const qreal expected = fresh.effectiveSizeHint(Qt::PreferredSize, width).height();
        // If the change did not make the text taller, an outdated height could pass the comparison
        // below unnoticed, so this is checked first.
        QVERIFY2(expected > before, qPrintable(QStringLiteral("%1 after, %2 before").arg(expected).arg(before)));
        QCOMPARE(text.effectiveSizeHint(Qt::PreferredSize, width).height(), expected);
        QCOMPARE(text.effectiveSizeHint(Qt::MaximumSize).width(), fresh.effectiveSizeHint(Qt::MaximumSize).width());
    }

    // A width measured once is answered again without laying the text out: every layout
    // shapes the whole text anew.
    void aMeasuredWidthIsAnsweredWithoutLayingOutAgain()
    {
        // The widget is placed at 300 first, then asked about two other sizes. From there on the
        // same questions must be answered from what was kept.
        TextGraphicsWidget text;
        text.setAnimationDriver(m_emoticons.driver.get());
        text.setPlainText(kSentence + QStringLiteral(" :) https://zubbapp.example/"));
        text.setGeometry(0, 0, 300, 50);
        const QSizeF narrow = text.effectiveSizeHint(Qt::PreferredSize, QSizeF(120, -1));
        const QSizeF widest = text.effectiveSizeHint(Qt::MaximumSize);
        // The document layout emits update when it lays text out, so an empty spy means that no
        // layout took place. It is created after the first measurements, which do lay the text
        // out.
        QSignalSpy laidOut(text.textItem()->document()->documentLayout(), &QAbstractTextDocumentLayout::update);
        // As each change of a row's content makes the layouts ask again.
        static_cast<QGraphicsLayoutItem&>(text).updateGeometry();
        QCOMPARE(text.effectiveSizeHint(Qt::PreferredSize, QSizeF(120, -1)), narrow);
        QCOMPARE(text.effectiveSizeHint(Qt::MaximumSize), widest);
        // Just the height differs from the current geometry, so the wrapping stays valid and no
        // layout is needed.
        text.setGeometry(0, 0, 300, 60);
        QCOMPARE(laidOut.count(), 0);
        QCOMPARE(text.textItem()->textWidth(), 300.0);
    }

    // A text not placed yet shows nowhere: it keeps the width it was measured at, so that its
    // first place, most often at that width, lays it out no more. A row coming into sight is
    // measured, then placed.
    void aTextIsPlacedAtTheWidthItWasMeasuredAtWithoutLayingOutAgain()
    {
        // The order of the questions matters here: 120 is measured last, so that is the width the
        // text is left at when it gets its first geometry.
        TextGraphicsWidget text;
        text.setAnimationDriver(m_emoticons.driver.get());
        text.setPlainText(kSentence + QStringLiteral(" :) https://zubbapp.example/"));
        const qreal wide = text.effectiveSizeHint(Qt::PreferredSize, QSizeF(600, -1)).height();
        const QSizeF widest = text.effectiveSizeHint(Qt::MaximumSize);
        const QSizeF measured = text.effectiveSizeHint(Qt::PreferredSize, QSizeF(120, -1));
        QVERIFY(measured.height() > wide);
        // Starts counting after the measurements, so that just the placing is observed.
        QSignalSpy laidOut(text.textItem()->document()->documentLayout(), &QAbstractTextDocumentLayout::update);
        text.setGeometry(0, 0, 120, measured.height());
        QCOMPARE(laidOut.count(), 0);
        QCOMPARE(text.textItem()->textWidth(), 120.0);
        QCOMPARE(text.textItem()->boundingRect().size(), measured);
        // Placed, it measures other widths without leaving its own.
        QCOMPARE(text.effectiveSizeHint(Qt::MaximumSize), widest);
        // 300 has not been asked before, so it must really be measured, and still the shown text
        // has to stay wrapped at 120.
        text.effectiveSizeHint(Qt::PreferredSize, QSizeF(300, -1));
        QCOMPARE(text.textItem()->textWidth(), 120.0);
        QCOMPARE(text.textItem()->boundingRect().size(), measured);
    }

    // Hovers and clicks the link of a text in a view, as the user does.
    static void clickLink(GraphicsSceneFixture& fixture, const QString& address)
    {
        auto* widget = new TextGraphicsWidget;
        fixture.scene.addItem(widget);
        widget->setPos(10, 10);
        widget->setHtml(QStringLiteral("see <a href=\"%1\">the page</a>").arg(address));
        // As a layout would place it: the widget clips its text to its own size.
        widget->resize(widget->effectiveSizeHint(Qt::PreferredSize, QSizeF(280, -1)));
        // In "see the page" character 6 is the last letter of "the", well inside the link that
        // starts at 4.
        const QPointF linkPoint = characterPoint(widget, 6);
        // Confirms that the point lies on the link and, with the next check, that nothing covers
        // the text there. A failure then points at the setup and not at the mouse handling.
        QCOMPARE(widget->textItem()->document()->documentLayout()->anchorAt(widget->textItem()->mapFromScene(linkPoint)),
                 address);
        QCOMPARE(fixture.scene.itemAt(linkPoint, QTransform()), widget->textItem());
        const QPoint link = fixture.view.mapFromScene(linkPoint);
        // Over plain text the widget keeps the text cursor; the pointing hand may appear only once
        // the mouse is on the link.
        QCOMPARE(widget->cursor().shape(), Qt::IBeamCursor);
        fixture.hover(link);
        QCOMPARE(widget->cursor().shape(), Qt::PointingHandCursor);
        fixture.click(link);
    }

    void linkClickOpensTheUrl()
    {
        DesktopLinkNotice::install();
        NuvvTest::UrlCatcher catcher;
        // Qt now passes https addresses to the catcher, so no browser is started and the address
        // can be compared.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        GraphicsSceneFixture fixture(QSize(300, 100));
        clickLink(fixture, QStringLiteral("https://example.org/page"));
        // Both global settings are undone before the checks, because a failed check leaves the
        // function at once and Qt would keep a handler that is already destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        DesktopLinks::setFailureNotice({});
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/page"))});
        QVERIFY(NuvvTest::visibleTopLevels<MessageBox>().isEmpty());
    }

    // Without a browser the link says so, as every other link of the program does.
    void linkWithoutABrowserIsTold()
    {
        DesktopLinkNotice::install();
        NuvvTest::LogCapture log;
        GraphicsSceneFixture fixture(QSize(300, 100));
        clickLink(fixture, QStringLiteral("https://example.org/page"));
        DesktopLinks::setFailureNotice({});
        const QList<MessageBox*> boxes = NuvvTest::visibleTopLevels<MessageBox>();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->text(), QStringLiteral("The web page could not be opened"));
        QVERIFY(boxes.first()->informativeText().contains(QStringLiteral("https://example.org/page")));
        QCOMPARE(log.messages().filter(QStringLiteral("The desktop did not open")).size(), 1);
        // A box left open would be found by other tests that look for visible message boxes.
        NuvvTest::closeVisibleDialogs();
    }

    void longTextsDoNotBreakTheWidgets()
    {
        // A word of 5000 letters, a space, and a word of 94999. Neither fits a line, so the text
        // has to be broken inside words.
        const QString huge = QString(100000, QLatin1Char('w')).replace(5000, 1, QLatin1Char(' '));
        GraphicsSceneFixture fixture;
        LaidOutText laidOut(fixture.scene);
        laidOut.text->setAnimationDriver(m_emoticons.driver.get());
        laidOut.text->setPlainText(huge);
        QVERIFY(laidOut.heightAt(200) > 100);
        auto* simple = new SimpleTextGraphicsWidget;
        fixture.scene.addItem(simple);
        simple->setElideMode(Qt::ElideMiddle);
        simple->setText(huge);
        simple->setGeometry(0, 0, 150, 20);
        // U+2026 is the ellipsis, the sign that the text was shortened.
        QVERIFY(simple->displayedText().contains(QChar(0x2026)));
        fixture.grab();
    }

    void simpleTextElides()
    {
        SimpleTextGraphicsWidget widget;
        widget.setElideMode(Qt::ElideRight);
        widget.setText(kSentence);
        widget.setGeometry(0, 0, 80, 20);
        const QString shown = widget.displayedText();
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.size() < kSentence.size());
        // Without its last character, the ellipsis, the shown text must be an unchanged beginning
        // of the sentence.
        QVERIFY(kSentence.startsWith(shown.chopped(1)));
        // With enough room the full text returns, so the widget must keep the original besides the
        // shortened form.
        widget.setGeometry(0, 0, 2000, 20);
        QCOMPARE(widget.displayedText(), kSentence);
    }

    // The third column names the string whose width the minimum must equal. A text that can be
    // elided may shrink to two ellipses; an empty text, or one that is not elided, asks for the
    // width of "XXXX".
    void simpleTextMinimumWidth_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("measure");
        const QString twoEllipses(2, QChar(0x2026));
        QTest::newRow("elided text") << int(Qt::ElideRight) << kSentence << twoEllipses;
        QTest::newRow("elided, empty") << int(Qt::ElideRight) << QString() << QStringLiteral("XXXX");
        QTest::newRow("not elided") << int(Qt::ElideNone) << kSentence << QStringLiteral("XXXX");
    }

    void simpleTextMinimumWidth()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, measure);
        SimpleTextGraphicsWidget widget;
        widget.setElideMode(Qt::TextElideMode(mode));
        widget.setText(text);
        const QFontMetricsF metrics(widget.textItem()->font());
        // For the elided case the expected width is twice the advance of one ellipsis, so the
        // column serves only to choose the branch.
        QCOMPARE(widget.effectiveSizeHint(Qt::MinimumSize).width(),
                 measure == QStringLiteral("XXXX") ? metrics.horizontalAdvance(measure)
                                                   : 2 * metrics.horizontalAdvance(QChar(0x2026)));
    }

    // A name that was shortened must still ask for the width of its full text. If it asked for the
    // width of what it shows, the stretch would take the new room and the name would stay
    // shortened.
    void squeezedSimpleTextGetsRoomBackInALayout()
    {
        GraphicsSceneFixture fixture(QSize(600, 100));
        auto* row = new GraphicsWidget;
        auto* layout = new QGraphicsLinearLayout(Qt::Horizontal, row);
        auto* name = new SimpleTextGraphicsWidget;
        name->setElideMode(Qt::ElideRight);
        name->setText(QStringLiteral("Somebody with a rather long name"));
        layout->addItem(name);
        layout->addStretch();
        fixture.scene.addItem(row);
        row->resize(60, 20);
        layout->activate();
        QVERIFY(name->displayedText().endsWith(QChar(0x2026)));
        row->resize(600, 20);
        layout->activate();
        QCOMPARE(name->displayedText(), name->text());
    }

    // A layout stops being activated as soon as one of its items reports a changed size. Setting
    // the same text must therefore leave it activated, while a different text must not.
    void equalSimpleTextChangesNothing()
    {
        GraphicsWidget row;
        auto* layout = new QGraphicsLinearLayout(Qt::Horizontal, &row);
        auto* label = new SimpleTextGraphicsWidget;
        layout->addItem(label);
        label->setText(QStringLiteral("same"));
        layout->activate();
        QVERIFY(layout->isActivated());
        label->setText(QStringLiteral("same"));
        QVERIFY(layout->isActivated());
        label->setText(QStringLiteral("other"));
        QVERIFY(!layout->isActivated());
    }

    void rightToLeftSwapsLeftAndRight_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QString>("where");
        QTest::newRow("left goes right") << int(Qt::AlignLeft | Qt::AlignVCenter) << "right";
        QTest::newRow("right goes left") << int(Qt::AlignRight | Qt::AlignVCenter) << "left";
        QTest::newRow("centre stays") << int(Qt::AlignHCenter) << "centre";
    }

    void rightToLeftSwapsLeftAndRight()
    {
        QFETCH(int, alignment);
        QFETCH(QString, where);
        // The direction is application-wide, so it is set just around the widget's set-up. It is
        // restored before the checks because a failed one returns early and would leave later
        // tests running right to left.
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        SimpleTextGraphicsWidget widget;
        widget.setText(QStringLiteral("abc"));
        widget.setGeometry(0, 0, 200, 40);
        widget.setAlignment(Qt::Alignment(alignment));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        // In the widget's coordinates, at a width of 200, the text must end at 200, start at 0 or
        // have its middle at 100.
        const QRectF text = widget.textItem()->mapRectToParent(widget.textItem()->boundingRect());
        if (where == QLatin1String("right"))
            QCOMPARE(text.right(), 200.0);
        else if (where == QLatin1String("left"))
            QCOMPARE(text.left(), 0.0);
        else
            QCOMPARE(text.center().x(), 100.0);
        // One line high: the widget's maximum height is its line's.
        QCOMPARE(text.center().y(), widget.size().height() / 2);
    }

private:
    // Provides the emoticon catalogue and the driver that the widgets use; valid from init() to
    // cleanup().
    NuvvTest::EmoticonDriverFixture m_emoticons;
};

// The moc include below is needed because the Q_OBJECT class is defined in a source file and not
// in a header.
NUVV_TEST_MAIN(TestGraphicsText)
#include "tst_graphicstext.moc"
