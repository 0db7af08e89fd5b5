/*
 * Drives ITalk sessions against the simulated service in nuvv::sim and checks versioned lists,
 * pushed server messages and API log files. Listener passes a session's sigslot signals on as Qt
 * signals, so that QSignalSpy can wait for them and count them. init() resets the simulated world
 * before each test, and signIn() supplies a logged-in session with its listener attached. Where a
 * test expects silence, it first lets a round trip or a short wait pass and then checks that the
 * spy has recorded nothing more.
 */
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"

#include <QFile>
#include <QObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace nuvv;

namespace {

const QString anna = QStringLiteral("anna@chat.example");
const QString bob = QStringLiteral("bob@chat.example");
// The log test searches raw and decoded logs for this exact text, so it must not be a phrase that
// could turn up there for another reason.
const QString password = QStringLiteral("correct horse");

// Turns a session's list and server-message signals into Qt signals.
class Listener : public QObject, public sigslot::has_slots<>
{
    Q_OBJECT

public:
    // Dereferences talk at once, so the session must not be null.
    explicit Listener(ITalk* talk)
    {
        talk->loginCompleted.connect(this, &Listener::onLoginCompleted);
        talk->privacyListReceived.connect(this, &Listener::onPrivacy);
        talk->contactInfoListReceived.connect(this, &Listener::onContactInfo);
        talk->rosterReceived.connect(this, &Listener::onRoster);
        talk->addressBookReceived.connect(this, &Listener::onAddressBook);
        talk->followupsReceived.connect(this, &Listener::onFollowups);
        talk->roomsReceived.connect(this, &Listener::onRooms);
        talk->notificationReceived.connect(this, &Listener::onNotification);
        talk->xmlNotificationReceived.connect(this, &Listener::onXmlNotification);
        talk->systemMessageArrived.connect(this, &Listener::onSystemMessage);
        talk->apiLogFilesRotationNeeded.connect(this, &Listener::onRotation);
    }

    void onLoginCompleted(const IJid*) { emit loggedIn(); }
    void onPrivacy(const IList* items, uint64_t version) { report(sim::EngineList::PrivacyLists, items, version); }
    void onContactInfo(const IList* items, uint64_t version) { report(sim::EngineList::ContactInfo, items, version); }
    // Reports the roster when both extra lists are present. If either is null nothing is emitted,
    // and a waiting test fails by timeout instead of by a wrong value.
    void onRoster(const IList* items, const IList* groups, const IList* subscriptions, uint64_t version)
    {
        if (groups && subscriptions)
            report(sim::EngineList::Roster, items, version);
    }
    void onAddressBook(const IList* items, uint64_t version) { report(sim::EngineList::AddressBook, items, version); }
    void onFollowups(const IList* items, uint64_t version) { report(sim::EngineList::Followups, items, version); }
    void onRooms(const IList* items, uint64_t version) { report(sim::EngineList::Rooms, items, version); }
    // fromUtf8() copies the text, so the emitted QString does not depend on how long the session
    // keeps its buffer.
    void onNotification(const char* text) { emit notification(QString::fromUtf8(text)); }
    void onXmlNotification(const char* xml) { emit xmlNotification(QString::fromUtf8(xml)); }
    void onSystemMessage(const char* subject, const char* message)
    {
        emit systemMessage(QString::fromUtf8(subject), QString::fromUtf8(message));
    }
    void onRotation() { emit rotationNeeded(); }

signals:
    void loggedIn();
    void list(int kind, bool present, quint64 version);
    void notification(const QString& text);
    void xmlNotification(const QString& xml);
    void systemMessage(const QString& subject, const QString& message);
    void rotationNeeded();

private:
    // The items pointer becomes a bool, so spies record that a list came, not what it held. A
    // roster at version 2 is recorded as its kind number, true and 2.
    void report(sim::EngineList kind, const IList* items, uint64_t version) { emit list(int(kind), items, version); }
};

// Gives a session back through release() instead of delete. unique_ptr does not call its deleter
// for null, so no check is needed here.
struct SessionReleaser
{
    void operator()(ITalk* talk) const { talk->release(); }
};
using SessionPtr = std::unique_ptr<ITalk, SessionReleaser>;

// Members are destroyed in reverse order: the listener goes first and drops its connections while
// the session's signals still exist. Keep talk declared before listener.
struct Signed
{
    SessionPtr talk;
    std::unique_ptr<Listener> listener;
};

// The session comes back through the out parameter. When creation reports failure the result is
// null, whatever was written to talk.
SessionPtr newSession()
{
    ITalk* talk = nullptr;
    return SessionPtr(CreateNuvvTalk(&talk) ? talk : nullptr);
}

// Sends the request matching kind; the answer arrives later through the Listener. Without a
// default case, a compiler that checks switches can warn when a new EngineList value is not
// handled here.
void requestList(ITalk* talk, sim::EngineList kind, quint64 version)
{
    switch (kind) {
    case sim::EngineList::PrivacyLists:
        return talk->requestPrivacyLists(version);
    case sim::EngineList::ContactInfo:
        return talk->requestContactInfo(version);
    case sim::EngineList::Roster:
        return talk->requestRoster(version);
    case sim::EngineList::AddressBook:
        return talk->requestAddressBook(version);
    case sim::EngineList::Followups:
        return talk->requestFollowups(version);
    case sim::EngineList::Rooms:
        return talk->requestRooms(version);
    }
}

} // namespace

class TestEngineServerMessages : public QObject
{
    Q_OBJECT

private:
    // Logs in and runs the event loop until loginCompleted arrives, for at most five seconds. On a
    // timeout the returned talk is null, so callers check it before use.
    Signed signIn(const QString& jid)
    {
        Signed signedIn{newSession(), nullptr};
        // The connections and spies refer to the listener by address. Being on the heap, it keeps
        // that address when the Signed holding it is moved.
        signedIn.listener = std::make_unique<Listener>(signedIn.talk.get());
        // Created before login() so that even a completion reported at once would be counted.
        QSignalSpy loggedIn(signedIn.listener.get(), &Listener::loggedIn);
        signedIn.talk->login(jid.toUtf8().constData(), password.toUtf8().constData());
        if (!loggedIn.wait(5000))
            signedIn.talk.reset();
        return signedIn;
    }

private slots:
    // Recording has to be on before the sessions make their calls, because
    // requestsWhileLoggedOutGetNothing() reads them back.
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
    }

    // Runs again for each data row too, which is why each listRequests() row can expect its list
    // to start at version 1.
    void init()
    {
        sim::resetWorld();
        sim::addAccount(anna, password);
        sim::addAccount(bob, password);
    }

    void listRequests_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("privacy") << int(sim::EngineList::PrivacyLists);
        QTest::newRow("contact infos") << int(sim::EngineList::ContactInfo);
        QTest::newRow("roster") << int(sim::EngineList::Roster);
        QTest::newRow("address book") << int(sim::EngineList::AddressBook);
        QTest::newRow("follow-ups") << int(sim::EngineList::Followups);
        QTest::newRow("rooms") << int(sim::EngineList::Rooms);
    }

    // A request with another version gets the whole list; with the service's version,
    // nothing; a change reaches the session unasked.
    void listRequests()
    {
        QFETCH(int, kind);
        const auto list = sim::EngineList(kind);
        Signed anna1 = signIn(anna);
        QVERIFY(anna1.talk);
        QSignalSpy lists(anna1.listener.get(), &Listener::list);

        // Version 0 differs from the service's 1, so the whole list is due, marked with version 1.
        requestList(anna1.talk.get(), list, 0);
        QVERIFY(lists.wait(5000));
        QCOMPARE(lists.takeFirst(), (QVariantList{kind, true, quint64(1)}));

        // Version 1 matches, so no list is due. The round trip gives a wrong answer time to
        // arrive, and takeFirst() has already emptied the spy, so the count must be 0.
        requestList(anna1.talk.get(), list, 1);
        QVERIFY(NuvvTest::EngineRoundTrip(anna1.talk.get()).pass());
        QCOMPARE(lists.count(), 0);

        QCOMPARE(sim::changeList(anna, list), quint64(2));
        QCOMPARE(sim::listVersion(anna, list), quint64(2));
        QVERIFY(lists.wait(5000));
        QCOMPARE(lists.takeFirst(), (QVariantList{kind, true, quint64(2)}));

        // Version 7 is ahead of the service's 2 and still gets the list: versions are compared for
        // equality, not for order.
        requestList(anna1.talk.get(), list, 7);
        QVERIFY(lists.wait(5000));
        QCOMPARE(lists.takeFirst(), (QVariantList{kind, true, quint64(2)}));
    }

    void changesReachOnlyTheAccountsSignedInSessions()
    {
        Signed anna1 = signIn(anna);
        Signed anna2 = signIn(anna);
        Signed bob1 = signIn(bob);
        QVERIFY(anna1.talk && anna2.talk && bob1.talk);
        QSignalSpy first(anna1.listener.get(), &Listener::list);
        QSignalSpy second(anna2.listener.get(), &Listener::list);
        QSignalSpy other(bob1.listener.get(), &Listener::list);
        // Logged out before the change, so this session must miss it although it belongs to the
        // same account.
        anna2.talk->logout();

        sim::changeList(anna, sim::EngineList::Rooms);

        QVERIFY(first.wait(5000));
        // The change has reached the first session; these round trips leave time for a stray copy
        // to show up. The logged-out session cannot take part.
        QVERIFY(NuvvTest::passRoundTrips({anna1.talk.get(), bob1.talk.get()}));
        QCOMPARE(second.count(), 0);
        QCOMPARE(other.count(), 0);
        QCOMPARE(sim::listVersion(bob, sim::EngineList::Rooms), quint64(1));
    }

    void requestsWhileLoggedOutGetNothing()
    {
        SessionPtr talk = newSession();
        Listener listener(talk.get());
        QSignalSpy lists(&listener, &Listener::list);
        talk->requestRoster(0);
        talk->requestRooms(0);
        // Sent first within the process, the requests would be answered before its round trip.
        Signed bob1 = signIn(bob);
        QVERIFY(bob1.talk);
        QVERIFY(NuvvTest::EngineRoundTrip(bob1.talk.get()).pass());
        QCOMPARE(lists.count(), 0);
        // The unanswered request is still recorded with its argument, which shows that the call
        // was really made.
        QCOMPARE(sim::engineCalls(talk.get(), QStringLiteral("requestRoster")).at(0).arguments,
                 (QVariantList{quint64(0)}));
    }

    void serverMessages()
    {
        Signed anna1 = signIn(anna);
        Signed bob1 = signIn(bob);
        QVERIFY(anna1.talk && bob1.talk);
        QSignalSpy notifications(anna1.listener.get(), &Listener::notification);
        QSignalSpy xml(anna1.listener.get(), &Listener::xmlNotification);
        QSignalSpy messages(anna1.listener.get(), &Listener::systemMessage);
        QSignalSpy bobsNotifications(bob1.listener.get(), &Listener::notification);

        sim::sendNotification(anna, QStringLiteral("balance_updated"));
        sim::sendXmlNotification(anna, QStringLiteral("<a>Grüße</a>"));
        sim::sendSystemMessage(anna, QStringLiteral("Wartung"), QStringLiteral("Heute Nacht – 2 Uhr"));

        // The system message is sent last, so its arrival is taken to mean that the other two have
        // come. takeFirst() below needs a non-empty spy.
        QVERIFY(messages.wait(5000));
        QCOMPARE(notifications.takeFirst().at(0).toString(), QStringLiteral("balance_updated"));
        QCOMPARE(xml.takeFirst().at(0).toString(), QStringLiteral("<a>Grüße</a>"));
        QCOMPARE(messages.takeFirst(), (QVariantList{QStringLiteral("Wartung"), QStringLiteral("Heute Nacht – 2 Uhr")}));
        QCOMPARE(bobsNotifications.count(), 0);

        anna1.talk->logout();
        sim::sendNotification(anna, QStringLiteral("balance_updated"));
        // Anna's session is logged out, so Bob's makes the round trip. Her spy was emptied above,
        // so a count of 0 means the second notification did not reach her.
        QVERIFY(NuvvTest::EngineRoundTrip(bob1.talk.get()).pass());
        QCOMPARE(notifications.count(), 0);
    }

    void apiLogsNeverHoldThePassword_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("encrypted") << QByteArray::fromHex("00112233445566778899aabbccddeeff");
        QTest::newRow("plain") << QByteArray();
    }

    void apiLogsNeverHoldThePassword()
    {
        QFETCH(QByteArray, key);
        QTemporaryDir folder;
        const QString traffic = folder.filePath(QStringLiteral("xmpp.log"));
        const QString calls = folder.filePath(QStringLiteral("talk.log"));
        SessionPtr talk = newSession();
        Listener listener(talk.get());
        QSignalSpy loggedIn(&listener, &Listener::loggedIn);
        if (!key.isEmpty())
            talk->setApiLogKey(key.constData(), std::size_t(key.size()));
        // Both logs are set up before login(), so the call that carries the password falls within
        // them.
        talk->setSecondApiLogFile(calls.toUtf8().constData(), 0);
        talk->setFirstApiLogFile(traffic.toUtf8().constData(), 0);

        talk->login(anna.toUtf8().constData(), password.toUtf8().constData());
        QVERIFY(loggedIn.wait(5000));
        talk->setFirstApiLogFile("", 0);
        talk->setSecondApiLogFile("", 0);

        const QStringList callLines = sim::readApiLog(calls, key);
        const QStringList trafficLines = sim::readApiLog(traffic, key);
        // The call is expected once, with the account readable and the password replaced by
        // asterisks.
        QVERIFY(callLines.filter(QStringLiteral("login [\"%1\",\"********\"]").arg(anna)).size() == 1);
        QCOMPARE(trafficLines.filter(QStringLiteral("\"op\":\"login\"")).size(), 1);
        QCOMPARE(trafficLines.filter(QStringLiteral("\"password\":\"********\"")).size(), 1);
        QCOMPARE(trafficLines.filter(QStringLiteral("loginCompleted")).size(), 1);
        for (const QString& path : {calls, traffic}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY(!bytes.contains(password.toUtf8()));
            // The account name must be visible in the raw file exactly when no key is set. This
            // also shows that the password search above ran over real content in the plain case.
            QCOMPARE(bytes.contains(anna.toUtf8()), key.isEmpty());
            if (!key.isEmpty())
                QVERIFY(!bytes.contains(key.toHex()) && !bytes.contains(key));
        }
        for (const QString& line : callLines + trafficLines)
            QVERIFY2(!line.contains(password), qPrintable(line));
        // A wrong key must give an empty list, not garbled lines.
        if (!key.isEmpty())
            QCOMPARE(sim::readApiLog(calls, QByteArray("wrong key")), QStringList());
    }

    // Lines of an earlier opening stay readable after the file is opened again.
    void reopenedLogKeepsEarlierLines()
    {
        QTemporaryDir folder;
        const QString calls = folder.filePath(QStringLiteral("talk.log"));
        const QByteArray key("sixteen byte key");
        SessionPtr talk = newSession();
        talk->setApiLogKey(key.constData(), std::size_t(key.size()));
        talk->setSecondApiLogFile(calls.toUtf8().constData(), 0);
        // The versions 4 and 5 serve as markers that tell the lines of the two openings apart.
        talk->requestRooms(4);
        talk->setSecondApiLogFile("", 0);
        talk->setSecondApiLogFile(calls.toUtf8().constData(), 0);
        talk->requestRooms(5);
        // Releases the session before the log is read, so it can no longer write to the file.
        talk.reset();

        const QStringList lines = sim::readApiLog(calls, key);
        QCOMPARE(lines.filter(QStringLiteral("requestRooms [4]")).size(), 1);
        QCOMPARE(lines.filter(QStringLiteral("requestRooms [5]")).size(), 1);
    }

    void rotationIsAskedOnceAtTheSizeLimit()
    {
        QTemporaryDir folder;
        const QString calls = folder.filePath(QStringLiteral("talk.log"));
        SessionPtr talk = newSession();
        Listener listener(talk.get());
        QSignalSpy rotation(&listener, &Listener::rotationNeeded);
        talk->setSecondApiLogFile(calls.toUtf8().constData(), 300);

        for (int i = 0; i < 20; ++i)
            talk->requestRoster(quint64(i));
        // The signal must not be emitted from inside the request calls; it comes once wait() runs
        // the event loop.
        QCOMPARE(rotation.count(), 0);
        QVERIFY(rotation.wait(5000));
        // A second request would be reported on one of the next turns.
        QTest::qWait(50);
        QCOMPARE(rotation.count(), 1);

        // A new file starts a new limit.
        QFile::remove(calls);
        talk->setSecondApiLogFile(calls.toUtf8().constData(), 300);
        for (int i = 0; i < 20; ++i)
            talk->requestRoster(quint64(i));
        QVERIFY(rotation.wait(5000));
        // The spy was not cleared, so 2 means one signal for each of the two limits.
        QCOMPARE(rotation.count(), 2);
    }
};

// Listener and the test class use Q_OBJECT inside a .cpp file, so the moc output has to be
// included at the end.
NUVV_TEST_GUILESS_MAIN(TestEngineServerMessages)
#include "tst_engineservermessages.moc"
