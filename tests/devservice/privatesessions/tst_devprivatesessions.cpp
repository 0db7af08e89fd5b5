/*
 * Runs a development service and its clients as separate processes and checks that a private
 * session's messages and uploads are gone from chats, tables and files once it ends. The tests
 * share one temporary folder, with the service's data and each client's home below it, so a
 * restarted process comes back to its earlier state. The service stays up between tests, while the
 * two main clients are started by each test and quit after it. Tests give a client commands
 * through run and then wait for the event lines that show the effect, often on the other client.
 * The restart test needs the texts collected by sessionEndsWithoutTrace, so it must come after it.
 */
#include "support/devservice/devclientprocess.h"
#include "support/devservice/devserviceclient.h"
#include "support/devservice/devserviceprocess.h"
#include "support/devservice/jsonlineprocess.h"
#include "testmain.h"

#include <QDebug>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <utility>

using DevClientProcess::alice;
using DevClientProcess::bob;
using DevClientProcess::eventLine;
using DevClientProcess::run;
using DevClientProcess::state;

namespace {

// The last message of the demo world's chat of alice and bob.
const QString lastOrdinaryMessage = QStringLiteral("Great, I'll bring the board game.");

// Matches on both the peer and the state, so an event about another chat or an earlier stage of
// the session does not end a wait.
JsonLineProcess::Match privateSessionLine(const QString& with, const QString& sessionState)
{
    return eventLine(QStringLiteral("privateSession"),
                     {{QStringLiteral("with"), with}, {QStringLiteral("state"), sessionState}});
}

// The files under `folder` whose bytes hold `text`.
QStringList filesHolding(const QString& folder, const QString& text)
{
    QStringList holding;
    // Hidden and system files are included, and the bytes are compared without regard to the
    // file's format, so logs and databases are searched like plain text.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            holding.append(file.fileName());
    }
    return holding;
}

} // namespace

// Alice and bob, each in a development client, in a private session: what they write
// reaches the other and is kept nowhere, and each way of ending the session takes it
// out of both clients' chats.
class TestDevPrivateSessions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Set before the service starts, so that a process inheriting this environment gets it;
        // startClient sets the value for each client itself.
        qputenv("ZUBB_TIME_SCALE", "20");
        qunsetenv("ZUBB_ENGINE_WORLD");
        QVERIFY(startService(QStringLiteral("0")));
        // Port 0 asks the system for a free port. The one it gave is kept, and later restarts ask
        // for it again, so clients still running find the service at the same address.
        m_port = QString::number(m_service->origin().port());
    }

    void cleanupTestCase()
    {
        m_alice.reset();
        m_bob.reset();
        m_service.reset();
        qunsetenv("ZUBB_TIME_SCALE");
    }

    // Qt Test calls this after each data row, also after a failed one, so neither client is left
    // running on a home folder that the next row uses again.
    void cleanup()
    {
        DevClientProcess::quit(m_alice);
        DevClientProcess::quit(m_bob);
    }

    void sessionEndsWithoutTrace_data()
    {
        QTest::addColumn<QString>("road");
        // Bob's client's time scale: at 100 his idle session ends after 18 s.
        QTest::addColumn<QByteArray>("bobTimeScale");
        QTest::newRow("exit") << QStringLiteral("exit") << QByteArray("20");
        // Ending after 18 s at scale 100 corresponds to 1800 s unscaled, or 90 s at scale 20.
        // Alice stays at 20, so it is bob's timer that runs out first.
        QTest::newRow("inactivity") << QStringLiteral("inactivity") << QByteArray("100");
        QTest::newRow("sign-out") << QStringLiteral("sign-out") << QByteArray("20");
        QTest::newRow("quit") << QStringLiteral("quit") << QByteArray("20");
    }

    // The four rows share the same exchange and differ in how the session ends. Afterwards each
    // client must show its ordinary history again, and the conversation rows and all files are
    // searched for the two texts.
    void sessionEndsWithoutTrace()
    {
        QFETCH(QString, road);
        QFETCH(QByteArray, bobTimeScale);
        m_alice = startClient(QStringLiteral("alice"), "20");
        m_bob = startClient(QStringLiteral("bob"), bobTimeScale);
        QVERIFY(m_alice && m_bob);
        openChats();
        startPrivateSession();
        // A failed check inside startPrivateSession returns from that helper alone, so the test
        // has to stop itself here.
        if (QTest::currentTestFailed())
            return;

        // A word each way, both shown in the other's private chat.
        const QString asked = QStringLiteral("Private question %1").arg(QUuid::createUuid().toString());
        // The random part makes each text unique, so a hit in a file or chat can only come from
        // this row. The common start "Private " is what the filter below selects by.
        const QString answered = QStringLiteral("Private answer %1").arg(QUuid::createUuid().toString());
        // Collected over the rows, two texts each, so after all four the restart test looks for
        // eight.
        m_privateTexts << asked << answered;
        send(*m_alice, bob, asked);
        QVERIFY(!m_bob->waitFor(eventLine(QStringLiteral("message"),
                                          {{QStringLiteral("text"), asked}, {QStringLiteral("incoming"), true}}))
                     .isEmpty());
        send(*m_bob, alice, answered);
        QVERIFY(!m_alice->waitFor(eventLine(QStringLiteral("message"),
                                            {{QStringLiteral("text"), answered}, {QStringLiteral("incoming"), true}}))
                     .isEmpty());
        // Comparing the whole filtered list checks the order as well, and that neither text is
        // shown twice.
        QCOMPARE(chatTexts(*m_alice).filter(QStringLiteral("Private ")), (QStringList{asked, answered}));
        // While the session runs the service already keeps nothing of it.
        verifyNoTrace({asked, answered});

        if (road == QLatin1String("exit")) {
            QCOMPARE(privateStep(*m_alice, QStringLiteral("endPrivate"), bob), QStringLiteral("endPrivate"));
        } else if (road == QLatin1String("sign-out")) {
            const QJsonObject signedOut = run(*m_alice, {{QStringLiteral("command"), QStringLiteral("signOut")}});
            QCOMPARE(signedOut.value(QStringLiteral("done")).toString(), QStringLiteral("signOut"));
        } else if (road == QLatin1String("quit")) {
            // Her process is gone from here on, so what follows first looks at bob's client and
            // then starts hers again.
            DevClientProcess::quit(m_alice);
        }
        // The inactivity road waits for bob's timer.
        QVERIFY(!m_bob->waitFor(privateSessionLine(alice, QStringLiteral("ended"))).isEmpty());
        QVERIFY(!ordinaryChatWaits(*m_bob, {asked, answered}).isEmpty());

        if (road == QLatin1String("quit")) {
            // A new process cannot report the end of a session its predecessor was in, so no ended
            // line is awaited on this road. Its chat has to be opened again, since chatTexts asks
            // for the open chat.
            m_alice = startClient(QStringLiteral("alice"), "20");
            QVERIFY(m_alice);
            openChats();
        } else {
            // Signing out, her client tells of the end before it answers the command.
            QVERIFY(!m_alice->waitForAny(privateSessionLine(bob, QStringLiteral("ended"))).isEmpty());
            if (road == QLatin1String("sign-out")) {
                // Her chat is read below from a signed-in client, so she signs in again and the
                // test waits until she is connected.
                run(*m_alice, {{QStringLiteral("command"), QStringLiteral("signIn")}});
                QVERIFY(!m_alice->waitFor(state(QStringLiteral("Connected"))).isEmpty());
            }
        }
        QVERIFY(!ordinaryChatWaits(*m_alice, {asked, answered}).isEmpty());
        verifyNoConversationRowHolds(*m_alice, {asked, answered});
        verifyNoConversationRowHolds(*m_bob, {asked, answered});
        verifyNoTrace({asked, answered});
    }

    // The service and both clients start again on their folders: nothing of any session
    // comes back.
    void nothingComesBackAfterRestarts()
    {
        // Without texts from the earlier test the searches below would pass on an empty list, so
        // running this test alone fails here instead.
        QVERIFY(!m_privateTexts.isEmpty());
        // The old service is dropped first, because the new one takes over its port and its data
        // folder.
        m_service.reset();
        QVERIFY(startService(m_port));
        m_alice = startClient(QStringLiteral("alice"), "20");
        m_bob = startClient(QStringLiteral("bob"), "20");
        QVERIFY(m_alice && m_bob);
        openChats();
        QVERIFY(!ordinaryChatWaits(*m_alice, m_privateTexts).isEmpty());
        QVERIFY(!ordinaryChatWaits(*m_bob, m_privateTexts).isEmpty());
        verifyNoTrace(m_privateTexts);
    }

    // A device of bob's that is not the session's own gets nothing of it, and what it
    // sends into the pair's chat meanwhile is refused, not mixed into the session.
    void anotherDeviceStaysOutside()
    {
        m_alice = startClient(QStringLiteral("alice"), "20");
        m_bob = startClient(QStringLiteral("bob"), "20");
        // The home "bob-tablet" makes this a device of its own, while the account stays bob and so
        // does the password, "bob-demo".
        std::unique_ptr<JsonLineProcess> otherBob = startClient(QStringLiteral("bob-tablet"), "20",
                                                                QStringLiteral("bob"));
        QVERIFY(m_alice && m_bob && otherBob);
        openChats();
        run(*otherBob, {{QStringLiteral("command"), QStringLiteral("open")}, {QStringLiteral("conversation"), alice}});

        privateStep(*m_alice, QStringLiteral("goPrivate"), bob);
        // Bob can accept only once the invitation has reached his client, so the acceptance waits
        // for this event.
        QVERIFY(!m_bob->waitFor(privateSessionLine(alice, QStringLiteral("starting"))).isEmpty());
        privateStep(*m_bob, QStringLiteral("acceptPrivate"), alice);
        QVERIFY(!m_alice->waitFor(privateSessionLine(bob, QStringLiteral("active"))).isEmpty());
        // The other device does learn that a session is active, but is told that it runs
        // elsewhere.
        const QJsonObject seenElsewhere = otherBob->waitFor(privateSessionLine(alice, QStringLiteral("active")));
        QVERIFY(!seenElsewhere.isEmpty());
        QCOMPARE(seenElsewhere.value(QStringLiteral("onThisDevice")).toBool(), false);

        const QString fromTablet = QStringLiteral("From the tablet %1").arg(QUuid::createUuid().toString());
        send(*otherBob, alice, fromTablet);
        const QJsonObject refused = otherBob->waitFor(eventLine(
            QStringLiteral("message"), {{QStringLiteral("text"), fromTablet}, {QStringLiteral("deliveryStatus"), 2}}));
        QVERIFY(!refused.isEmpty());
        const QString secret = QStringLiteral("Only for the session %1").arg(QUuid::createUuid().toString());
        send(*m_alice, bob, secret);
        // The arrival on bob's own device shows that the message was really sent, without which
        // its absence on the tablet would prove nothing.
        QVERIFY(!m_bob->waitFor(eventLine(QStringLiteral("message"), {{QStringLiteral("text"), secret}})).isEmpty());
        privateStep(*m_alice, QStringLiteral("endPrivate"), bob);
        QVERIFY(!otherBob->waitFor(privateSessionLine(alice, QStringLiteral("ended"))).isEmpty());
        QVERIFY(!ordinaryChatWaits(*otherBob, {secret, fromTablet}).isEmpty());
        // Read after the tablet has heard of the session's end, which gives a stray copy time to
        // turn up among its lines.
        for (const QJsonObject& line : otherBob->lines())
            QVERIFY2(line.value(QStringLiteral("text")) != secret, "the other device saw the session's message");
        // The refused text is searched for too: it must be in no file, not even in the tablet's
        // own home.
        verifyNoTrace({secret, fromTablet});
        // The shared cleanup covers only alice's and bob's main clients, so this one is quit here.
        DevClientProcess::quit(otherBob);
    }

    // A file alice sends during the session is uploaded for the session alone: it leaves
    // the service as soon as the session ends, whichever way it ends, and a form handed out
    // for the session stores nothing afterwards.
    void aSessionsUploadsGoWhenItEnds_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("alice exits") << QStringLiteral("exit");
        QTest::newRow("bob exits") << QStringLiteral("peer exits");
        QTest::newRow("alice quits") << QStringLiteral("quit");
        QTest::newRow("bob is killed") << QStringLiteral("killed");
        QTest::newRow("the service restarts") << QStringLiteral("restart");
    }

    void aSessionsUploadsGoWhenItEnds()
    {
        QFETCH(QString, road);
        m_alice = startClient(QStringLiteral("alice"), "20");
        m_bob = startClient(QStringLiteral("bob"), "20");
        QVERIFY(m_alice && m_bob);
        openChats();
        // The count before the session is the baseline, so objects already stored do not matter:
        // with 2 kept, the test waits for at least 3 and later for exactly 2 again.
        const int kept = table(QStringLiteral("cloud_objects")).size();
        startPrivateSession();
        if (QTest::currentTestFailed())
            return;

        const QString file = m_folder.filePath(QStringLiteral("private-notes.txt"));
        QVERIFY(writeFile(file, "notes for the session only\n"));
        const QJsonObject sent = run(*m_alice, {{QStringLiteral("command"), QStringLiteral("sendFile")},
                                                {QStringLiteral("to"), bob},
                                                {QStringLiteral("path"), file},
                                                {QStringLiteral("cloud"), true}});
        QCOMPARE(sent.value(QStringLiteral("done")).toString(), QStringLiteral("sendFile"));
        // The stored object is polled for, as the command's answer is not taken as proof that the
        // upload is complete.
        QVERIFY(QTest::qWaitFor([&] { return table(QStringLiteral("cloud_objects")).size() > kept; }, 30000));
        QVERIFY(!table(QStringLiteral("private_uploads")).isEmpty());
        // A form of the session that is posted only after it ended.
        const QJsonObject lateForm = privateForm();
        // privateForm returns an empty object when the service refuses, and the post below would
        // then carry blank fields and test nothing about the session.
        QVERIFY(!lateForm.isEmpty());

        if (road == QLatin1String("exit")) {
            privateStep(*m_alice, QStringLiteral("endPrivate"), bob);
        } else if (road == QLatin1String("peer exits")) {
            privateStep(*m_bob, QStringLiteral("endPrivate"), alice);
        } else if (road == QLatin1String("quit")) {
            DevClientProcess::quit(m_alice);
        } else if (road == QLatin1String("killed")) {
            // A killed client sends no farewell, so the clean-up cannot depend on any last command
            // from it.
            m_bob->kill();
        } else {
            // Here the session ends with the service itself, so its uploads must be gone after a
            // start on the same data folder, with both clients still running.
            m_service.reset();
            QVERIFY(startService(m_port));
        }
        // Equality, not "at most": the session's file must go, and the objects from before it must
        // stay.
        QVERIFY(QTest::qWaitFor([&] { return table(QStringLiteral("cloud_objects")).size() == kept; }, 30000));

        // The fields go back just as they were handed out, so the form differs from a usable one
        // only in being late. The file comes last, as S3 form uploads require.
        const DevServiceClient::FormFields fields{
            {"key", lateForm.value(QStringLiteral("key")).toString().toUtf8()},
            {"AWSAccessKeyId", lateForm.value(QStringLiteral("awsAccessKeyId")).toString().toUtf8()},
            {"acl", lateForm.value(QStringLiteral("acl")).toString().toUtf8()},
            {"policy", lateForm.value(QStringLiteral("policy")).toString().toUtf8()},
            {"signature", lateForm.value(QStringLiteral("signature")).toString().toUtf8()},
            {"file", "too late"}};
        const DevServiceClient::RawAnswer late = DevServiceClient::postForm(m_network, m_service->origin(), fields);
        // A 403 could have other causes, such as a bad signature, so the message is checked too,
        // and the object count shows that nothing was stored.
        QCOMPARE(late.status, 403);
        QVERIFY(late.body.contains("this form takes no upload any more"));
        QCOMPARE(table(QStringLiteral("cloud_objects")).size(), kept);
    }

private:
    // Brings both clients from open chats to an active session: alice invites, bob sees it
    // starting and accepts, and both then report it active on their own device. Callers must look
    // at currentTestFailed afterwards, as a failed check here only leaves this method.
    void startPrivateSession()
    {
        QCOMPARE(privateStep(*m_alice, QStringLiteral("goPrivate"), bob), QStringLiteral("goPrivate"));
        QVERIFY(!m_bob->waitFor(privateSessionLine(alice, QStringLiteral("starting"))).isEmpty());
        QCOMPARE(privateStep(*m_bob, QStringLiteral("acceptPrivate"), alice), QStringLiteral("acceptPrivate"));
        for (const auto& [client, with] : {std::make_pair(m_alice.get(), bob), std::make_pair(m_bob.get(), alice)}) {
            const QJsonObject active = client->waitFor(privateSessionLine(with, QStringLiteral("active")));
            QVERIFY(!active.isEmpty());
            QCOMPARE(active.value(QStringLiteral("onThisDevice")).toBool(), true);
        }
    }

    // A private upload form of alice's for her chat with bob, as her client asks for one.
    QJsonObject privateForm()
    {
        // Signs in over HTTP on its own, apart from alice's running client, to get a token for the
        // upload request.
        const DevServiceClient::RawAnswer signedIn = DevServiceClient::send(
            m_network, m_service->origin(), "POST", QStringLiteral("/v3/authentication/signin4"),
            R"({"username": "alice", "password": "alice-demo"})", QByteArray());
        const QJsonObject account = signedIn.json().value(QStringLiteral("account")).toObject();
        // The id lies deep in the answer, at account.account.account.id, while the token sits at
        // account.token.
        const QString accountId = account.value(QStringLiteral("account")).toObject().value(QStringLiteral("account"))
                                      .toObject().value(QStringLiteral("id")).toString();
        // The incognito flag asks for a form belonging to the private session instead of the
        // ordinary chat.
        const QJsonObject asked{{QStringLiteral("conversationId"), bob},
                                {QStringLiteral("fileName"), QStringLiteral("later.txt")},
                                {QStringLiteral("contentType"), QStringLiteral("text/plain")},
                                {QStringLiteral("incognito"), true}};
        const DevServiceClient::RawAnswer form = DevServiceClient::send(
            m_network, m_service->origin(), "POST",
            QStringLiteral("/mediashare/accounts/%1/s3/upload").arg(accountId),
            QJsonDocument(asked).toJson(), account.value(QStringLiteral("token")).toString().toUtf8());
        return form.status == 200 ? form.json() : QJsonObject();
    }

    // The rows of one of the service's tables.
    QJsonArray table(const QString& name)
    {
        // Each call fetches a fresh dump, which is what lets qWaitFor poll a table. A name the
        // dump lacks gives an empty array.
        return m_service->control("dump", QStringLiteral("dump"))
            .value(QStringLiteral("dump"))
            .toObject()
            .value(name)
            .toArray();
    }

    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // A short write counts as failure. The file is closed when the method returns, so the
        // client that is then told to send it reads the full contents.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    bool startService(const QString& port)
    {
        // The assignment destroys any previous service object before the new one is started, so
        // the two never compete for the port.
        m_service = std::make_unique<DevServiceProcess>();
        // The data folder is the same on each call, so a restarted service goes on with what the
        // last one stored.
        return m_service->start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("service")),
                                 QStringLiteral("--port"), port, QStringLiteral("--hash-iterations"),
                                 QStringLiteral("1000")});
    }

    // A client of `account` in its own home `home`, Connected; null when it did not sign in.
    std::unique_ptr<JsonLineProcess> startClient(const QString& home, const QByteArray& timeScale,
                                                 QString account = QString())
    {
        // Without an account the home's name serves for both: "alice" gives the folder homes/alice
        // and the password "alice-demo".
        if (account.isEmpty())
            account = home;
        QProcessEnvironment environment = DevClientProcess::environment(
            m_folder.filePath(QStringLiteral("homes/") + home), *m_service, account + QStringLiteral("-demo"));
        // Replaces any value the environment already holds, so two clients of one test can run at
        // different speeds.
        environment.insert(QStringLiteral("ZUBB_TIME_SCALE"), QString::fromLatin1(timeScale));
        auto client = std::make_unique<JsonLineProcess>();
        // On either failure the process object goes out of scope with the null return, so callers
        // only need to check the pointer.
        if (!client->start(QStringLiteral(ZUBB_DEV_CLIENT_PROGRAM), {QStringLiteral("--account"), account}, environment)
            || client->waitFor(state(QStringLiteral("Connected"))).isEmpty())
            return nullptr;
        return client;
    }

    void openChats()
    {
        // Both clients must be running, as both pointers are dereferenced. After a restart of one,
        // the other simply gets the command for its chat again.
        run(*m_alice, {{QStringLiteral("command"), QStringLiteral("open")}, {QStringLiteral("conversation"), bob}});
        run(*m_bob, {{QStringLiteral("command"), QStringLiteral("open")}, {QStringLiteral("conversation"), alice}});
    }

    static void send(JsonLineProcess& client, const QString& to, const QString& text)
    {
        // The answer is dropped, because it says nothing about delivery; callers wait for the
        // message event instead.
        run(client, {{QStringLiteral("command"), QStringLiteral("send")}, {QStringLiteral("to"), to},
                     {QStringLiteral("text"), text}});
    }

    // A private-session command about `with`; the command its answer names as done.
    static QString privateStep(JsonLineProcess& client, const QString& command, const QString& with)
    {
        // An answer without "done" yields an empty string, which fails the callers that compare it
        // with the command. Callers that ignore it rely on the event that follows.
        return run(client, {{QStringLiteral("command"), command}, {QStringLiteral("with"), with}})
            .value(QStringLiteral("done"))
            .toString();
    }

    static QStringList chatTexts(JsonLineProcess& client)
    {
        // The command names no chat, so the answer depends on which one was opened last in this
        // client.
        const QJsonObject answer = run(client, {{QStringLiteral("command"), QStringLiteral("messages")}});
        QStringList texts;
        for (const QJsonValue& text : answer.value(QStringLiteral("texts")).toArray())
            texts.append(text.toString());
        return texts;
    }

    // The open chat's texts once its ordinary history is back; empty when it did not come,
    // or when it shows one of `gone`.
    static QStringList ordinaryChatWaits(JsonLineProcess& client, const QStringList& gone)
    {
        QElapsedTimer clock;
        clock.start();
        QStringList texts;
        // The condition reads the chat anew each time, every 200 ms for up to 30 s, so after the
        // loop the list is the latest reading and the checks below use that one.
        while (!(texts = chatTexts(client)).contains(lastOrdinaryMessage) && clock.elapsed() < 30000)
            QTest::qWait(200);
        // Checked only after the wait, so session texts still on show while the chat is switching
        // back do not count, but any that remain beside the ordinary history do.
        for (const QString& text : gone) {
            if (texts.contains(text)) {
                qWarning() << "the ordinary chat shows" << text;
                return {};
            }
        }
        // Running out of time also ends here: without the known last message the history never
        // came, and the empty list fails the caller's check.
        return texts.contains(lastOrdinaryMessage) ? texts : QStringList();
    }

    // Rows of the ordinary conversation list never showed the session's messages.
    static void verifyNoConversationRowHolds(JsonLineProcess& client, const QStringList& texts)
    {
        for (const QJsonObject& line : client.lines()) {
            // Rows in the section for private sessions may show the session's messages while it
            // runs, so only rows outside it are searched.
            if (line.value(QStringLiteral("event")) != QStringLiteral("conversation")
                || line.value(QStringLiteral("section")) == QStringLiteral("Private sessions"))
                continue;
            for (const QString& text : texts)
                QVERIFY2(!line.value(QStringLiteral("details")).toString().contains(text), qPrintable(text));
        }
    }

    // No file of the service's or either client's folders holds one of the texts.
    void verifyNoTrace(const QStringList& texts)
    {
        for (const QString& text : texts) {
            // Searches the shared folder as a whole, so the service's data and every client home
            // are covered, also while the processes are still running.
            const QStringList holding = filesHolding(m_folder.path(), text);
            QVERIFY2(holding.isEmpty(), qPrintable(holding.join(QLatin1Char(' '))));
        }
    }

    // Declared first and so destroyed last, after the processes that work in it.
    QTemporaryDir m_folder;
    QNetworkAccessManager m_network;
    std::unique_ptr<DevServiceProcess> m_service;
    std::unique_ptr<JsonLineProcess> m_alice;
    std::unique_ptr<JsonLineProcess> m_bob;
    QString m_port;
    // Grows through the rows of sessionEndsWithoutTrace and is never cleared, since the restart
    // test checks all of it at once.
    QStringList m_privateTexts;
};

NUVV_TEST_GUILESS_MAIN(TestDevPrivateSessions)
#include "tst_devprivatesessions.moc"
