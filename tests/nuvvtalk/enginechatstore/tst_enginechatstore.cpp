#include "support/talk/rawpeer.h"
#include "testmain.h"

#include "nuvv/sim.h"
#include "sim/chatservice.h"
#include "sim/chatstoresizes.h"
#include "sim/relaybudget.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <memory>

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

    // What a friend writes is charged to him, once however many histories keep it: past the
    // bound he alone is refused, with the reason, whether he posts to alice, edits his items
    // longer, posts or renames in their group, adds to it or stores records; alice and carol
    // post and read as before, also when five friends flood at once, and after a restart.
    void aFloodingFriendIsStoppedAlone_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("flooders");
        for (const char* action : {"post", "edit", "group post", "rename", "add member", "store"}) {
            QTest::newRow(action) << QString::fromLatin1(action) << 1;
            QTest::newRow(qPrintable(QStringLiteral("%1, five").arg(QLatin1String(action))))
                << QString::fromLatin1(action) << 5;
        }
    }

    void aFloodingFriendIsStoppedAlone()
    {
        QFETCH(QString, action);
        QFETCH(int, flooders);
        const QString carol = QStringLiteral("carol@chat.example");
        const QString group = QStringLiteral("trip@conference.chat.example");
        sim::addAccount(carol, password);
        sim::addContacts(anna, carol);
        QStringList hostile;
        for (int i = 0; i < flooders; ++i) {
            hostile.append(QStringLiteral("h%1@chat.example").arg(i));
            sim::addAccount(hostile.last(), password);
            sim::addContacts(anna, hostile.last());
            sim::addContacts(carol, hostile.last());
        }
        RawPeer a(anna, password);
        RawPeer c(carol, password);
        QVERIFY(a.heard("loginCompleted") && c.heard("loginCompleted"));
        QJsonArray invited;
        invited.append(QJsonArray{carol, 2});
        for (const QString& jid : qAsConst(hostile))
            invited.append(QJsonArray{jid, 2});
        a.send({{"op", "chatCreateGroup"}, {"conversation", group}, {"name", "Trip"}, {"participants", invited}});
        QVERIFY(a.heard("chatCreatedOrRemoved"));

        const QString text(1000, QLatin1Char('x'));
        const auto messageTo = [](const QString& to, const QString& id, const QString& body) {
            return QJsonObject{{"op", "chatPost"},
                               {"item", QJsonObject{{"type", ITEM_MESSAGE}, {"id", id}, {"conversation", to}, {"body", body}}}};
        };
        // What one round of the flood sends.
        const auto round = [&](const QString& from, int i) -> QList<QJsonObject> {
            const QString id = QStringLiteral("%1-%2").arg(from.section('@', 0, 0)).arg(i);
            if (action == QLatin1String("post"))
                return {messageTo(anna, id, text)};
            if (action == QLatin1String("edit")) {
                QJsonObject edit = messageTo(anna, id, text);
                QJsonObject item = edit.value("item").toObject();
                item.insert("modifiedTime", 1000.0 + i);
                edit.insert("item", item);
                return {messageTo(anna, id, QStringLiteral("x")), edit};
            }
            if (action == QLatin1String("group post"))
                return {messageTo(group, id, text)};
            if (action == QLatin1String("rename")) {
                const QString name = QString(250, QChar('a' + i % 26)) + from;
                return {{{"op", "chatRenameGroup"}, {"conversation", group}, {"name", name.left(256)}}};
            }
            if (action == QLatin1String("add member")) {
                // In and out again of a group of his own: each adding posts a notice to every member.
                QJsonArray listed;
                listed.append(QJsonArray{carol, 2});
                const QString own = QStringLiteral("own-%1@conference.chat.example").arg(from.section('@', 0, 0));
                if (i == 0)
                    return {{{"op", "chatCreateGroup"}, {"conversation", own}, {"name", "Own"}, {"participants", listed}}};
                return {{{"op", "chatChangeGroup"}, {"conversation", own}, {"participants", listed}}};
            }
            return {{{"op", "chatStore"}, {"conversation", anna}, {"author", anna}, {"id", id}, {"data", text}}};
        };
        QList<std::shared_ptr<RawPeer>> peers;
        for (const QString& jid : qAsConst(hostile)) {
            peers.append(std::make_shared<RawPeer>(jid, password));
            QVERIFY(peers.last()->heard("loginCompleted"));
        }
        // A flood several times the bound, from all of them at once.
        for (int i = 0; i < 60; ++i) {
            for (int p = 0; p < peers.size(); ++p) {
                for (const QJsonObject& message : round(hostile.at(p), i))
                    peers.at(p)->send(message);
            }
        }
        for (const auto& peer : qAsConst(peers)) {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const QList<QJsonObject> refused = peer->heardOf("chatRefused");
                    return std::any_of(refused.cbegin(), refused.cend(),
                                       [](const QJsonObject& r) { return r.value("reason").toString() == storeFull; });
                },
                5000));
        }
        // A group post counts once: the flooder got several in before the bound, not one.
        if (action == QLatin1String("group post"))
            QVERIFY(keptIds(anna, group).size() >= 3 * flooders);

        const auto takes = [&](RawPeer& peer, const QString& to, const QString& id) {
            peer.forget();
            peer.send(messageTo(to, id, text));
            return QTest::qWaitFor(
                [&] {
                    const QList<QJsonObject> online = peer.heardOf("chatOnline");
                    return std::any_of(online.cbegin(), online.cend(), [&](const QJsonObject& m) {
                        return m.value("item").toObject().value("id").toString() == id;
                    });
                },
                5000)
                && peer.heardOf("chatRefused").isEmpty();
        };
        QVERIFY(takes(a, anna, QStringLiteral("own")));
        QVERIFY(takes(a, carol, QStringLiteral("to-carol")));
        QVERIFY(takes(a, group, QStringLiteral("to-group")));
        QVERIFY(takes(c, anna, QStringLiteral("to-anna")));
        QVERIFY(takes(c, group, QStringLiteral("carol-to-group")));
        QVERIFY(keptIds(anna, carol).contains(QStringLiteral("to-anna")));

        // Started again from what it saved, the service still charges each his own.
        QString error;
        QVERIFY2(sim::importServiceState(sim::exportServiceState(), &error), qPrintable(error));
        for (const QString& jid : {anna, carol, hostile.constFirst()})
            sim::addAccount(jid, password);
        RawPeer again(anna, password);
        QVERIFY(again.heard("loginCompleted"));
        QVERIFY(takes(again, carol, QStringLiteral("after-restart")));
        RawPeer flooder(hostile.constFirst(), password);
        QVERIFY(flooder.heard("loginCompleted"));
        if (action != QLatin1String("add member") && action != QLatin1String("rename")) {
            for (const QJsonObject& message : round(hostile.constFirst(), 1000))
                flooder.send(message);
            QVERIFY(flooder.heard("chatRefused"));
        }
    }

    // A stored record is inflated no further than the service takes one item, whatever size
    // its data claims: one that inflates past it is refused with the reason and kept nowhere,
    // so that a few KiB stored can never make the service inflate gigabytes each time it
    // lists the account's chats. A record within the bound is taken.
    void storedRecordsInflateWithinTheItemBound_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("truthfulSize");
        QTest::addColumn<bool>("taken");
        QTest::newRow("within the bound") << 100 * 1024 << true << true;
        QTest::newRow("past it, saying so") << 2 * 1024 * 1024 << true << false;
        QTest::newRow("past it, claiming less") << 2 * 1024 * 1024 << false << false;
    }
    void storedRecordsInflateWithinTheItemBound()
    {
        QFETCH(int, length);
        QFETCH(bool, truthfulSize);
        QFETCH(bool, taken);
        sim::ChatStoreSizes::setMaxBytes(0);
        const QJsonObject record{{"type", ITEM_CALL}, {"timestamp", 1}, {"note", QString(length, QLatin1Char('a'))}};
        QByteArray data = qCompress(QJsonDocument(record).toJson(QJsonDocument::Compact), 9);
        if (!truthfulSize)
            qToBigEndian<quint32>(64, data.data());
        RawPeer writer(anna, password);
        QVERIFY(writer.heard("loginCompleted"));
        writer.send({{"op", "chatStore"}, {"conversation", anna}, {"author", anna}, {"id", "record"},
                     {"data", QString::fromLatin1(data.toBase64())}});
        writer.send(post(anna, QStringLiteral("after")));
        QVERIFY(writer.heard("chatOnline"));
        QCOMPARE(keptIds(anna, anna).contains(QStringLiteral("record")), taken);
        const QList<QJsonObject> refusals = writer.heardOf("chatRefused");
        QCOMPARE(refusals.size(), taken ? 0 : 1);
        if (!taken)
            QCOMPARE(refusals.constFirst().value("reason").toString(), QStringLiteral("longer than the service takes"));
    }

    // A group change's id is remembered with the account's changes, so it is held to the
    // bound of a name: leaving a group one is not in (done already, and answered) under an
    // id of megabytes, again and again, would otherwise grow what the service remembers past
    // its memory. Such a change is refused, and its id neither answered nor kept.
    void groupChangeIdsAreBounded_data()
    {
        QTest::addColumn<QJsonValue>("changeId");
        QTest::addColumn<bool>("answered");
        QTest::newRow("within the bound") << QJsonValue(QString(4000, QLatin1Char('c'))) << true;
        QTest::newRow("past it") << QJsonValue(QString(5000, QLatin1Char('c'))) << false;
        QTest::newRow("no text") << QJsonValue(7) << false;
    }
    void groupChangeIdsAreBounded()
    {
        QFETCH(QJsonValue, changeId);
        QFETCH(bool, answered);
        RawPeer leaver(anna, password);
        QVERIFY(leaver.heard("loginCompleted"));
        // Appended, not braced: a braced array of one array is a copy of that array.
        QJsonArray leaving;
        leaving.append(QJsonArray{anna, 0});
        for (int i = 0; i < 2; ++i) {
            leaver.send({{"op", "chatChangeGroup"},
                         {"conversation", "gone@conference.chat.example"},
                         {"participants", leaving},
                         {"changeId", changeId}});
        }
        QVERIFY(leaver.heard(answered ? "listChangeAnswered" : "chatRefused", 2));
        QCOMPARE(leaver.heardOf("listChangeAnswered").size(), answered ? 2 : 0);
        QCOMPARE(leaver.heardOf("chatRefused").size(), answered ? 0 : 2);
    }

    // Marking read a chat the account does not hold (a friend never written to, a made-up
    // address of any length) reads nothing: no chat is noted to be stored, which a flood of
    // long made-up names would grow until the service runs out of memory, and no receipt
    // goes out. Her own chat is still read.
    void markingReadAChatNotHeldLeavesNothing()
    {
        RawPeer a(anna, password);
        RawPeer b(bob, password);
        QVERIFY(a.heard("loginCompleted") && b.heard("loginCompleted"));
        sim::takeServiceStateChanges();
        const QStringList notHeld{bob, QStringLiteral("nobody@chat.example"),
                                  QString(100000, QLatin1Char('q')) + QStringLiteral("@chat.example")};
        for (const QString& conversation : notHeld)
            a.send({{"op", "chatMarkRead"}, {"conversation", conversation}});
        a.send(post(anna, QStringLiteral("own")));
        QVERIFY(a.heard("chatOnline"));
        a.send({{"op", "chatMarkRead"}, {"conversation", anna}});
        QVERIFY(a.heard("chatUnreadCount", 2));
        QStringList noted;
        for (const sim::ServiceStateChanges::Chat& chat : sim::takeServiceStateChanges().chats)
            noted.append(chat.jid.left(40));
        QCOMPARE(noted, QStringList{anna});
        QVERIFY(b.heardOf("chatOnline").isEmpty());
    }

    // What waits for a signed-out account is bounded by who sent it: a friend marking their
    // chat read again and again leaves one receipt waiting, not one a time, and a friend's
    // flood of messages waits up to its bound while another's message still waits too. The
    // history holds all of them.
    void whatWaitsIsMergedAndBoundedBySender_data()
    {
        QTest::addColumn<int>("flooders");
        QTest::newRow("one") << 1;
        QTest::newRow("five") << 5;
    }
    void whatWaitsIsMergedAndBoundedBySender()
    {
        QFETCH(int, flooders);
        const QString carol = QStringLiteral("carol@chat.example");
        sim::addAccount(carol, password);
        sim::addContacts(carol, bob);
        QStringList hostile{anna};
        for (int i = 1; i < flooders; ++i) {
            hostile.append(QStringLiteral("h%1@chat.example").arg(i));
            sim::addAccount(hostile.last(), password);
            sim::addContacts(hostile.last(), bob);
        }
        sim::ChatService::setMaxWaitingFromOne(5);
        RawPeer c(carol, password);
        QVERIFY(c.heard("loginCompleted"));
        const auto message = [](const QString& to, const QString& id) {
            return QJsonObject{{"op", "chatPost"},
                               {"item", QJsonObject{{"type", ITEM_MESSAGE}, {"id", id}, {"conversation", to}, {"body", "hi"}}}};
        };
        std::vector<std::unique_ptr<RawPeer>> peers;
        for (const QString& jid : qAsConst(hostile)) {
            peers.push_back(std::make_unique<RawPeer>(jid, password));
            QVERIFY(peers.back()->heard("loginCompleted"));
        }
        for (const auto& peer : peers) {
            peer->send(message(bob, QStringLiteral("first")));
            for (int i = 0; i < 50; ++i)
                peer->send({{"op", "chatMarkRead"}, {"conversation", bob}});
        }
        for (int i = 0; i < 20; ++i) {
            for (const auto& peer : peers)
                peer->send(message(bob, QStringLiteral("flood-%1").arg(i)));
        }
        for (const auto& peer : peers)
            peer->send({{"op", "chatMarkRead"}, {"conversation", bob}});
        c.send(message(bob, QStringLiteral("from-carol")));
        QVERIFY(QTest::qWaitFor([&] { return keptIds(bob, carol).contains(QStringLiteral("from-carol")); }, 5000));
        for (const QString& jid : qAsConst(hostile))
            QCOMPARE(keptIds(bob, jid).size(), 21);

        RawPeer b(bob, password);
        QVERIFY(b.heard("chatPending"));
        QHash<QString, QStringList> messages;
        QHash<QString, int> receipts;
        for (const QJsonObject& batch : b.heardOf("chatPending")) {
            for (const QJsonValue& each : batch.value("items").toArray()) {
                const QJsonObject item = each.toObject();
                const QString from = item.value("conversation").toString();
                if (item.value("type").toInt() == ITEM_SEEN)
                    ++receipts[from];
                else
                    messages[from].append(item.value("id").toString());
            }
        }
        sim::ChatService::setMaxWaitingFromOne(0);
        // The receipt counts to its reader's bound as well.
        for (const QString& jid : qAsConst(hostile)) {
            QCOMPARE(messages.value(jid), QStringList({"first", "flood-0", "flood-1", "flood-2"}));
            QCOMPARE(receipts.value(jid), 1);
        }
        QCOMPARE(messages.value(carol), QStringList({"from-carol"}));
    }

    void aFlooderOfNoticesIsHeldBackAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("flooders");
        for (const char* kind : {"typing", "presence"}) {
            QTest::newRow(kind) << QString::fromLatin1(kind) << 1;
            QTest::newRow(qPrintable(QStringLiteral("%1, five").arg(QLatin1String(kind)))) << QString::fromLatin1(kind) << 5;
        }
    }
    // Friends send anna typing states with 4 KiB ids, or presences with 60 KB texts, as fast
    // as they can: past each one's allowance his notices are dropped (typing) or merged into
    // the latest (presence), which still reaches her; carol's notices reach her meanwhile.
    void aFlooderOfNoticesIsHeldBackAlone()
    {
        QFETCH(QString, kind);
        QFETCH(int, flooders);
        const QString carol = QStringLiteral("carol@chat.example");
        sim::addAccount(carol, password);
        sim::addContacts(anna, carol);
        QStringList hostile{bob};
        for (int i = 1; i < flooders; ++i) {
            hostile.append(QStringLiteral("h%1@chat.example").arg(i));
            sim::addAccount(hostile.last(), password);
            sim::addContacts(anna, hostile.last());
        }
        sim::RelayBudget::setBytesPerSecond(16 * 1024);
        RawPeer a(anna, password);
        RawPeer c(carol, password);
        QVERIFY(a.heard("loginCompleted") && c.heard("loginCompleted"));
        std::vector<std::unique_ptr<RawPeer>> peers;
        for (const QString& jid : qAsConst(hostile)) {
            peers.push_back(std::make_unique<RawPeer>(jid, password));
            QVERIFY(peers.back()->heard("loginCompleted"));
        }
        const auto notice = [&](int i) -> QJsonObject {
            if (kind == QLatin1String("typing"))
                return {{"op", "chatState"},
                        {"item", QJsonObject{{"conversation", anna}, {"id", QString(4096, 'a' + i % 26)}, {"state", 1}}}};
            return {{"op", "presence"}, {"show", int(STATUS_AVAILABLE)}, {"message", QString(60000, 'a' + i % 26) + QString::number(i)}};
        };
        const QString op = kind == QLatin1String("typing") ? QStringLiteral("chatOnline") : QStringLiteral("presence");
        const auto heardFrom = [&](const QString& jid) {
            QList<QJsonObject> found;
            for (const QJsonObject& m : a.heardOf(op)) {
                const QJsonValue from = kind == QLatin1String("typing") ? m.value("item").toObject().value("author") : m.value("jid");
                if (from.toString().startsWith(jid + '/'))
                    found.append(m);
            }
            return found;
        };
        a.forget();
        constexpr int flood = 200;
        QElapsedTimer flooding;
        flooding.start();
        for (int i = 0; i < flood; ++i) {
            for (const auto& peer : peers)
                peer->send(notice(i));
        }
        c.send(notice(7));
        QVERIFY(QTest::qWaitFor([&] { return !heardFrom(carol).isEmpty(); }, 5000));
        // What each allowance let through by now: four seconds' worth, and what refilled since.
        const qint64 allowed = (4 + flooding.elapsed() / 1000 + 1) * sim::RelayBudget::bytesPerSecond() / 4096 + 1;
        sim::RelayBudget::setBytesPerSecond(0);
        QVERIFY(allowed < flood);
        for (const QString& jid : qAsConst(hostile))
            QVERIFY2(heardFrom(jid).size() <= allowed, qPrintable(QStringLiteral("%1 of %2").arg(heardFrom(jid).size()).arg(allowed)));
        if (kind == QLatin1String("presence")) {
            // Each one's latest presence follows once his allowance has room again.
            for (const QString& jid : qAsConst(hostile)) {
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        const QList<QJsonObject> found = heardFrom(jid);
                        return !found.isEmpty()
                            && found.constLast().value("message").toString().endsWith(QString::number(flood - 1));
                    },
                    20000));
            }
        }
    }

    void friendsMakingGroupsAndLeavingKeepNobodyFromHers_data()
    {
        QTest::addColumn<int>("flooders");
        QTest::newRow("one") << 1;
        QTest::newRow("five") << 5;
    }
    // Friends make groups with anna and leave each at once, past the bound: anna owns every
    // one of them, yet each counts against the friend who made it, so the friends are refused
    // and anna makes her own groups as far as the bound lets her.
    void friendsMakingGroupsAndLeavingKeepNobodyFromHers()
    {
        QFETCH(int, flooders);
        constexpr int bound = 3;
        sim::ChatService::setMaxOwnedGroups(bound);
        QStringList hostile{bob};
        for (int i = 1; i < flooders; ++i) {
            hostile.append(QStringLiteral("h%1@chat.example").arg(i));
            sim::addAccount(hostile.last(), password);
            sim::addContacts(anna, hostile.last());
        }
        const auto withOne = [](const QString& jid) {
            QJsonArray participants;
            participants.append(QJsonArray{jid, 2});
            return participants;
        };
        const auto address = [](const QString& maker, int i) {
            return QStringLiteral("%1-%2@conference.chat.example").arg(maker.section('@', 0, 0)).arg(i);
        };
        RawPeer a(anna, password);
        QVERIFY(a.heard("loginCompleted"));
        std::vector<std::unique_ptr<RawPeer>> peers;
        for (const QString& jid : qAsConst(hostile)) {
            peers.push_back(std::make_unique<RawPeer>(jid, password));
            QVERIFY(peers.back()->heard("loginCompleted"));
        }
        for (int i = 0; i < 2 * bound; ++i) {
            for (int p = 0; p < flooders; ++p) {
                const QString group = address(hostile.at(p), i);
                peers.at(p)->send({{"op", "chatCreateGroup"}, {"conversation", group}, {"name", "Trip"}, {"participants", withOne(anna)}});
                peers.at(p)->send({{"op", "chatChangeGroup"}, {"conversation", group}, {"participants", withOne(hostile.at(p))}});
            }
        }
        const auto groupsRefused = [](const RawPeer& peer) {
            const QList<QJsonObject> refused = peer.heardOf("chatRefused");
            return std::count_if(refused.cbegin(), refused.cend(), [](const QJsonObject& refusal) {
                return refusal.value("reason").toString() == sim::ChatService::tooManyGroupsReason;
            });
        };
        for (const auto& peer : peers)
            QTRY_COMPARE(groupsRefused(*peer), bound);
        QTRY_COMPARE(sim::exportServiceState().value("groups").toArray().size(), bound * flooders);
        for (int i = 0; i < bound; ++i)
            a.send({{"op", "chatCreateGroup"}, {"conversation", address(anna, i)}, {"name", "Mine"}, {"participants", withOne(bob)}});
        QTRY_COMPARE(sim::exportServiceState().value("groups").toArray().size(), bound * flooders + bound);
        sim::ChatService::setMaxOwnedGroups(0);
        QVERIFY(a.heardOf("chatRefused").isEmpty());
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
