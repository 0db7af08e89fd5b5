/*
 * Checks the status strip by itself, without a main window, on a signed-in factory and the
 * simulated engine. initTestCase turns on the recording of engine calls, installs the style and
 * signs in once. Before each test function, init sets scheme, presence and message back, clears
 * the recorded calls and builds a new strip. The functions then work the strip with mouse and
 * keys, or change the controllers behind it, and compare its widgets, the controller's status and
 * the setPresence calls that reached the engine.
 */
#include "testmain.h"

#include "grabhelpers.h"
#include "screenshots.h"
#include "signedin.h"
#include "support/core/enginestatus.h"

#include "mainwindow/statuswidget.h"
#include "profile/avatarwidget.h"
#include "shell/presencemenu.h"

#include "accountscontroller.h"
#include "statuscontroller.h"
#include "backend/ownaccount.h"
#include "talk/status.h"
#include "util/textsanitizing.h"

#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/editablelabel.h"
#include "widgets/elidedlabel.h"

#include "nuvv/italk.h"
#include "nuvv/iobjectfactory.h"
#include "nuvv/istatus.h"

#include <QLineEdit>
#include <QSignalSpy>

namespace {

const QString me = QStringLiteral("olga@talk.zubbapp.example");
const QColor darkGear("#1E1F24");
const QColor greyGear("#868686");

// With another style the cast gives null, so this is for use after initTestCase has installed an
// ApplicationStyle.
ApplicationStyle* appStyle()
{
    return qobject_cast<ApplicationStyle*>(QApplication::style());
}

// The presences sent since the calls were last cleared, each as the map in the call's first
// argument. One map carries presence and message together, so a change of the message alone also
// shows up here.
QList<QVariantMap> pushedPresences()
{
    QList<QVariantMap> pushed;
    for (const nuvv::sim::EngineCall& call :
         nuvv::sim::engineCalls(NuvvTest::newestEngineSession(), QStringLiteral("setPresence")))
        pushed << call.arguments.value(0).toMap();
    return pushed;
}

// Types into the message editor as a user does: a click on the text, the keys, then `key`.
void typeMessage(StatusWidget* strip, const QString& text, Qt::Key key)
{
    EditableLabel* editor = strip->statusEditor();
    QTest::mouseClick(editor->findChild<ElidedLabel*>(), Qt::LeftButton);
    auto* line = editor->findChild<QLineEdit*>();
    QVERIFY(editor->isEditing());
    // The first key then replaces the old text; without the selection the new text would be added
    // to it.
    line->selectAll();
    QTest::keyClicks(line, text);
    QTest::keyClick(line, key);
}

// Pixels drawn in about the colour, however much of them the antialiasing left.
int inkOf(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor pixel = image.pixelColor(x, y);
            // Skips pixels less than about a quarter opaque: an edge pixel with alpha 40 is left
            // out, one with alpha 120 counts.
            if (pixel.alpha() < 64)
                continue;
            // Antialiasing lowers the alpha and leaves the colour, so the pixel is compared as if
            // it were opaque.
            pixel.setAlpha(255);
            count += GrabHelpers::sameColor(pixel, color, 16);
        }
    }
    return count;
}

// As a QImage, because two of those compare by their pixels.
QImage avatarImage(StatusWidget* strip)
{
    return strip->avatar()->avatar().toImage();
}

} // namespace

class TestStatusWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        // The application takes ownership of the style.
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // Own presence changes count from the engine's echo of the sign-in presence on.
        QTRY_COMPARE(m_factory->statusController()->loggedUserStatus().status().presence(), 5);
    }

    void init()
    {
        appStyle()->setColorScheme(ApplicationStyle::Onyx);
        m_factory->statusController()->setPresence(nuvv::STATUS_AVAILABLE);
        m_factory->statusController()->setPresenceMessage(QString());
        // Setting the presence and the message above can itself reach the engine. Cleared after
        // them, the record starts empty for the test function, which can then expect an exact
        // number of calls.
        nuvv::sim::clearEngineCalls(NuvvTest::newestEngineSession());
        m_strip = std::make_unique<StatusWidget>(m_factory->statusController(), m_factory->accountsController());
        m_strip->setFixedSize(234, 70);
        m_strip->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
    }

    void cleanup()
    {
        // Runs after every test function and data row, so the strip is gone before cleanupTestCase
        // resets the factory whose controllers it was given.
        m_strip.reset();
    }

    void cleanupTestCase()
    {
        m_factory.reset();
    }

    void showsNamePresenceAndMessage()
    {
        const QString name = m_factory->conversationDisplayName(
            m_factory->accountsController()->ownAccount().account().username());
        QVERIFY(!name.isEmpty());
        QCOMPARE(m_strip->objectName(), QStringLiteral("StatusWidget"));
        // The label holds the name between direction isolates, so the bare name would not compare
        // equal.
        QCOMPARE(m_strip->nameLabel()->text(), Util::isolatedName(name));
        QCOMPARE(m_strip->statusEditor()->placeholderText(), QStringLiteral("Available"));
        QCOMPARE(m_strip->statusEditor()->text(), QString());
        // The menu reports presences as numbers: 5 is the STATUS_AVAILABLE set in init(), and
        // further down 4 is busy and 3 away.
        QCOMPARE(m_strip->presenceMenu()->checkedPresence(), 5);
        QCOMPARE(m_strip->avatar()->size(), QSize(50, 40));
        QVERIFY(!m_strip->presenceBadgeRect().isEmpty());
        QVERIFY(m_strip->isEnabled());

        m_factory->statusController()->setPresence(nuvv::STATUS_BUSY);
        // The placeholder follows the presence, while the text holds only the user's own message.
        // It stays empty until one is set.
        QCOMPARE(m_strip->statusEditor()->placeholderText(), QStringLiteral("Busy"));
        m_factory->statusController()->setPresenceMessage(QStringLiteral("In a meeting"));
        QCOMPARE(m_strip->statusEditor()->text(), QStringLiteral("In a meeting"));
        QVERIFY(!NuvvTest::saveScreenshot(m_strip.get(), QStringLiteral("status-strip")).isEmpty());
    }

    // The own name, as the user wrote it, stands on one line in its own direction: a
    // direction override or a line break in it turns or splits nothing.
    void ownNameShowsIsolated_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Olga" << "Ode" << "\u2068Olga Ode\u2069";
        // Under the override U+202E the letters exe.gnp would read as png.exe; the label is to
        // drop the override and keep the letters in their order. The escape takes exactly four hex
        // digits, so the e after it belongs to the text.
        QTest::newRow("override") << "Olga \u202Eexe.gnp" << "Ode" << "\u2068Olga exe.gnp Ode\u2069";
        // The line break becomes a space, so "Ode\nX" is shown as "Ode X".
        QTest::newRow("line break") << "Olga" << "Ode\nX" << "\u2068Olga Ode X\u2069";
    }
    void ownNameShowsIsolated()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(QString, shown);
        AccountsController* accounts = m_factory->accountsController();
        // The accounts controller is shared with the later functions, so the account is kept and
        // handed back at the end.
        const Backend::OwnAccount before = accounts->ownAccount();
        Backend::OwnAccount own = before;
        Backend::Account account = own.account();
        account.setFirstName(firstName);
        account.setLastName(lastName);
        own.setAccount(account);
        // Handed straight to the controller's receiving slot, so the name changes here without a
        // request to the service.
        accounts->onRequestedOwnAccountReceived(own);
        QTRY_COMPARE(m_strip->nameLabel()->text(), shown);
        accounts->onRequestedOwnAccountReceived(before);
    }

    void returnSendsTheMessageToTheEngine()
    {
        typeMessage(m_strip.get(), QStringLiteral("Out for lunch"), Qt::Key_Return);
        QCOMPARE(m_strip->statusEditor()->text(), QStringLiteral("Out for lunch"));
        QCOMPARE(m_factory->statusController()->loggedUserStatus().status().message(), QStringLiteral("Out for lunch"));
        const QList<QVariantMap> pushed = pushedPresences();
        // Exactly one call: the message must not go out once per key. The check also makes sure
        // that at(0) below exists.
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.at(0).value("message").toString(), QStringLiteral("Out for lunch"));
        // The presence from init() goes along unchanged with the new message.
        QCOMPARE(pushed.at(0).value("presence").toInt(), 5);
    }

    void escapeKeepsTheOldMessage()
    {
        m_factory->statusController()->setPresenceMessage(QStringLiteral("Working"));
        // Setting "Working" was a push of its own; without clearing it the count of 0 at the end
        // would not speak for Escape alone.
        nuvv::sim::clearEngineCalls(NuvvTest::newestEngineSession());
        typeMessage(m_strip.get(), QStringLiteral("Something else"), Qt::Key_Escape);
        QCOMPARE(m_strip->statusEditor()->text(), QStringLiteral("Working"));
        QCOMPARE(m_factory->statusController()->loggedUserStatus().status().message(), QStringLiteral("Working"));
        QCOMPARE(pushedPresences().size(), 0);
    }

    void presenceChangeWhileTypingKeepsTheTypedText()
    {
        EditableLabel* editor = m_strip->statusEditor();
        QTest::mouseClick(editor->findChild<ElidedLabel*>(), Qt::LeftButton);
        auto* line = editor->findChild<QLineEdit*>();
        // init() left the message empty, so nothing has to be selected before typing.
        QTest::keyClicks(line, QStringLiteral("Half way"));
        // The change refreshes the strip while its editor is open. The menu must follow, but the
        // editor must neither close nor take back the stored message, and Return must still
        // deliver what was typed.
        m_factory->statusController()->setPresence(nuvv::STATUS_BUSY);
        QCOMPARE(m_strip->presenceMenu()->checkedPresence(), 4);
        QVERIFY(editor->isEditing());
        QCOMPARE(line->text(), QStringLiteral("Half way"));
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(m_factory->statusController()->loggedUserStatus().status().message(), QStringLiteral("Half way"));
    }

    void messageStopsAtAHundredCharacters()
    {
        // Of the 120 keys the first 100 count and the last 20 are dropped.
        typeMessage(m_strip.get(), QString(120, QLatin1Char('x')), Qt::Key_Return);
        QCOMPARE(m_factory->statusController()->loggedUserStatus().status().message(), QString(100, QLatin1Char('x')));
    }

    // The engine reports a presence of the user's own (as from another device of the user).
    void ownPresenceFromTheEngineUpdatesBadgeAndCheckMark()
    {
        // The badge is part of the avatar's picture, so a new presence shows as a changed image.
        // This copy has to be taken before the engine reports it.
        const QImage before = avatarImage(m_strip.get());
        nuvv::ITalk* session = NuvvTest::newestEngineSession();
        nuvv::IStatus* status = session->factory()->createStatus();
        status->setPresence(nuvv::STATUS_BUSY, 1);
        status->setMessage("Back at three");
        QSignalSpy changed(m_factory->statusController(), &StatusController::loggedUserStatusChanged);
        // Goes to the session directly, past the StatusController, which therefore learns of the
        // presence only from the engine's report.
        QVERIFY(session->setPresence(status));
        // The status came from the session's factory and is released here once the call has been
        // made.
        status->release();
        // The report arrives later, through the event loop. Once the menu has followed, the
        // remaining checks need no waiting.
        QTRY_COMPARE(m_strip->presenceMenu()->checkedPresence(), 4);
        QCOMPARE(m_strip->statusEditor()->text(), QStringLiteral("Back at three"));
        QCOMPARE(m_strip->statusEditor()->placeholderText(), QStringLiteral("Busy"));
        QVERIFY(avatarImage(m_strip.get()) != before);
    }

    void menuChoiceReachesTheEngine()
    {
        // Relies on the order of the menu: its second entry is away, number 3.
        m_strip->presenceMenu()->actions().at(1)->trigger();
        QCOMPARE(m_factory->statusController()->loggedUserStatus().status().presence(), 3);
        // value(0) gives an empty map when nothing was sent, so the comparison then fails with 0
        // instead of reading past the end of the list.
        QCOMPARE(pushedPresences().value(0).value("presence").toInt(), 3);
        QCOMPARE(m_strip->presenceMenu()->checkedPresence(), 3);
    }

    void offlinePresencesDisableTheStrip_data()
    {
        QTest::addColumn<int>("presence");
        QTest::addColumn<bool>("enabled");
        // Each row starts from a new strip that init() made available and so enabled: offline and
        // invisible have to turn it off, busy and away have to leave it on.
        QTest::newRow("offline") << 0 << false;
        QTest::newRow("invisible") << 7 << false;
        QTest::newRow("busy") << 4 << true;
        QTest::newRow("away") << 3 << true;
    }

    void offlinePresencesDisableTheStrip()
    {
        QFETCH(int, presence);
        m_factory->statusController()->setPresence(nuvv::STATUS_SHOW_TYPE(presence));
        QTEST(m_strip->isEnabled(), "enabled");
    }

    // The badge opens the presence menu; the rest of the picture asks for the avatar dialog.
    void avatarClicks()
    {
        QSignalSpy avatarDialog(m_strip.get(), &StatusWidget::showAvatarDialog);
        AvatarWidget* avatar = m_strip->avatar();
        const QPoint badge = m_strip->presenceBadgeRect().center().toPoint();
        // The simulated click does not move the pointer, so it is placed first for code that asks
        // for the cursor position or for hovering.
        QCursor::setPos(avatar->mapToGlobal(badge));
        QTest::mouseClick(avatar, Qt::LeftButton, {}, badge);
        QCOMPARE(avatarDialog.count(), 0);
        // The menu may open only after the click has returned.
        QTRY_VERIFY(m_strip->presenceMenu()->isVisible());
        // An open popup would take the next click, which is meant for the avatar.
        m_strip->presenceMenu()->close();

        // At the avatar's width of 50 this is the point (38, 12), near the upper right corner. The
        // next line makes sure that the badge does not reach it.
        const QPoint face(avatar->width() - 12, 12);
        QVERIFY(!m_strip->presenceBadgeRect().contains(face));
        QCursor::setPos(avatar->mapToGlobal(face));
        QTest::mouseClick(avatar, Qt::LeftButton, {}, face);
        QCOMPARE(avatarDialog.count(), 1);
        QVERIFY(!m_strip->presenceMenu()->isVisible());
    }

    void nameAndGearOpenTheProfile()
    {
        QSignalSpy profile(m_strip.get(), &StatusWidget::editProfileClicked);
        QTest::mouseClick(m_strip->nameLabel(), Qt::LeftButton);
        QTest::mouseClick(m_strip->settingsButton(), Qt::LeftButton);
        // The label and the gear raise the same signal, one count for each click.
        QCOMPARE(profile.count(), 2);
        QCOMPARE(m_strip->settingsButton()->objectName(), QStringLiteral("settingsBtn"));
        QCOMPARE(m_strip->settingsButton()->size(), QSize(30, 30));
    }

    void gearAndPencilFollowTheScheme_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QColor>("icon");
        // The icon colour of the other scheme, of which no pixel may be left. The two greys lie
        // about 100 apart in each channel, far more than the tolerance of 16 in inkOf, so no pixel
        // counts for both.
        QTest::addColumn<QColor>("other");
        QTest::newRow("Onyx") << int(ApplicationStyle::Onyx) << greyGear << darkGear;
        QTest::newRow("Misty") << int(ApplicationStyle::Misty) << darkGear << greyGear;
    }

    void gearAndPencilFollowTheScheme()
    {
        QFETCH(int, scheme);
        QFETCH(QColor, icon);
        QFETCH(QColor, other);
        const auto colorScheme = ApplicationStyle::ColorScheme(scheme);
        // The strip is already shown in Onyx from init(), so the Misty row tests a switch on a
        // living widget.
        appStyle()->setColorScheme(colorScheme);
        const QImage gear = GrabHelpers::grab(m_strip->settingsButton());
        QVERIFY(inkOf(gear, icon) > 0);
        QCOMPARE(inkOf(gear, other), 0);

        auto* pencil = m_strip->statusEditor()->findChild<Button*>(QStringLiteral("editButton"));
        QVERIFY(pencil);
        QEvent enter(QEvent::HoverEnter);
        // The pencil shows while its parent is hovered, so the parent is told of a pointer that is
        // not really there.
        QApplication::sendEvent(pencil->parentWidget(), &enter);
        QVERIFY(pencil->isVisible());
        const QImage pen = GrabHelpers::grab(pencil);
        QVERIFY(inkOf(pen, icon) > 0);
        QCOMPARE(inkOf(pen, other), 0);

        const QPalette editor = m_strip->statusEditor()->palette();
        QCOMPARE(editor.color(m_strip->statusEditor()->backgroundRole()),
                 ApplicationStyle::colorSchemeColor(colorScheme, QPalette::Highlight));
        // The message text has this same grey in both schemes, unlike the icons.
        QCOMPARE(editor.color(m_strip->statusEditor()->foregroundRole()), greyGear);
        QCOMPARE(m_strip->palette().color(m_strip->foregroundRole()),
                 ApplicationStyle::colorSchemeColor(colorScheme, QPalette::WindowText));
    }

    // Without its controller the strip neither refreshes nor delivers edits.
    void destroyedControllerIsLeftAlone()
    {
        // A controller of its own, which can be deleted without taking the factory's from the
        // other functions.
        auto* statuses = new StatusController(m_factory->talk());
        // Gives the new controller an available presence of the user's own, so that the strip
        // starts from a known status.
        statuses->onOwnStatusReceived(NuvvTest::presence(me + "/desk", nuvv::STATUS_AVAILABLE));
        StatusWidget strip(statuses, m_factory->accountsController());
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        const QString name = strip.nameLabel()->text();
        delete statuses;
        // Two ways into a refresh, the direct call and the account's signal. After both the label
        // must still hold the name it had.
        strip.refresh();
        emit m_factory->accountsController()->ownAccountChanged();
        QCOMPARE(strip.nameLabel()->text(), name);
        typeMessage(&strip, QStringLiteral("Lost"), Qt::Key_Return);
        // The editor still takes the text, but with the controller gone no presence may reach the
        // engine.
        QCOMPARE(pushedPresences().size(), 0);
    }

private:
    // Declared before the strip: members are destroyed in reverse order, so a strip still there
    // goes before the controllers it uses.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<StatusWidget> m_strip;
};

NUVV_TEST_MAIN(TestStatusWidget)
#include "tst_statuswidget.moc"
