#include "support/devservice/devclientprocess.h"
#include "support/devservice/devserviceclient.h"
#include "support/devservice/devserviceprocess.h"
#include "support/devservice/jsonlineprocess.h"
#include "support/talk/engineaccount.h"
#include "testmain.h"

#include <QImage>
#include <QMap>
#include <QJsonArray>
#include <QProcess>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

#include <signal.h>

using DevClientProcess::alice;
using DevClientProcess::answerTo;
using DevClientProcess::bob;
using DevClientProcess::command;
using DevClientProcess::eventLine;
using DevClientProcess::state;

// Two dev clients, each with its own home and data folders, signed in to one
// zubb-dev-service with its demo world.
class TestDevClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        qputenv("ZUBB_TIME_SCALE", "20");
        qunsetenv("ZUBB_ENGINE_WORLD");
        QVERIFY(startService(QStringLiteral("0")));
        const QJsonArray accounts = m_service->started().value(QStringLiteral("accounts")).toArray();
        QVERIFY(accounts.contains(alice));
        QVERIFY(accounts.contains(bob));
        m_port = QString::number(m_service->origin().port());
        QVERIFY(DevClientProcess::startDemoPair(m_folder.path(), *m_service, &m_alice, &m_bob));
    }

    void cleanupTestCase()
    {
        m_alice.reset();
        m_bob.reset();
        m_service.reset();
        qunsetenv("ZUBB_TIME_SCALE");
    }

    // A first start in an empty home logs no warning and signs in once: one credential
    // exchange, one "Logged in" line.
    void firstStartIsQuietAndSignsInOnce()
    {
        QProcessEnvironment environment = DevClientProcess::environment(
            m_folder.filePath(QStringLiteral("carol-first")), *m_service, QStringLiteral("carol-demo"));
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{type} %{category}: %{message}"));
        // At its own pace: a shortened timeout on a busy machine is a real failure to report.
        environment.remove(QStringLiteral("ZUBB_TIME_SCALE"));
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(ZUBB_DEV_CLIENT_PROGRAM),
                     {QStringLiteral("--account"), QStringLiteral("carol"), QStringLiteral("--hidden")});
        QVERIFY(client.waitForStarted());
        QByteArray output;
        QVERIFY(QTest::qWaitFor(
            [&] {
                output += client.readAllStandardOutput();
                return output.contains("\"Connected\"");
            },
            20000));
        // A second sign-in would follow within the retry and look-up delays.
        QTest::qWait(1500);
        client.closeWriteChannel();
        QVERIFY(client.waitForFinished(10000));

        const QList<QByteArray> log = client.readAllStandardError().split('\n');
        int signIns = 0;
        int exchanges = 0;
        for (const QByteArray& line : log) {
            // The development overrides are announced on purpose.
            if (line.contains("Development overrides active"))
                continue;
            QVERIFY2(!line.startsWith("warning ") && !line.startsWith("critical ") && !line.startsWith("fatal "),
                     line.constData());
            signIns += line.contains("Logged in. Loggining in took");
            exchanges += line.contains("Authentication done.");
        }
        QCOMPARE(signIns, 1);
        QCOMPARE(exchanges, 1);
    }

    // The demo world's contacts and chats are there from the first sign-in.
    void demoWorldShows()
    {
        QVERIFY(!m_bob->waitForAny(eventLine(QStringLiteral("contact"), {{QStringLiteral("id"), alice}})).isEmpty());
        const QJsonObject chat =
            m_bob->waitForAny(eventLine(QStringLiteral("conversation"), {{QStringLiteral("id"), alice}}));
        QCOMPARE(chat.value(QStringLiteral("details")).toString(),
                 QStringLiteral("\u2068Great, I'll bring the board game.\u2069"));
        // Bob's own message is the last one, Alice has it unread: her row and her count of
        // unread conversations say so from the sign-in on.
        QCOMPARE(m_alice->waitForAny(eventLine(QStringLiteral("conversation"), {{QStringLiteral("id"), bob}}))
                     .value(QStringLiteral("unread"))
                     .toInt(),
                 1);
        QVERIFY(QTest::qWaitFor(
            [this] {
                return DevClientProcess::run(*m_alice, {{QStringLiteral("command"), QStringLiteral("unread")}})
                           .value(QStringLiteral("conversations"))
                           .toInt()
                    == 1;
            },
            5000));
    }

    // The demo group has no events: bob's list shows it below every chat that has some, at
    // the same place after each sign-in, whatever time the sign-in comes at.
    void theEmptyGroupKeepsItsPlaceAcrossSignIns()
    {
        const QString group = QStringLiteral("weekend-trip@conference.talk.zubbapp.example");
        QStringList first;
        for (int signIn = 0; signIn < 3; ++signIn) {
            if (signIn > 0) {
                QCOMPARE(DevClientProcess::run(*m_bob, {{QStringLiteral("command"), QStringLiteral("signOut")}})
                             .value(QStringLiteral("done"))
                             .toString(),
                         QStringLiteral("signOut"));
                DevClientProcess::run(*m_bob, {{QStringLiteral("command"), QStringLiteral("signIn")}});
                QVERIFY(!m_bob->waitFor(state(QStringLiteral("Connected"))).isEmpty());
            }
            // The first page is in once the group's row is.
            QStringList chats;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    chats = chatIds(m_bob.get());
                    return chats.contains(group);
                },
                20000));
            QVERIFY2(chats.size() > 1, qPrintable(chats.join(QLatin1Char(' '))));
            QCOMPARE(chats.constLast(), group);
            if (signIn == 0)
                first = chats;
            else
                QCOMPARE(chats, first);
        }
    }

    // Every demo account has a picture the service hands out as a JPEG.
    void demoWorldHasPictures()
    {
        QNetworkAccessManager network;
        const QUrl origin = m_service->origin();
        const QByteArray token = DevServiceClient::rawToken(network, origin, QStringLiteral("bob"), QStringLiteral("bob-demo"));
        QVERIFY(!token.isEmpty());
        const QStringList names{QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol"),
                                QStringLiteral("dan")};
        const QByteArray body =
            QJsonDocument(QJsonObject{{QStringLiteral("usernames"), QJsonArray::fromStringList(names)}}).toJson();
        const QJsonObject pictures =
            DevServiceClient::send(network, origin, "POST", QStringLiteral("/v3/avatar/get-avatars"), body, token).json();
        for (const QString& name : names) {
            const QJsonObject picture = pictures.value(name).toObject();
            QVERIFY2(!picture.value(QStringLiteral("etag")).toString().isEmpty(), qPrintable(name));
            const QImage decoded = QImage::fromData(
                QByteArray::fromBase64(picture.value(QStringLiteral("avatar")).toString().toLatin1()), "JPEG");
            QVERIFY2(!decoded.isNull(), qPrintable(name));
        }
    }

    void badCommandLinesNameTheirFault_data()
    {
        QTest::addColumn<QByteArray>("line");
        // A trailing "*": the parser's own words follow.
        QTest::addColumn<QString>("error");
        QTest::newRow("array") << QByteArray("[1,2,3]") << QStringLiteral("not a JSON object");
        QTest::newRow("string") << QByteArray("\"open\"") << QStringLiteral("not a JSON object: *");
        QTest::newRow("broken JSON") << QByteArray("{\"command\": ") << QStringLiteral("not a JSON object: *");
        QTest::newRow("no command") << QByteArray("{}") << QStringLiteral("missing command");
        QTest::newRow("command not a text") << QByteArray("{\"command\": 5}") << QStringLiteral("missing command");
        QTest::newRow("unknown command") << QByteArray("{\"command\": \"fly\"}") << QStringLiteral("unknown command: fly");
    }

    void badCommandLinesNameTheirFault()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        m_alice->send(line);
        const QString told = m_alice->waitForLine(QStringLiteral("error")).value(QStringLiteral("error")).toString();
        if (error.endsWith(QLatin1Char('*')))
            QVERIFY2(told.startsWith(error.chopped(1)) && told.size() > error.size(), qPrintable(told));
        else
            QCOMPARE(told, error);
    }

    void messageReachesTheOtherClientsModels()
    {
        m_bob->send(command({{QStringLiteral("command"), QStringLiteral("open")}, {QStringLiteral("conversation"), alice}}));
        QCOMPARE(m_bob->waitFor(answerTo(QStringLiteral("open"))).value(QStringLiteral("done")).toString(),
                 QStringLiteral("open"));
        const QString text = QStringLiteral("Tickets are booked");
        m_alice->send(command({{QStringLiteral("command"), QStringLiteral("send")},
                               {QStringLiteral("to"), bob},
                               {QStringLiteral("text"), text}}));
        QCOMPARE(m_alice->waitFor(answerTo(QStringLiteral("send"))).value(QStringLiteral("done")).toString(),
                 QStringLiteral("send"));

        const QJsonObject message = m_bob->waitFor(
            eventLine(QStringLiteral("message"), {{QStringLiteral("text"), text}, {QStringLiteral("incoming"), true}}));
        QCOMPARE(message.value(QStringLiteral("conversation")).toString(), alice);
        QCOMPARE(message.value(QStringLiteral("from")).toString(), alice);
        const QJsonObject row = m_bob->waitFor([&text](const QJsonObject& line) {
            return line.value(QStringLiteral("event")) == QStringLiteral("conversation")
                && line.value(QStringLiteral("id")) == alice
                && line.value(QStringLiteral("details")).toString().contains(text);
        });
        QVERIFY(!row.isEmpty());
    }

    void profileChangeReachesTheOtherClientsModels()
    {
        m_alice->send(command({{QStringLiteral("command"), QStringLiteral("profile")},
                               {QStringLiteral("firstName"), QStringLiteral("Alicia")}}));
        const QJsonObject answer = m_alice->waitFor(answerTo(QStringLiteral("profile")));
        // The accounts controller learns the own account from the session's sign-in through
        // the service locator's own-account reaction.
        QVERIFY2(answer.value(QStringLiteral("done")).toString() == QLatin1String("profile"),
                 qPrintable(answer.value(QStringLiteral("error")).toString()));
        const auto renamed = [](const QString& event, const QString& key, const QString& id) {
            return [=](const QJsonObject& line) {
                return line.value(QStringLiteral("event")) == event && line.value(key) == id
                    && line.value(event == QLatin1String("message") ? QStringLiteral("author") : QStringLiteral("name"))
                           .toString()
                           .contains(QStringLiteral("Alicia"));
            };
        };
        QVERIFY(!m_bob->waitForAny(renamed(QStringLiteral("conversation"), QStringLiteral("id"), alice)).isEmpty());
        QVERIFY(!m_bob->waitForAny(renamed(QStringLiteral("message"), QStringLiteral("from"), alice)).isEmpty());
    }

    // The service keeps the engine's lists with their versions: after a restart each client
    // asks by the version it holds, which is the one the service kept, so nothing comes
    // again. Bob's roster moved past the version the world starts with, through another
    // session of his.
    void bothComeBackAfterDropAndRestart()
    {
        quint64 movedVersion = 0;
        {
            const QByteArray previous = qgetenv("ZUBB_ENGINE_SOCKET");
            qputenv("ZUBB_ENGINE_SOCKET", m_service->started().value(QStringLiteral("socket")).toString().toUtf8());
            NuvvTest::EngineAccount otherDevice;
            const int signedIn = otherDevice.signIn(bob, QStringLiteral("bob-demo"));
            movedVersion = otherDevice.moveToGroup(alice, QStringLiteral("Family"));
            qputenv("ZUBB_ENGINE_SOCKET", previous);
            QCOMPARE(signedIn, int(nuvv::NUVV_TALK_ERROR_NONE));
            QVERIFY(movedVersion > 1);
        }
        // A user name stands for its account on the client's domain.
        for (const auto& [named, jid] : {std::make_pair(alice, alice), std::make_pair(QStringLiteral("bob"), bob)}) {
            QCOMPARE(m_service->control("drop-engine " + named.toUtf8(), QStringLiteral("done"))
                         .value(QStringLiteral("jid"))
                         .toString(),
                     jid);
        }
        for (JsonLineProcess* client : {m_alice.get(), m_bob.get()}) {
            QVERIFY(!client->waitFor([](const QJsonObject& line) {
                           return line.contains(QStringLiteral("state"))
                               && line.value(QStringLiteral("state")) != QStringLiteral("Connected");
                       }).isEmpty());
            QVERIFY(!client->waitFor(state(QStringLiteral("Connected"))).isEmpty());
            const quint64 asked = rosterVersionAsked(client);
            QVERIFY2(asked > 0, "the roster is asked for with the version held");
            if (client == m_bob.get())
                QCOMPARE(asked, movedVersion);
        }

        m_service->stop();
        for (JsonLineProcess* client : {m_alice.get(), m_bob.get()}) {
            QVERIFY(!client->waitFor([](const QJsonObject& line) {
                           return line.contains(QStringLiteral("state"))
                               && line.value(QStringLiteral("state")) != QStringLiteral("Connected");
                       }).isEmpty());
        }
        QVERIFY(startService(m_port));
        for (const auto& [client, jid] : {std::make_pair(m_alice.get(), alice), std::make_pair(m_bob.get(), bob)}) {
            QVERIFY(!client->waitFor(state(QStringLiteral("Connected"))).isEmpty());
            QCOMPARE(rosterVersionAsked(client), storedRosterVersion(jid));
        }
        QCOMPARE(storedRosterVersion(bob), movedVersion);
    }

    // A client started while the service is down has its chat opened before it can sign in:
    // the chat shows its history once the client is Connected.
    void chatOpenedWhileTheServiceIsDownFillsOnceConnected()
    {
        m_service->stop();
        const std::unique_ptr<JsonLineProcess> late = DevClientProcess::start(
            m_folder.filePath(QStringLiteral("bob-late")), *m_service, QStringLiteral("bob"), QStringLiteral("bob-demo"));
        QVERIFY(late);
        QVERIFY(!late->waitForLine(QStringLiteral("state")).isEmpty());
        late->send(command({{QStringLiteral("command"), QStringLiteral("open")}, {QStringLiteral("conversation"), alice}}));
        QCOMPARE(late->waitFor(answerTo(QStringLiteral("open"))).value(QStringLiteral("done")).toString(),
                 QStringLiteral("open"));

        QVERIFY(startService(m_port));
        QVERIFY(!late->waitFor(state(QStringLiteral("Connected"))).isEmpty());
        const QJsonObject message = late->waitFor(eventLine(
            QStringLiteral("message"), {{QStringLiteral("text"), QStringLiteral("Great, I'll bring the board game.")}}));
        QCOMPARE(message.value(QStringLiteral("conversation")).toString(), alice);
        QCOMPARE(message.value(QStringLiteral("from")).toString(), bob);
        QCOMPARE(message.value(QStringLiteral("incoming")).toBool(), false);
    }

    void eachWritesAPictureOfItsWindow()
    {
        for (JsonLineProcess* client : {m_alice.get(), m_bob.get()}) {
            const QString path = m_folder.filePath(QStringLiteral("window-%1.png").arg(quintptr(client)));
            client->send(command({{QStringLiteral("command"), QStringLiteral("screenshot")}, {QStringLiteral("path"), path}}));
            QCOMPARE(client->waitFor(answerTo(QStringLiteral("screenshot"))).value(QStringLiteral("path")).toString(), path);
            const QImage picture(path);
            QVERIFY(!picture.isNull());
            QVERIFY(picture.width() > 0 && picture.height() > 0);
        }
    }

    // An edit and a deletion for all are later versions of one item: each side keeps one row
    // for it where the message stood, and so do both histories after the sender, the
    // receiver and the service started again. The removed text is kept nowhere.
    void editAndDeletionStayInPlaceOnBothSidesAndAfterRestarts()
    {
        for (const auto& [client, other] : {std::make_pair(m_alice.get(), bob), std::make_pair(m_bob.get(), alice)})
            QVERIFY(openChat(client, other));
        const QString original = QStringLiteral("Meet at nine at the station");
        const QString edited = QStringLiteral("Meet at ten at the station");
        const QString id = sendText(original);
        const QString later = sendText(QStringLiteral("Bring the map"));
        QVERIFY(!id.isEmpty() && !later.isEmpty());
        QVERIFY(!m_bob->waitFor(eventLine(QStringLiteral("message"), {{QStringLiteral("id"), later}})).isEmpty());
        // Alice's messages take the service's time once delivered, each when its turn comes:
        // until both have, the first may stand after the second.
        for (const QString& sent : {id, later}) {
            QVERIFY(!m_alice
                         ->waitForAny(eventLine(QStringLiteral("message"),
                                                {{QStringLiteral("id"), sent}, {QStringLiteral("deliveryStatus"), 1}}))
                         .isEmpty());
        }
        const int aliceRow = rowOf(chatRows(m_alice.get()), id);
        const int bobRow = rowOf(chatRows(m_bob.get()), id);
        QVERIFY(aliceRow >= 0 && bobRow >= 0);

        const QString removed = QStringLiteral("This message was removed.");
        for (const auto& [name, text] : {std::make_pair(QStringLiteral("edit"), edited),
                                         std::make_pair(QStringLiteral("deleteForAll"), removed)}) {
            QCOMPARE(DevClientProcess::run(*m_alice, {{QStringLiteral("command"), name},
                                                      {QStringLiteral("id"), id},
                                                      {QStringLiteral("text"), text == removed ? QString() : text}})
                         .value(QStringLiteral("done"))
                         .toString(),
                     name);
            QVERIFY2(!m_bob->waitFor(eventLine(QStringLiteral("message"),
                                                {{QStringLiteral("id"), id}, {QStringLiteral("text"), text}}))
                          .isEmpty(),
                     qPrintable(name));
            for (const auto& [client, row] : {std::make_pair(m_alice.get(), aliceRow), std::make_pair(m_bob.get(), bobRow)}) {
                const QJsonArray rows = chatRows(client);
                QCOMPARE(rowOf(rows, id), row);
                QCOMPARE(rows.at(row).toObject().value(QStringLiteral("text")).toString(), text);
                QCOMPARE(copiesOf(rows, id), 1);
                QCOMPARE(rowOf(rows, later), row + 1);
            }
        }

        // Each history as a client started again reads it, after each restart in turn.
        const auto checkHistories = [&] {
            for (const auto& [home, user, other] :
                 {std::make_tuple(QStringLiteral("alice"), QStringLiteral("alice"), bob),
                  std::make_tuple(QStringLiteral("bob"), QStringLiteral("bob"), alice)}) {
                std::unique_ptr<JsonLineProcess>& client = user == QLatin1String("alice") ? m_alice : m_bob;
                DevClientProcess::quit(client);
                client = DevClientProcess::start(m_folder.filePath(home), *m_service, user, user + QStringLiteral("-demo"));
                QVERIFY(client && !client->waitFor(state(QStringLiteral("Connected"))).isEmpty());
                QVERIFY(openChat(client.get(), other));
                QVERIFY(!client->waitForAny(eventLine(QStringLiteral("message"), {{QStringLiteral("id"), later}})).isEmpty());
                const QJsonArray rows = chatRows(client.get());
                QCOMPARE(copiesOf(rows, id), 1);
                QCOMPARE(rows.at(rowOf(rows, id)).toObject().value(QStringLiteral("text")).toString(), removed);
                QCOMPARE(rowOf(rows, later), rowOf(rows, id) + 1);
                const QByteArray shown = QJsonDocument(rows).toJson();
                QVERIFY(!shown.contains(original.toUtf8()) && !shown.contains(edited.toUtf8()));
            }
        };
        checkHistories();
        m_service->stop();
        QVERIFY(startService(m_port));
        const QByteArray stored = QJsonDocument(m_service->control("dump", QStringLiteral("dump"))).toJson();
        QVERIFY(stored.contains(id.toUtf8()));
        QVERIFY(!stored.contains(QByteArrayLiteral("Meet at")));
        checkHistories();
    }

    // "Delete chat" empties alice's history of her chat with carol: on the service, in her
    // list and in the chat, also after her client and the service start again. Carol keeps
    // hers whole.
    void deletedChatStaysDeletedForItsAccountOnly()
    {
        const QString carol = QStringLiteral("carol@talk.zubbapp.example");
        QCOMPARE(keptCount(alice, carol), 2);
        QCOMPARE(keptCount(carol, alice), 2);
        QVERIFY(openChat(m_alice.get(), carol));
        QVERIFY(QTest::qWaitFor([this] { return chatRows(m_alice.get()).size() == 2; }, 10000));
        QVERIFY(isListed(m_alice.get(), carol));

        QCOMPARE(DevClientProcess::run(*m_alice, {{QStringLiteral("command"), QStringLiteral("deleteChat")},
                                                  {QStringLiteral("conversation"), carol}})
                     .value(QStringLiteral("done")),
                 QStringLiteral("deleteChat"));
        QVERIFY(QTest::qWaitFor([this] { return chatRows(m_alice.get()).isEmpty(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !isListed(m_alice.get(), carol); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return keptCount(alice, carol) == 0; }, 10000));
        QCOMPARE(keptCount(carol, alice), 2);

        const auto aliceStartsAgain = [&] {
            DevClientProcess::quit(m_alice);
            m_alice = DevClientProcess::start(m_folder.filePath(QStringLiteral("alice")), *m_service,
                                              QStringLiteral("alice"), QStringLiteral("alice-demo"));
            QVERIFY(m_alice && !m_alice->waitFor(state(QStringLiteral("Connected"))).isEmpty());
            // The list is there once bob's chat is.
            QVERIFY(!m_alice->waitForAny(eventLine(QStringLiteral("conversation"), {{QStringLiteral("id"), bob}}))
                         .isEmpty());
            QVERIFY(!isListed(m_alice.get(), carol));
            QVERIFY(openChat(m_alice.get(), carol));
            // A history page would come within this time.
            QTest::qWait(1000);
            QVERIFY(chatRows(m_alice.get()).isEmpty());
        };
        aliceStartsAgain();
        if (QTest::currentTestFailed())
            return;
        m_service->stop();
        QVERIFY(startService(m_port));
        QCOMPARE(keptCount(alice, carol), 0);
        QCOMPARE(keptCount(carol, alice), 2);
        aliceStartsAgain();
    }

    // The service is killed while alice and bob write to each other and comes back on its
    // port 3 s later. Each of the 100 messages reaches the peer once and in order, none is
    // ever shown as not delivered, and the chat of a client started again holds each once.
    void hundredMessagesCrossAServiceOutage()
    {
        for (auto [client, peer] : {std::make_pair(m_alice.get(), bob), std::make_pair(m_bob.get(), alice)}) {
            client->send(command({{QStringLiteral("command"), QStringLiteral("open")}, {QStringLiteral("conversation"), peer}}));
            QCOMPARE(client->waitFor(answerTo(QStringLiteral("open"))).value(QStringLiteral("done")).toString(),
                     QStringLiteral("open"));
        }
        QStringList texts;
        const auto send = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                JsonLineProcess* author = i % 2 ? m_bob.get() : m_alice.get();
                texts.append(QStringLiteral("outage %1").arg(i, 3, 10, QLatin1Char('0')));
                author->send(command({{QStringLiteral("command"), QStringLiteral("send")},
                                      {QStringLiteral("to"), i % 2 ? alice : bob},
                                      {QStringLiteral("text"), texts.last()}}));
                if (author->waitFor(answerTo(QStringLiteral("send"))).value(QStringLiteral("done")) != "send")
                    return false;
            }
            return true;
        };
        QVERIFY(send(0, 40));
        QCOMPARE(::kill(pid_t(m_service->processId()), SIGKILL), 0);
        QVERIFY(send(40, 60));
        // The outage.
        QTest::qWait(3000);
        QVERIFY(startService(m_port));
        QVERIFY(send(60, 100));

        for (JsonLineProcess* client : {m_alice.get(), m_bob.get()}) {
            const bool settled = QTest::qWaitFor([&] { return settledTexts(client) == texts; }, 60000);
            QVERIFY2(settled, qPrintable(QStringLiteral("settled: %1").arg(settledTexts(client).join(QLatin1Char(',')))));
            for (const QJsonObject& line : client->lines()) {
                if (line.value(QStringLiteral("text")).toString().startsWith(QLatin1String("outage")))
                    QVERIFY2(line.value(QStringLiteral("deliveryStatus")) != 2, qPrintable(line.value("text").toString()));
            }
        }
        // Each author's messages in the order written, in both histories.
        for (const auto& [account, chat] : {std::make_pair(alice, bob), std::make_pair(bob, alice)}) {
            const QStringList kept = keptTexts(account, chat);
            QCOMPARE(kept.size(), texts.size());
            for (int author : {0, 1})
                QCOMPARE(ofAuthor(kept, author), ofAuthor(texts, author));
        }

        DevClientProcess::quit(m_bob);
        m_bob = DevClientProcess::start(m_folder.filePath(QStringLiteral("bob")), *m_service, QStringLiteral("bob"),
                                        QStringLiteral("bob-demo"));
        QVERIFY(m_bob);
        QVERIFY(!m_bob->waitFor(state(QStringLiteral("Connected"))).isEmpty());
        m_bob->send(command({{QStringLiteral("command"), QStringLiteral("open")}, {QStringLiteral("conversation"), alice}}));
        // The newest page: the last 40.
        QStringList newest = keptTexts(bob, alice).mid(60);
        newest.sort();
        QVERIFY2(QTest::qWaitFor([&] { return settledTexts(m_bob.get()) == newest; }, 30000),
                 qPrintable(settledTexts(m_bob.get()).join(QLatin1Char(','))));
    }

private:
    // Whether the conversation list of `client` has a row of `id`.
    static bool isListed(JsonLineProcess* client, const QString& id)
    {
        const QJsonArray rows = DevClientProcess::run(*client, {{QStringLiteral("command"), QStringLiteral("conversations")}})
                                    .value(QStringLiteral("rows"))
                                    .toArray();
        return std::any_of(rows.begin(), rows.end(),
                           [&id](const QJsonValue& row) { return row.toObject().value(QStringLiteral("id")) == id; });
    }

    // How many items of the account's chat the service keeps.
    int keptCount(const QString& account, const QString& chat)
    {
        const QJsonObject dump =
            m_service->control("dump", QStringLiteral("dump")).value(QStringLiteral("dump")).toObject();
        const QJsonArray items = dump.value(QStringLiteral("engine_items")).toArray();
        // seq, account, chat, id, time, item
        return int(std::count_if(items.begin(), items.end(), [&](const QJsonValue& row) {
            return row.toArray().at(1) == account && row.toArray().at(2) == chat;
        }));
    }

    // Shows the chat with `other` in `client` once the page of history it asks for is in:
    // rows counted before then move down as the older events come.
    static bool openChat(JsonLineProcess* client, const QString& other)
    {
        return DevClientProcess::run(*client, {{QStringLiteral("command"), QStringLiteral("open")},
                                              {QStringLiteral("conversation"), other}})
                       .value(QStringLiteral("done"))
                   == QStringLiteral("open")
            && QTest::qWaitFor(
                   [client] {
                       return !DevClientProcess::run(*client, {{QStringLiteral("command"), QStringLiteral("rows")}})
                                   .value(QStringLiteral("fetching"))
                                   .toBool(true);
                   },
                   20000);
    }

    // Alice sends `text` to bob: the message's id.
    QString sendText(const QString& text)
    {
        return DevClientProcess::run(*m_alice, {{QStringLiteral("command"), QStringLiteral("send")},
                                                {QStringLiteral("to"), bob},
                                                {QStringLiteral("text"), text}})
            .value(QStringLiteral("id"))
            .toString();
    }

    static QJsonArray chatRows(JsonLineProcess* client)
    {
        return DevClientProcess::run(*client, {{QStringLiteral("command"), QStringLiteral("rows")}})
            .value(QStringLiteral("rows"))
            .toArray();
    }

    // The ids of the conversation list's chats, in the list's order.
    static QStringList chatIds(JsonLineProcess* client)
    {
        QStringList ids;
        const QJsonArray rows =
            DevClientProcess::run(*client, {{QStringLiteral("command"), QStringLiteral("conversations")}})
                .value(QStringLiteral("rows"))
                .toArray();
        for (const QJsonValue& row : rows) {
            if (row.toObject().value(QStringLiteral("section")) == QStringLiteral("Chats"))
                ids.append(row.toObject().value(QStringLiteral("id")).toString());
        }
        return ids;
    }

    static int rowOf(const QJsonArray& rows, const QString& id)
    {
        for (int row = 0; row < rows.size(); ++row) {
            if (rows.at(row).toObject().value(QStringLiteral("id")) == id)
                return row;
        }
        return -1;
    }

    static int copiesOf(const QJsonArray& rows, const QString& id)
    {
        return int(std::count_if(rows.begin(), rows.end(), [&id](const QJsonValue& row) {
            return row.toObject().value(QStringLiteral("id")) == id;
        }));
    }

    // The "outage" texts of alice (0) or bob (1), who wrote the even and the odd ones.
    static QStringList ofAuthor(const QStringList& texts, int author)
    {
        QStringList own;
        for (const QString& text : texts) {
            if (text.rightRef(1).toInt() % 2 == author)
                own.append(text);
        }
        return own;
    }

    // The texts of the "outage" messages the client shows settled, each once, in the order
    // of their texts; a text shown in two rows, or under two ids, counts twice.
    static QStringList settledTexts(JsonLineProcess* client)
    {
        QMap<QString, QJsonObject> latest;
        for (const QJsonObject& line : client->lines()) {
            if (line.value(QStringLiteral("event")) == QStringLiteral("message")
                && line.value(QStringLiteral("text")).toString().startsWith(QLatin1String("outage")))
                latest.insert(line.value(QStringLiteral("id")).toString(), line);
        }
        QStringList settled;
        for (const QJsonObject& line : qAsConst(latest)) {
            if (line.value(QStringLiteral("deliveryStatus")) == 1) {
                for (int copy = 0; copy < line.value(QStringLiteral("copies")).toInt(); ++copy)
                    settled.append(line.value(QStringLiteral("text")).toString());
            }
        }
        settled.sort();
        return settled;
    }

    // The "outage" texts of the account's chat as the service keeps it, in time order.
    QStringList keptTexts(const QString& account, const QString& chat)
    {
        const QJsonObject dump =
            m_service->control("dump", QStringLiteral("dump")).value(QStringLiteral("dump")).toObject();
        QList<QPair<QPair<double, qint64>, QString>> kept;
        for (const QJsonValue& value : dump.value(QStringLiteral("engine_items")).toArray()) {
            // seq, account, chat, id, time, item
            const QJsonArray row = value.toArray();
            if (row.at(1) != account || row.at(2) != chat)
                continue;
            const QJsonObject item = QJsonDocument::fromJson(row.at(5).toString().toUtf8()).object();
            const QString body = item.value(QStringLiteral("body")).toString();
            if (body.startsWith(QLatin1String("outage")))
                kept.append({{row.at(4).toDouble(), qint64(row.at(0).toDouble())}, body});
        }
        std::sort(kept.begin(), kept.end());
        QStringList texts;
        for (const auto& entry : qAsConst(kept))
            texts.append(entry.second);
        return texts;
    }

    bool startService(const QString& port)
    {
        m_service = std::make_unique<DevServiceProcess>();
        return m_service->start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("service")),
                                 QStringLiteral("--port"), port, QStringLiteral("--hash-iterations"),
                                 QStringLiteral("1000")});
    }

    // After signing in again the client asks for its lists, the roster among them: the
    // version it asks with.
    static quint64 rosterVersionAsked(JsonLineProcess* client)
    {
        const QJsonObject requests = client->waitFor(eventLine(QStringLiteral("listRequests"), {}));
        for (const QJsonValue& request : requests.value(QStringLiteral("requests")).toArray()) {
            const QJsonObject list = request.toObject();
            if (list.value(QStringLiteral("list")) == QStringLiteral("requestRoster"))
                return list.value(QStringLiteral("version")).toString().toULongLong();
        }
        return 0;
    }

    // The version of the account's roster in the engine state the service stored.
    quint64 storedRosterVersion(const QString& jid)
    {
        const QJsonObject dump =
            m_service->control("dump", QStringLiteral("dump")).value(QStringLiteral("dump")).toObject();
        // Rows of account and list versions.
        for (const QJsonValue& value : dump.value(QStringLiteral("engine_lists")).toArray()) {
            const QJsonArray row = value.toArray();
            if (row.at(0).toString() == jid)
                return quint64(QJsonDocument::fromJson(row.at(1).toString().toUtf8())
                                   .object()
                                   .value(QStringLiteral("roster"))
                                   .toDouble());
        }
        return 0;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<DevServiceProcess> m_service;
    std::unique_ptr<JsonLineProcess> m_alice;
    std::unique_ptr<JsonLineProcess> m_bob;
    QString m_port;
};

NUVV_TEST_GUILESS_MAIN(TestDevClient)
#include "tst_devclient.moc"
