/*
 * Drives the message bar of a conversation through its input field and buttons and checks the text
 * it gives, the signals it sends and the notice it shows while offline. Each test gets a fresh bar
 * at the foot of a page, shown and online. Codes typed into the input become pictures whose
 * character format carries the original code; shownText() reads them back independently, and the
 * undo and paste tests compare that with the bar's own text(). The factory is shared by the tests
 * and must outlive the pages.
 */
#include "chat_v2/chatbottomwidget.h"
#include "screenshots.h"
#include "signedin.h"
#include "testmain.h"
#include "textmarkup/syntaxhighlighter.h"
#include "util/textsanitizing.h"
#include "widgets/button.h"
#include "widgets/popupwindow.h"
#include "widgets/textedit.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QClipboard>
#include <QLabel>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QWindow>

#include <memory>

namespace {

const QChar object = QChar::ObjectReplacementCharacter;

// What the input shows, read character by character: each picture as the key it carries.
QString shownText(const QTextDocument* doc)
{
    QString shown;
    const QString raw = doc->toRawText();
    // QTextCursor wants a non-const document; the cursor is used only for reading.
    QTextCursor cursor(const_cast<QTextDocument*>(doc));
    for (int i = 0; i < raw.size(); ++i) {
        if (raw.at(i) != object) {
            shown += raw.at(i) == QChar::ParagraphSeparator ? QChar('\n') : raw.at(i);
            continue;
        }
        // charFormat() describes the character before the cursor, so position i + 1 gives the
        // format of character i.
        cursor.setPosition(i + 1);
        const QTextCharFormat format = cursor.charFormat();
        const QString emoticon = format.property(SyntaxHighlighter::EmoticonKey).toString();
        const QString emoji = format.property(SyntaxHighlighter::EmojiKey).toString();
        // An emoji is followed by a space of its own, an emoticon is not. A picture without either
        // key, such as an object character that was typed, counts as one space.
        shown += !emoticon.isEmpty() ? emoticon : !emoji.isEmpty() ? emoji + QLatin1Char(' ') : QStringLiteral(" ");
    }
    return shown;
}

// The message the input shows: what `text()` must give.
QString expectedText(const QTextDocument* doc)
{
    bool blank = false;
    const QString text = Util::sanitizeText(shownText(doc), &blank);
    // Text made of blanks only counts as no message, so it becomes an empty string instead of the
    // sanitized blanks.
    return blank ? QString() : text;
}

} // namespace

class tst_ChatBottomWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_factory = NuvvTest::initializedFactory();
        QVERIFY(m_factory);
    }

    void cleanupTestCase()
    {
        m_factory.reset();
    }

    // The bar sits at the foot of a page, as in a conversation.
    void init()
    {
        m_page = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_page.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        // The page owns the bar; the QPointer turns null when cleanup() deletes the page.
        m_bar = new ChatBottomWidget(m_page.get());
        layout->addWidget(m_bar);
        m_page->setGeometry(100, 200, 520, 300);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_bar->setOnline(true);
    }

    void cleanup()
    {
        m_page.reset();
    }

    void layout()
    {
        const QList<std::pair<const char*, QSize>> buttons{
            {"emojisButton", {22, 22}},      {"stickersButton", {22, 22}},  {"gifyButton", {28, 22}},
            {"shareContactButton", {22, 22}}, {"shareFileButton", {22, 22}}, {"voiceMessageButton", {22, 22}}};
        int left = -1;
        for (const auto& entry : buttons) {
            Button* button = this->button(entry.first);
            QVERIFY2(button, entry.first);
            QCOMPARE(button->size(), entry.second);
            // Each button must start further right than the one before, so the list above also
            // fixes their order.
            QVERIFY2(button->x() > left, entry.first);
            left = button->x();
        }
        QVERIFY(!button("cancelButton")->isVisible());
        QVERIFY(!button("deleteSelectedButton")->isVisible());
        QCOMPARE(m_bar->focusProxy(), m_bar->textEdit());
        QCOMPARE(m_bar->textEdit()->maxLength(), 5000);
        QVERIFY(!m_bar->textEdit()->acceptRichText());
        QVERIFY(m_bar->textEdit()->parentWidget()->height() >= 36);
        auto* pencil = m_bar->textEdit()->parentWidget()->findChild<QLabel*>();
        QVERIFY(pencil);
        QCOMPARE(pencil->size(), QSize(20, 20));
        // The pixmap's size is in device pixels: 20 x 20 at ratio 1, 40 x 40 at ratio 2.
        QCOMPARE(pencil->pixmap(Qt::ReturnByValue).size(), QSize(20, 20) * m_bar->devicePixelRatioF());
        screenshot(m_bar, QStringLiteral("chatbottomwidget-empty"));
    }

    void text_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "hello" << "hello";
        QTest::newRow("blanks and line breaks only") << "  \n \t\n " << "";
        // Two results differ from what was typed: the emoji brings its own space in addition to
        // the typed one, and ":P" comes back as ":p", the form of the code that the picture
        // carries.
        QTest::newRow("emoticons and emoji") << "a :) b (evil) 😀 c :P (sun)" << "a :) b (evil) 😀  c :p (sun)";
        QTest::newRow("two equal emoticons") << "(evil)(evil)" << "(evil)(evil)";
        // The object character turns into a space between the two typed ones, which makes three.
        QTest::newRow("typed object character") << QStringLiteral("a %1 :)").arg(object) << "a   :)";
        // A code the catalogue doesn't have stays plain text.
        QTest::newRow("unknown code") << "(facepalm)" << "(facepalm)";
        QTest::newRow("two lines") << "one\ntwo :)" << "one\ntwo :)";
    }

    void text()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        m_bar->setText(typed);
        QCOMPARE(m_bar->text(), text);
    }

    // The hidden main window's bar leaves the emoticon catalogue alone until it shows.
    void highlightsOnceShown()
    {
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* bar = new ChatBottomWidget(&page);
        layout->addWidget(bar);
        bar->setText(QStringLiteral("a :) b"));
        // The highlighter is a child of the document, so finding none shows that it has not been
        // created yet.
        QVERIFY(!bar->textEdit()->document()->findChild<SyntaxHighlighter*>());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(bar->textEdit()->document()->findChild<SyntaxHighlighter*>());
        // The text was set before the highlighter existed, so showing the bar must also convert
        // what is already there. The raw text then holds an object character, while text() still
        // gives the code.
        QTRY_COMPARE(shownText(bar->textEdit()->document()), QStringLiteral("a :) b"));
        QVERIFY(bar->textEdit()->document()->toRawText().contains(object));
        QCOMPARE(bar->text(), QStringLiteral("a :) b"));
    }

    void twoEqualEmoticonsFormOneFragment()
    {
        m_bar->setText(QStringLiteral("(evil)(evil)"));
        const QTextBlock block = m_bar->textEdit()->document()->begin();
        // Neighbouring characters with equal formats are merged into one fragment. Reading one
        // code per fragment would give "(evil)" once; it has to be repeated for each of the 2
        // characters.
        QCOMPARE(block.begin().fragment().length(), 2);
        QCOMPARE(m_bar->text(), QStringLiteral("(evil)(evil)"));
    }

    void pastedPictureAddsNoText()
    {
        m_bar->setText(QStringLiteral("look "));
        QTextCursor cursor = m_bar->textCursor();
        cursor.movePosition(QTextCursor::End);
        QTextImageFormat picture;
        picture.setName(QStringLiteral("file:///tmp/pasted.jpg"));
        picture.setWidth(100);
        picture.setHeight(100);
        cursor.insertImage(picture);
        // A picture without a code adds nothing to text(), yet the bar is not empty and its HTML
        // holds the picture.
        QCOMPARE(m_bar->text(), QStringLiteral("look "));
        QVERIFY(m_bar->toHtml().contains(QLatin1String("pasted.jpg")));
        QVERIFY(!m_bar->isEmpty());
    }

    void shiftReturnBreaksTheLine()
    {
        TextEdit* input = m_bar->textEdit();
        QSignalSpy send(m_bar, &ChatBottomWidget::sendMessageClicked);
        QTest::keyClicks(input, QStringLiteral("one"));
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(input, QStringLiteral("two"));
        // The typed break comes back as "\r", unlike the "\n" of a text passed to setText(), which
        // stays "\n" in text_data.
        QCOMPARE(m_bar->text(), QStringLiteral("one\rtwo"));
        QCOMPARE(send.count(), 0);
    }

    void returnSends_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    void returnSends()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QSignalSpy send(m_bar, &ChatBottomWidget::sendMessageClicked);
        QTest::keyClicks(m_bar->textEdit(), QStringLiteral("hi"));
        QTest::keyClick(m_bar->textEdit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(send.count(), 1);
        // Sending leaves the text in the input; the bar does not clear it on its own.
        QCOMPARE(m_bar->text(), QStringLiteral("hi"));

        m_bar->setOnline(false);
        QTest::keyClick(m_bar->textEdit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(send.count(), 1);
        QTRY_VERIFY(m_bar->offlineNotice()->isVisible());
    }

    void upArrow()
    {
        TextEdit* input = m_bar->textEdit();
        QSignalSpy edit(m_bar, &ChatBottomWidget::editMessageRequested);
        // On an empty input the key asks to edit a message. With text it only moves the cursor,
        // here from the second line to the first, and the count stays at 1.
        QTest::keyClick(input, Qt::Key_Up);
        QCOMPARE(edit.count(), 1);

        m_bar->setText(QStringLiteral("first\nsecond"));
        QCOMPARE(input->textCursor().blockNumber(), 1);
        QTest::keyClick(input, Qt::Key_Up);
        QCOMPARE(edit.count(), 1);
        QCOMPARE(input->textCursor().blockNumber(), 0);
    }

    void buttonsEmitWhileOnline_data()
    {
        QTest::addColumn<QString>("name");
        // The signals have different parameters, so the column holds their SIGNAL() strings, which
        // QSignalSpy accepts as well.
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("emoticons") << "emojisButton" << QByteArray(SIGNAL(shareEmoticonClicked(QRect)));
        QTest::newRow("stickers") << "stickersButton" << QByteArray(SIGNAL(shareStickerClicked(QRect)));
        QTest::newRow("GIF") << "gifyButton" << QByteArray(SIGNAL(shareGifyClicked(QRect)));
        QTest::newRow("contact") << "shareContactButton" << QByteArray(SIGNAL(shareContactClicked(QRect)));
        QTest::newRow("voice") << "voiceMessageButton" << QByteArray(SIGNAL(sendVoiceMessageClicked(QRect)));
        QTest::newRow("file") << "shareFileButton" << QByteArray(SIGNAL(sendFilesClicked()));
    }

    void buttonsEmitWhileOnline()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, signal);
        Button* button = this->button(name.toLatin1().constData());
        QSignalSpy spy(m_bar, signal.constData());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        // The signals with a rectangle pass the button's place on the screen; the file signal has
        // no argument to compare.
        if (!spy.first().isEmpty())
            QCOMPARE(spy.first().first().toRect(), QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));

        m_bar->setOnline(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QTRY_VERIFY(m_bar->offlineNotice()->isVisible());
    }

    void offlineNoticePointsAtTheButton()
    {
        QSignalSpy gif(m_bar, &ChatBottomWidget::shareGifyClicked);
        QSignalSpy cancel(m_bar, &ChatBottomWidget::cancelClicked);
        QSignalSpy remove(m_bar, &ChatBottomWidget::deleteClicked);
        m_bar->setOnline(false);
        m_bar->setSelectionMode(true);
        Button* gifButton = button("gifyButton");
        QTest::mouseClick(gifButton, Qt::LeftButton);
        QCOMPARE(gif.count(), 0);

        PopupWindow* notice = m_bar->offlineNotice();
        QTRY_VERIFY(notice->isVisible());
        const QRect buttonRect(gifButton->mapToGlobal(QPoint(0, 0)), gifButton->size());
        const int barLeft = m_bar->mapToGlobal(QPoint(0, 0)).x();
        QCOMPARE(notice->arrowPosition(), PopupWindow::ArrowBottom);
        // The arrow's offset counts from the notice's left edge, so the sum must hit the middle of
        // the button even when the notice is shifted.
        QCOMPARE(notice->x() + notice->arrowOffset(), buttonRect.left() + buttonRect.width() / 2);
        // Aligned with the bar, unless that would cross the screen's edge (scale 2 on the
        // small test screen).
        const QRect screen = notice->screen()->availableGeometry();
        // For example, with the bar at 100, a notice 320 wide and a screen ending at 399, the
        // notice moves to 79.
        QCOMPARE(notice->x(), qMin(barLeft, screen.right() - notice->width()));
        // QRect::bottom() is the last row inside: a notice at 300 with height 60 has bottom 359,
        // and the added 1 gives 360, the top of the button it stands on.
        QCOMPARE(notice->geometry().bottom() + 1, qMin(buttonRect.top(), screen.bottom()));

        // Cancel and delete work without a connection, unlike the sharing buttons.
        QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
        QTest::mouseClick(button("deleteSelectedButton"), Qt::LeftButton);
        QCOMPARE(cancel.count(), 1);
        QCOMPARE(remove.count(), 1);

        screenshot(notice, QStringLiteral("chatbottomwidget-offline-notice"));
        screenshot(m_bar, QStringLiteral("chatbottomwidget-offline"));
        m_bar->setOnline(true);
        QVERIFY(!notice->isVisible());
    }

    // Typing goes on while the notice is open: keys from the window reach the text input, and
    // the notice stays until something else closes it.
    void typingGoesOnWhileTheNoticeIsOpen()
    {
        TextEdit* input = m_bar->textEdit();
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        m_bar->setOnline(false);
        QSignalSpy send(m_bar, &ChatBottomWidget::sendMessageClicked);
        // Keys go to the window, not to the input widget, so that they pass through Qt's handling
        // of an open popup; sending them to the input directly would bypass what is tested here.
        QWindow* window = m_page->windowHandle();
        QTest::keyClick(window, Qt::Key_H);
        // Offline, Return opens the notice and adds no line break. "h" plus "ello" less one
        // character gives "hell", Escape closes the notice, and the last key makes it "hello".
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(m_bar->offlineNotice()->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), m_bar->offlineNotice());
        for (const char key : QByteArray("ello"))
            QTest::keyClick(window, key);
        QTest::keyClick(window, Qt::Key_Backspace);
        QCOMPARE(m_bar->text(), QStringLiteral("hell"));
        QVERIFY(m_bar->offlineNotice()->isVisible());
        QCOMPARE(send.count(), 0);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!m_bar->offlineNotice()->isVisible());
        QTest::keyClick(window, Qt::Key_O);
        QCOMPARE(m_bar->text(), QStringLiteral("hello"));
    }

    void hidingClosesTheNotice()
    {
        m_bar->setOnline(false);
        QTest::mouseClick(button("emojisButton"), Qt::LeftButton);
        QTRY_VERIFY(m_bar->offlineNotice()->isVisible());
        m_bar->hide();
        // Checked without waiting: the notice must be gone as soon as hide() returns.
        QVERIFY(!m_bar->offlineNotice()->isVisible());
    }

    void selectionMode()
    {
        m_bar->setSelectionMode(true);
        QVERIFY(button("cancelButton")->isVisible());
        QVERIFY(button("deleteSelectedButton")->isVisible());
        QCOMPARE(button("cancelButton")->height(), 22);
        // Selection mode adds its two buttons and leaves the others in place.
        QVERIFY(button("emojisButton")->isVisible());
        screenshot(m_bar, QStringLiteral("chatbottomwidget-selection"));
        m_bar->setSelectionMode(false);
        QVERIFY(!button("cancelButton")->isVisible());
    }

    void inputGrowsUpTo108()
    {
        QWidget* frame = m_bar->textEdit()->parentWidget();
        const int emptyHeight = frame->height();
        m_bar->setText(QStringLiteral("line :)\n").repeated(3));
        QTRY_VERIFY(frame->height() > emptyHeight);
        screenshot(m_bar, QStringLiteral("chatbottomwidget-normal"));
        m_bar->setText(QStringLiteral("line\n").repeated(40));
        // Forty lines need far more room than 108, so the frame has to stop growing there.
        QTRY_COMPARE(frame->height(), 108);
    }

    void chatFontFollowsTheSettings()
    {
        QFont font = m_bar->textEdit()->font();
        // The size differs from the current one, so the check below cannot pass with an unchanged
        // font.
        font.setPointSize(font.pointSize() + 7);
        m_factory->settings()->setUserName(QStringLiteral("font@zubb.test"));
        m_factory->settings()->setDefaultChatFont(font);
        QCOMPARE(m_bar->textEdit()->font().pointSize(), font.pointSize());
    }

    void clearDropsTheFormat()
    {
        m_bar->setText(QStringLiteral("x :)"));
        m_bar->clear();
        QVERIFY(m_bar->isEmpty());
        QTest::keyClicks(m_bar->textEdit(), QStringLiteral("y"));
        // New text takes over the format at the cursor; a picture's format left behind would be
        // carried into the typed "y".
        QVERIFY(!m_bar->textEdit()->currentCharFormat().isImageFormat());
        QCOMPARE(m_bar->text(), QStringLiteral("y"));
    }

    // Typing codes fast, undoing and redoing never loops: each undo takes a step back until
    // none is left, redo brings all back, and the text stays what the input shows.
    void typingUndoAndRedo()
    {
        TextEdit* input = m_bar->textEdit();
        QTextDocument* doc = input->document();
        const QString typed = QStringLiteral("hi :):) there (evil)");
        QTest::keyClicks(input, typed);
        QCOMPARE(doc->toRawText().count(object), 3);
        QCOMPARE(m_bar->text(), typed);

        int undos = 0;
        while (doc->isUndoAvailable()) {
            // Twice the typed length, here 40 steps for 20 characters, leaves room for the
            // replacements by pictures and still ends a loop in which undo and highlighter keep
            // reversing each other.
            QVERIFY2(++undos <= 2 * typed.size(), "undo goes round in circles");
            const QString before = doc->toHtml();
            input->undo();
            // Each step must change the document; one that does nothing would look like a stuck
            // undo to the user.
            QVERIFY(doc->toHtml() != before);
            QCOMPARE(m_bar->text(), expectedText(doc));
        }
        QVERIFY(doc->isEmpty());
        while (doc->isRedoAvailable()) {
            // The number of undos now serves as the budget: redo may take as many steps as were
            // undone, but no more.
            QVERIFY2(--undos >= 0, "redo goes round in circles");
            input->redo();
            QCOMPARE(m_bar->text(), expectedText(doc));
        }
        QCOMPARE(doc->toRawText().count(object), 3);
        QCOMPARE(m_bar->text(), typed);

        // Typing again after an undo turns codes into pictures as usual.
        input->undo();
        QTest::keyClicks(input, QStringLiteral(" :)"));
        QVERIFY(!doc->toPlainText().contains(QLatin1String(":)")));
        QCOMPARE(m_bar->text(), expectedText(doc));
    }

    void mixedPaste()
    {
        const QStringList pieces{QStringLiteral(":)"), QStringLiteral("(evil)"), QStringLiteral("😀"),
                                 QStringLiteral("example.com"), QString(object), QStringLiteral(" "),
                                 QStringLiteral("\n"), QStringLiteral("word"), QStringLiteral("(sun)")};
        // The fixed seed gives the same mixture on every run, so a failure can be repeated.
        QRandomGenerator random(5000);
        QString text;
        // Longer than the limit of 5000, so the paste has to be cut, possibly in the middle of a
        // code.
        while (text.size() < 5200)
            text += pieces.at(random.bounded(pieces.size()));
        QApplication::clipboard()->setText(text);
        TextEdit* input = m_bar->textEdit();
        input->paste();
        QTextDocument* doc = input->document();
        // characterCount() includes the document's closing paragraph separator, which does not
        // count towards the limit.
        QVERIFY(doc->characterCount() - 1 <= 5000);
        QVERIFY(!doc->toPlainText().contains(QLatin1String(":)")));
        QCOMPARE(m_bar->text(), expectedText(doc));
        input->undo();
        QCOMPARE(m_bar->text(), expectedText(doc));
    }

private:
    // The run at device pixel ratio 2 keeps its own pictures.
    static void screenshot(QWidget* widget, const QString& name)
    {
        const bool hidpi = widget->devicePixelRatioF() > 1;
        // A failed save ends this helper only, but the test is still recorded as failed.
        QVERIFY(!NuvvTest::saveScreenshot(widget, hidpi ? name + QLatin1String("-hidpi") : name).isEmpty());
    }

    Button* button(const char* name) const
    {
        // Looks the button up by object name and gives null for an unknown one; layout() checks
        // the names of the sharing buttons.
        return m_bar->findChild<Button*>(QLatin1String(name));
    }

    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<QWidget> m_page;
    QPointer<ChatBottomWidget> m_bar;
};

NUVV_TEST_MAIN(tst_ChatBottomWidget)
#include "tst_chatbottomwidget.moc"
