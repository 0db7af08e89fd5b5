/*
 * Checks that a colour scheme set on the application style reaches widgets as an event, and that a
 * scheme picker stays in step with the style. Changes made on the style move the picker's check
 * mark without a signal, while a click or a setColorScheme call on the picker announces a change
 * through colorSchemeChanged. One style object serves the whole run, so the scheme is put back to
 * Onyx after each test.
 */
#include "testmain.h"
#include "widgets/applicationcolorschemepicker.h"
#include "widgets/applicationstyle.h"
#include "widgets/colorschemeevent.h"

#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>

// Counts the scheme events it receives and remembers the scheme the style held meanwhile.
class SchemeFollower : public QWidget
{
public:
    using QWidget::QWidget;
    int events = 0;
    QColor window;

protected:
    // The colour is read while the event is being handled, so it records what the style held at
    // delivery, not what it holds later. It becomes invalid when the scheme has no window colour.
    bool event(QEvent* e) override
    {
        if (e->type() == ColorSchemeEvent::EventType) {
            ++events;
            // The local variable already hides style() inside its own initialiser, so the this->
            // is required.
            if (auto* style = qobject_cast<ApplicationStyle*>(this->style()))
                window = ApplicationStyle::colorSchemeColor(style->colorScheme(), QPalette::Window);
        }
        return QWidget::event(e);
    }
};

class TestColorScheme : public QObject
{
    Q_OBJECT

private:
    QPointer<ApplicationStyle> m_style;

    static QList<int> schemes(const QSignalSpy& spy)
    {
        QList<int> result;
        for (const QList<QVariant>& arguments : spy)
            result << arguments.at(0).toInt();
        return result;
    }

private slots:
    void initTestCase()
    {
        m_style = new ApplicationStyle(QStringLiteral("Fusion"));
        QApplication::setStyle(m_style);
        QCOMPARE(m_style->colorScheme(), ApplicationStyle::Onyx);
    }

    // QtTest runs this after each test function and each data row, also after a failure, so a
    // scheme left at Misty or out of range cannot reach the next test.
    void cleanup()
    {
        m_style->setColorScheme(ApplicationStyle::Onyx);
    }

    void schemeColours_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("Onyx window") << 0 << int(QPalette::Window) << QColor("#31353F");
        QTest::newRow("Onyx text") << 0 << int(QPalette::WindowText) << QColor("#D3D3D3");
        QTest::newRow("Onyx highlight") << 0 << int(QPalette::Highlight) << QColor("#22242B");
        QTest::newRow("Misty window") << 1 << int(QPalette::Window) << QColor("#E9EEE8");
        QTest::newRow("Misty text") << 1 << int(QPalette::WindowText) << QColor("#2C2F38");
        QTest::newRow("Misty highlight") << 1 << int(QPalette::Highlight) << QColor("#D2D6D1");
        // An invalid QColor in the table means that no colour is expected, which covers a role the
        // scheme does not define as well as scheme numbers outside 0 and 1.
        QTest::newRow("Onyx base has none") << 0 << int(QPalette::Base) << QColor();
        QTest::newRow("scheme out of range") << 2 << int(QPalette::Window) << QColor();
        QTest::newRow("negative scheme") << -1 << int(QPalette::Window) << QColor();
    }

    void schemeColours()
    {
        QFETCH(int, scheme);
        QFETCH(int, role);
        QFETCH(QColor, expected);
        const QColor color =
            ApplicationStyle::colorSchemeColor(ApplicationStyle::ColorScheme(scheme), QPalette::ColorRole(role));
        QCOMPARE(color.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(color, expected);
    }

    void schemeNames()
    {
        QCOMPARE(ApplicationStyle::colorSchemeName(ApplicationStyle::Onyx), QStringLiteral("Onyx"));
        QCOMPARE(ApplicationStyle::colorSchemeName(ApplicationStyle::Misty), QStringLiteral("Misty"));
        QVERIFY(ApplicationStyle::colorSchemeName(ApplicationStyle::ColorScheme(7)).isEmpty());
        QCOMPARE(QMetaEnum::fromType<ApplicationStyle::ColorScheme>().valueToKey(1), "Misty");
    }

    // Covers a shown window, its child and a top-level widget that stays hidden. The start at Onyx
    // makes Misty a real change; a second call with the same scheme sends nothing, so the counts
    // stay at 1.
    void switchingSendsOneEventPerWidget()
    {
        SchemeFollower top;
        auto* child = new SchemeFollower(&top);
        SchemeFollower hidden;
        hidden.hide();
        top.show();

        m_style->setColorScheme(ApplicationStyle::Misty);
        // Every widget has handled the event, with the new scheme in force, before the call returns.
        for (SchemeFollower* widget : {&top, child, &hidden}) {
            QCOMPARE(widget->events, 1);
            QCOMPARE(widget->window, QColor("#E9EEE8"));
        }
        QCOMPARE(m_style->colorScheme(), ApplicationStyle::Misty);

        m_style->setColorScheme(ApplicationStyle::Misty);
        QCOMPARE(top.events, 1);
        QCOMPARE(child->events, 1);
    }

    // Scheme 5 is still announced to widgets, but it has no colours and no radio button, so the
    // follower's colour is invalid and nothing is checked. ensurePolished polishes the picker
    // without showing it.
    void outOfRangeSchemeIsHarmless()
    {
        SchemeFollower widget;
        m_style->setColorScheme(ApplicationStyle::ColorScheme(5));
        QCOMPARE(widget.events, 1);
        QVERIFY(!widget.window.isValid());
        ApplicationColorSchemePicker picker;
        picker.ensurePolished();
        for (QRadioButton* button : picker.findChildren<QRadioButton*>())
            QVERIFY(!button->isChecked());
    }

    void pickerFollowsTheStyleSilently()
    {
        m_style->setColorScheme(ApplicationStyle::Misty);
        ApplicationColorSchemePicker picker;
        QSignalSpy spy(&picker, &ApplicationColorSchemePicker::colorSchemeChanged);
        const QList<QRadioButton*> buttons = picker.findChildren<QRadioButton*>();
        QCOMPARE(buttons.size(), 2);
        QVERIFY(!buttons.at(0)->isChecked() && !buttons.at(1)->isChecked());
        picker.show();
        QVERIFY(buttons.at(1)->isChecked());
        QVERIFY(!buttons.at(0)->isChecked());

        m_style->setColorScheme(ApplicationStyle::Onyx);
        QVERIFY(buttons.at(0)->isChecked());
        QCOMPARE(spy.count(), 0);
    }

    // Moving the check mark emits twice, first 0 for the button that loses it and then 1 for the
    // one clicked, so a listener has to take the last value as the choice.
    void clickingAnnouncesTheLeftSchemeFirst()
    {
        ApplicationColorSchemePicker picker;
        picker.show();
        const QList<QRadioButton*> buttons = picker.findChildren<QRadioButton*>();
        QCOMPARE(buttons.at(0)->text(), QStringLiteral("Onyx"));
        QCOMPARE(buttons.at(1)->text(), QStringLiteral("Misty"));
        QVERIFY(buttons.at(0)->isChecked());
        QSignalSpy spy(&picker, &ApplicationColorSchemePicker::colorSchemeChanged);
        buttons.at(1)->click();
        QCOMPARE(schemes(spy), (QList<int>{0, 1}));
    }

    void setColorSchemeShowsAndAnnounces()
    {
        ApplicationColorSchemePicker picker;
        picker.show();
        const QList<QRadioButton*> buttons = picker.findChildren<QRadioButton*>();
        QSignalSpy spy(&picker, &ApplicationColorSchemePicker::colorSchemeChanged);
        picker.setColorScheme(1);
        QVERIFY(buttons.at(1)->isChecked());
        // The button left behind still signals; the chosen one is announced last.
        QCOMPARE(schemes(spy), (QList<int>{0, 1}));
        spy.clear();
        picker.setColorScheme(1);
        QCOMPARE(spy.count(), 0);
        // No button stands for 9, so it is announced once by itself and the check mark stays on
        // Misty.
        picker.setColorScheme(9);
        QCOMPARE(schemes(spy), (QList<int>{9}));
        QVERIFY(buttons.at(1)->isChecked());
    }

    // Each swatch is a 32 by 16 picture filled with the scheme's window colour and framed in its
    // highlight colour. The probes are the centre and the middles of the left, right and bottom
    // edges.
    void swatches()
    {
        ApplicationColorSchemePicker picker;
        const QList<QLabel*> labels = picker.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        const QColor fill[] = {QColor("#31353F"), QColor("#E9EEE8")};
        const QColor frame[] = {QColor("#22242B"), QColor("#D2D6D1")};
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(labels.at(i)->size(), QSize(32, 16));
            const QImage image = labels.at(i)->pixmap(Qt::ReturnByValue).toImage();
            QCOMPARE(image.size(), QSize(32, 16));
            QCOMPARE(image.pixelColor(16, 8), fill[i]);
            QCOMPARE(image.pixelColor(0, 8), frame[i]);
            QCOMPARE(image.pixelColor(31, 8), frame[i]);
            QCOMPARE(image.pixelColor(16, 15), frame[i]);
        }
    }

    // The base style is no ApplicationStyle, so there is no scheme to read and showing the picker
    // checks nothing. QWidget::setStyle takes no ownership, so the base style stays with m_style.
    void pickerUnderAnotherStyleIgnoresSchemes()
    {
        ApplicationColorSchemePicker picker;
        picker.setStyle(m_style->baseStyle());
        picker.show();
        for (QRadioButton* button : picker.findChildren<QRadioButton*>())
            QVERIFY(!button->isChecked());
    }
};

NUVV_TEST_MAIN(TestColorScheme)
#include "tst_colorscheme.moc"
