/*
 * Exercises a two-argument signal and its receivers: connecting, delivering, disconnecting,
 * teardown in either order, and changes made from inside a running handler. A receiver notes the
 * calls it gets and can then run an action, which is how a test alters the connections in the
 * middle of a delivery. The heap count is taken before any connection is made, so a list node that
 * outlives its connection shows up as an extra block at the end. Signal and receiver each hold
 * nodes for the other, so the tests look at both sides.
 */
#include "testmain.h"

#include "nuvv/sigslot.h"
#include "nuvv/sim.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Signal = sigslot::signal2<int, const char*>;

class Receiver : public sigslot::has_slots<>
{
public:
    void onValue(int value, const char* text)
    {
        // The call is noted before the action runs, because actions read the size of values to
        // tell the first delivery from a later one.
        values.push_back(value);
        // A std::string must not be built from a null pointer, so a null text is stored as "":
        // fire(8, nullptr) adds 8 and "".
        texts.emplace_back(text ? text : "");
        if (action)
            action();
    }

    std::vector<int> values;
    std::vector<std::string> texts;
    // Runs inside the handler, after the call is noted.
    std::function<void()> action;
};

// Engine-heap blocks in use beyond those in use when the test started.
class HeapWatch
{
public:
    HeapWatch() : m_start(nuvv::sim::liveBlockCount()) {}
    // The difference is unsigned. Should fewer blocks be in use than at the start, it wraps to a
    // huge number and a comparison with 0 still fails.
    std::size_t extra() const { return nuvv::sim::liveBlockCount() - m_start; }

private:
    std::size_t m_start;
};

} // namespace

class TestSigslot : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so an allocation failure
    // requested by one does not reach the next.
    void init() { nuvv::sim::failAllocations(0); }

    void connectedReceiverGetsArguments()
    {
        HeapWatch heap;
        {
            Signal signal;
            Receiver first;
            Receiver second;
            QVERIFY(signal.connect(&first, &Receiver::onValue));
            QVERIFY(signal.connect(&second, &Receiver::onValue));
            // Two connections with two nodes each, one in the signal's list and one in the
            // receiver's, make 4 blocks. The signal and the receivers are on the stack.
            QCOMPARE(heap.extra(), std::size_t(4));

            // The call operator and fire() must deliver alike, so one value goes through each.
            signal(7, "seven");
            signal.fire(8, nullptr);

            QCOMPARE(first.values, (std::vector<int>{7, 8}));
            QCOMPARE(first.texts, (std::vector<std::string>{"seven", ""}));
            QCOMPARE(second.values, first.values);
        }
        // The scope above destroyed the receivers first and the signal last, in reverse order of
        // declaration.
        QCOMPARE(heap.extra(), std::size_t(0));
    }

    void destructionOrder_data()
    {
        QTest::addColumn<bool>("receiverFirst");
        QTest::newRow("receiver destroyed before the signal") << true;
        QTest::newRow("signal destroyed before the receiver") << false;
    }

    void destructionOrder()
    {
        QFETCH(bool, receiverFirst);
        HeapWatch heap;
        // Both objects are held by pointer so that each row can choose which one goes first. The
        // second receiver stays, to show what the removal does to a neighbour in the list.
        auto signal = std::make_unique<Signal>();
        auto gone = std::make_unique<Receiver>();
        Receiver staying;
        signal->connect(gone.get(), &Receiver::onValue);
        signal->connect(&staying, &Receiver::onValue);

        if (receiverFirst) {
            gone.reset();
            // The dying receiver must take its connection out of the signal's list: 2 becomes 1,
            // and the next fire() reaches only the receiver that stayed.
            QCOMPARE(signal->connection_count(), std::size_t(1));
            signal->fire(1, "after");
            QCOMPARE(staying.values, std::vector<int>{1});
            signal.reset();
        } else {
            signal.reset();
            // The dying signal must be forgotten by its receivers, or a receiver's destructor
            // would later turn to a signal that no longer exists.
            QCOMPARE(gone->sender_count(), std::size_t(0));
            QCOMPARE(staying.sender_count(), std::size_t(0));
            gone.reset();
        }
        QCOMPARE(heap.extra(), std::size_t(0));
    }

    void receiverConnectedTwiceIsCalledTwiceAndForgottenOnce()
    {
        HeapWatch heap;
        Signal signal;
        {
            Receiver receiver;
            signal.connect(&receiver, &Receiver::onValue);
            signal.connect(&receiver, &Receiver::onValue);
            // The receiver counts senders, not connections: two connections to the same signal
            // give 1 here but two calls below.
            QCOMPARE(receiver.sender_count(), std::size_t(1));
            signal(3, "x");
            QCOMPARE(receiver.values.size(), std::size_t(2));
        }
        // One entry in the receiver has to be enough to remove both connections when the receiver
        // goes.
        QVERIFY(!signal.connected());
        QCOMPARE(heap.extra(), std::size_t(0));
    }

    void disconnectDropsEveryConnectionOfTheReceiver()
    {
        HeapWatch heap;
        Signal signal;
        Signal other;
        Receiver receiver;
        signal.connect(&receiver, &Receiver::onValue);
        signal.connect(&receiver, &Receiver::onValue);
        other.connect(&receiver, &Receiver::onValue);

        signal.disconnect(&receiver);
        signal(1, "a");
        other(2, "b");

        // The value 1 is missing because both connections to the first signal went with one
        // disconnect(); the value 2 came through the untouched other signal.
        QCOMPARE(receiver.values, std::vector<int>{2});
        QCOMPARE(receiver.sender_count(), std::size_t(1));
        other.disconnect_all();
        QCOMPARE(receiver.sender_count(), std::size_t(0));
        QCOMPARE(heap.extra(), std::size_t(0));
    }

    // The first receiver's handler changes the connections on the first delivery;
    // then a second delivery follows.
    void changesDuringDelivery_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<std::vector<int>>("firstCalls");
        QTest::addColumn<std::vector<int>>("secondCalls");
        QTest::addColumn<std::vector<int>>("lateCalls");
        // The change number picks the case of the switch in changesDuringDelivery(). The second
        // receiver is gone before its turn in the first delivery, so it sees neither value.
        QTest::newRow("destroys the second receiver") << 0 << std::vector<int>{1, 2} << std::vector<int>{}
                                                      << std::vector<int>{};
        QTest::newRow("disconnects the second receiver") << 1 << std::vector<int>{1, 2} << std::vector<int>{}
                                                         << std::vector<int>{};
        // The first receiver sees only 1, while the second, next in the list, must still get 1 and
        // then 2.
        QTest::newRow("destroys its own receiver") << 2 << std::vector<int>{1} << std::vector<int>{1, 2}
                                                   << std::vector<int>{};
        // A connection made while 1 is being delivered takes part only from the next delivery, so
        // the late receiver gets just 2.
        QTest::newRow("connects a late receiver") << 3 << std::vector<int>{1, 2} << std::vector<int>{1, 2}
                                                  << std::vector<int>{2};
    }

    void changesDuringDelivery()
    {
        QFETCH(int, change);
        QFETCH(std::vector<int>, firstCalls);
        QFETCH(std::vector<int>, secondCalls);
        QFETCH(std::vector<int>, lateCalls);
        HeapWatch heap;
        {
            Signal signal;
            auto first = std::make_unique<Receiver>();
            auto second = std::make_unique<Receiver>();
            Receiver late;
            // These copies live outside the receivers, since a receiver may be gone when the
            // results are compared.
            std::vector<int> firstSeen;
            std::vector<int> secondSeen;
            signal.connect(first.get(), &Receiver::onValue);
            signal.connect(second.get(), &Receiver::onValue);
            first->action = [&] {
                // Copied before the switch, because case 2 destroys the receiver that holds the
                // values.
                firstSeen = first->values;
                // The size is 1 at the first delivery and 2 at the second, so the change is made
                // once. Without this, case 3 would connect the late receiver again.
                if (firstSeen.size() > 1)
                    return;
                switch (change) {
                case 0:
                    second.reset();
                    break;
                case 1:
                    signal.disconnect(second.get());
                    break;
                case 2:
                    first.reset();
                    break;
                case 3:
                    signal.connect(&late, &Receiver::onValue);
                    break;
                }
            };

            signal(1, "one");
            signal(2, "two");

            // In case 0 the pointer is null and secondSeen stays empty, which is what that row
            // expects.
            if (second)
                secondSeen = second->values;
            QCOMPARE(firstSeen, firstCalls);
            QCOMPARE(secondSeen, secondCalls);
            QCOMPARE(late.values, lateCalls);
        }
        QCOMPARE(heap.extra(), std::size_t(0));
    }

    void signalDestroyedByItsOwnHandlerStopsDelivering()
    {
        HeapWatch heap;
        auto signal = std::make_unique<Signal>();
        Receiver first;
        Receiver second;
        signal->connect(&first, &Receiver::onValue);
        signal->connect(&second, &Receiver::onValue);
        // The signal is destroyed while its own fire() is still on the stack, so after the handler
        // returns, fire() must not go on to the second receiver.
        first.action = [&] { signal.reset(); };

        signal->fire(5, "five");

        QCOMPARE(first.values, std::vector<int>{5});
        QVERIFY(second.values.empty());
        QCOMPARE(first.sender_count(), std::size_t(0));
        QCOMPARE(second.sender_count(), std::size_t(0));
        // Counted after fire() has returned, so nodes that the interrupted delivery still held
        // must be freed by then as well.
        QCOMPARE(heap.extra(), std::size_t(0));
    }

    void nestedDeliveryKeepsNodesUntilTheOuterOneEnds()
    {
        HeapWatch heap;
        {
            Signal signal;
            Receiver outer;
            auto inner = std::make_unique<Receiver>();
            signal.connect(&outer, &Receiver::onValue);
            signal.connect(inner.get(), &Receiver::onValue);
            outer.action = [&] {
                // With 1 noted, the handler fires 2. That call re-enters the handler with two
                // values noted, does nothing more there, and goes on to the inner receiver.
                if (outer.values.size() == 1) {
                    signal(2, "nested");
                    // The nested delivery is over, but the outer one has yet to pass this
                    // receiver's place in the list, so its node must stay readable until then.
                    inner.reset();
                }
            };

            signal(1, "outer");

            QCOMPARE(outer.values, (std::vector<int>{1, 2}));
            QCOMPARE(signal.connection_count(), std::size_t(1));
        }
        QCOMPARE(heap.extra(), std::size_t(0));
    }

    // A connection needs a node in the signal's list, then one in the receiver's.
    void noNodeNoConnection_data()
    {
        QTest::addColumn<int>("grantedFirst");
        QTest::newRow("no node for the signal's list") << 0;
        QTest::newRow("no node for the receiver's list") << 1;
    }

    void noNodeNoConnection()
    {
        QFETCH(int, grantedFirst);
        HeapWatch heap;
        {
            Signal signal;
            Receiver receiver;
            // Lets grantedFirst allocations through and then fails one. With 1, the signal's node
            // is made and the receiver's is not, so connect() has to take the first one back.
            nuvv::sim::failAllocations(1, grantedFirst);

            QVERIFY(!signal.connect(&receiver, &Receiver::onValue));

            QVERIFY(!signal.connected());
            QCOMPARE(receiver.sender_count(), std::size_t(0));
            signal(1, "nobody");
            QVERIFY(receiver.values.empty());
            // The single failure is used up, so the same connection now succeeds, which shows that
            // the failed attempt left both lists usable.
            QVERIFY(signal.connect(&receiver, &Receiver::onValue));
        }
        QCOMPARE(heap.extra(), std::size_t(0));
    }
};

NUVV_TEST_GUILESS_MAIN(TestSigslot)
#include "tst_sigslot.moc"
