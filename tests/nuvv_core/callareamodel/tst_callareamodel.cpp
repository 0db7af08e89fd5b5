/*
 * Runs CallAreaModel against a simulated engine and checks the one section of participants it
 * shows for the call picked with setCall(). One signed-in factory serves the whole run, while each
 * test gets its own model, watched by a QAbstractItemModelTester. Tests deliver conversations,
 * calls and session changes through m_script or nuvv::sim and then read the rows back by JID.
 * Since the factory is shared, init() sends both groups' members again before it builds the model.
 */
#include "signedin.h"
#include "support/core/callscript.h"
#include "testmain.h"

#include "models/callareamodel.h"
#include "models/newbadge.h"
#include "statuscontroller.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/clock.h"

#include <QAbstractItemModelTester>
#include <QPixmap>
#include <QSignalSpy>
#include <QStandardItem>

#include <memory>

using Model = CallAreaModel;
using NuvvTest::CallScript;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");
const QString dora = QStringLiteral("dora@talk.zubbapp.example");
const QString group = QStringLiteral("g1@conference.talk.zubbapp.example");
const QString otherGroup = QStringLiteral("g2@conference.talk.zubbapp.example");
// The present moment for newBadge(), in UTC so that the outcome does not hang on the machine's
// time zone.
const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

} // namespace

class TestCallAreaModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<CallAreaModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    CallScript m_script;

    QStandardItem* header() const { return m_model->findSectionItem(0); }
    QStringList rowIds() const { return NuvvTest::sectionIds(m_model.get()); }
    int rows() const { return rowIds().size(); }
    QVariant data(const QString& jid, int role) const { return NuvvTest::sectionData(m_model.get(), jid, role); }

    // Counts the session-state writes the model gets for a row: each one is noted and
    // the value put back, so that a second delivery would write again.
    int sessionStateWrites(const QString& jid, const std::function<void()>& change)
    {
        int writes = 0;
        // The lambda holds references to writes and jid, so the connection must end before this
        // function returns.
        const QMetaObject::Connection counter = connect(
            m_model.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index, const QModelIndex&) {
                QStandardItem* row = m_model->itemFromIndex(index);
                // The setData() below emits dataChanged again before it returns. That nested call
                // finds -99 in the row and stops here, so the marker itself is not counted.
                if (!row || row->data(Model::IdRole).toString() != jid
                    || row->data(Model::SessionStateRole).toInt() == -99)
                    return;
                ++writes;
                // QStandardItem reports no change when a role is set to the value it already has.
                // Without the marker, the same state delivered twice would count 1 instead of 2.
                // The row keeps -99 afterwards.
                row->setData(-99, Model::SessionStateRole);
            });
        change();
        disconnect(counter);
        return writes;
    }

private slots:
    void initTestCase()
    {
        qputenv("ZUBB_TIME_SCALE", "1000");
        nuvv::sim::resetWorld();
        nuvv::sim::setAudioOutputEnabled(false);
        m_factory = NuvvTest::signedInFactory(me);
        // A failed check in initTestCase() keeps QtTest from running any test, so the others need
        // not test the factory for null.
        QVERIFY(m_factory);
        m_script = CallScript(NuvvTest::newestEngineSession(), m_factory->talk());
    }
    void init()
    {
        // The members come unsorted and include the own account, so the tests can tell that the
        // model sorts by name and leaves out the signed-in user.
        m_script.receiveConversation(group, {me, carl, anna, ben});
        // groupCallListsTheOthersByName() sets this group to me and ben, while
        // switchingCallsLeavesTheFirstOne() needs anna in it.
        m_script.receiveConversation(otherGroup, {me, anna});
        m_model = std::make_unique<CallAreaModel>(m_factory->talk(), m_factory->accountsController(),
                                                  m_factory->statusController());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
    }
    void cleanup()
    {
        // The tester goes before the model, so that it does not watch the model being torn down.
        m_script.reset();
        m_tester.reset();
        m_model.reset();
        // newBadge() fixes the clock. QtTest calls cleanup() after a failed test too, so the fixed
        // time cannot reach the next one.
        Clock::resetForTest();
    }
    void cleanupTestCase() { m_factory.reset(); }

    void oneToOneCallShowsTheOtherParty()
    {
        QCOMPARE(m_model->objectName(), QStringLiteral("CallAreaModel"));
        nuvv::ICallInstance* call = m_script.call(QStringLiteral("c1"), anna, true);
        // The session is ringing before setCall(), so the model has to read the present state
        // itself instead of waiting for a change.
        nuvv::ICallSession* party = CallScript::party(call, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_RINGING);
        // setRootIndex is a signal, whatever its name suggests. The spy starts before setCall() to
        // catch the first emission.
        QSignalSpy root(m_model.get(), &CallAreaModel::setRootIndex);
        m_model->setCall(anna);

        QCOMPARE(rowIds(), QStringList{anna});
        QCOMPARE(header()->text(), anna);
        QCOMPARE(root.count(), 1);
        QCOMPARE(root.at(0).at(0).value<QModelIndex>(), header()->index());
        QCOMPARE(data(anna, Model::GroupRole), QVariant(false));
        QCOMPARE(data(anna, Model::SessionStateRole).toInt(), int(nuvv::CALL_SESSION_RINGING));
        QCOMPARE(data(anna, Model::PictureSizeRole).toInt(), 64);
        QCOMPARE(data(anna, Model::CallJidRole).toString(), anna);
        QCOMPARE(data(anna, Model::SortKeyRole).toString(), QStringLiteral("anna"));
        const QPixmap picture = data(anna, Model::AvatarRole).value<QPixmap>();
        // Only the height has to match PictureSizeRole; the picture may be wider than 64.
        QVERIFY(picture.width() >= 64 && picture.height() == 64);

        nuvv::sim::setCallSessionState(party, nuvv::CALL_SESSION_ACTIVE);
        QCOMPARE(data(anna, Model::SessionStateRole).toInt(), int(nuvv::CALL_SESSION_ACTIVE));

        // The same JID again: each session change still arrives once.
        m_model->setCall(anna);
        QCOMPARE(root.count(), 1);
        // Had the second setCall() connected to the session once more, the count would be 2.
        QCOMPARE(sessionStateWrites(anna,
                                    [&] { nuvv::sim::setCallSessionState(party, nuvv::CALL_SESSION_REMOTE_HOLD); }),
                 1);
    }

    void groupCallListsTheOthersByName()
    {
        m_script.call(QStringLiteral("c1"), group, false);
        QSignalSpy root(m_model.get(), &CallAreaModel::setRootIndex);
        m_model->setCall(group);
        QCOMPARE(rowIds(), (QStringList{anna, ben, carl}));
        QCOMPARE(root.count(), 1);
        QCOMPARE(header()->text(), group);

        m_script.changeParticipants(group, {me, carl, dora, anna, ben});
        QCOMPARE(rowIds(), (QStringList{anna, ben, carl, dora}));
        // One signal for each real change of the members: here for Dora joining, and the third one
        // below for Ben leaving.
        QCOMPARE(root.count(), 2);
        m_script.changeParticipants(group, {me, carl, dora, anna});
        QCOMPARE(rowIds(), (QStringList{anna, carl, dora}));
        QCOMPARE(root.count(), 3);
        // Nobody came or went; another conversation; listed twice.
        m_script.changeParticipants(group, {me, carl, dora, anna});
        m_script.changeParticipants(otherGroup, {me, ben});
        QCOMPARE(root.count(), 3);
        m_script.changeParticipants(group, {me, carl, dora, anna, ben, ben});
        QCOMPARE(rowIds(), (QStringList{anna, ben, carl, dora}));
        m_script.changeParticipants(group, {me, carl, anna, ben});
    }

    // A member who hangs up stays in the group but no longer shows as in the call.
    void memberWhoHangsUpLeavesTheCall()
    {
        nuvv::ICallInstance* call = m_script.call(QStringLiteral("c1"), group, false);
        nuvv::ICallSession* annaInCall = CallScript::party(call, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_ACTIVE);
        CallScript::party(call, QStringLiteral("s2"), ben, nuvv::CALL_SESSION_ACTIVE);
        m_model->setCall(group);
        QCOMPARE(data(anna, Model::SessionStateRole).toInt(), int(nuvv::CALL_SESSION_ACTIVE));
        nuvv::sim::hangupCallSession(call, annaInCall, nuvv::HANGUP_NORMAL);
        QCOMPARE(rowIds(), (QStringList{anna, ben, carl}));
        // The state is ENDED, not the NONE of a member who was never in the call, such as Carl in
        // activeSpeakerMoves().
        QCOMPARE(data(anna, Model::SessionStateRole).toInt(), int(nuvv::CALL_SESSION_ENDED));
        QCOMPARE(data(ben, Model::SessionStateRole).toInt(), int(nuvv::CALL_SESSION_ACTIVE));
    }

    void activeSpeakerMoves()
    {
        nuvv::ICallInstance* call = m_script.call(QStringLiteral("c1"), group, false);
        nuvv::ICallSession* first = CallScript::party(call, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_ACTIVE);
        nuvv::ICallSession* second = CallScript::party(call, QStringLiteral("s2"), ben, nuvv::CALL_SESSION_ACTIVE);
        m_model->setCall(group);
        QCOMPARE(data(anna, Model::SessionStateRole).toInt(), int(nuvv::CALL_SESSION_ACTIVE));
        // Carl is not in the call.
        QCOMPARE(data(carl, Model::SessionStateRole).toInt(), int(nuvv::CALL_SESSION_NONE));

        nuvv::sim::setActiveSpeaker(call, first);
        QCOMPARE(data(anna, Model::ActiveSpeakerRole), QVariant(true));
        nuvv::sim::setActiveSpeaker(call, second);
        // The test sends nothing for Anna herself; naming Ben as the speaker has to clear her row.
        QCOMPARE(data(anna, Model::ActiveSpeakerRole), QVariant(false));
        QCOMPARE(data(ben, Model::ActiveSpeakerRole), QVariant(true));
        nuvv::sim::setActiveSpeaker(call, nullptr);
        QCOMPARE(data(ben, Model::ActiveSpeakerRole), QVariant(false));
    }

    void switchingCallsLeavesTheFirstOne()
    {
        nuvv::ICallInstance* first = m_script.call(QStringLiteral("c1"), group, false);
        // Anna is in both calls, so a late change from the first one would land on her row in the
        // second if the model were still listening to it.
        nuvv::ICallSession* annaInFirst = CallScript::party(first, QStringLiteral("s1"), anna, nuvv::CALL_SESSION_RINGING);
        nuvv::ICallInstance* second = m_script.call(QStringLiteral("c2"), otherGroup, false);
        CallScript::party(second, QStringLiteral("s2"), anna, nuvv::CALL_SESSION_ACTIVE);
        m_model->setCall(group);
        m_model->setCall(otherGroup);
        QCOMPARE(rowIds(), QStringList{anna});
        QCOMPARE(header()->text(), otherGroup);
        QCOMPARE(data(anna, Model::SessionStateRole).toInt(), int(nuvv::CALL_SESSION_ACTIVE));

        QCOMPARE(sessionStateWrites(anna, [&] { nuvv::sim::setCallSessionState(annaInFirst, nuvv::CALL_SESSION_ENDING); }),
                 0);
        nuvv::sim::setActiveSpeaker(first, annaInFirst);
        // Not false but unset: no speaker change has been written to this section.
        QCOMPARE(data(anna, Model::ActiveSpeakerRole), QVariant());
    }

    void newBadge_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<bool>("badge");
        // The limit includes the seventh day: counted from 10 March 12:00, a time of 3 March 12:00
        // still has the badge, and 2 March 12:00 has not.
        QTest::newRow("7 days ago") << qint64(7 * 86400) << true;
        QTest::newRow("today") << qint64(0) << true;
        // A negative number lies ahead: noon.addSecs(259200) is 13 March 12:00.
        QTest::newRow("in the future") << qint64(-3 * 86400) << true;
        QTest::newRow("8 days ago") << qint64(8 * 86400) << false;
    }
    void newBadge()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(bool, badge);
        Clock::setForTest(noon);
        // No call: the row still comes, without session state.
        m_model->setCall(anna);
        QCOMPARE(rowIds(), QStringList{anna});
        QCOMPARE(data(anna, Model::SessionStateRole), QVariant());
        QCOMPARE(data(anna, Model::BadgeIconRole), QVariant());

        m_model->item(anna)->setData(noon.addSecs(-secondsAgo), Model::TimeRole);
        m_script.receiveConversation(anna, {me, anna});
        const QPixmap shown = data(anna, Model::BadgeIconRole).value<QPixmap>();
        QCOMPARE(!shown.isNull(), badge);
        if (badge) {
            QCOMPARE(shown.size(), NewBadge::size);
            QCOMPARE(shown.toImage(), NewBadge::pixmap().toImage());
        }
    }

    void badInputIsIgnored()
    {
        m_model->setCall(QString());
        QCOMPARE(m_model->rowCount(), 0);
        m_model->sessionStateChanged(QString(), nuvv::CALL_SESSION_ACTIVE);
        m_model->activeSpeakerSessionChanged(QString(), QString());

        // A group without a call: rows, no session states.
        m_model->setCall(group);
        QCOMPARE(rowIds(), (QStringList{anna, ben, carl}));
        QCOMPARE(data(anna, Model::SessionStateRole), QVariant());
        // Session JIDs with a resource find their person; unknown ones nobody.
        m_model->sessionStateChanged(anna + QStringLiteral("/desk"), nuvv::CALL_SESSION_RINGING);
        QCOMPARE(data(anna, Model::SessionStateRole).toInt(), int(nuvv::CALL_SESSION_RINGING));
        m_model->sessionStateChanged(dora + QStringLiteral("/desk"), nuvv::CALL_SESSION_RINGING);
        // Dora, passed first, has no row, but Ben, passed second, must still get false written.
        m_model->activeSpeakerSessionChanged(dora + QStringLiteral("/desk"), ben + QStringLiteral("/desk"));
        QCOMPARE(data(ben, Model::ActiveSpeakerRole), QVariant(false));
        QCOMPARE(rowIds(), (QStringList{anna, ben, carl}));

        m_model->setCall(QString());
        QCOMPARE(m_model->rowCount(), 0);
    }
};

// The avatars and badges are QPixmaps, which need a GUI application, so a core application alone
// would not do.
NUVV_TEST_MAIN(TestCallAreaModel)
#include "tst_callareamodel.moc"
