#include "screenshots.h"
#include "signedin.h"
#include "support/core/modelsections.h"
#include "support/core/searchfixture.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "activity_v2/conversationview.h"
#include "activity_v2/createconversationpopup.h"
#include "activity_v2/simplerostermodel.h"
#include "models/rosterfiltermodel.h"
#include "statuscontroller.h"
#include "widgets/button.h"
#include "widgets/searchlineedit.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

const QString domain = QStringLiteral("@talk.zubbapp.example");
const QString me = QStringLiteral("me") + domain;
const QString anna = QStringLiteral("anna") + domain;
const QString bob = QStringLiteral("bob") + domain;
const QString carl = QStringLiteral("carl") + domain;
const QString group = QStringLiteral("crew@conference.talk.zubbapp.example");

using Role = AbstractConversationModel::Role;

QString person(int number)
{
    return QStringLiteral("p%1").arg(number) + domain;
}

} // namespace

class TestCreateConversationPopup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    nuvv::ITalk* m_engine = nullptr;
    std::unique_ptr<CreateConversationPopup> m_popup;

    CreateConversationPopup* open(int maximum, const QString& conversation = QString())
    {
        m_popup = std::make_unique<CreateConversationPopup>(maximum, conversation, m_factory->talk(),
                                                            m_factory->accountsController(),
                                                            m_factory->statusController());
        m_popup->showAt(QRect(400, 40, 20, 20));
        if (!QTest::qWaitForWindowExposed(m_popup.get()))
            return nullptr;
        return m_popup.get();
    }
    ConversationView* rosterList() const { return m_popup->findChildren<ConversationView*>().value(0); }
    ConversationView* addedList() const { return m_popup->findChildren<ConversationView*>().value(1); }
    RosterFilterModel* rosterModel() const { return qobject_cast<RosterFilterModel*>(rosterList()->model()); }
    SimpleRosterModel* addedModel() const { return qobject_cast<SimpleRosterModel*>(addedList()->model()); }
    Button* button(const char* name) const { return m_popup->findChild<Button*>(QLatin1String(name)); }
    SearchLineEdit* field() const { return m_popup->findChild<SearchLineEdit*>(); }
    QLabel* label(const char* name) const { return m_popup->findChild<QLabel*>(QLatin1String(name)); }
    QString stepText() const { return label("stepLabel")->text(); }
    QLabel* errorLabel() const { return label("errorLabel"); }
    QString countText() const { return label("countLabel")->text(); }

    // Clicks the contact's row in the roster, which ticks or unticks it.
    bool clickRosterRow(const QString& jid)
    {
        if (!QTest::qWaitFor([&] { return rosterModel()->indexOf(jid).isValid(); }, 5000))
            return false;
        const QRect row = rosterList()->visualRect(rosterModel()->indexOf(jid));
        QTest::mouseClick(rosterList()->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 20, row.center().y()));
        return true;
    }
    // Reaches the contact's row by keyboard alone, as a user would: its name in the search
    // field, Tab into the list, Down to the row, Space.
    bool tickByKeyboard(const QString& jid)
    {
        QTest::keyClicks(QApplication::focusWidget(), jid.section(QLatin1Char('@'), 0, 0));
        if (!QTest::qWaitFor([&] { return rosterModel()->indexOf(jid).isValid(); }, 5000))
            return false;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() != rosterList())
            return false;
        for (int step = 0; step < 3 && rosterList()->currentIndex() != rosterModel()->indexOf(jid); ++step)
            QTest::keyClick(rosterList(), Qt::Key_Down);
        if (rosterList()->currentIndex() != rosterModel()->indexOf(jid))
            return false;
        QTest::keyClick(rosterList(), Qt::Key_Space);
        // Back to the field for the next name, cleared.
        QTest::keyClick(rosterList(), Qt::Key_Backtab, Qt::ShiftModifier);
        field()->clear();
        return m_popup->isVisible() && QApplication::focusWidget() == field();
    }
    // The members of the group the engine made.
    QStringList membersOf(const QString& conversation) const
    {
        QStringList members;
        for (const talk::Participant& participant : m_factory->talk()->conversation(conversation).participants())
            members.append(participant.id());
        members.sort();
        return members;
    }
    QList<nuvv::sim::EngineCall> creations() const { return nuvv::sim::engineCalls(m_engine, "createConversation"); }
    // The JIDs of the participants asked for, sorted. The engine's participant factory
    // takes a JID only: the members' affiliation is the engine's to give.
    static QStringList participantsOf(const nuvv::sim::EngineCall& call)
    {
        QStringList picked;
        const QVariantList participants =
            call.arguments.value(0).toMap().value(QStringLiteral("participants")).toList();
        for (const QVariant& participant : participants)
            picked << participant.toMap().value(QStringLiteral("jid")).toString();
        picked.sort();
        return picked;
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        nuvv::sim::resetWorld();
        // The roster's people are friends at the service too: only a friend is added to a group.
        for (const QString& contact : {anna, bob, carl})
            nuvv::sim::addContacts(me, contact);
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        // The lists of the sign-in are in before these take their place.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        NuvvTest::receiveRoster(m_engine, {{anna}, {bob}, {carl}}, 10);
        NuvvTest::receiveGroup(m_factory->talk(), m_engine, group, {me, anna}, 20);
        QTRY_COMPARE(m_factory->talk()->conversation(group).participantCount(), 2);
    }
    void init() { nuvv::sim::clearEngineCalls(m_engine); }
    void cleanup() { m_popup.reset(); }
    void cleanupTestCase() { m_factory.reset(); }

    // From scratch: people, then the topic; the engine gets the picks as members and the
    // topic without surplus blanks, the pop-up closes, and a picked peer hears of the group.
    void newGroupFromScratch()
    {
        nuvv::sim::addAccount(bob, QStringLiteral("bob-secret"));
        NuvvTest::EngineAccount peer;
        QCOMPARE(peer.signIn(bob, QStringLiteral("bob-secret")), int(nuvv::NUVV_TALK_ERROR_NONE));
        QVERIFY(open(258));
        QCOMPARE(stepText(), QStringLiteral("Select people to add to your group chat:"));
        QCOMPARE(countText(), QStringLiteral("Participants: 1/258"));
        QCOMPARE(button("addPeopleButton")->text(), QStringLiteral("Next"));
        QVERIFY(!button("addPeopleButton")->isEnabled());
        QVERIFY(field()->hasFocus() || m_popup->focusProxy() == field());

        QVERIFY(clickRosterRow(bob));
        QVERIFY(clickRosterRow(carl));
        QCOMPARE(countText(), QStringLiteral("Participants: 3/258"));
        QTRY_COMPARE(addedModel()->ids().size(), 2);
        QVERIFY(addedModel()->hasItem(bob, 0));
        NuvvTest::saveScreenshot(m_popup.get(), QStringLiteral("create-conversation-popup-people"));
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);

        QCOMPARE(m_popup->step(), 1);
        QVERIFY(rosterList()->isHidden());
        QCOMPARE(stepText(), QStringLiteral("Enter a group topic (mandatory):"));
        QCOMPARE(button("addPeopleButton")->text(), QStringLiteral("Create group chat"));
        QCOMPARE(button("cancelButton")->text(), QStringLiteral("Back"));
        QCOMPARE(field()->placeholderText(), QStringLiteral("Type group topic here..."));
        QTest::keyClicks(field(), QStringLiteral("  Team   lunch "));
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);

        QCOMPARE(creations().size(), 1);
        const nuvv::sim::EngineCall call = creations().first();
        QCOMPARE(participantsOf(call), (QStringList{bob, carl}));
        QCOMPARE(call.arguments.value(1).toString(), QStringLiteral("Team lunch"));
        QVERIFY(!m_popup->isVisible());
        QTRY_VERIFY(!peer.conversationChanges.isEmpty());
        const QString heard =
            NuvvTest::EngineAccount::bareOf(peer.conversationChanges.last().value.toMap().value(QStringLiteral("jid")));
        QVERIFY2(heard.endsWith(QLatin1String("@conference.talk.zubbapp.example")), qPrintable(heard));
    }

    // People ticked by keyboard or by mouse, from the chat list, a one-to-one chat and a call:
    // the count and Next follow every tick, the topic field takes the keyboard after Next and
    // Return in it makes the group, which holds the chat's contact too.
    void groupByKeyboardOrMouse_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<bool>("keyboard");
        for (const bool keyboard : {true, false}) {
            const char* way = keyboard ? "keyboard" : "mouse";
            QTest::addRow("list, %s", way) << 258 << QString() << keyboard;
            QTest::addRow("chat, %s", way) << 258 << anna << keyboard;
            QTest::addRow("call, %s", way) << 50 << anna << keyboard;
        }
    }
    void groupByKeyboardOrMouse()
    {
        QFETCH(int, maximum);
        QFETCH(QString, conversation);
        QFETCH(bool, keyboard);
        const int base = conversation.isEmpty() ? 1 : 2;
        QVERIFY(open(maximum, conversation));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field()));
        for (const QString& jid : {bob, carl})
            QVERIFY2(keyboard ? tickByKeyboard(jid) : clickRosterRow(jid), qPrintable(jid));
        QCOMPARE(m_popup->selectedJids(), (QSet<QString>{bob, carl}));
        QCOMPARE(countText(), QStringLiteral("Participants: %1/%2").arg(base + 2).arg(maximum));
        QTRY_COMPARE(addedModel()->ids().size(), 2);
        QVERIFY(button("addPeopleButton")->isEnabled());

        // Unticked again by the same way, then ticked once more.
        QVERIFY(keyboard ? tickByKeyboard(carl) : clickRosterRow(carl));
        QCOMPARE(m_popup->selectedJids(), QSet<QString>{bob});
        QCOMPARE(countText(), QStringLiteral("Participants: %1/%2").arg(base + 1).arg(maximum));
        QTRY_COMPARE(addedModel()->ids(), QStringList{bob});
        QVERIFY(keyboard ? tickByKeyboard(carl) : clickRosterRow(carl));

        QSignalSpy created(m_factory->talk(), &talk::Talk::conversationCreated);
        if (keyboard)
            button("addPeopleButton")->setFocus(Qt::TabFocusReason);
        keyboard ? QTest::keyClick(button("addPeopleButton"), Qt::Key_Space)
                 : QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QCOMPARE(m_popup->step(), 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field()));
        // A space in the topic is text, not a press of Create.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Team lunch"));
        QCOMPARE(field()->text(), QStringLiteral("Team lunch"));
        QVERIFY(creations().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        QCOMPARE(creations().size(), 1);
        QCOMPARE(participantsOf(creations().first()), (QStringList{bob, carl}));
        QCOMPARE(creations().first().arguments.value(1).toString(), QStringLiteral("Team lunch"));
        QVERIFY(!m_popup->isVisible());
        QVERIFY(created.wait(5000));
        QStringList members{me, bob, carl};
        if (!conversation.isEmpty())
            members << conversation;
        members.sort();
        QCOMPARE(membersOf(created.at(0).at(0).toString()), members);
    }

    // From a one-to-one chat the partner counts: nobody picked, the group holds the two of them.
    void fromOneToOneWithoutPicks()
    {
        QVERIFY(open(258, anna));
        QCOMPARE(countText(), QStringLiteral("Participants: 2/258"));
        QVERIFY(button("addPeopleButton")->isEnabled());
        QSignalSpy created(m_factory->talk(), &talk::Talk::conversationCreated);
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QTest::keyClicks(field(), QStringLiteral("Topic"));
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QCOMPARE(creations().size(), 1);
        QVERIFY(!m_popup->isVisible());
        QVERIFY(created.wait(5000));
        QCOMPARE(membersOf(created.at(0).at(0).toString()), (QStringList{anna, me}));
    }

    // Adding to a group is one step; its members are not offered; the request names the group.
    void addToExistingGroup()
    {
        QVERIFY(open(258, group));
        QCOMPARE(button("addPeopleButton")->text(), QStringLiteral("Add"));
        QCOMPARE(countText(), QStringLiteral("Participants: 2/258"));
        QVERIFY(!button("addPeopleButton")->isEnabled());
        QVERIFY(clickRosterRow(bob));
        QVERIFY(!rosterModel()->indexOf(anna).isValid());
        QCOMPARE(countText(), QStringLiteral("Participants: 3/258"));
        QVERIFY(button("addPeopleButton")->isEnabled());
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QCOMPARE(creations().size(), 1);
        const QVariantMap change = creations().first().arguments.value(0).toMap();
        QVERIFY2(change.values().contains(group), qPrintable(QVariant(change).toString()));
        QCOMPARE(participantsOf(creations().first()), QStringList{bob});
        QVERIFY(!m_popup->isVisible());
    }

    // Unticking in the roster and the added row's close button lead to the same state.
    // Offered are those the service puts into the group: not a contact who removed the user
    // (her entry is left without a subscription), not one she blocked, not one whose answer
    // is pending; everyone offered and picked joins.
    void offersOnlyWhoTheServiceAdds()
    {
        talk::Talk* talk = m_factory->talk();
        const QString dora = QStringLiteral("dora") + domain;
        const QString erin = QStringLiteral("erin") + domain;
        const QString finn = QStringLiteral("finn") + domain;
        for (const QString& account : {dora, erin, finn})
            nuvv::sim::addAccount(account, QStringLiteral("x"));
        nuvv::sim::addContacts(me, erin);
        talk->sendContactBlockUpdate(erin, true);
        // Shown at once; the service holds it after a round trip.
        QVERIFY(talk->isBlocked(erin));
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        NuvvTest::receiveRoster(m_engine, {{anna}, {bob}, {carl}, {dora, 0}, {erin}, {finn, 1, true}}, 30);
        QTRY_VERIFY(talk->isInRoster(dora));

        QVERIFY(open(258));
        QTRY_VERIFY(rosterModel()->indexOf(anna).isValid());
        QStringList offered = NuvvTest::sectionColumn(*rosterModel(), 0, Role::IdRole);
        offered.sort();
        QCOMPARE(offered, (QStringList{anna, bob, carl}));

        QSignalSpy created(talk, &talk::Talk::conversationCreated);
        for (const QString& jid : qAsConst(offered))
            QVERIFY(clickRosterRow(jid));
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QTest::keyClicks(field(), QStringLiteral("All offered"));
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QVERIFY(created.wait(5000));
        QStringList members;
        for (const talk::Participant& participant : talk->conversation(created.at(0).at(0).toString()).participants())
            members.append(participant.id());
        members.sort();
        QCOMPARE(members, (QStringList{anna, bob, carl, me}));

        talk->sendContactBlockUpdate(erin, false);
        QTRY_VERIFY(!talk->isBlocked(erin));
        NuvvTest::receiveRoster(m_engine, {{anna}, {bob}, {carl}}, 31);
    }

    void removingAPick_data()
    {
        QTest::addColumn<bool>("byCloseButton");
        QTest::newRow("untick in the roster") << false;
        QTest::newRow("close button of the added row") << true;
    }
    void removingAPick()
    {
        QFETCH(bool, byCloseButton);
        QVERIFY(open(258));
        QVERIFY(clickRosterRow(bob));
        QVERIFY(clickRosterRow(carl));
        QTRY_COMPARE(addedModel()->ids().size(), 2);
        if (byCloseButton) {
            const QModelIndex added = addedModel()->indexOf(bob);
            const QRect row = addedList()->visualRect(added);
            // The close cross sits at the trailing edge of the row.
            QTest::mouseMove(addedList()->viewport(), QPoint(row.right() - 10, row.center().y()));
            QTest::mouseClick(addedList()->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 10, row.center().y()));
        } else {
            QVERIFY(clickRosterRow(bob));
        }
        QTRY_COMPARE(addedModel()->ids(), QStringList{carl});
        QCOMPARE(rosterModel()->indexOf(bob).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(m_popup->selectedJids(), QSet<QString>{carl});
        QCOMPARE(countText(), QStringLiteral("Participants: 2/258"));
    }

    // Back returns to the people with the picks kept and the topic gone.
    void backKeepsPicks()
    {
        QVERIFY(open(258));
        QVERIFY(clickRosterRow(bob));
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QTest::keyClicks(field(), QStringLiteral("Topic"));
        QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
        QCOMPARE(m_popup->step(), 0);
        QVERIFY(rosterList()->isVisible());
        QVERIFY(field()->text().isEmpty());
        QCOMPARE(m_popup->selectedJids(), QSet<QString>{bob});
        QCOMPARE(addedModel()->ids(), QStringList{bob});
        QCOMPARE(rosterModel()->indexOf(bob).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(countText(), QStringLiteral("Participants: 2/258"));
        QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
        QVERIFY(!m_popup->isVisible());
        QVERIFY(creations().isEmpty());
    }

    // A topic of blanks is none: the field turns red and the message stays until the
    // next attempt, though typing clears the colours.
    void blankTopic()
    {
        QVERIFY(open(258));
        QVERIFY(clickRosterRow(bob));
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QTest::keyClicks(field(), QStringLiteral("    "));
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QVERIFY(m_popup->isVisible());
        QVERIFY(errorLabel()->isVisible());
        QCOMPARE(errorLabel()->text(), QStringLiteral("You need to add a topic to create the group chat"));
        QCOMPARE(field()->property("nuvv_frame_color").value<QColor>(), QColor(Qt::red));
        NuvvTest::saveScreenshot(m_popup.get(), QStringLiteral("create-conversation-popup-topic-error"));
        QTest::keyClicks(field(), QStringLiteral("x"));
        QVERIFY(!field()->property("nuvv_frame_color").value<QColor>().isValid());
        QVERIFY(errorLabel()->isVisible());
        QVERIFY(creations().isEmpty());
    }

    // The advisory limit: the picks plus the members must stay below the maximum.
    void participantLimit_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<int>("picks");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("257 of 258") << 258 << QString() << 257 << true;
        QTest::newRow("258 of 258") << 258 << QString() << 258 << false;
        QTest::newRow("call: 47 and 2 members of 50") << 50 << group << 47 << true;
        QTest::newRow("call: 48 and 2 members of 50") << 50 << group << 48 << false;
    }
    void participantLimit()
    {
        QFETCH(int, maximum);
        QFETCH(QString, conversation);
        QFETCH(int, picks);
        QFETCH(bool, accepted);
        QVERIFY(open(maximum, conversation));
        for (int i = 0; i < picks; ++i)
            m_popup->participantToggled(person(i), true);
        if (m_popup->step() == 0 && conversation.isEmpty()) {
            QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
            QTest::keyClicks(field(), QStringLiteral("Many"));
        }
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QCOMPARE(creations().size(), accepted ? 1 : 0);
        QCOMPARE(m_popup->isVisible(), !accepted);
        if (accepted) {
            QCOMPARE(participantsOf(creations().first()).size(), picks);
        } else {
            QCOMPARE(errorLabel()->text(),
                     QStringLiteral("The maximum number of participants (%1) has been exceeded").arg(maximum));
            QCOMPARE(m_popup->selectedJids().size(), picks);
        }
    }

    // The search text and the topic are cut at 100 characters.
    void fieldCut()
    {
        QVERIFY(open(258));
        QTest::keyClicks(field(), QString(120, QLatin1Char('a')));
        QCOMPARE(field()->text().size(), 100);
    }

    void escapeCloses()
    {
        QVERIFY(open(258));
        QVERIFY(clickRosterRow(bob));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_popup.get(), Qt::Key_Escape);
        QTRY_VERIFY(!m_popup->isVisible());
        QVERIFY(creations().isEmpty());
    }

    // A group JID outside the service is no group of ours: the error shows, picks stay.
    void answerOutsideTheService()
    {
        QVERIFY(open(258));
        QVERIFY(clickRosterRow(bob));
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QTest::keyClicks(field(), QStringLiteral("Topic"));
        nuvv::sim::answerNextGroupOutsideDomain();
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QCOMPARE(creations().size(), 1);
        QVERIFY(m_popup->isVisible());
        QCOMPARE(errorLabel()->text(), QStringLiteral("Error starting group chat"));
        QVERIFY(errorLabel()->isVisible());
        QCOMPARE(m_popup->selectedJids(), QSet<QString>{bob});
    }

    // An engine wrapper gone before the click: nothing is asked, and the pop-up says so
    // and stays.
    void engineGone()
    {
        auto* talk = new talk::Talk;
        m_popup = std::make_unique<CreateConversationPopup>(258, group, talk, m_factory->accountsController(),
                                                            m_factory->statusController());
        m_popup->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_popup.get()));
        m_popup->participantToggled(bob, true);
        delete talk;
        m_popup->participantToggled(carl, true);
        QCOMPARE(countText(), QStringLiteral("Participants: 2/258"));
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QVERIFY(m_popup->isVisible());
        QCOMPARE(errorLabel()->text(), QStringLiteral("Error starting group chat"));
        QCOMPARE(m_popup->selectedJids(), (QSet<QString>{bob, carl}));
        QVERIFY(creations().isEmpty());
    }

    // Signed out, the engine makes no group: the error shows and the pop-up stays. Last:
    // it signs the shared session out.
    void signedOut()
    {
        QVERIFY(open(258));
        QVERIFY(clickRosterRow(bob));
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QTest::keyClicks(field(), QStringLiteral("Topic"));
        m_factory->talk()->logout();
        QTRY_VERIFY(!m_factory->talk()->isLoggedIn());
        QTest::mouseClick(button("addPeopleButton"), Qt::LeftButton);
        QVERIFY(m_popup->isVisible());
        QCOMPARE(errorLabel()->text(), QStringLiteral("Error starting group chat"));
    }
};

NUVV_TEST_MAIN(TestCreateConversationPopup)
#include "tst_createconversationpopup.moc"
