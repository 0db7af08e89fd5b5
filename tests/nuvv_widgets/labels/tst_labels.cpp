#include "testmain.h"
#include "hostiletexts.h"
#include "widgets/button.h"
#include "widgets/editablelabel.h"
#include "widgets/elidedlabel.h"
#include "widgets/namevalidator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

// What the three signals of an editable label carried, in the order they came.
struct CommitLog
{
    explicit CommitLog(EditableLabel* label)
    {
        QObject::connect(label, &EditableLabel::textChanged, [this](const QString& t) { calls << "textChanged:" + t; });
        QObject::connect(label, &EditableLabel::returnPressed, [this](const QString& t) { calls << "returnPressed:" + t; });
        QObject::connect(label, &EditableLabel::editingFinished,
                         [this](const QString& t) { calls << "editingFinished:" + t; });
    }
    QStringList calls;
};

QStringList committed(const QString& text)
{
    return {"textChanged:" + text, "returnPressed:" + text, "editingFinished:" + text};
}

} // namespace

class TestLabels : public QObject
{
    Q_OBJECT

private:
    // An editable label in a shown, active window, next to a second focusable field.
    struct Window
    {
        Window()
        {
            auto* layout = new QHBoxLayout(&top);
            layout->addWidget(label);
            layout->addWidget(other);
            top.resize(400, 40);
            top.show();
            top.activateWindow();
        }
        QWidget top;
        EditableLabel* label = new EditableLabel;
        QLineEdit* other = new QLineEdit;

        ElidedLabel* text() const { return label->findChild<ElidedLabel*>(); }
        QLineEdit* editor() const { return label->findChild<QLineEdit*>(); }
        Button* pencil() const { return label->findChild<Button*>(QStringLiteral("editButton")); }
        QWidget* labelRow() const { return text()->parentWidget(); }
    };

    static void clickLabel(Window& window)
    {
        QTest::mouseClick(window.text(), Qt::LeftButton, {}, QPoint(3, 3));
    }

    static void type(Window& window, const QString& text)
    {
        window.editor()->selectAll();
        QTest::keyClicks(window.editor(), text);
    }

private slots:
    void elidedTextPaintsLikeALabelWithTheShortenedText()
    {
        const QString text = QStringLiteral("A conversation title far too long for the label");
        ElidedLabel elided(text);
        elided.resize(90, 20);
        QLabel plain(elided.fontMetrics().elidedText(text, Qt::ElideRight, 90));
        plain.resize(90, 20);
        QVERIFY(plain.text().startsWith(QStringLiteral("A ")));
        QVERIFY(plain.text().endsWith(QChar(0x2026)));
        QCOMPARE(elided.grab().toImage(), plain.grab().toImage());
    }

    void richTextAndPicturesPaintLikeALabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("picture");
        QTest::newRow("html") << "<b>A bold and far too long title</b>" << false;
        QTest::newRow("picture") << QString() << true;
    }

    // Rich text only for a caller that asks for it.
    void richTextAndPicturesPaintLikeALabel()
    {
        QFETCH(QString, text);
        QFETCH(bool, picture);
        QPixmap pixmap(60, 10);
        pixmap.fill(Qt::red);
        ElidedLabel elided(text);
        QLabel plain(text);
        for (QLabel* label : {static_cast<QLabel*>(&elided), &plain}) {
            label->setTextFormat(Qt::RichText);
            if (picture)
                label->setPixmap(pixmap);
            label->resize(50, 20);
        }
        QCOMPARE(elided.grab().toImage(), plain.grab().toImage());
    }

    void hostileTextsShowAsTyped_data()
    {
        NuvvTest::addHostileTextRows();
    }

    // Other people's names and status texts: the label paints them as typed, shortened when
    // narrow, and the editable label's own label and editor hold them as they are.
    void hostileTextsShowAsTyped()
    {
        QFETCH(QString, text);
        for (const int width : {40, 4000}) {
            ElidedLabel elided(text);
            elided.resize(width, 20);
            QCOMPARE(NuvvTest::labelShowsText(&elided, text), QString());
            QLabel expected(elided.fontMetrics().elidedText(text, Qt::ElideRight, width));
            expected.setTextFormat(Qt::PlainText);
            expected.resize(width, 20);
            QCOMPARE(elided.grab().toImage(), expected.grab().toImage());
        }
        ElidedLabel unshortened(text);
        unshortened.setElideMode(Qt::ElideNone);
        QCOMPARE(NuvvTest::labelShowsText(&unshortened, text), QString());

        Window window;
        window.label->setText(text);
        QCOMPARE(NuvvTest::labelShowsText(window.text(), text), QString());
        clickLabel(window);
        QCOMPARE(window.label->findChild<QLineEdit*>()->text(), text);
    }

    void minimumWidthIsTwoEllipses()
    {
        ElidedLabel label(QStringLiteral("Some text"));
        QCOMPARE(label.minimumSizeHint().width(), 2 * label.fontMetrics().horizontalAdvance(QChar(0x2026)));
        label.setElideMode(Qt::ElideNone);
        QCOMPARE(label.minimumSizeHint(), QLabel(QStringLiteral("Some text")).minimumSizeHint());
    }

    void clickNeedsPressAndReleaseInside_data()
    {
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<int>("clicks");
        QTest::newRow("inside") << QPoint(10, 5) << 1;
        QTest::newRow("dragged out") << QPoint(300, 5) << 0;
    }

    void clickNeedsPressAndReleaseInside()
    {
        QFETCH(QPoint, release);
        QFETCH(int, clicks);
        ElidedLabel label(QStringLiteral("Status"));
        label.resize(100, 20);
        QSignalSpy clicked(&label, &ElidedLabel::clicked);
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&label, Qt::LeftButton, {}, release);
        QCOMPARE(clicked.count(), clicks);
        // The flag is gone after a release: a lone release does not click.
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicked.count(), clicks);
    }

    void commitSimplifiesAndKeepsOneTrailingSpace_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("spaces around and inside")
            << "Away" << "  Out   for   lunch  " << "Out for lunch " << committed("Out for lunch ");
        QTest::newRow("same simplified text") << "Out for lunch" << " Out  for lunch" << "Out for lunch" << QStringList();
        QTest::newRow("same text with its trailing space")
            << "Out for lunch " << "Out for lunch " << "Out for lunch " << QStringList();
        QTest::newRow("only spaces") << "Away" << "   " << "" << committed("");
    }

    void commitSimplifiesAndKeepsOneTrailingSpace()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QFETCH(QStringList, calls);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        window.label->setPlaceholderText(QStringLiteral("  What's on  your mind? "));
        window.label->setText(stored);
        CommitLog log(window.label);

        clickLabel(window);
        QVERIFY(window.label->isEditing());
        QVERIFY(window.editor()->isVisible());
        QVERIFY(window.editor()->hasFocus());
        QCOMPARE(window.editor()->text(), stored);
        QCOMPARE(window.editor()->selectedText(), stored);
        type(window, typed);
        QTest::keyClick(window.editor(), Qt::Key_Return);

        QCOMPARE(log.calls, calls);
        QCOMPARE(window.label->text(), expected);
        QVERIFY(!window.label->isEditing());
        QVERIFY(window.text()->isVisible());
        const QString shown = expected.simplified().isEmpty() ? QStringLiteral("What's on your mind?")
                                                              : expected.simplified();
        QCOMPARE(window.text()->text(), shown);
    }

    void focusLossCommitsOnce()
    {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        CommitLog log(window.label);
        clickLabel(window);
        type(window, QStringLiteral("Busy"));
        window.other->setFocus();
        QCOMPARE(log.calls, committed("Busy"));
        QVERIFY(!window.label->isEditing());
    }

    void escapeLeavesTheTextAsItWas()
    {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        window.label->setText(QStringLiteral("Available"));
        CommitLog log(window.label);
        clickLabel(window);
        type(window, QStringLiteral("Something else"));
        QTest::keyClick(window.editor(), Qt::Key_Escape);

        QVERIFY(log.calls.isEmpty());
        QVERIFY(!window.label->isEditing());
        QCOMPARE(window.label->text(), QStringLiteral("Available"));
        QCOMPARE(window.text()->text(), QStringLiteral("Available"));
        // The next edit starts from the stored text again.
        clickLabel(window);
        QCOMPARE(window.editor()->text(), QStringLiteral("Available"));
    }

    void hoverShowsThePencilThatStartsEditing()
    {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        window.label->setText(QStringLiteral("Group title"));
        QTest::mouseMove(window.text(), QPoint(3, 3));
        QTRY_VERIFY(window.pencil()->isVisible());
        QCOMPARE(window.text()->cursor().shape(), Qt::PointingHandCursor);
        // The pointer can travel on to the pencil.
        QTest::mouseMove(window.pencil(), window.pencil()->rect().center());
        QVERIFY(window.pencil()->isVisible());
        QTest::mouseClick(window.pencil(), Qt::LeftButton, {}, window.pencil()->rect().center());
        QVERIFY(window.label->isEditing());
        QVERIFY(!window.pencil()->isVisible());
    }

    void pencilIsASquareOfSixTenthsOfTheHeight()
    {
        EditableLabel label;
        label.resize(200, 30);
        label.show();
        QCOMPARE(label.findChild<Button*>(QStringLiteral("editButton"))->size(), QSize(18, 18));
        QCOMPARE(label.findChild<Button*>(QStringLiteral("editButton"))->iconSize(), QSize(18, 18));
    }

    void readOnlyLabelDoesNotEdit()
    {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        window.label->setText(QStringLiteral("Locked"));
        clickLabel(window);
        QVERIFY(window.label->isEditing());

        window.label->setReadOnly(true);
        QVERIFY(!window.label->isEditing());
        QVERIFY(window.text()->isVisible());
        QCOMPARE(window.label->text(), QStringLiteral("Locked"));

        QTest::mouseMove(window.text(), QPoint(4, 4));
        QHoverEvent enter(QEvent::HoverEnter, QPointF(4, 4), QPointF(-1, -1));
        QCoreApplication::sendEvent(window.labelRow(), &enter);
        QVERIFY(!window.pencil()->isVisible());
        QVERIFY(!window.text()->testAttribute(Qt::WA_SetCursor));
        clickLabel(window);
        QVERIFY(!window.label->isEditing());
    }

    void validatorShapesWhatIsTyped()
    {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        NameValidator validator;
        window.label->setValidator(&validator);
        CommitLog log(window.label);
        clickLabel(window);
        type(window, QStringLiteral("Anna"));
        window.editor()->insert(QString::fromUtf8("\xF0\x9F\x98\x80"));
        QTest::keyClick(window.editor(), Qt::Key_Return);
        QCOMPARE(log.calls, committed("Anna"));
    }

    void paletteAndFontReachLabelAndEditor()
    {
        Window window;
        QPalette palette = window.label->palette();
        palette.setColor(window.label->foregroundRole(), QColor("#df0074"));
        palette.setColor(window.label->backgroundRole(), QColor("#272930"));
        window.label->setPalette(palette);
        QFont font = window.label->font();
        font.setPointSize(17);
        window.label->setFont(font);

        for (QWidget* part : {static_cast<QWidget*>(window.text()), static_cast<QWidget*>(window.editor())}) {
            QCOMPARE(part->palette().color(part->foregroundRole()), QColor("#df0074"));
            QCOMPARE(part->font().pointSize(), 17);
        }
        QCOMPARE(window.editor()->palette().color(window.editor()->backgroundRole()), QColor("#272930"));
    }

    void setTextEmitsOnlyTextChanged()
    {
        EditableLabel label;
        CommitLog log(&label);
        label.setText(QStringLiteral("  Hello  there"));
        label.setText(QStringLiteral("Hello there"));
        QCOMPARE(log.calls, QStringList{"textChanged:Hello there"});
    }
};

NUVV_TEST_MAIN(TestLabels)
#include "tst_labels.moc"
