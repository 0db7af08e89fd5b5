/*
 * Drives the call history model from storage to rows and back. Calls go in through the accounts
 * controller, the model shows them as children of one header item, and the checks read the rows,
 * what is still stored, and the "deleteEvents" calls that the simulated engine recorded. Most
 * tests begin with loadModel(), which stores calls first and builds the model second; the row
 * helpers use m_model unchecked, so a model has to exist before they run. The sign-in, the
 * controller and the user are renewed for each test.
 */
#include "signedin.h"
#include "support/core/avatarimages.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "models/callhistorymodel.h"
#include "storage/callevent.h"
#include "talk/conversation.h"
#include "talk/talk.h"

#include "nuvv/sim.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QIcon>
#include <QSignalSpy>
#include <QStandardItem>

#include <memory>

using AvatarImages::sameImage;
using EventStorage::Event;
using Model = CallHistoryModel;

namespace {

// Timestamps are counted back from this fixed moment, so sort order and expected times do not
// depend on the day the test runs.
const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

QString number(int i)
{
    return QStringLiteral("+49301000%1@talk.zubbapp.example").arg(i);
}

// Sorting makes a comparison ask only which calls are there; their order is checked apart, by
// newestFirst() or column().
QStringList idsOf(const QList<Event>& events)
{
    QStringList ids;
    for (const Event& event : events)
        ids << event.id();
    ids.sort();
    return ids;
}

} // namespace

class TestCallHistoryModel : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the tester goes before the model it watches and
    // the model before the factory whose objects it was given. cleanup() keeps the same order.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<CallHistoryModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QString m_me;
    // Counts up over the whole run and is not reset by cleanup(), so no two tests share a user
    // name.
    int m_user = 0;

    // The factory owns the controller, so the pointer must not be kept beyond cleanup().
    AccountsController* accounts() const { return m_factory->accountsController(); }

    // A call with a telephone number, `minutesAgo` before noon; incoming calls are the
    // number's, outgoing ones the user's.
    Event call(const QString& id, const QString& jid, int minutesAgo, bool incoming = false) const
    {
        EventStorage::CallEvent event;
        event.setId(id);
        event.setConversationId(jid);
        event.setAuthorId(incoming ? jid : m_me);
        // A negative value gives a time after noon: -1 makes 12:01, later than the other calls.
        event.setTimestamp(noon.addSecs(-60 * minutesAgo));
        return event;
    }
    // `count` calls, newest first, spread over five numbers.
    QList<Event> calls(int count) const
    {
        QList<Event> events;
        // The id is padded to three digits so that text order equals numeric order. Call 1 is
        // "call-001", incoming, with number(1), at 11:53. With 100 calls every number gets 20 of
        // them.
        for (int i = 0; i < count; ++i)
            events << call(QStringLiteral("call-%1").arg(i, 3, 10, QLatin1Char('0')), number(i % 5), i * 7, i % 2);
        return events;
    }

    // What the cache file holds, as it hands it to the models.
    QList<Event> stored()
    {
        // The spy must be connected before the request. Its wait() counts just the signals that
        // arrive while it runs, so the reply is expected through the event loop.
        QSignalSpy received(accounts(), &AccountsController::requestedPaidCallHistoryReceived);
        accounts()->requestPaidCallHistory();
        // A timeout looks like an empty history to the caller, whose comparison then fails unless
        // it expects no calls.
        if (!received.wait(5000))
            return {};
        return received.at(0).at(0).value<QList<Event>>();
    }
    // Stores the calls, then builds the model and lets the cache send what it holds.
    void loadModel(const QList<Event>& events)
    {
        // Stored before the model exists, so the model cannot have got these calls from the change
        // signal and has to take them from the stored history.
        accounts()->updatePaidCallHistory(events);
        m_model = std::make_unique<CallHistoryModel>(m_factory->talk(), accounts());
        // Checks the item model rules after every change the model announces, without a call from
        // the tests.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
        // Also runs the event loop until the history has been sent, which the model needs to fill
        // its rows. A failure here leaves just this helper, not the calling test.
        QCOMPARE(stored().size(), events.size());
    }

    // Null while the model has no section, which is why rows() asks before it counts.
    QStandardItem* header() const { return m_model->findSectionItem(0); }
    int rows() const { return header() ? header()->rowCount() : 0; }
    QStringList column(int role) const
    {
        QStringList values;
        for (int i = 0; i < rows(); ++i)
            values << header()->child(i)->data(role).toString();
        return values;
    }
    // Equal times pass, and so does a list with fewer than two rows; callers check the row count
    // as well.
    bool newestFirst() const
    {
        for (int i = 1; i < rows(); ++i) {
            if (header()->child(i - 1)->data(Model::SortKeyRole).toDateTime()
                < header()->child(i)->data(Model::SortKeyRole).toDateTime())
                return false;
        }
        return true;
    }
    // Returns what was recorded since the last clearEngineCalls(), so tests clear after loading
    // and before the removal they look at.
    QList<nuvv::sim::EngineCall> deletions() const
    {
        return nuvv::sim::engineCalls(NuvvTest::newestEngineSession(), QStringLiteral("deleteEvents"));
    }
    // The second argument lists the references as maps. One without an "id" entry still adds an
    // empty string, so it stays visible in the result.
    static QStringList referenceIds(const nuvv::sim::EngineCall& deletion)
    {
        QStringList ids;
        for (const QVariant& reference : deletion.arguments.at(1).toList())
            ids << reference.toMap().value(QStringLiteral("id")).toString();
        ids.sort();
        return ids;
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
    }

    void init()
    {
        // A user of its own per test: a cache file of its own.
        nuvv::sim::resetWorld();
        m_me = QStringLiteral("caller%1@talk.zubbapp.example").arg(++m_user);
        // A failed check in init() makes Qt Test skip the test function, so the tests can use the
        // factory unchecked.
        m_factory = NuvvTest::signedInFactory(m_me);
        QVERIFY(m_factory);
    }
    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
        m_factory.reset();
    }

    // Pages hold 40 rows: 100 calls show as 40, then 80, then 100, and the last fetch takes the
    // remaining 20.
    void storedHistoryComesInPages()
    {
        const QList<Event> events = calls(100);
        loadModel(events);

        QCOMPARE(header()->text(), QStringLiteral("Calls history"));
        QCOMPARE(rows(), 40);
        QVERIFY(newestFirst());
        // The first 40 of calls() are the newest 40, so the first page must hold exactly these;
        // the row above has already checked the order.
        QCOMPARE(idsOf(events.mid(0, 40)), [this] {
            QStringList ids = column(Model::EventIdRole);
            ids.sort();
            return ids;
        }());
        QVERIFY(m_model->canFetchMore(QModelIndex()));
        m_model->fetchMore(QModelIndex());
        QCOMPARE(rows(), 80);
        QVERIFY(newestFirst());
        m_model->fetchMore(QModelIndex());
        QCOMPARE(rows(), 100);
        QVERIFY(newestFirst());
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        QVERIFY(!m_model->isFetching());

        // The top row is "call-000", an outgoing call with number(0) at noon. Its roles are
        // compared with the event itself.
        const QStandardItem* top = header()->child(0);
        const Event newest = events.first();
        QCOMPARE(top->data(Model::IdRole).toString(), newest.conversationId());
        QCOMPARE(top->data(Model::EventIdRole).toString(), newest.id());
        QCOMPARE(top->data(Model::SortKeyRole).toDateTime(), newest.timestamp());
        // The expected text comes from the model's own function, so this checks which time is
        // shown and not how it is worded.
        QCOMPARE(top->data(Model::TimeRole).toString(), Model::activityTimeText(newest.timestamp()));
        QCOMPARE(top->data(Model::DetailsRole).toString(), newest.displayText());
        QCOMPARE(top->data(Model::NameRole).toString(), QStringLiteral("+493010000"));
    }

    void changesMergeByEventId()
    {
        loadModel({call("a1", number(1), 10), call("a2", number(1), 20), call("b1", number(2), 30)});
        QCOMPARE(column(Model::EventIdRole), (QStringList{"a1", "a2", "b1"}));

        // A known id replaces its row instead of adding one: b1 moves from 30 minutes before noon
        // to 1, and so from the bottom to the top.
        accounts()->updatePaidCallHistory({call("b1", number(2), 1)});
        QCOMPARE(column(Model::EventIdRole), (QStringList{"b1", "a1", "a2"}));
        QCOMPARE(header()->child(0)->data(Model::SortKeyRole).toDateTime(), noon.addSecs(-60));

        // A new id is sorted in by time: 15 minutes ago falls between a1 at 10 and a2 at 20.
        accounts()->updatePaidCallHistory({call("a3", number(1), 15)});
        QCOMPARE(column(Model::EventIdRole), (QStringList{"b1", "a1", "a3", "a2"}));
        QCOMPARE(m_model->items(number(1)).size(), 3);

        // Bad input: a call without a number takes no row.
        accounts()->updatePaidCallHistory({call("x1", QString(), 5)});
        QCOMPARE(rows(), 4);
    }

    void changeOfACallNotShownYetShowsOnce()
    {
        // The first page ends at "call-039", so "call-044", the oldest call at 308 minutes before
        // noon, is among the five not shown.
        loadModel(calls(45));
        QCOMPARE(rows(), 40);
        accounts()->updatePaidCallHistory({call(QStringLiteral("call-044"), number(4), -1)});
        QCOMPARE(rows(), 41);
        QCOMPARE(column(Model::EventIdRole).first(), QStringLiteral("call-044"));
        m_model->fetchMore(QModelIndex());
        // The page brings just the four calls 040 to 043, since the changed one already has its
        // row: 41 + 4 = 45.
        QCOMPARE(rows(), 45);
        QCOMPARE(column(Model::EventIdRole).count(QStringLiteral("call-044")), 1);
    }

    void emptyCallWithoutNumberMakesNoHeader()
    {
        m_model = std::make_unique<CallHistoryModel>(m_factory->talk(), accounts());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
        accounts()->updatePaidCallHistory({call("x1", QString(), 5)});
        // Counts top-level rows, which are the headers: a refused call must not leave an empty
        // section behind.
        QCOMPARE(m_model->rowCount(), 0);
    }

    void removingCallsHidesThemPerNumber()
    {
        loadModel({call("a1", number(1), 10), call("a2", number(1), 20), call("b1", number(2), 30),
                   call("c1", number(3), 40), call("d1", number(4), 50)});
        nuvv::sim::clearEngineCalls(NuvvTest::newestEngineSession());

        // The calls of number(1) are deliberately split by one of number(2). They must still reach
        // the engine as one deletion per number.
        accounts()->removePaidCallHistory({call("a1", number(1), 10), call("b1", number(2), 30),
                                           call("a2", number(1), 20)});

        QCOMPARE(column(Model::EventIdRole), (QStringList{"c1", "d1"}));
        const QList<nuvv::sim::EngineCall> hidden = deletions();
        QCOMPARE(hidden.size(), 2);
        QCOMPARE(hidden.at(0).arguments.at(0).toString(), number(1));
        QCOMPARE(referenceIds(hidden.at(0)), (QStringList{"a1", "a2"}));
        QCOMPARE(hidden.at(1).arguments.at(0).toString(), number(2));
        QCOMPARE(referenceIds(hidden.at(1)), QStringList{"b1"});
        QCOMPARE(idsOf(stored()), (QStringList{"c1", "d1"}));
    }

    void removingOneCallMatchesItsIdInAnyCase()
    {
        loadModel({call("Call-Ab", number(1), 10), call("other", number(1), 20), call("d1", number(2), 30)});
        nuvv::sim::clearEngineCalls(NuvvTest::newestEngineSession());

        // Only the id counts: number and time come from the row.
        m_model->removeCallFromHistory(call(QStringLiteral("CALL-AB"), number(4), 99));

        QCOMPARE(column(Model::EventIdRole), (QStringList{"other", "d1"}));
        QCOMPARE(deletions().size(), 1);
        QCOMPARE(deletions().at(0).arguments.at(0).toString(), number(1));
        // The engine gets the id as it was stored, not in the spelling of the request.
        QCOMPARE(referenceIds(deletions().at(0)), QStringList{"Call-Ab"});
        QCOMPARE(idsOf(stored()), (QStringList{"d1", "other"}));
    }

    void removingANumberTakesAllItsCalls()
    {
        loadModel(calls(100));
        QCOMPARE(rows(), 40);
        nuvv::sim::clearEngineCalls(NuvvTest::newestEngineSession());

        m_model->removeCallFromHistory(talk::Conversation(number(1)));

        QVERIFY(!m_model->item(number(1)));
        // Every fifth call is with number(1), so 8 of the 40 rows go, and the page is not filled
        // up again.
        QCOMPARE(rows(), 32);
        QCOMPARE(deletions().size(), 1);
        QCOMPARE(deletions().at(0).arguments.at(0).toString(), number(1));
        // The whole history up to now: one reference without an id.
        QCOMPARE(referenceIds(deletions().at(0)), QStringList{QString()});
        // Also the calls of pages not loaded yet.
        while (m_model->canFetchMore(QModelIndex()))
            m_model->fetchMore(QModelIndex());
        // The 60 calls not yet loaded include 12 of the removed number, so 48 are added to the 32
        // rows.
        QCOMPARE(rows(), 80);
        QVERIFY(!m_model->item(number(1)));
        QCOMPARE(stored().size(), 80);
    }

    void badRemovalsDoNothing()
    {
        loadModel({call("a1", number(1), 10), call("b1", QStringLiteral("bob@talk.zubbapp.example"), 20)});
        nuvv::sim::clearEngineCalls(NuvvTest::newestEngineSession());
        QSignalSpy removed(accounts(), qOverload<const QList<Event>&>(&AccountsController::paidCallHistoryRemoved));

        m_model->removeCallFromHistory(call(QString(), number(1), 10));
        m_model->removeCallFromHistory(call(QStringLiteral("unknown"), number(1), 10));
        // This conversation has a row, but its address is not a telephone number, so removing by
        // conversation leaves it alone.
        m_model->removeCallFromHistory(talk::Conversation(QStringLiteral("bob@talk.zubbapp.example")));

        QCOMPARE(rows(), 2);
        QCOMPARE(removed.count(), 0);
        QVERIFY(deletions().isEmpty());
    }

    void iconsAndTooltip()
    {
        const QString jid = QStringLiteral("+123@talk.zubbapp.example");
        const Event incoming = call("in", jid, 10, true);
        const Event outgoing = call("out", jid, 20, false);
        loadModel({incoming, outgoing});

        const QPixmap incomingIcon =
            QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/incoming_call_16x16.svg")).pixmap(Model::callIconSize);
        const QPixmap outgoingIcon =
            QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/outgoing_call_16x16.svg")).pixmap(Model::callIconSize);
        QVERIFY(!incomingIcon.isNull());
        // The logical size is 32 by 32 although the resource is named 16x16; the drawing is scaled
        // to callIconSize.
        QCOMPARE(AvatarImages::logicalSize(incomingIcon), QSizeF(32, 32));
        // Without this difference the avatar checks below could not tell the two directions apart.
        QVERIFY(!sameImage(incomingIcon, outgoingIcon));

        // The parent of any row is the header. Its first child is the newer, incoming call, and
        // the second the outgoing one.
        const QStandardItem* in = m_model->item(jid, 0)->parent()->child(0);
        const QStandardItem* out = m_model->item(jid, 0)->parent()->child(1);
        QCOMPARE(in->data(Model::EventIdRole).toString(), QStringLiteral("in"));
        QVERIFY(sameImage(in->data(Model::AvatarRole).value<QPixmap>(), incomingIcon));
        QVERIFY(sameImage(out->data(Model::AvatarRole).value<QPixmap>(), outgoingIcon));
        QCOMPARE(in->toolTip(), QStringLiteral("+123: ") + incoming.displayText());
        QCOMPARE(out->toolTip(), QStringLiteral("+123: ") + outgoing.displayText());
        QVERIFY(in->toolTip() != out->toolTip());
    }
};

NUVV_TEST_MAIN(TestCallHistoryModel)
#include "tst_callhistorymodel.moc"
