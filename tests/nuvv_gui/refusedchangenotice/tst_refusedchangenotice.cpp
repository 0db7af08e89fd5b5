/*
 * Checks how changes that were refused or failed are told to the user in one message box. init()
 * signs a factory in against the simulated service, takes the engine session that belongs to it
 * and builds the notice on the factory's talk object. A test then either makes a change through
 * talk and has the engine refuse it, or emits talk's own failure signal, waits for the box and
 * compares its text. Tests that send a second refusal keep the pointer of the first box, because
 * the text must grow or change in that box and no second one may open.
 */
#include "signedin.h"
#include "support/talk/conversationsfetch.h"
#include "testmain.h"
#include "toplevelwidgets.h"

#include "clientservices.h"
#include "mainwindow/refusedchangenotice.h"
#include "storage/messageevent.h"
#include "util/apppath.h"
#include "util/textsanitizing.h"
#include "widgets/messagebox.h"

#include "nuvv/italk.h"
#include "sim/conversation.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/participant.h"

#include <QDir>
#include <QFile>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
// The address of a group, not its name; the tests that need a name for it bring one themselves.
const QString trip = QStringLiteral("trip@conference.talk.zubbapp.example");
// Handed to the engine as the reason of a refusal and expected word for word in the box. It is a
// plain C string because listChangeRefused() is called with C strings.
const char* const fullReason = "more entries than the service keeps";

// Gives the open refusal boxes only: a hidden box does not count, and neither does a message box
// under another object name. Comparing the result with a list of one known pointer checks two
// things at once, that a single box is open and that it is still the same object.
QList<MessageBox*> refusalBoxes()
{
    QList<MessageBox*> boxes;
    for (MessageBox* box : NuvvTest::visibleTopLevels<MessageBox>()) {
        // This name has to match the one the notice gives its box. If they differed, the tests
        // that wait for a box would fail, but refusalOfAnotherDevicesChangeIsNotTold() would pass
        // without checking anything.
        if (box->objectName() == QLatin1String("refusedChangeBox"))
            boxes.append(box);
    }
    return boxes;
}

} // namespace

// The service's refusal of a change sent from here is told in one box; refusals that come
// while it is open join it.
class TestRefusedChangeNotice : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Comes before the sign-in, so that the session taken below belongs to the world this test
        // starts with.
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // Read right after the sign-in, while the newest session is still the one this factory
        // opened.
        m_engine = NuvvTest::newestEngineSession();
        m_notice = std::make_unique<RefusedChangeNotice>(m_factory->talk());
    }
    void cleanup()
    {
        // A box left open here would be found by refusalBoxes() in the next test and counted as
        // its own.
        NuvvTest::closeVisibleDialogs();
        // The notice was built on the factory's talk object, so it goes before the factory does.
        m_notice.reset();
        m_factory.reset();
        // Removed last, when the factory is gone, so that nothing kept in it by one test reaches
        // the next. The name begins with the part of the account's address before the @ sign.
        QFile::remove(QDir(Util::appPath(Util::DataRoot)).filePath(QStringLiteral("me.listchanges")));
    }

    void refusalsAreToldInOneBox()
    {
        talk::Talk* talk = m_factory->talk();
        // The block has to be sent first: a refusal that matches no change made here opens no box,
        // as the last test shows with the same engine call.
        talk->sendContactBlockUpdate(anna, true);
        m_engine->listChangeRefused(nuvv::NUVV_LIST_CHANGE_PRIVACY, anna.toUtf8().constData(), fullReason, "");
        // The first box may open from the event loop, so it is waited for. Once it is open, the
        // tests compare at once, which means that a later refusal has to be in the text when the
        // engine call returns.
        QTRY_COMPARE_WITH_TIMEOUT(refusalBoxes().size(), 1, 5000);
        MessageBox* box = refusalBoxes().first();
        QCOMPARE(box->text(), QStringLiteral("A change was not saved"));
        QVERIFY2(box->informativeText().contains(QStringLiteral("was not blocked")),
                 qPrintable(box->informativeText()));
        QVERIFY(box->informativeText().contains(ClientServices::displayName(anna, anna)));
        QVERIFY(box->informativeText().contains(QLatin1String(fullReason)));

        // A refusal of another kind, about another contact, still joins the open box.
        talk->removeContact(ben);
        m_engine->listChangeRefused(nuvv::NUVV_LIST_CHANGE_ROSTER, ben.toUtf8().constData(), fullReason, "");
        QCOMPARE(refusalBoxes(), QList<MessageBox*>{box});
        // Each refusal has its own line here: two refusals give two lines, and index 1 is the
        // later one.
        const QStringList lines = box->informativeText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(1).contains(QStringLiteral("was not removed from your contacts")), qPrintable(lines.at(1)));
        QVERIFY(lines.at(1).contains(ClientServices::displayName(ben, ben)));
    }

    // Messages deleted here come back when the service refuses their deletion, and the box
    // counts them by chat.
    void refusedDeletionsAreToldByChat()
    {
        talk::Talk* talk = m_factory->talk();
        QList<EventStorage::Event> deleted;
        // Both messages are deleted in one call but refused one by one below, so the count in the
        // box has to be built up from separate refusals.
        for (const char* id : {"m1", "m2"}) {
            EventStorage::MessageEvent event;
            event.setId(QString::fromLatin1(id));
            event.setConversationId(anna);
            event.setAuthorId(anna);
            deleted.append(event);
        }
        talk->deleteEvents(anna, deleted);
        // Held in a variable because itemRefused() takes a raw pointer and both refusals name the
        // same chat.
        const nuvv::sim::JidPtr chat = nuvv::sim::jid(anna);
        m_engine->itemRefused(chat.get(), "m1");
        QTRY_COMPARE_WITH_TIMEOUT(refusalBoxes().size(), 1, 5000);
        MessageBox* box = refusalBoxes().first();
        QVERIFY2(box->informativeText().startsWith(QStringLiteral("A message you deleted")),
                 qPrintable(box->informativeText()));
        m_engine->itemRefused(chat.get(), "m2");
        QCOMPARE(refusalBoxes(), QList<MessageBox*>{box});
        // The second refusal in a chat changes the line already there instead of adding one: "A
        // message you deleted" becomes "2 messages you deleted". Checking the start of the whole
        // text shows that the old wording does not stay in front.
        QVERIFY2(
            box->informativeText().startsWith(QStringLiteral("2 messages you deleted in your chat with %1")
                                                  .arg(Util::isolatedName(ClientServices::displayName(anna, anna)))),
            qPrintable(box->informativeText()));
    }

    // An edit or a deletion for all that another device's later version outdid is told
    // with the chat it was made in.
    void outdoneVersionsAreTold()
    {
        EventStorage::MessageEvent version;
        version.setConversationId(anna);
        version.setWasModified(true);
        version.setBody(QStringLiteral("edited"));
        // The last argument chooses the reason that is told: true stands for a later change on
        // another device, false for a message that is no longer in the chat.
        emit m_factory->talk()->versionNotMade(anna, version, true);
        QTRY_COMPARE_WITH_TIMEOUT(refusalBoxes().size(), 1, 5000);
        MessageBox* box = refusalBoxes().first();
        const QString name = Util::isolatedName(ClientServices::displayName(anna, anna));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("A message you edited in your chat with %1 was not changed: it was changed later on "
                                "another device.")
                     .arg(name));

        // An empty body makes the same modified version a deletion for everyone; nothing else
        // about it changes.
        version.setBody(QString());
        emit m_factory->talk()->versionNotMade(anna, version, true);
        QCOMPARE(refusalBoxes(), QList<MessageBox*>{box});
        // value(1) gives an empty string when there is no second line, so a missing line fails the
        // check and prints the text instead of reading past the end of the list.
        QVERIFY2(box->informativeText().split(QLatin1Char('\n')).value(1).startsWith(
                     QStringLiteral("A message you deleted for everyone in your chat with %1").arg(name)),
                 qPrintable(box->informativeText()));
    }

    // An edit the service refused because no history holds the message any more says so,
    // not that another device changed it.
    void editOfAMessageGoneIsTold()
    {
        EventStorage::MessageEvent version;
        version.setConversationId(anna);
        version.setWasModified(true);
        version.setBody(QStringLiteral("edited"));
        // The version is built like the edit in outdoneVersionsAreTold(); only the false here
        // leads to the other reason.
        emit m_factory->talk()->versionNotMade(anna, version, false);
        QTRY_COMPARE_WITH_TIMEOUT(refusalBoxes().size(), 1, 5000);
        QCOMPARE(refusalBoxes().first()->informativeText(),
                 QStringLiteral("A message you edited in your chat with %1 was not changed: it is no longer in the chat.")
                     .arg(Util::isolatedName(ClientServices::displayName(anna, anna))));
    }

    // A group created while the service did not answer and never made is told by its name.
    void groupsNotMadeAreTold()
    {
        // The name travels with the signal, so the box can tell it although no chat with this
        // address was set up.
        emit m_factory->talk()->conversationNotCreated(QStringLiteral("g@conference.talk.zubbapp.example"),
                                                       QStringLiteral("Trip"));
        QTRY_COMPARE_WITH_TIMEOUT(refusalBoxes().size(), 1, 5000);
        QCOMPARE(refusalBoxes().first()->informativeText(),
                 QStringLiteral("The group chat %1 was not made.").arg(Util::isolatedName(QStringLiteral("Trip"))));
    }

    // A change of a group the service did not take is told by what it was, naming the group
    // as the user knows it.
    void groupChangesNotMadeAreTold_data()
    {
        QTest::addColumn<talk::Talk::GroupChange>("change");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("told");
        // Hides the file's trip, which is an address. This one is the group's name in the form the
        // box shows it.
        const QString trip = Util::isolatedName(QStringLiteral("Trip"));
        QTest::newRow("added") << talk::Talk::GroupChange::PeopleAdded << QStringLiteral("Trip")
                               << QStringLiteral("The people you added to the group chat %1 were not added.").arg(trip);
        // The one row whose text holds two names: first the new one, then the one the user knows
        // the group by.
        QTest::newRow("renamed") << talk::Talk::GroupChange::Renamed << QStringLiteral("Trip")
                                 << QStringLiteral("The new name %1 of the group chat %2 was not taken.")
                                        .arg(Util::isolatedName(QStringLiteral("Crew")), trip);
        QTest::newRow("removed") << talk::Talk::GroupChange::PeopleRemoved << QStringLiteral("Trip")
                                 << QStringLiteral("The people you removed from the group chat %1 were not removed.").arg(trip);
        // With an empty name the text falls back to "your group chat" and leaves no gap where the
        // name would stand.
        QTest::newRow("left, no name") << talk::Talk::GroupChange::Left << QString()
                                       << QStringLiteral("You did not leave your group chat: the service did not take it.");
    }

    void groupChangesNotMadeAreTold()
    {
        QFETCH(talk::Talk::GroupChange, change);
        QFETCH(QString, name);
        QFETCH(QString, told);
        // "Crew" is passed for every row, so the rows other than "renamed" also show that a new
        // name is left out where it has no meaning.
        emit m_factory->talk()->groupChangeNotMade(change, QStringLiteral("g@conference.talk.zubbapp.example"), name,
                                                   QStringLiteral("Crew"));
        QTRY_COMPARE_WITH_TIMEOUT(refusalBoxes().size(), 1, 5000);
        QCOMPARE(refusalBoxes().first()->informativeText(), told);
    }

    // Kept changes that did not read are told once, however many files lost some.
    void lostKeptChangesAreToldOnce()
    {
        // Both signals come before the box is waited for; the single line checked below shows that
        // the second adds nothing.
        emit m_factory->talk()->keptChangesLost();
        emit m_factory->talk()->keptChangesLost();
        QTRY_COMPARE_WITH_TIMEOUT(refusalBoxes().size(), 1, 5000);
        QCOMPARE(refusalBoxes().first()->informativeText().split(QLatin1Char('\n')).size(), 1);
        QVERIFY(refusalBoxes().first()->informativeText().contains(QLatin1String("could not be read back")));
    }

    // A refusal in a group told at sign-in, before the chats came, names no "Empty chat": the
    // open box names the group once the chats bring its name.
    void refusalInAGroupNamesItOnceKnown_data()
    {
        // The %1 in the told column stays open on purpose: the test fills it once with "your group
        // chat" and once with the group's name.
        QTest::addColumn<bool>("deletion");
        QTest::addColumn<QString>("told");
        QTest::newRow("edit outdone") << false
                                      << QStringLiteral("A message you edited in %1 was not changed: it was changed "
                                                        "later on another device.");
        QTest::newRow("deletion not taken") << true
                                            << QStringLiteral("A message you deleted in %1 was not deleted and is "
                                                              "shown again.");
    }

    void refusalInAGroupNamesItOnceKnown()
    {
        QFETCH(bool, deletion);
        QFETCH(QString, told);
        EventStorage::MessageEvent message;
        message.setId(QStringLiteral("m1"));
        message.setConversationId(trip);
        message.setAuthorId(me);
        // The two rows reach the notice by different ways: the deletion is made through talk and
        // refused by the engine, while the edit is told by talk's signal.
        if (deletion) {
            m_factory->talk()->deleteEvents(trip, {message});
            m_engine->itemRefused(nuvv::sim::jid(trip).get(), "m1");
        } else {
            message.setWasModified(true);
            message.setBody(QStringLiteral("edited"));
            emit m_factory->talk()->versionNotMade(trip, message, true);
        }
        QTRY_COMPARE_WITH_TIMEOUT(refusalBoxes().size(), 1, 5000);
        MessageBox* box = refusalBoxes().first();
        QCOMPARE(box->informativeText(), told.arg(QStringLiteral("your group chat")));

        // The answer with the chats comes only now, after the box has been checked without a name,
        // because the test is about that order.
        nuvv::sim::List page;
        auto* group = new nuvv::sim::Conversation;
        group->setJid(nuvv::sim::jid(trip).get());
        group->setName("Weekend trip");
        group->participantList()->append(new nuvv::sim::Participant(new nuvv::sim::Jid(me.toUtf8().constData()), 1));
        group->participantList()->append(new nuvv::sim::Participant(new nuvv::sim::Jid(ben.toUtf8().constData()), 2));
        page.append(group);
        NuvvTest::playConversationsAnswer(m_factory->talk(), m_engine, &page, 2);
        // The box must be the same object with its line rewritten in place; closing it and opening
        // a new one would fail here.
        QCOMPARE(refusalBoxes(), QList<MessageBox*>{box});
        QCOMPARE(box->informativeText(),
                 told.arg(QStringLiteral("the group chat %1").arg(Util::isolatedName(QStringLiteral("Weekend trip")))));
    }

    // A refusal of a change this client does not wait for (another device's) tells nothing.
    void refusalOfAnotherDevicesChangeIsNotTold()
    {
        // The same refusal as in refusalsAreToldInOneBox(), but with no block sent before it.
        m_engine->listChangeRefused(nuvv::NUVV_LIST_CHANGE_PRIVACY, anna.toUtf8().constData(), fullReason, "");
        // Gives a box that was queued the chance to open; without this the check below could pass
        // too early.
        QCoreApplication::processEvents();
        QVERIFY(refusalBoxes().isEmpty());
    }

private:
    // Declared before the notice, so that on destruction the notice goes first, in the same order
    // as in cleanup().
    std::unique_ptr<Factory> m_factory;
    // Not owned here; init() sets it anew for each test, and it is of use only while that test's
    // factory lives.
    nuvv::ITalk* m_engine = nullptr;
    std::unique_ptr<RefusedChangeNotice> m_notice;
};

NUVV_TEST_MAIN(TestRefusedChangeNotice)
#include "tst_refusedchangenotice.moc"
