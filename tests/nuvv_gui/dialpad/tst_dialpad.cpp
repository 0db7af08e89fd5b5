/*
 * Exercises the dial pad page with mouse and key events and checks the number field, the call
 * request, the error display, the layout and the phone book's suggestions. One signed-in factory
 * on the simulated world serves the whole run, while init and cleanup give each case its own shown
 * and focused widget. Clicks on the pad go from a digit to its graphics button, then to a point in
 * the view, so they also depend on the pad's current scale. The suggestion cases first put an
 * entry into the phone book, which belongs to the shared factory and is not removed afterwards.
 * Searches, window moves and long presses finish later, so the cases wait for them before they
 * check.
 */
#include "screenshots.h"
#include "support/gui/phoneworld.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "graphics/graphicsbutton.h"
#include "graphics/graphicswidget.h"
#include "models/phonebooksearchlistmodel.h"
#include "paidcalls/dialpad.h"
#include "paidcalls/dialpadwidget.h"
#include "paidcalls/ratewidget.h"
#include "phoneentry/countrycombobox.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "widgets/popupwindow.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

const QString me = QStringLiteral("dialpad-me@talk.zubbapp.example");

// Reads the colour from the palette role the widget paints its background with, so no picture has
// to be grabbed.
QColor backgroundOf(QWidget* widget)
{
    return widget->palette().color(widget->backgroundRole());
}

} // namespace

class TestDialPad : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // Built from the factory's accounts controller, so it has to go before m_factory: cleanup
    // resets it after each case, and as the later member it is also destroyed first.
    std::unique_ptr<DialpadWidget> m_widget;

    DialPad* pad() const { return m_widget->dialPad(); }
    NumberLineEdit* number() const { return m_widget->phoneLineEdit()->numberLineEdit(); }
    // Searches direct children only, so labels nested in the number field or the rates cannot be
    // taken for the error label.
    QLabel* errorLabel() const { return m_widget->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly); }
    // Finds the button by its object name, which ends in the key's position on the pad: '1' gives
    // 0, '*' 9, '0' 10 and '#' 11. A character that is not on the pad, such as '+', gives -1 and
    // finds no button.
    GraphicsButton* key(QChar digit) const
    {
        static const QString order = QStringLiteral("123456789*0#");
        const QString name = QStringLiteral("dialpadNumberButton_%1").arg(order.indexOf(digit));
        for (QGraphicsItem* item : pad()->scene()->items()) {
            // Plain items yield a null pointer from toGraphicsObject, which qobject_cast passes
            // through, so they are skipped.
            auto* button = qobject_cast<GraphicsButton*>(item->toGraphicsObject());
            if (button && button->objectName() == name)
                return button;
        }
        return nullptr;
    }
    // Goes from scene to viewport coordinates, which takes in the view's scroll position and
    // transformation. The result holds only until the pad is laid out again.
    QPoint centreOf(GraphicsButton* button) const
    {
        return pad()->mapFromScene(button->sceneBoundingRect().center());
    }
    void clickButton(GraphicsButton* button)
    {
        // The event goes to the viewport because that is the widget on which a graphics view
        // receives its mouse events.
        QTest::mouseClick(pad()->viewport(), Qt::LeftButton, {}, centreOf(button));
    }
    // Accepts only the twelve characters on the pad, since key returns null for others. Cases that
    // need a '+' call digitButtonClicked instead or hold the 0.
    void dial(const QString& keys)
    {
        for (const QChar digit : keys)
            clickButton(key(digit));
    }

    // The phone book holds Dora's number and the page stands with room above its field for
    // the suggestions; false when either does not come.
    bool holdDorasNumber()
    {
        m_factory->talk()->updateAddressBookItem(NuvvTest::addressBookEntry(
            QStringLiteral("p-dora"), QStringLiteral("Dora Dial"), {QStringLiteral("+4930777123456")}));
        // The factory outlives the cases, so once one of them has stored the entry this condition
        // is met at once in the next.
        if (!QTest::qWaitFor([this] { return !m_factory->phoneBookNumbers().isEmpty(); }, 10000))
            return false;
        // The entry shows at once; the service's answer must not come during a case.
        if (!NuvvTest::EngineRoundTrip(NuvvTest::newestEngineSession()).pass())
            return false;
        // The 120 pixels above the window are the room for the suggestions. A window system may
        // carry out a move later, so the new position is waited for.
        m_widget->move(0, 120);
        return QTest::qWaitFor([this] { return m_widget->pos() == QPoint(0, 120); });
    }

private slots:
    // The world is reset before the sign-in, so the factory starts on a fresh one. The factory is
    // checked before it is dereferenced; a failure here keeps QtTest from running the cases.
    void initTestCase()
    {
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        QVERIFY(NuvvTest::receivePhoneWorld(*m_factory));
    }

    // Runs before each case and each data row, so no number, error or mode carries over from one
    // to the next.
    void init()
    {
        m_widget = std::make_unique<DialpadWidget>(m_factory->accountsController());
        m_widget->resize(480, 640);
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
        // A widget has the keyboard focus only while its window is active, so the window is
        // activated before the field asks for it.
        QApplication::setActiveWindow(m_widget.get());
        number()->setFocus();
    }

    void cleanup() { m_widget.reset(); }
    void cleanupTestCase() { m_factory.reset(); }

    void keysAreLaidOutAsAPhone()
    {
        // The 1 has no letters, yet its second line is a single space and not an empty string.
        QCOMPARE(key('1')->secondaryText(), QStringLiteral(" "));
        QCOMPARE(key('7')->secondaryText(), QStringLiteral("PQRS"));
        QCOMPARE(key('0')->secondaryText(), QStringLiteral("+"));
        // Compares positions instead of fixed coordinates: 2 stands right of 1, 4 below 1, 0 below
        // 7, and Call below the whole block.
        QVERIFY(centreOf(key('2')).x() > centreOf(key('1')).x());
        QVERIFY(centreOf(key('4')).y() > centreOf(key('1')).y());
        QVERIFY(centreOf(key('0')).y() > centreOf(key('7')).y());
        QVERIFY(pad()->callButton()->isVisible());
        QVERIFY(pad()->callButton()->sceneBoundingRect().top() > key('0')->sceneBoundingRect().bottom());
    }

    // The pad's own digits reach the number field and the digit signal; the focus stays
    // in the field.
    void clickedKeysTypeIntoTheField()
    {
        QSignalSpy pressed(m_widget.get(), &DialpadWidget::digitPressed);
        dial(QStringLiteral("4930*#"));
        QCOMPARE(pressed.count(), 6);
        // The fifth click, so index 4. This signal carries the keys as they were pressed, whatever
        // the field makes of '*' and '#'.
        QCOMPARE(pressed.at(4).at(0).value<QChar>(), QChar('*'));
        // Looks at the first four digits only, which leaves open how the field treats the last two
        // keys.
        QCOMPARE(PhoneNumber::normalized(number()->text()).left(4), QStringLiteral("4930"));
        // The focus was set in init, so six mouse clicks on the pad must not have taken it away.
        QVERIFY(number()->hasFocus());
    }

    // Call is offered once the number has more than three digits, country code included.
    void callEnabledFromTheFourthDigit()
    {
        // Call needs both this flag and enough digits; the end of the case switches the flag alone
        // to show that.
        m_widget->setCallAvailable(true);
        number()->clear();
        QTest::keyClicks(number(), QStringLiteral("+1"));
        // Starts from the 1 already typed: 12 and 120 are too short, 1201 is the first with four
        // digits, and 12015 stays enabled.
        const QList<std::pair<QChar, bool>> steps = {{'2', false}, {'0', false}, {'1', true}, {'5', true}};
        for (const auto& step : steps) {
            dial(QString(step.first));
            QCOMPARE(pad()->callButton()->isEnabled(), step.second);
        }
        m_widget->setCallAvailable(false);
        QVERIFY(!pad()->callButton()->isEnabled());
        m_widget->setCallAvailable(true);
        QVERIFY(pad()->callButton()->isEnabled());
    }

    void invalidNumberShowsTheParsersReason()
    {
        m_widget->setCallAvailable(true);
        QSignalSpy requests(m_widget.get(), &DialpadWidget::startCallRequest);
        // Four digits are enough to enable Call, but they do not make a valid number, so the click
        // has to end in the error and not in a request.
        QTest::keyClicks(number(), QStringLiteral("+4930"));
        clickButton(pad()->callButton());
        // The expected text comes from the parser itself, so the case does not depend on the
        // wording of the message.
        PhoneNumber::Error error = PhoneNumber::NoError;
        QVERIFY(!PhoneNumber(QStringLiteral("+4930")).isValid(&error));
        QVERIFY(errorLabel()->isVisible());
        QCOMPARE(errorLabel()->text(), PhoneNumber::errorString(error));
        QCOMPARE(backgroundOf(number()), QColor(QStringLiteral("#fee2e2")));
        QCOMPARE(requests.count(), 0);
        NuvvTest::saveScreenshot(m_widget.get(), QStringLiteral("dialpad-error"));

        // The number made valid clears the error and asks for the call.
        QTest::keyClicks(number(), QStringLiteral("123456"));
        // Typing alone clears the error and restores the background; Call has not been clicked
        // again yet.
        QVERIFY(!errorLabel()->isVisible());
        QCOMPARE(backgroundOf(number()), QColor(QStringLiteral("#f6f6f6")));
        clickButton(pad()->callButton());
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), PhoneNumber(QStringLiteral("+4930123456")).toString());
    }

    // A paste of letters and 40 digits keeps 30 and Call shows why it will not dial.
    void longPasteIsCutAndRefused()
    {
        m_widget->setCallAvailable(true);
        // 46 characters in all: the prefix with 3, then 40 digits and 3 letters, so the paste is
        // well over the limit of 30.
        QApplication::clipboard()->setText(QStringLiteral("+49") + QString(40, QLatin1Char('5')) + QStringLiteral("abc"));
        number()->paste();
        QCOMPARE(number()->maxLength(), 30);
        QVERIFY(number()->text().size() <= 30);
        // The digits at the start survive, so the text is cut at its end.
        QVERIFY(PhoneNumber::normalized(number()->text()).startsWith(QStringLiteral("495555")));
        clickButton(pad()->callButton());
        QVERIFY(errorLabel()->isVisible());
        QVERIFY(!errorLabel()->text().isEmpty());
    }

    // A number typed without international prefix is dialled in the chosen country, its
    // trunk prefix dropped; an international one goes as typed.
    void nationalNumbersAreDialledInTheChosenCountry_data()
    {
        // Each row gives the country chosen beforehand, the typed text, the country shown after
        // typing, and the number requested. An international prefix overrides the choice: "+49 30
        // 123456" typed under AT switches the box to DE, and "0043 664 1234567" under DE switches
        // it to AT.
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("dialled");
        const QString vienna = QStringLiteral("+436641234567");
        const QString berlin = QStringLiteral("+4930123456");
        QTest::newRow("AT national") << "AT" << "06641234567" << "AT" << vienna;
        QTest::newRow("AT national grouped") << "AT" << "0664 123 45 67" << "AT" << vienna;
        QTest::newRow("AT without trunk prefix") << "AT" << "6641234567" << "AT" << vienna;
        QTest::newRow("AT international") << "AT" << "+436641234567" << "AT" << vienna;
        QTest::newRow("AT international 00") << "AT" << "00436641234567" << "AT" << vienna;
        QTest::newRow("AT, a German number") << "AT" << "+49 30 123456" << "DE" << berlin;
        QTest::newRow("DE national") << "DE" << "030123456" << "DE" << berlin;
        QTest::newRow("DE national grouped") << "DE" << "030 / 123 456" << "DE" << berlin;
        QTest::newRow("DE international") << "DE" << "+4930123456" << "DE" << berlin;
        QTest::newRow("DE, an Austrian number") << "DE" << "0043 664 1234567" << "AT" << vienna;
    }
    void nationalNumbersAreDialledInTheChosenCountry()
    {
        QFETCH(QString, country);
        QFETCH(QString, typed);
        QFETCH(QString, region);
        QFETCH(QString, dialled);
        m_widget->setCallAvailable(true);
        CountryComboBox* countries = m_widget->phoneLineEdit()->countryComboBox();
        // The country is chosen before anything is typed, because a national number gets its
        // meaning from it: "0664 123 45 67" under AT loses its leading 0, gains +43 and becomes
        // +436641234567.
        countries->setCurrentIsoCode(country);
        QCOMPARE(countries->currentIsoCode(), country);
        number()->clear();
        QTest::keyClicks(number(), typed);
        QCOMPARE(countries->currentIsoCode(), region);
        QVERIFY(number()->phoneNumber().isValid());
        QSignalSpy requests(m_widget.get(), &DialpadWidget::startCallRequest);
        clickButton(pad()->callButton());
        QCOMPARE(requests.count(), 1);
        // Compared in E.164 form, so the grouping used in the request's text does not matter.
        QCOMPARE(PhoneNumber(requests.first().first().toString()).toE164(), dialled);
        QVERIFY(!errorLabel()->isVisible());
    }

    void countryChangeClearsTheError()
    {
        // Shows the error directly, without an invalid number, so that the country change is the
        // only thing that can clear it.
        m_widget->setErrorVisible(true);
        QVERIFY(errorLabel()->isVisible());
        CountryComboBox* countries = m_widget->phoneLineEdit()->countryComboBox();
        // Switches to a country other than the current one, whichever that is, since choosing the
        // same one again would be no change.
        countries->setCurrentIsoCode(countries->currentIsoCode() == QStringLiteral("US") ? QStringLiteral("DE")
                                                                                       : QStringLiteral("US"));
        QVERIFY(!errorLabel()->isVisible());
        QCOMPARE(backgroundOf(number()), QColor(QStringLiteral("#f6f6f6")));
    }

    // "0" held for the long press types '+', a short press '0'; a '+' after the start
    // of the number turns into '0'.
    void zeroHeldTypesPlus()
    {
        number()->clear();
        QSignalSpy pressed(pad(), &DialPad::digitButtonClicked);
        const QPoint zero = centreOf(key('0'));
        QTest::mousePress(pad()->viewport(), Qt::LeftButton, {}, zero);
        // The button is still held here: the '+' comes from the long press itself and not from the
        // release.
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 5000);
        QTest::mouseRelease(pad()->viewport(), Qt::LeftButton, {}, zero);
        // The release after a long press must not add a '0', so the count stays at 1.
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).value<QChar>(), QChar('+'));
        QCOMPARE(number()->text().left(1), QStringLiteral("+"));

        // The field now holds +4, and the short press makes it +40. The next long press still
        // signals '+', but with text before it the field enters '0', which gives the digits 400
        // and a single plus.
        dial(QStringLiteral("4"));
        clickButton(key('0'));
        QCOMPARE(pressed.last().at(0).value<QChar>(), QChar('0'));
        QTest::mousePress(pad()->viewport(), Qt::LeftButton, {}, zero);
        QTRY_COMPARE_WITH_TIMEOUT(pressed.last().at(0).value<QChar>(), QChar('+'), 5000);
        QTest::mouseRelease(pad()->viewport(), Qt::LeftButton, {}, zero);
        QCOMPARE(PhoneNumber::normalized(number()->text()), QStringLiteral("400"));
        QCOMPARE(number()->text().count(QLatin1Char('+')), 1);
    }

    // The pad is 312 by 524 at its natural size and keeps that proportion, so half the width gives
    // 262. Without the call button, as in a call, it is 106 lower: 418.
    void naturalHeights()
    {
        QCOMPARE(pad()->naturalHeight(), 524);
        QCOMPARE(pad()->heightForWidth(312), 524);
        QCOMPARE(pad()->heightForWidth(156), 262);
        pad()->setDialPadState(DialPad::InCall);
        QVERIFY(!pad()->callButton()->isVisible());
        QCOMPARE(pad()->naturalHeight(), 418);
        QCOMPARE(pad()->heightForWidth(312), 418);
        pad()->setDialPadState(DialPad::Dialing);
        QVERIFY(pad()->callButton()->isVisible());
    }

    // The scale is the smaller of width / 312 and height / 524, but no more than 1, so 600 by 800
    // stays at 1.0. The origin is chosen for each axis alone: 0 where the room is below the
    // natural size, the middle (156 or 262) where it suffices. A room of 156 by 524 therefore
    // gives scale 0.5 and origin (0, 262).
    void scalesIntoItsRoom_data()
    {
        QTest::addColumn<QSize>("room");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QPointF>("origin");
        QTest::newRow("half") << QSize(156, 262) << 0.5 << QPointF(0, 0);
        QTest::newRow("natural") << QSize(312, 524) << 1.0 << QPointF(156, 262);
        QTest::newRow("larger") << QSize(600, 800) << 1.0 << QPointF(156, 262);
        QTest::newRow("narrow") << QSize(156, 524) << 0.5 << QPointF(0, 262);
        QTest::newRow("low") << QSize(312, 262) << 0.5 << QPointF(156, 0);
    }

    void scalesIntoItsRoom()
    {
        QFETCH(QSize, room);
        QFETCH(qreal, scale);
        QFETCH(QPointF, origin);
        // A pad of its own, outside the page, so that no layout interferes with the size given to
        // it.
        DialPad alone;
        alone.resize(room);
        alone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        QCOMPARE(alone.rootWidget()->scale(), scale);
        QCOMPARE(alone.rootWidget()->transformOriginPoint(), origin);
        // The scene shrinks along with the pad: at scale 0.5 it measures 156 by 262.
        QCOMPARE(alone.sceneRect().size(), QSizeF(312 * scale, 524 * scale));
    }

    void modes()
    {
        PhoneLineEdit* field = m_widget->phoneLineEdit();
        auto* rates = m_widget->findChild<RateWidget*>();
        QVERIFY(rates->isVisible());
        m_widget->setMode(DialpadWidget::InCallMode);
        QVERIFY(!field->isVisible());
        QVERIFY(!rates->isVisible());
        QVERIFY(pad()->isVisible());
        m_widget->setMode(DialpadWidget::PopupMode);
        QVERIFY(field->isVisible());
        QVERIFY(!rates->isVisible());
        // As a popup the pad takes its height from the field's minimum width, not from the 480
        // pixels of the window.
        QCOMPARE(pad()->height(), pad()->heightForWidth(field->minimumWidth()));
        m_widget->setMode(DialpadWidget::PageMode);
        QVERIFY(rates->isVisible());
        // On the page the field is 440 wide and centred where there is room, and narrows with
        // the page down to what its parts need.
        QTRY_COMPARE(field->width(), 440);
        QCOMPARE(field->geometry().center().x(), m_widget->rect().center().x());
        // The 440 of the field plus 20 around it, the same 20 that remain beside the field at a
        // width of 300 below.
        QVERIFY(m_widget->sizeHint().width() >= 460);
        NuvvTest::saveScreenshot(m_widget.get(), QStringLiteral("dialpad-page"));
        m_widget->resize(300, 640);
        QTRY_COMPARE(field->width(), 280);
        // Confirms that the page can really become 300 wide, instead of being held wider by its
        // layout's minimum.
        QVERIFY(m_widget->minimumSizeHint().width() < 300);
    }

    // The phone book's suggestions open above the number, never over the keys: a key
    // clicked while they show lands on the key and types its digit.
    void keysStayClearOfSuggestions()
    {
        QVERIFY(holdDorasNumber());
        auto* suggestions = m_widget->findChild<PopupWindow*>(QStringLiteral("SearchResultViewPopup"));
        QVERIFY(suggestions);

        // The "+" of a held 0, then the digits.
        m_widget->phoneLineEdit()->digitButtonClicked(QLatin1Char('+'));
        dial(QStringLiteral("4930777"));
        // The phone book answers through the event loop, so the list opens some time after the
        // last digit.
        QTRY_VERIFY_WITH_TIMEOUT(suggestions->isVisible(), 10000);
        // Global coordinates, because the suggestions are a window of their own and share no
        // parent coordinates with the pad.
        const QRect keys(pad()->mapToGlobal(QPoint(0, 0)), pad()->size());
        QVERIFY2(!suggestions->frameGeometry().intersects(keys), "the suggestions cover the keys");
        QVERIFY(suggestions->frameGeometry().bottom() <= m_widget->phoneLineEdit()->mapToGlobal(QPoint(0, 0)).y());
        for (const QChar digit : QStringLiteral("123")) {
            const QPoint at = pad()->viewport()->mapToGlobal(centreOf(key(digit)));
            // This check carries the weight: clickButton sends its event straight to the viewport
            // and would type the digit even with another window on top.
            QCOMPARE(QApplication::widgetAt(at), pad()->viewport());
            clickButton(key(digit));
        }
        QVERIFY(suggestions->isVisible());
        QCOMPARE(PhoneNumber::normalized(number()->text()), QStringLiteral("4930777123"));
        // They hold no mouse grab: a pop-up would take the next click for closing itself.
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        // Once the number loses the keyboard they go.
        auto* elsewhere = new QLineEdit(m_widget.get());
        // A child added to a window that is already visible stays hidden until it is shown, and a
        // hidden field cannot take the focus.
        elsewhere->show();
        // The offscreen platform activates every window it shows; a desktop leaves a window
        // that takes no focus inactive.
        QApplication::setActiveWindow(m_widget.get());
        elsewhere->setFocus();
        QTRY_VERIFY(!suggestions->isVisible());
        number()->setFocus();

        // Too little room above the field: no suggestions at all rather than over the keys.
        number()->clear();
        m_widget->move(0, 0);
        QTRY_COMPARE(m_widget->pos(), QPoint(0, 0));
        auto* search = m_widget->phoneLineEdit()->findChild<PhoneBookSearchListModel*>();
        QVERIFY(search);
        // Created before the digits are dialled, so that no answer can slip by unrecorded.
        QSignalSpy answered(search, &PhoneBookSearchListModel::searchResultReceived);
        m_widget->phoneLineEdit()->digitButtonClicked(QLatin1Char('+'));
        dial(QStringLiteral("4930777"));
        // The phone book's answer, which holds Dora's number, has come and been handled.
        QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty() && search->rowCount() > 0, 10000);
        // Says something only after the answer has been handled; checked earlier, it would pass
        // simply because nothing had come yet.
        QVERIFY(!suggestions->isVisible());
        QCOMPARE(PhoneNumber::normalized(number()->text()), QStringLiteral("4930777"));
    }

    // The page hidden (a sign-out hides the main window) while the phone book still answers:
    // its suggestions stay closed instead of floating over whatever window is in front.
    void suggestionsStayClosedWhileTheFieldIsHidden()
    {
        QVERIFY(holdDorasNumber());
        auto* suggestions = m_widget->findChild<PopupWindow*>(QStringLiteral("SearchResultViewPopup"));
        QVERIFY(suggestions);
        // Clears the field so that the digits below form the whole number and match the stored
        // entry.
        number()->clear();
        m_widget->phoneLineEdit()->digitButtonClicked(QLatin1Char('+'));
        dial(QStringLiteral("4930777"));
        QTRY_VERIFY_WITH_TIMEOUT(suggestions->isVisible(), 10000);

        m_widget->hide();
        // Checked without waiting: the list has to close together with the page.
        QVERIFY(!suggestions->isVisible());
        auto* search = m_widget->phoneLineEdit()->findChild<PhoneBookSearchListModel*>();
        QSignalSpy answered(search, &PhoneBookSearchListModel::searchResultReceived);
        // Starts the search on the model itself, which stands for an answer that arrives while the
        // field is hidden. The wait below ensures it has come before the list is checked again.
        search->startSearch(QStringLiteral("4930777"));
        QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), 10000);
        QVERIFY(!suggestions->isVisible());
        m_widget->show();
    }
};

NUVV_TEST_MAIN(TestDialPad)
#include "tst_dialpad.moc"
