/*
 * Checks which actions the contact menu offers for each kind of JID in each place it opens from,
 * and how an open menu reacts when the account changes under it. One signed-in factory serves all
 * tests: initTestCase() feeds the simulated engine a roster, a block list, groups, address-book
 * entries and presences, and waits until the client has taken them in. The menus read that shared
 * state through the Talk object. Later tests change it, so their order matters: one ends a
 * friendship and restores it, and the last one drops the connection and goes on with a new engine
 * session.
 */
#include "screenshots.h"
#include "signedin.h"
#include "support/core/enginestatus.h"
#include "support/core/searchfixture.h"
#include "support/gui/phoneworld.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "activity_v2/contactmenu.h"
#include "statuscontroller.h"

#include "sim/contactinfo.h"
#include "sim/privatesessionnotification.h"
#include "sim/privacylistitem.h"

#include <QAction>
#include <QSignalSpy>

namespace {

// Must stay above the JIDs built from it: objects at namespace scope in one file are initialised
// in the order they are written.
const QString domain = QStringLiteral("@talk.zubbapp.example");
const QString me = QStringLiteral("me") + domain;
const QString anna = QStringLiteral("anna") + domain; // friend, online
const QString bob = QStringLiteral("bob") + domain; // friend, offline
const QString carl = QStringLiteral("carl") + domain; // friend, offline, lately on a phone
const QString dora = QStringLiteral("dora") + domain; // friend, blocked
const QString erin = QStringLiteral("erin") + domain; // blocked, no contact
const QString fay = QStringLiteral("fay") + domain; // nobody's contact
const QString gwen = QStringLiteral("gwen") + domain; // friend, offline, in the address book under her JID
const QString group = QStringLiteral("crew@conference.talk.zubbapp.example");
const QString leftGroup = QStringLiteral("old-crew@conference.talk.zubbapp.example");
// No address-book entry is made for this number, while the next one belongs to the entry that
// initTestCase() receives under the id book-entry-1.
const QString unknownNumber = QStringLiteral("+4915550001") + domain;
const QString bookNumber = QStringLiteral("+4915550002") + domain;
const QString bookEntry = QStringLiteral("book-entry-1");

// Hands the client a privacy list as if the service had sent it. The client takes it in later, so
// callers wait with isBlocked() before they rely on it.
void receiveBlocked(nuvv::ITalk* engine, const QStringList& jids)
{
    nuvv::sim::List privacy;
    for (const QString& jid : jids) {
        auto* item = new nuvv::sim::PrivacyListItem;
        item->setJid(jid.toUtf8().constData());
        // Entries with action 2 are the ones the client then reports as blocked.
        item->setAction(2);
        privacy.append(item);
    }
    engine->privacyListReceived(&privacy, 40);
}

// Reports a presence for one device of the user: the resource "/desk" is added here, so callers
// pass the bare JID. Without lastOnMobile the status carries an invalid time, meaning no recent
// use of a phone.
void receivePresence(nuvv::ITalk* engine, const QString& jid, int presence, const QDateTime& lastOnMobile = {})
{
    const std::unique_ptr<nuvv::sim::Status> status(
        NuvvTest::engineStatus(jid + QStringLiteral("/desk"), presence, 0, {}, QString(), lastOnMobile));
    engine->presenceChanged(status.get());
}

// Finds the actions a menu really holds by asking for each id in turn. Ids are single bits, so the
// result is in rising order.
QList<int> builtIds(const ContactMenu& menu)
{
    QList<int> ids;
    // Covers 1 << 0 up to 1 << 16, which is 0x10000, the highest bit in the table's masks. An
    // action with a higher id would go unseen until this limit is raised.
    for (int bit = 0; bit < 17; ++bit) {
        if (menu.menuAction(1 << bit))
            ids.append(1 << bit);
    }
    return ids;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and they share one account. A test
// that changes anna has to put her back, or the ones after it start from a different state.
class TestContactMenu : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // Not owned here. It names the session of the sign-in, so after a reconnect the newer session
    // has to be fetched again, as sessionBelowReachable() does.
    nuvv::ITalk* m_engine = nullptr;

    // Builds a new menu from the state of this moment. Tests that compare before and after a
    // change call it again instead of keeping an old menu.
    std::unique_ptr<ContactMenu> menuFor(const QString& jid, int mode)
    {
        return std::make_unique<ContactMenu>(jid, mode, m_factory->talk());
    }

private slots:
    void initTestCase()
    {
        // Comes before the sign-in, so the simulated service starts without anything left in it.
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        // The lists of the sign-in are in before these take their place.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        // Erin and fay are missing on purpose: erin is only blocked and fay is unknown, while dora
        // is both in the roster and in the block list below.
        NuvvTest::receiveRoster(m_engine, {{anna}, {bob}, {carl}, {dora}, {gwen}}, 10);
        receiveBlocked(m_engine, {dora, erin});
        // The two groups differ in whether the user is among the participants, which is what makes
        // the second one a group that was left.
        NuvvTest::receiveGroup(m_factory->talk(), m_engine, group, {me, anna}, 20);
        NuvvTest::receiveGroup(m_factory->talk(), m_engine, leftGroup, {anna, bob}, 21);
        NuvvTest::receiveBookEntry(m_engine, bookEntry, QStringLiteral("Gus Book"), QStringLiteral("+4915550002"), 30);
        receivePresence(m_engine, anna, 2);
        receivePresence(m_engine, bob, 0);
        // Offline for the desktop, but seen on a phone ten minutes ago (600 seconds). This sets
        // carl apart from bob, whose Call action is disabled.
        receivePresence(m_engine, carl, 0, QDateTime::currentDateTimeUtc().addSecs(-600));
        talk::Talk* talk = m_factory->talk();
        StatusController* statuses = m_factory->statusController();
        // The client applies the received lists after the calls above have returned. Without these
        // waits the first menus could be built from half the data.
        QTRY_VERIFY(talk->isInRoster(dora) && talk->isBlocked(erin) && talk->isInAddressBook(bookEntry));
        // This entry's id is a JID instead of an id of the address book's own, so gwen is found
        // both as a friend and as a book entry.
        talk->updateAddressBookItem(NuvvTest::addressBookEntry(gwen, QStringLiteral("Gwen Book"), {}));
        QTRY_VERIFY(talk->isInAddressBook(gwen) && talk->isInRoster(gwen));
        QTRY_VERIFY(talk->conversation(group).hasParticipant(me));
        QTRY_COMPARE(statuses->status(anna).status().presence(), 2);
        QTRY_VERIFY(statuses->status(carl).lastOnMobile().isValid());
        // The number is looked up without its plus sign and must still lead to the entry received
        // with it. The rows for bookNumber depend on this link.
        QTRY_COMPARE(m_factory->phoneInfoForNumber(QStringLiteral("4915550002")).id(), bookEntry);
    }
    void cleanupTestCase() { m_factory.reset(); }

    // Which actions each kind of JID gets in each place, which of them can be chosen, and
    // that choosing one reports its id with the JID.
    void actionsByCaseAndMode_data()
    {
        // "mask" holds the ids of all actions the menu must contain, added together, and
        // "disabled" the part of them that must be greyed out. So every bit in the second has to
        // be in the first as well.
        QTest::addColumn<QString>("jid");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("disabled");

        // A: telephone numbers and address-book entries.
        QTest::newRow("A unknown number, list") << unknownNumber << 1 << 0x1000E << 0;
        QTest::newRow("A unknown number, chats") << unknownNumber << 2 << 0x1200E << 0;
        QTest::newRow("A unknown number, participant") << unknownNumber << 3 << 0x1800E << 0;
        // The call history differs from the list by two bits: 0x1000E loses 0x10000 and gains
        // 0x10, which gives 0x1E.
        QTest::newRow("A unknown number, call history") << unknownNumber << 4 << 0x1E << 0;
        QTest::newRow("A unknown number, header") << unknownNumber << 5 << 0x1000E << 0;
        QTest::newRow("A number in the book, list") << bookNumber << 1 << 0x10802 << 0;
        QTest::newRow("A number in the book, call history") << bookNumber << 4 << 0x812 << 0;
        QTest::newRow("A book entry, chats") << bookEntry << 2 << 0x12802 << 0;
        // B: oneself, in every place.
        for (int mode = 1; mode <= 5; ++mode)
            QTest::addRow("B oneself, mode %d", mode) << me << mode << 0x20 << 0;
        // C: users and groups.
        QTest::newRow("C online friend, list") << anna << 1 << 0x107E2 << 0;
        // Compared with the contact list the chat list adds one action: 0x107E2 + 0x2000 =
        // 0x127E2. The header gets the same set.
        QTest::newRow("C online friend, chats") << anna << 2 << 0x127E2 << 0;
        // A participant loses 0x10000 and gains 0x4000 and 0x8000: 0x107E2 - 0x10000 + 0xC000 =
        // 0xC7E2.
        QTest::newRow("C online friend, participant") << anna << 3 << 0xC7E2 << 0;
        QTest::newRow("C online friend, call history") << anna << 4 << 0x107E2 << 0;
        QTest::newRow("C online friend, header") << anna << 5 << 0x127E2 << 0;
        // Same actions as for the online friend, but 0x2, the Call action, is greyed out because
        // nobody would answer.
        QTest::newRow("C offline friend") << bob << 1 << 0x107E2 << 0x2;
        // A user whose phone-book entry is keyed by her JID: a friend who can also leave the book.
        QTest::newRow("C friend in the book, list") << gwen << 1 << 0x10FE2 << 0x2;
        // The address book adds 0x800 to a friend's actions, here in the header: 0x127E2 + 0x800 =
        // 0x12FE2.
        QTest::newRow("C friend in the book, header") << gwen << 5 << 0x12FE2 << 0x2;
        QTest::newRow("C offline friend lately on a phone") << carl << 1 << 0x107E2 << 0;
        // Blocking a friend removes no action but disables two: 0x2 and 0x200.
        QTest::newRow("C blocked friend") << dora << 1 << 0x107E2 << 0x202;
        QTest::newRow("C blocked stranger") << erin << 1 << 0x10022 << 0x2;
        // The stranger has one action more than the blocked stranger above: 0x10022 + 0x1 =
        // 0x10023.
        QTest::newRow("C stranger") << fay << 1 << 0x10023 << 0x2;
        QTest::newRow("C group, list") << group << 1 << 0x110C2 << 0;
        QTest::newRow("C group, chats") << group << 2 << 0x130C2 << 0;
        QTest::newRow("C group, participant") << group << 3 << 0xC2 << 0;
        QTest::newRow("C group, call history") << group << 4 << 0x110C2 << 0;
        QTest::newRow("C group, header") << group << 5 << 0x130C2 << 0;
        // A group that was left keeps all its actions, with 0x2 and 0x1000 disabled, since these
        // need a participant.
        QTest::newRow("C group left") << leftGroup << 2 << 0x130C2 << 0x1002;
        // Nobody: nothing to act on.
        QTest::newRow("empty JID") << QString() << 2 << 0 << 0;
    }
    void actionsByCaseAndMode()
    {
        QFETCH(QString, jid);
        QFETCH(int, mode);
        QFETCH(int, mask);
        QFETCH(int, disabled);
        auto menu = menuFor(jid, mode);
        // Compared as hexadecimal text, so a failure prints the masks in the form the table uses.
        QCOMPARE(QString::number(menu->actionMask(), 16), QString::number(mask, 16));
        // Rebuilds the disabled mask from the actions themselves. For bob the Call action alone is
        // disabled, so the sum is 0x2.
        int disabledBuilt = 0;
        const QList<int> ids = builtIds(*menu);
        for (int id : ids) {
            if (!menu->menuAction(id)->isEnabled())
                disabledBuilt |= id;
        }
        QCOMPARE(QString::number(disabledBuilt, 16), QString::number(disabled, 16));
        // Single disabled actions must not switch off the menu as a whole. That state is kept for
        // a lost connection, see sessionBelowReachable().
        QVERIFY(menu->isEnabled());

        // The actions are triggered directly and not by clicks, so the disabled ones are expected
        // to report too and the count equals the number of all built actions.
        QSignalSpy triggered(menu.get(), &ContactMenu::actionTriggered);
        for (int id : ids)
            menu->menuAction(id)->trigger();
        QCOMPARE(triggered.count(), ids.size());
        // The signals come in the order of triggering, so the entry at i belongs to the id at i.
        // For the empty JID both lists are empty and nothing is compared.
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(triggered.at(i), (QVariantList{ids.at(i), jid}));
    }

    // The menu reads as the user expects: groups in order, texts by state.
    void textsAndOrder()
    {
        // Separators appear as "-" in the joined text. Two of them stand next to each other where
        // a group has no action for anna; QMenu by default draws such neighbours as one.
        auto menu = menuFor(anna, ContactMenu::ConversationListMode);
        QStringList shown;
        for (QAction* action : menu->actions())
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(shown.join(QLatin1Char('|')),
                 QStringLiteral("Call|-|View profile|Add to Follow Up|Add to Favorites|-|-|Mark as spam|Block contact|"
                                "Remove from contacts|-|Remove from history|-|Close"));
    }

    // Chosen with the mouse: the menu reports the action and closes.
    void mouseChoice()
    {
        // Fay is in neither roster nor block list, so she is the one who is offered to be added.
        // changesClose() gives her a roster entry later, so this test has to run first.
        auto menu = menuFor(fay, ContactMenu::ContactListMode);
        QSignalSpy triggered(menu.get(), &ContactMenu::actionTriggered);
        // popup() returns at once, whereas exec() would block the test until the menu closes.
        menu->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        NuvvTest::saveScreenshot(menu.get(), QStringLiteral("contact-menu"));
        QAction* add = menu->menuAction(ContactMenu::AddToContacts);
        // actionGeometry() is in the menu's own coordinates, which is what mouseClick() expects.
        QTest::mouseClick(menu.get(), Qt::LeftButton, {}, menu->actionGeometry(add).center());
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(triggered.first(), (QVariantList{int(ContactMenu::AddToContacts), fay}));
        QVERIFY(!menu->isVisible());
    }

    // Any roster or private-session change, for anyone, closes the menu: what it offers
    // may no longer hold.
    void changesClose_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("roster entry of someone else") << 0;
        QTest::newRow("private session of someone else") << 1;
    }
    void changesClose()
    {
        QFETCH(int, change);
        // The menu is anna's while both changes concern fay, so the menu cannot be closing because
        // of its own contact.
        auto menu = menuFor(anna, ContactMenu::ContactListMode);
        menu->popup(QPoint(50, 50));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        if (change == 0) {
            // Nothing takes this entry back afterwards; the tests that follow use anna alone.
            const std::unique_ptr<nuvv::sim::RosterItem> item(NuvvTest::rosterItem(fay, 1));
            m_engine->rosterItemChanged(item.get(), 11);
        } else {
            // Fay asks for a private session.
            nuvv::sim::PrivateSessionNotification request;
            request.setId("session-fay");
            request.setConversation(nuvv::sim::jid(fay).get());
            // The author is a full JID with a resource, as the request comes from one device, and
            // the recipient is this client's own full JID.
            request.setAuthor(nuvv::sim::jid(fay + QStringLiteral("/phone")).get());
            request.setRecipient(nuvv::sim::jid(m_factory->talk()->ownFullJid()).get());
            request.setState(1);
            request.setMode(14);
            m_engine->privateSessionNotification(&request);
        }
        // Engine events reach the menu through the event loop, so the closing is waited for.
        QTRY_VERIFY(!menu->isVisible());
    }

    // A follow-up change from elsewhere only renames the action.
    void followupRetitles()
    {
        auto menu = menuFor(anna, ContactMenu::ContactListMode);
        menu->popup(QPoint(50, 50));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        // The pointer is taken before the change and read after it. The open menu therefore has to
        // change the text of this very action; replacing the action would not be noticed here.
        QAction* followUp = menu->menuAction(ContactMenu::FollowUp);
        QCOMPARE(followUp->text(), QStringLiteral("Add to Follow Up"));
        nuvv::sim::Followup item;
        item.setJid(nuvv::sim::jid(anna).get());
        nuvv::sim::Field name;
        name.setValue("Anna");
        name.setCode(4);
        item.addField(&name);
        m_engine->followupChanged(&item, 50);
        QTRY_COMPARE(followUp->text(), QStringLiteral("Remove from Follow Up"));
        // The contrast to changesClose(): a follow-up entry does not change which actions apply,
        // so the menu stays open.
        QVERIFY(menu->isVisible());
    }

    // A friend whose entry lost its subscription (she removed the user) cannot be called
    // from a menu opened after that, even with a presence at hand; the friendship back,
    // Call is too.
    void endedFriendshipDisablesCall()
    {
        // The temporary menu lives until the end of the full expression, so its action can be
        // asked here but must not be kept in a variable.
        QVERIFY(menuFor(anna, ContactMenu::ContactListMode)->menuAction(ContactMenu::Call)->isEnabled());
        talk::Talk* talk = m_factory->talk();
        // Subscription 0 keeps anna in the roster but ends the friendship; the value 3 further
        // down restores it.
        const std::unique_ptr<nuvv::sim::RosterItem> lapsed(NuvvTest::rosterItem(anna, 0));
        m_engine->rosterItemChanged(lapsed.get(), 60);
        QTRY_VERIFY(talk->rosterItem(anna).isNotFriend());
        // Sent only after the roster change has arrived, so the client knows her as online and
        // Call can be disabled for the lost friendship alone.
        receivePresence(m_engine, anna, 2);
        QTRY_COMPARE(m_factory->statusController()->status(anna).status().presence(), 2);
        QVERIFY(!menuFor(anna, ContactMenu::ContactListMode)->menuAction(ContactMenu::Call)->isEnabled());
        QVERIFY(!menuFor(anna, ContactMenu::HeaderMode)->menuAction(ContactMenu::Call)->isEnabled());

        // Besides testing the way back, this restores anna for sessionBelowReachable(), which
        // starts from her as a friend.
        const std::unique_ptr<nuvv::sim::RosterItem> again(NuvvTest::rosterItem(anna, 3));
        m_engine->rosterItemChanged(again.get(), 61);
        QTRY_VERIFY(!talk->rosterItem(anna).isNotFriend());
        receivePresence(m_engine, anna, 2);
        QTRY_COMPARE(m_factory->statusController()->status(anna).status().presence(), 2);
        QVERIFY(menuFor(anna, ContactMenu::ContactListMode)->menuAction(ContactMenu::Call)->isEnabled());
    }

    // While the session cannot reach the service the whole menu is off; it comes back
    // with the connection, and Call only once connected.
    void sessionBelowReachable()
    {
        // Built while connected and kept through the whole outage, so it has to follow the
        // session's state without being opened again.
        auto menu = menuFor(anna, ContactMenu::ContactListMode);
        QVERIFY(menu->isEnabled());
        SessionManager* session = m_factory->sessionManager();
        QSignalSpy states(session, &SessionManager::sessionStateChanged);
        // Simulates a network failure. The test does not sign in again; it waits below for the
        // session to reconnect by itself.
        nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY(session->sessionState() < SessionManager::Reachable);
        QVERIFY(!menu->isEnabled());
        // A menu built during the outage starts disabled, and its Call action is disabled in its
        // own right, not just through the menu.
        auto offline = menuFor(anna, ContactMenu::ContactListMode);
        QVERIFY(!offline->isEnabled());
        QVERIFY(!offline->menuAction(ContactMenu::Call)->isEnabled());
        // Reconnecting takes longer than the usual five seconds of QTRY_VERIFY may allow, hence
        // the longer limit.
        QTRY_VERIFY_WITH_TIMEOUT(session->sessionState() == SessionManager::Connected, 20000);
        QVERIFY(menu->isEnabled());
        // At least two changes have to be reported, one for going down and one for coming back.
        QVERIFY(states.count() >= 2);
        // The menu opened offline offers what one opened now does, Call included.
        // The service's own lists came with the new session: Anna is made a friend again.
        nuvv::ITalk* engine = NuvvTest::newestEngineSession();
        // Waits until the new session has delivered its own lists; otherwise these could arrive
        // after the roster below and replace it.
        QVERIFY(NuvvTest::EngineRoundTrip(engine).pass());
        NuvvTest::receiveRoster(engine, {{anna}}, 1000);
        receivePresence(engine, anna, 2);
        QTRY_COMPARE(m_factory->statusController()->status(anna).status().presence(), 2);
        const bool callNow = menuFor(anna, ContactMenu::ContactListMode)->menuAction(ContactMenu::Call)->isEnabled();
        // Without this check the comparison at the end would also pass if both menus had Call
        // disabled.
        QVERIFY(callNow);
        QVERIFY(offline->isEnabled());
        // Emitted by hand to stand for opening the menu, the moment at which it has to bring Call
        // up to date.
        emit offline->aboutToShow();
        QCOMPARE(offline->menuAction(ContactMenu::Call)->isEnabled(), callNow);
    }
};

NUVV_TEST_MAIN(TestContactMenu)
#include "tst_contactmenu.moc"
