#include "support/talk/rawpeer.h"
#include "testmain.h"

#include "nuvv/sim.h"
#include "sim/chatstoresizes.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace nuvv;
using NuvvTest::RawPeer;

namespace {

const QString anna = QStringLiteral("anna@chat.example");
const QString bob = QStringLiteral("bob@chat.example");
const QString password = QStringLiteral("secret");
const QString storeFull = QStringLiteral("more than the service keeps of one account's chats");
// Room for a few items of about a KiB.
constexpr qint64 bound = 8 * 1024;

QJsonObject post(const QString& conversation, const QString& id)
{
    return {{"op", "chatPost"},
            {"item", QJsonObject{{"type", ITEM_MESSAGE},
                                 {"id", id},
                                 {"conversation", conversation},
                                 {"body", QString(1000, QLatin1Char('x'))}}}};
}

// The ids of the items the service keeps in the account's chat.
QStringList keptIds(const QString& account, const QString& chat)
{
    QStringList ids;
    for (const QJsonValue& entry : sim::exportServiceState().value("conversations").toArray()) {
        if (entry.toObject().value("account").toString() != account)
            continue;
        for (const QJsonValue& each : entry.toObject().value("chats").toArray()) {
            if (each.toObject().value("jid").toString() != chat)
                continue;
            for (const QJsonValue& item : each.toObject().value("items").toArray())
                ids.append(item.toObject().value("id").toString());
        }
    }
    return ids;
}

// Posts to the conversation under ids "<prefix>-<n>" until the service refuses one; the id
// refused, empty when none is within `most`.
QString postUntilRefused(RawPeer& peer, const QString& conversation, int most, const QString& prefix = QStringLiteral("m"))
{
    for (int i = 0; i < most; ++i) {
        const QString id = QStringLiteral("%1-%2").arg(prefix).arg(i);
        peer.forget();
        peer.send(post(conversation, id));
        if (!QTest::qWaitFor([&] { return !peer.heardOf("chatRefused").isEmpty() || !peer.heardOf("chatOnline").isEmpty(); }, 5000))
            return QStringLiteral("no answer");
        if (!peer.heardOf("chatRefused").isEmpty())
            return id;
    }
    return QString();
}

} // namespace

class TestEngineChatStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        sim::resetWorld();
        sim::addAccount(anna, password);
        sim::addAccount(bob, password);
        sim::addContacts(anna, bob);
        sim::ChatStoreSizes::setMaxBytes(bound);
    }

    void cleanup() { sim::ChatStoreSizes::setMaxBytes(0); }

    // An account writing to its own address, which needs no friend, fills its chats up to
    // the bound: the next item is refused to it with the reason and kept nowhere, and
    // others' chats take their items on. A deletion makes room again.
    void postsPastTheBoundAreRefused()
    {
        RawPeer writer(anna, password);
        QVERIFY(writer.heard("loginCompleted"));
        const QString refused = postUntilRefused(writer, anna, 100);
        QVERIFY(!refused.isEmpty() && refused != QLatin1String("no answer"));
        const QJsonObject refusal = writer.heardOf("chatRefused").constFirst();
        QCOMPARE(refusal.value("id").toString(), refused);
        QCOMPARE(refusal.value("reason").toString(), storeFull);
        const QStringList kept = keptIds(anna, anna);
        QVERIFY(!kept.isEmpty());
        QVERIFY(!kept.contains(refused));
        QVERIFY(kept.size() * 1000 <= bound);

        // Bob's chats are his own: he writes to himself as far as the bound lets him.
        RawPeer other(bob, password);
        QVERIFY(other.heard("loginCompleted"));
        QCOMPARE(postUntilRefused(other, bob, 3), QString());

        writer.forget();
        writer.send({{"op", "chatDelete"}, {"conversation", anna}, {"ids", QJsonArray{kept.constFirst()}}});
        QVERIFY(QTest::qWaitFor([&] { return !keptIds(anna, anna).contains(kept.constFirst()); }, 5000));
        writer.send(post(anna, refused));
        QVERIFY(QTest::qWaitFor([&] { return keptIds(anna, anna).contains(refused); }, 5000));
    }

    // Each party keeps a copy: a friend's item is refused while the recipient's chats are
    // full, and the recipient's own deletion makes room for it.
    void aFullRecipientRefusesItemsToIt()
    {
        RawPeer owner(bob, password);
        QVERIFY(owner.heard("loginCompleted"));
        QVERIFY(!postUntilRefused(owner, bob, 100).isEmpty());
        RawPeer friendOfHis(anna, password);
        QVERIFY(friendOfHis.heard("loginCompleted"));
        QCOMPARE(postUntilRefused(friendOfHis, bob, 1, QStringLiteral("to-bob")), QStringLiteral("to-bob-0"));
        QCOMPARE(friendOfHis.heardOf("chatRefused").constFirst().value("reason").toString(), storeFull);
        QVERIFY(keptIds(anna, bob).isEmpty());
    }

    // What a restored state's chats hold is measured from them: a restored empty store
    // takes items again, and one past a bound lowered since starts again whole and refuses
    // the next item.
    void restoredChatsAreMeasuredAnew()
    {
        const QJsonObject empty = sim::exportServiceState();
        RawPeer writer(anna, password);
        QVERIFY(writer.heard("loginCompleted"));
        QVERIFY(!postUntilRefused(writer, anna, 100).isEmpty());
        const QJsonObject full = sim::exportServiceState();
        const int written = keptIds(anna, anna).size();

        QString error;
        QVERIFY2(sim::importServiceState(empty, &error), qPrintable(error));
        sim::addAccount(anna, password);
        RawPeer afresh(anna, password);
        QVERIFY(afresh.heard("loginCompleted"));
        QCOMPARE(postUntilRefused(afresh, anna, 1, QStringLiteral("afresh")), QString());

        sim::ChatStoreSizes::setMaxBytes(bound / 2);
        QVERIFY2(sim::importServiceState(full, &error), qPrintable(error));
        QCOMPARE(keptIds(anna, anna).size(), written);
        sim::addAccount(anna, password);
        RawPeer again(anna, password);
        QVERIFY(again.heard("loginCompleted"));
        QCOMPARE(postUntilRefused(again, anna, 1, QStringLiteral("again")), QStringLiteral("again-0"));
    }
};

NUVV_TEST_GUILESS_MAIN(TestEngineChatStore)
#include "tst_enginechatstore.moc"
