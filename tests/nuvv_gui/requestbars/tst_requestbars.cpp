/*
 * Drives the bars for friend requests and private sessions through their setters and through mouse
 * clicks, then reads back labels, buttons, popups and signals. Child widgets are looked up by
 * object name or by type, so the tests depend on those names. The friend request bar addresses its
 * buttons by bits: 0x1 is add to contacts, 0x2 accept and 0x4 decline. Every test builds its own
 * bars, while the application style is shared: it is set once at the start, and the screenshots
 * switch its colour scheme.
 */
#include "testmain.h"

#include "hostiletexts.h"
#include "screenshots.h"

#include "activity_v2/sendfriendrequestpopup.h"
#include "chat_v2/declinemenu.h"
#include "chat_v2/friendrequestwidget.h"
#include "chat_v2/privatesessionwidget.h"

#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/textedit.h"

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>

namespace {

// Long enough to be cut at the 300 pixels used below and short enough to fit whole into 4000.
const QString longMessage = QStringLiteral(
    "Hello! We met at the conference in Lisbon last spring and talked about the new release of the mapping "
    "tools; I would be glad to stay in touch and share the notes from the workshop with you.");

// Searches at any depth below the given widget and gives null when no Button has the name. The
// callers use the result at once, so a name passed here has to exist.
Button* button(QWidget* bar, const char* name)
{
    return bar->findChild<Button*>(QLatin1String(name));
}

QLabel* messageLabel(FriendRequestWidget* bar)
{
    return bar->findChild<QLabel*>(QStringLiteral("friendRequestMessage"));
}

} // namespace

class TestRequestBars : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // screenshots() casts the application's style back to ApplicationStyle, so it has to be
        // set before that test runs. The application owns the object.
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
    }

    void messageElidedToOneLineAndBlockReportsIt()
    {
        FriendRequestWidget bar;
        bar.resize(300, 90);
        bar.setMessage(longMessage);
        bar.show();
        QLabel* label = messageLabel(&bar);
        const QString narrow = label->text();
        QVERIFY(narrow.endsWith(QChar(0x2026)));
        QVERIFY(narrow.size() < longMessage.size());

        // The text is cut anew on each resize: more of it shows at 600 than at 300, and all of it
        // at 4000. That works only if the bar keeps the full message and does not cut what the
        // label already shows.
        bar.resize(600, 90);
        const QString wider = label->text();
        QVERIFY(wider.size() > narrow.size());
        bar.resize(4000, 90);
        QCOMPARE(label->text(), longMessage);
        // Back to the first width, so that the label shows the narrow text again when the menu's
        // actions fire.
        bar.resize(300, 90);

        QSignalSpy block(&bar, &FriendRequestWidget::blockRequest);
        QSignalSpy spam(&bar, &FriendRequestWidget::markAsSpamRequest);
        auto* menu = bar.findChild<DeclineMenu*>();
        // The order of the menu's actions matters here: the first reports a block, the second
        // spam.
        menu->actions().at(0)->trigger();
        menu->actions().at(1)->trigger();
        QCOMPARE(block.count(), 1);
        // The signals carry the text as the label shows it, cut with the ellipsis, not the full
        // message.
        QCOMPARE(block.first().first().toString(), narrow);
        QCOMPARE(spam.first().first().toString(), narrow);
    }

    void hostileMessagesShowAsTyped_data()
    {
        NuvvTest::addHostileTextRows();
    }

    void hostileMessagesShowAsTyped()
    {
        QFETCH(QString, text);
        FriendRequestWidget bar;
        // So wide that the texts need no cutting and can be compared whole.
        bar.resize(12000, 90);
        bar.setMessage(text);
        // An empty result means that the label shows the text as it was given.
        QCOMPARE(NuvvTest::labelShowsText(messageLabel(&bar), text), QString());
    }

    // The service's own two-line texts show whole: the bar's height holds both lines.
    void twoLineMessageShowsBothLines()
    {
        const QString twoLines = QStringLiteral("Oops, the user doesn't seem to be in your contacts.\n"
                                                "Do you want to become friends?");
        FriendRequestWidget bar;
        bar.resize(800, bar.sizeHint().height());
        bar.setMessage(twoLines);
        bar.setVisibleButtons(FriendRequestWidget::AddToContacts);
        bar.show();
        // The height is asked for again because the message and the buttons were set after the
        // first resize and can change the hint.
        bar.resize(800, bar.sizeHint().height());
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QLabel* label = messageLabel(&bar);
        QCOMPARE(label->text(), twoLines);
        // One and a half font heights tell one line from two: at a font height of 16 the hint has
        // to exceed 24, which two lines of 16 do and one does not.
        const QFontMetrics metrics(label->font());
        // The label asks for both lines and the bar gives it all it asks.
        QVERIFY(label->sizeHint().height() > 3 * metrics.height() / 2);
        QVERIFY2(label->height() >= label->sizeHint().height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(label->sizeHint().height())));

        // Each line is cut on its own: at 200 pixels the line break stays, and the first line gets
        // its own ellipsis.
        bar.resize(200, bar.height());
        const QStringList narrow = label->text().split(QLatin1Char('\n'));
        QCOMPARE(narrow.size(), 2);
        QVERIFY(narrow.first().endsWith(QChar(0x2026)));
    }

    void disconnectedDisablesEverything()
    {
        FriendRequestWidget bar;
        // Has to reach past the bar's own buttons to the decline menu's actions and to the send
        // button inside the popup.
        bar.setConnected(false);
        for (const char* name : {"addToContactsButton", "acceptFriendRequestButton", "declineButton"})
            QVERIFY2(!button(&bar, name)->isEnabled(), name);
        auto* menu = bar.findChild<DeclineMenu*>();
        QCOMPARE(menu->objectName(), QStringLiteral("ChatContextMenu"));
        for (QAction* action : menu->actions())
            QVERIFY(!action->isEnabled());
        auto* popup = bar.findChild<SendFriendRequestPopup*>();
        QVERIFY(!button(popup, "sendFriendRequestButton")->isEnabled());

        bar.setConnected(true);
        QVERIFY(button(&bar, "declineButton")->isEnabled());
        QVERIFY(button(popup, "sendFriendRequestButton")->isEnabled());
        for (QAction* action : menu->actions())
            QVERIFY(action->isEnabled());
    }

    void visibleButtonsAndTexts()
    {
        FriendRequestWidget bar;
        // isVisible() is true only when the parents are shown too, so the bar is shown before its
        // buttons are checked.
        bar.show();
        auto* popup = bar.findChild<SendFriendRequestPopup*>();
        auto* editor = popup->findChild<TextEdit*>();
        QVERIFY(editor);
        // Typed in so that the check after the next call can see it go: choosing the visible
        // buttons empties the popup's editor.
        editor->setPlainText(QStringLiteral("Hi, it is me"));

        bar.setVisibleButtons(0x1);
        QVERIFY(button(&bar, "addToContactsButton")->isVisible());
        QVERIFY(!button(&bar, "acceptFriendRequestButton")->isVisible());
        QVERIFY(!button(&bar, "declineButton")->isVisible());
        QVERIFY(editor->toPlainText().isEmpty());

        // 0x6 is 0x2 and 0x4 together, accept and decline; the add button shown before has to go.
        bar.setVisibleButtons(0x6);
        QVERIFY(!button(&bar, "addToContactsButton")->isVisible());
        QVERIFY(button(&bar, "acceptFriendRequestButton")->isVisible());
        QVERIFY(button(&bar, "declineButton")->isVisible());

        // A text is taken for a single button only. 3 is 0x1 and 0x2 together and 0xFF holds more
        // bits still, so neither call changes a caption.
        bar.setButtonText(3, QStringLiteral("Changed"));
        bar.setButtonText(0xFF, QStringLiteral("Changed"));
        QCOMPARE(button(&bar, "addToContactsButton")->text(), QStringLiteral("Add to Contacts"));
        QCOMPARE(button(&bar, "acceptFriendRequestButton")->text(), QStringLiteral("Accept"));
        QCOMPARE(button(&bar, "declineButton")->text(), QStringLiteral("Decline"));
        bar.setButtonText(2, QStringLiteral("Approve"));
        QCOMPARE(button(&bar, "acceptFriendRequestButton")->text(), QStringLiteral("Approve"));

        bar.setButtonsEnabled(0x4, false);
        QVERIFY(!button(&bar, "declineButton")->isEnabled());
        QVERIFY(button(&bar, "acceptFriendRequestButton")->isEnabled());
    }

    void clicksAndTheDeclineMenu()
    {
        FriendRequestWidget bar;
        bar.resize(500, 90);
        bar.setVisibleButtons(0x7);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy accept(&bar, &FriendRequestWidget::acceptRequest);
        QSignalSpy decline(&bar, &FriendRequestWidget::declineRequest);
        QTest::mouseClick(button(&bar, "acceptFriendRequestButton"), Qt::LeftButton);
        Button* declineButton = button(&bar, "declineButton");
        // Six pixels from the left edge is outside the part of the button that opens the menu, so
        // this click declines.
        QTest::mouseClick(declineButton, Qt::LeftButton, {}, QPoint(6, declineButton->height() / 2));
        QCOMPARE(accept.count(), 1);
        QCOMPARE(decline.count(), 1);

        auto* menu = bar.findChild<DeclineMenu*>();
        // The same button clicked inside its menu zone opens the menu, and the count of declines
        // stays at 1.
        QTest::mouseClick(declineButton, Qt::LeftButton, {}, declineButton->menuZone().center().toPoint());
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(decline.count(), 1);
        // Under the button, moved left only as far as the screen's edge asks.
        const QPoint under = declineButton->mapToGlobal(declineButton->rect().bottomLeft()) + QPoint(0, 4);
        const QRect screen = declineButton->screen()->availableGeometry();
        QCOMPARE(menu->y(), under.y());
        // right() is the last pixel inside the rectangle, so right() + 1 is the edge itself. On a
        // screen from 0 to 1919 with a menu 200 wide, a button at 1800 gives min(1800, 1720), so
        // the menu opens at 1720.
        QCOMPARE(menu->x(), qMin(under.x(), screen.right() + 1 - menu->width()));

        QTest::mouseClick(button(&bar, "addToContactsButton"), Qt::LeftButton);
        auto* popup = bar.findChild<SendFriendRequestPopup*>();
        QTRY_VERIFY(popup->isVisible());

        // The menu and the popup must not stay on the screen once the bar they belong to is
        // hidden.
        bar.hide();
        QVERIFY(!menu->isVisible());
        QVERIFY(!popup->isVisible());
    }

    void privateSessionBar()
    {
        PrivateSessionWidget bar;
        // Far wider than the bar; the width check below shows that a long text does not push the
        // bar past its 500 pixels.
        bar.setText(QString(10000, QLatin1Char('p')));
        bar.resize(500, 50);
        bar.show();
        QSignalSpy accept(&bar, &PrivateSessionWidget::acceptClicked);
        QSignalSpy cancel(&bar, &PrivateSessionWidget::cancelClicked);
        QTest::mouseClick(button(&bar, "acceptButton"), Qt::LeftButton);
        QTest::mouseClick(button(&bar, "cancelButton"), Qt::LeftButton);
        QCOMPARE(accept.count(), 1);
        QCOMPARE(cancel.count(), 1);
        QVERIFY(bar.width() <= 500);

        bar.setCancelText(QStringLiteral("End"));
        QCOMPARE(button(&bar, "cancelButton")->text(), QStringLiteral("End"));
        bar.setAcceptVisible(false);
        QVERIFY(!button(&bar, "acceptButton")->isVisible());
        // A single switch here, not a mask of buttons as in FriendRequestWidget.
        bar.setButtonsEnabled(false);
        QVERIFY(!button(&bar, "cancelButton")->isEnabled());
    }

    void screenshots_data()
    {
        // The scheme travels as an int and is cast back to the enum in screenshots().
        QTest::addColumn<int>("scheme");
        QTest::newRow("onyx") << int(ApplicationStyle::Onyx);
        QTest::newRow("misty") << int(ApplicationStyle::Misty);
    }

    void screenshots()
    {
        QFETCH(int, scheme);
        auto* appStyle = qobject_cast<ApplicationStyle*>(QApplication::style());
        appStyle->setColorScheme(ApplicationStyle::ColorScheme(scheme));
        // Goes into the file names, so that the pictures of one scheme do not overwrite those of
        // the other.
        const QString name = ApplicationStyle::colorSchemeName(ApplicationStyle::ColorScheme(scheme)).toLower();
        FriendRequestWidget request;
        request.resize(520, 90);
        request.setMessage(longMessage);
        request.setVisibleButtons(0x6);
        request.show();
        // An empty result means that no picture was saved.
        QVERIFY(!NuvvTest::saveScreenshot(&request, QStringLiteral("friend-request-bar-") + name).isEmpty());
        PrivateSessionWidget session;
        session.resize(520, 50);
        session.setText(QStringLiteral("Anna invites you to a private session."));
        session.show();
        QVERIFY(!NuvvTest::saveScreenshot(&session, QStringLiteral("private-session-bar-") + name).isEmpty());
    }
};

NUVV_TEST_MAIN(TestRequestBars)
#include "tst_requestbars.moc"
