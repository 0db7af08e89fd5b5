/*
 * Checks, over real child processes and a socket, what engine sessions see of a service's world
 * and what its SQLite store still holds after a stop, a kill or damage. One service, started in
 * initTestCase, serves a world given through the environment; a second one keeps its own store and
 * is stopped, killed and started again by the tests. Qt Test runs the slots in the order they are
 * declared, and the second store is never reset, so later tests build on chats, groups and broken
 * friendships left by earlier ones. Free functions read and change that store directly through
 * short-lived SQLite connections.
 */
#include "jsonfixture.h"
#include "support/devservice/devserviceclient.h"
#include "support/devservice/devserviceprocess.h"
#include "support/talk/engineaccount.h"
#include "support/talk/enginedevice.h"
#include "support/talk/sessionlistener.h"
#include "testmain.h"

#include "nuvv/nuvvtalk.h"
#include "sim/chatservice.h"
#include "sim/contactlists.h"
#include "sim/conversationrename.h"
#include "sim/datetime.h"
#include "sim/eventreference.h"
#include "sim/message.h"
#include "sim/privatesession.h"
#include "sim/subscription.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <tuple>

#include <sys/stat.h>
#include <sys/types.h>

using namespace nuvv;

namespace {

const QString anna = QStringLiteral("anna@chat.example");
const QString ben = QStringLiteral("ben@chat.example");
// The engine password of the accounts in the first service's world. The REST side takes other
// passwords for alice and dan, which profileChangeIsNoticedByTheContacts passes to changeProfile.
const QString password = QStringLiteral("secret");

using Listener = NuvvTest::SessionListener;
using NuvvTest::EngineAccount;

// The world of the service that keeps its engine: passwords that appear nowhere else.
const QString kim = QStringLiteral("kim@talk.zubbapp.example");
const QString lou = QStringLiteral("lou@talk.zubbapp.example");
const QString max = QStringLiteral("max@talk.zubbapp.example");
const QString kimPassword = QStringLiteral("kim-Pa55-7f3a");
const QString louPassword = QStringLiteral("lou-Pa55-91c2");
const QString maxPassword = QStringLiteral("max-Pa55-c40d");

// Sessions made while it lives join the world served at `socket`.
class JoinedTo
{
public:
    // The old value is read in the initializer list, before the body overwrites it. initTestCase
    // sets the variable ahead of the tests, so what is saved here is the first service's socket,
    // and sessions made after this object is gone join that world again. Declare it before the
    // sessions of its block: locals are destroyed in reverse order, so the sessions then end while
    // the variable still names their socket.
    explicit JoinedTo(const QString& socket)
        : m_previous(qgetenv("ZUBB_ENGINE_SOCKET"))
    {
        qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(socket));
    }
    ~JoinedTo() { qputenv("ZUBB_ENGINE_SOCKET", m_previous); }
    // A copy would write the saved value back a second time, at a moment of its own, and could
    // undo a later redirection.
    JoinedTo(const JoinedTo&) = delete;
    JoinedTo& operator=(const JoinedTo&) = delete;

private:
    QByteArray m_previous;
};

// Every row of every table of an SQLite file, as text, read with a connection of its own.
QString databaseDump(const QString& file)
{
    // The dump is compared before and after a start that must fail, so its order has to be
    // repeatable: tables by name, rows by rowid. A table `t` with the one row (1, 'a') gives "t",
    // a line break, then "1|a|" and a line break. A NULL and an empty text both come out as
    // nothing between the bars.
    QString dump;
    {
        // The connection lives in a block of its own so that the handle and its queries are
        // destroyed before removeDatabase is called; Qt warns about a connection still in use when
        // it is removed while one of them exists. The other functions here that open the file
        // follow the same pattern, each under its own connection name.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dump"));
        database.setDatabaseName(file);
        if (!database.open())
            return QStringLiteral("cannot open");
        QSqlQuery tables(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), database);
        while (tables.next()) {
            const QString table = tables.value(0).toString();
            dump += table + QLatin1Char('\n');
            QSqlQuery rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table), database);
            while (rows.next()) {
                for (int i = 0; i < rows.record().count(); ++i)
                    dump += rows.value(i).toString() + QLatin1Char('|');
                dump += QLatin1Char('\n');
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dump"));
    return dump;
}

// The stored parts and lists of the engine state of an SQLite file the service does not
// run on, as a whole state without its conversations.
QString storedEngineParts(const QString& file)
{
    // Collects the state as one object and returns it as compact text. QJsonObject keeps its keys
    // sorted and the rows are read in a fixed order, so two stores with the same content give the
    // same text, and the tests can compare strings. The result is null when engine_parts gives no
    // rows, whatever the other tables hold.
    QJsonObject state;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("read"));
        database.setDatabaseName(file);
        QSqlQuery read(database);
        // Each value is stored as a JSON array of one element, because a JSON document here is
        // read as an array or an object: a number 7 is kept as `[7]`, and at(0) takes it out
        // again.
        if (database.open() && read.exec(QStringLiteral("SELECT key, value FROM engine_parts"))) {
            while (read.next())
                state.insert(read.value(0).toString(),
                             QJsonDocument::fromJson(read.value(1).toString().toUtf8()).array().at(0));
        }
        // The lists, from their rows.
        QMap<QString, QJsonObject> lists;
        if (read.exec(QStringLiteral("SELECT account, versions FROM engine_lists"))) {
            while (read.next())
                lists[read.value(0).toString()] = {
                    {"account", read.value(0).toString()},
                    {"versions", QJsonDocument::fromJson(read.value(1).toString().toUtf8()).object()}};
        }
        // Items are grouped under their account and then under the name of their list, so rows of
        // the list "roster" for one account become an array "roster" beside "account" and
        // "versions". The order by id makes the arrays come out alike on each read.
        if (read.exec(QStringLiteral("SELECT account, list, item FROM engine_list_items ORDER BY account, list, id"))) {
            while (read.next()) {
                // The entry is a reference into the map, but toArray() gives a copy of the array,
                // so the longer array has to be inserted again or the new item would be lost. An
                // account with items but no row in engine_lists gets an entry here, without
                // "account" and "versions".
                QJsonObject& entry = lists[read.value(0).toString()];
                QJsonArray items = entry.value(read.value(1).toString()).toArray();
                items.append(QJsonDocument::fromJson(read.value(2).toString().toUtf8()).object());
                entry.insert(read.value(1).toString(), items);
            }
        }
        // The map is sorted by account, which fixes the order of the entries. Unlike the parts
        // below, the lists built from rows replace a "lists" part that was read from engine_parts.
        QJsonArray entries;
        for (const QJsonObject& entry : qAsConst(lists))
            entries.append(entry);
        if (!state.isEmpty())
            state.insert("lists", entries);
        // Accounts, groups, ... from their entries, unless a part holds them whole.
        QMap<QString, QJsonArray> parts;
        if (read.exec(QStringLiteral("SELECT part, entry FROM engine_entries ORDER BY part, key"))) {
            while (read.next())
                parts[read.value(0).toString()].append(
                    QJsonDocument::fromJson(read.value(1).toString().toUtf8()).array().at(0));
        }
        // Waiting items have one row each and are gathered per account in the order of `place`,
        // the order in which they are to be handed over. Each account then becomes one object with
        // "account" and "items", the shape the whole part has.
        QMap<QString, QJsonArray> waiting;
        if (read.exec(QStringLiteral("SELECT account, item FROM engine_waiting ORDER BY account, place"))) {
            while (read.next())
                waiting[read.value(0).toString()].append(
                    QJsonDocument::fromJson(read.value(1).toString().toUtf8()).object());
        }
        for (auto it = waiting.cbegin(); it != waiting.cend(); ++it)
            parts["waiting"].append(QJsonObject{{"account", it.key()}, {"items", it.value()}});
        // A part without rows is inserted as an empty array, so the state names all five parts
        // either way. A part that engine_parts holds whole is left as read, which means the
        // returned text alone does not tell the two forms of storage apart;
        // wholePartsMoveToTheirRows looks at the keys of engine_parts for that.
        for (const char* part : {"accounts", "groups", "privateSessions", "scriptedPeers", "waiting"}) {
            if (!state.isEmpty() && !state.contains(part))
                state.insert(part, parts.value(part));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("read"));
    return state.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

// The rows a query on an SQLite file the service does not run on gives, each its values
// joined by "|"; null when the query fails.
std::optional<QStringList> queryRows(const QString& file, const QString& sql)
{
    // Stays null until the query has run, so a caller can tell a failed query from one that found
    // nothing: the first gives null, the second an empty list.
    std::optional<QStringList> rows;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("query"));
        database.setDatabaseName(file);
        QSqlQuery query(database);
        if (database.open() && query.exec(sql)) {
            rows.emplace();
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < query.record().count(); ++i)
                    values << query.value(i).toString();
                rows->append(values.join(QLatin1Char('|')));
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("query"));
    return rows;
}

// The number of rows the query gives; -1 when it fails.
int countRows(const QString& file, const QString& sql)
{
    // Several tests poll this while the service runs. They wait for 0, for 1 or for more than 0
    // rows, and -1 meets none of these, so a read that fails for a moment is simply tried again
    // until the time is up.
    const std::optional<QStringList> rows = queryRows(file, sql);
    return rows ? int(rows->size()) : -1;
}

// The texts of the items that begin with `prefix`, in their order.
QStringList bodiesStartingWith(const QVariantList& items, const QString& prefix)
{
    // The order of the items is kept because callers compare the result with a numbered sequence
    // or with the list another account sees.
    QStringList bodies;
    for (const QVariant& item : items) {
        if (EngineAccount::bodyOf(item).startsWith(prefix))
            bodies << EngineAccount::bodyOf(item);
    }
    return bodies;
}

// Runs one statement on an SQLite file the service does not run on: the rows it changed,
// -1 when it fails.
int changeRows(const QString& file, const QString& sql, const QVariantList& values = {})
{
    // Keeps -1 unless the statement ran, so 0 means that it ran and matched no row. The values are
    // bound in order to the question marks of the statement, which spares the callers from quoting
    // JSON text inside SQL.
    int changed = -1;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("write"));
        database.setDatabaseName(file);
        QSqlQuery statement(database);
        const bool ready = database.open() && statement.prepare(sql);
        for (const QVariant& value : values)
            statement.addBindValue(value);
        if (ready && statement.exec())
            changed = statement.numRowsAffected();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("write"));
    return changed;
}

// Whether the statement changed one row.
bool changeDatabase(const QString& file, const QString& sql, const QVariantList& values = {})
{
    // No row, several rows and a failed statement all give false. That makes a plain check enough
    // to prove that an edit hit exactly the row it was meant for.
    return changeRows(file, sql, values) == 1;
}

// One case of damagedStateStopsTheStart. Either `text` is stored as it is, or `text` is null and
// the value at `path` in the good state is replaced by `value`. The choice goes by isNull(), so a
// case that edits the good state must leave `text` as QString().
struct DamagedState
{
    // Becomes the name of the data row, so it has to differ from case to case to tell failures
    // apart.
    const char* name;
    // A text for the whole state, or else an entry of the good state replaced.
    QString text;
    // Object keys and array indexes from the root down, as texts: {"accounts", "0", "jid"} is the
    // place the service reports as accounts[0].jid.
    QStringList path;
    QJsonValue value;
    // The part of the message that follows "the stored engine state is damaged: ". It is looked
    // for inside the output, so the beginning of a longer message is enough, as with "no JSON: ".
    QString error;
};

} // namespace

// Sessions of this process joined to the world of a zubb-dev-service.
class TestDevEngineWorld : public QObject
{
    Q_OBJECT

private slots:
    // Starts the first service and only prepares the files and paths of the second, which
    // keptWorldSurvivesRestart starts. The steps depend on each other: the world file is closed,
    // and so flushed, before the child reads it, and the variable naming it is set before the
    // child is started, because a process gets its environment at its start.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const QString world = m_folder.filePath(QStringLiteral("engine.json"));
        QFile file(world);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Besides, the demo world's accounts on the client's domain: the service's REST side
        // seeds those, and reads who is whose friend from here.
        file.write(R"({"accounts": [{"jid": "anna@chat.example", "password": "secret", "contacts": ["ben@chat.example"]},
                                    {"jid": "ben@chat.example", "password": "secret"},
                                    {"jid": "alice@talk.zubbapp.example", "password": "secret",
                                     "contacts": ["bob@talk.zubbapp.example", "dan@talk.zubbapp.example"]},
                                    {"jid": "bob@talk.zubbapp.example", "password": "secret"},
                                    {"jid": "dan@talk.zubbapp.example", "password": "secret"}]})");
        file.close();
        // The service's engine world reads it.
        qputenv("ZUBB_ENGINE_WORLD", QFile::encodeName(world));
        QVERIFY(m_service.start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("data")),
                                 QStringLiteral("--hash-iterations"), QStringLiteral("1000")}));
        // The service prints its socket path in the same line as its address, so the path is known
        // as soon as start() returns. From here on, sessions made in this process join this world
        // unless a JoinedTo object points them elsewhere.
        m_socket = m_service.started().value(QStringLiteral("socket")).toString();
        QVERIFY(!m_socket.isEmpty());
        qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(m_socket));

        m_keptWorld = m_folder.filePath(QStringLiteral("kept.json"));
        QFile kept(m_keptWorld);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        // Kim has both others as contacts and one chat with a message from Lou; Lou and Max are
        // given neither contacts nor chats of their own. Later counts rest on this: Kim's chat
        // with Lou begins with one item, her chat with Max with none.
        kept.write(QJsonDocument(QJsonObject{
                                     {"accounts",
                                      QJsonArray{QJsonObject{{"jid", kim},
                                                             {"password", kimPassword},
                                                             {"contacts", QJsonArray{lou, max}},
                                                             {"chats", QJsonArray{QJsonObject{
                                                                           {"with", lou},
                                                                           {"messages", QJsonArray{QJsonObject{
                                                                                            {"from", lou},
                                                                                            {"text", "welcome"},
                                                                                            {"minutesAgo", 5}}}}}}}},
                                                 QJsonObject{{"jid", lou}, {"password", louPassword}},
                                                 QJsonObject{{"jid", max}, {"password", maxPassword}}}}})
                       .toJson());
        kept.close();
        m_keptData = m_folder.filePath(QStringLiteral("kept"));
        m_keptSocket = m_folder.filePath(QStringLiteral("kept.socket"));
    }

    void cleanupTestCase()
    {
        // The variables are removed after the second service has stopped. It would not notice them
        // anyway, since keptEnvironment() takes both out of what that service gets.
        m_kept.stop();
        qunsetenv("ZUBB_ENGINE_SOCKET");
        qunsetenv("ZUBB_ENGINE_WORLD");
        m_service.stop();
    }

    void socketIsTheUsersAlone()
    {
        // The permission bits for group and others must all be clear: a mode of 0600 leaves 0
        // after the mask, while 0660 would leave 060 and fail. The S_ISSOCK check makes sure that
        // the path names a socket and not some other file with the right mode.
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(m_socket).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(status.st_mode & (S_IRWXG | S_IRWXO), mode_t(0));
    }

    void sessionsSignInToTheServicesWorld()
    {
        // The failed login and the good one go through the same session, so this also shows that a
        // refused password leaves the session able to try again. The address reported on success
        // is the account's JID with a resource after the slash, hence the comparison with the
        // beginning only.
        const NuvvTest::SessionPtr talk = NuvvTest::newSession();
        QVERIFY(talk);
        Listener listener(talk.get());
        QSignalSpy failed(&listener, &Listener::loginFailed);
        QSignalSpy loggedIn(&listener, &Listener::loggedIn);

        talk->login(anna.toUtf8().constData(), "wrong");
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.at(0).at(0).toInt(), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
        talk->login(anna.toUtf8().constData(), password.toUtf8().constData());
        QVERIFY(loggedIn.wait(10000));
        QVERIFY(loggedIn.at(0).at(0).toString().startsWith(anna + QLatin1Char('/')));

        // A second service does not take the socket over.
        QByteArray error;
        // The second process gets a data folder of its own, so the socket is the one thing it
        // shares with the running service. It has to end by itself with exit code 1; a store that
        // cannot be read gives 2 in the tests further down.
        QCOMPARE(DevServiceProcess::runToEnd({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("other")),
                                              QStringLiteral("--engine-socket"), m_socket},
                                             &error),
                 1);
        QVERIFY2(error.contains("another engine service answers"), error.constData());
        // The session signed in earlier must still be connected, which shows that the attempt did
        // not disturb the service that owns the socket.
        QVERIFY(talk->isLoggedIn());
    }

    // The keys of private sessions are made by the service: each accepted session's key
    // reaches both parties, and a later session's key differs.
    void privateSessionKeysComeFromTheService()
    {
        // The number given to waitForSteps rises by one with each state that either side sends:
        // Ben waits for 1, 2, 3, 4 and 5 after the five sends, and Anna for 2 and 5 after Ben's
        // two answers. When a send is added in between, the later numbers have to move with it.
        NuvvTest::EngineDevice annaDevice;
        NuvvTest::EngineDevice benDevice;
        QVERIFY(annaDevice.signIn(anna, password));
        QVERIFY(benDevice.signIn(ben, password));
        annaDevice.sendPrivateSessionState(ben, 1);
        QVERIFY(benDevice.waitForSteps(1));
        benDevice.sendPrivateSessionState(anna, 2);
        QVERIFY(annaDevice.waitForSteps(2));
        QVERIFY(benDevice.waitForSteps(2));

        const QByteArray plain("what only the two may read");
        QByteArray encrypted;
        // The third argument chooses the direction, true to encrypt and false to decrypt. Anna
        // encrypts and Ben decrypts, each on a device of its own, so getting the same text back
        // proves that both were given the same key.
        QVERIFY(annaDevice.runCipher(ben, true, plain, encrypted));
        QByteArray decrypted;
        QVERIFY(benDevice.runCipher(anna, false, encrypted, decrypted));
        QCOMPARE(decrypted, plain);

        annaDevice.sendPrivateSessionState(ben, 4);
        QVERIFY(benDevice.waitForSteps(3));
        annaDevice.sendPrivateSessionState(ben, 1);
        QVERIFY(benDevice.waitForSteps(4));
        benDevice.sendPrivateSessionState(anna, 2);
        QVERIFY(annaDevice.waitForSteps(5));
        QVERIFY(benDevice.waitForSteps(5));
        QByteArray later;
        // The text encrypted in the first session is decrypted with the key of the second. The
        // call itself still succeeds; what tells the keys apart is that the bytes that come out
        // are not the original ones.
        QVERIFY(benDevice.runCipher(anna, false, encrypted, later));
        QVERIFY(later != plain);
    }

    // A profile change through the REST side reaches the sessions of the account and of
    // its friends in the engine's world as the user-log notice, no others.
    void profileChangeIsNoticedByTheContacts()
    {
        const NuvvTest::SessionPtr alice = signedIn(QStringLiteral("alice@talk.zubbapp.example"));
        const NuvvTest::SessionPtr bob = signedIn(QStringLiteral("bob@talk.zubbapp.example"));
        QVERIFY(alice && bob);
        // Listeners and spies are in place before the first profile change, because a notice that
        // comes while the request is still waiting would otherwise go uncounted.
        Listener aliceListener(alice.get());
        Listener bobListener(bob.get());
        QSignalSpy aliceNotices(&aliceListener, &Listener::notification);
        QSignalSpy bobNotices(&bobListener, &Listener::notification);

        // Only Alice is Dan's friend. (The requests turn the event loop: a notice may
        // come while they wait.)
        changeProfile(QStringLiteral("dan"), QStringLiteral("dan-demo"), QStringLiteral("Daniel"));
        // Dan is in Alice's contacts but not in Bob's, so Alice gets her first notice here. Bob's
        // count is checked after the next change: if it is exactly 1 then, nothing reached him for
        // Dan.
        QTRY_COMPARE_WITH_TIMEOUT(aliceNotices.count(), 1, 10000);
        QCOMPARE(aliceNotices.at(0).at(0).toString(), QStringLiteral("user_log_updated"));
        // Bob is Alice's friend: her change reaches him, and his connection brought nothing before it.
        changeProfile(QStringLiteral("alice"), QStringLiteral("alice-demo"), QStringLiteral("Alicia"));
        QTRY_COMPARE_WITH_TIMEOUT(bobNotices.count(), 1, 10000);
        QCOMPARE(bobNotices.at(0).at(0).toString(), QStringLiteral("user_log_updated"));
        // Alice now has two notices, Dan's and the one for her own change, as a change is also
        // announced to the account that made it.
        QTRY_COMPARE_WITH_TIMEOUT(aliceNotices.count(), 2, 10000);
    }

    // What the engine's sessions did before a restart is there after it: a message with
    // its unread count, a roster change (asked for by the version held, nothing comes) and
    // a group, also for a member who was signed out when it was made.
    void keptWorldSurvivesRestart()
    {
        QVERIFY(startKept());
        // The version and the group's JID are needed after the restart, so they live outside the
        // block. The sessions inside it are destroyed at its end, before the service is stopped.
        quint64 rosterVersion = 0;
        QString group;
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            EngineAccount louSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            QCOMPARE(louSession.signIn(lou, louPassword), int(NUVV_TALK_ERROR_NONE));
            kimSession.sendText(lou, QStringLiteral("k1"), QStringLiteral("see you at eight"));
            // Two items are expected: the "welcome" of the world file and the message just sent.
            // Seeing it in Lou's history means that the service has delivered it before the test
            // goes on.
            QTRY_COMPARE_WITH_TIMEOUT(louSession.history(kim).size(), 2, 10000);
            rosterVersion = kimSession.moveToGroup(lou, QStringLiteral("Family"));
            QVERIFY(rosterVersion > 1);
            group = kimSession.createGroup({lou, max}, QStringLiteral("Trip"));
            QVERIFY(!group.isEmpty());
        }
        QVERIFY(restartKept());

        const JoinedTo joined(m_keptSocket);
        EngineAccount louSession;
        QCOMPARE(louSession.signIn(lou, louPassword), int(NUVV_TALK_ERROR_NONE));
        const QVariantList history = louSession.history(kim);
        QCOMPARE(history.size(), 2);
        QCOMPARE(EngineAccount::bodyOf(history.at(0)), QStringLiteral("welcome"));
        QCOMPARE(EngineAccount::bodyOf(history.at(1)), QStringLiteral("see you at eight"));
        // The chat has two items but one unread: "welcome" was written by Lou herself, so in her
        // account just Kim's message counts.
        QCOMPARE(louSession.conversation(kim).value(QStringLiteral("unreadCount")).toInt(), 1);
        QCOMPARE(louSession.conversation(group).value(QStringLiteral("name")).toString(), QStringLiteral("Trip"));

        EngineAccount kimSession;
        QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
        // Two requests are made, one with the version already held and one with 0, and a single
        // roster comes back. The service must therefore have kept the version number along with
        // the roster: with a lost or restarted version, the first request would be answered too
        // and the list would hold two.
        const QList<EngineAccount::Received> rosters = kimSession.requestRosters({rosterVersion, 0});
        QCOMPARE(rosters.size(), 1);
        QCOMPARE(rosters.at(0).version, rosterVersion);
        QVERIFY(QJsonDocument::fromVariant(rosters.at(0).value).toJson().contains("Family"));

        // Max had no session when the group was made, so his copy of the conversation can come
        // only from what the service stored for him.
        EngineAccount maxSession;
        QCOMPARE(maxSession.signIn(max, maxPassword), int(NUVV_TALK_ERROR_NONE));
        QCOMPARE(maxSession.conversation(group).value(QStringLiteral("name")).toString(), QStringLiteral("Trip"));
    }

    // A message is stored before its author hears that the service took it: killed right
    // then, the service has it after its restart, in both parties' histories.
    void acceptedMessageSurvivesKill()
    {
        QVERIFY(restartKept());
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            EngineAccount louSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            QCOMPARE(louSession.signIn(lou, louPassword), int(NUVV_TALK_ERROR_NONE));
            // The count is taken before sending, so that an earlier change, such as one from
            // signing in, is not mistaken for the answer to this message.
            const int before = kimSession.conversationChanges.size();
            kimSession.sendText(lou, QStringLiteral("k-kill"), QStringLiteral("kept through a kill"));
            QVERIFY(QTest::qWaitFor([&] { return kimSession.conversationChanges.size() > before; }, 10000));
            // SIGKILL cannot be caught, so the service gets no chance to write anything on its way
            // out; what is found later was stored before this line.
            QCOMPARE(::kill(pid_t(m_kept.processId()), SIGKILL), 0);
            // The process has already been killed. This call waits for its end and lets QProcess
            // notice it, without which the object could still count as running and the next start
            // would be refused.
            m_kept.stop();
        }
        QVERIFY(startKept());
        const JoinedTo joined(m_keptSocket);
        // Each party is asked for its own copy of the chat, Kim for the one with Lou and Lou for
        // the one with Kim. Comparing the last item is enough, since nothing was sent after it.
        for (const auto& [account, accountPassword, conversation] :
             {std::tuple{kim, kimPassword, lou}, std::tuple{lou, louPassword, kim}}) {
            EngineAccount session;
            QCOMPARE(session.signIn(account, accountPassword), int(NUVV_TALK_ERROR_NONE));
            const QVariantList history = session.history(conversation);
            QVERIFY(!history.isEmpty());
            QCOMPARE(EngineAccount::bodyOf(history.constLast()), QStringLiteral("kept through a kill"));
        }
    }

    // A member renames a group every 5 ms and the service is killed mid-way: after the
    // restart every member's history holds the same rename notices.
    void renameNoticesSurviveKillForAllOrNone()
    {
        QVERIFY(restartKept());
        QString group;
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            EngineAccount louSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            QCOMPARE(louSession.signIn(lou, louPassword), int(NUVV_TALK_ERROR_NONE));
            group = kimSession.createGroup({lou, max}, QStringLiteral("Renamed"));
            QVERIFY(!group.isEmpty());
            QElapsedTimer running;
            running.start();
            // With a pause of 5 ms, 600 ms leave room for at most about 120 renames. The pause
            // runs the event loop, so requests go out and answers come in while the loop goes on.
            // The kill then falls at a point that differs from run to run, possibly between a
            // rename sent and its notices stored.
            for (int i = 0; running.elapsed() < 600; ++i) {
                const QByteArray name = QByteArray("Name ") + QByteArray::number(i);
                const nuvv::sim::ConversationRename rename(nuvv::sim::jid(group).get(), name.constData());
                louSession.talk()->renameConversation(&rename);
                QTest::qWait(5);
            }
            QCOMPARE(::kill(pid_t(m_kept.processId()), SIGKILL), 0);
            m_kept.stop();
        }
        QVERIFY(startKept());
        const JoinedTo joined(m_keptSocket);
        // Holds one count per member, in the order Kim, Lou, Max. Max has no session during the
        // renames, so his notices come from the store alone.
        QList<int> notices;
        for (const auto& [account, accountPassword] :
             {std::pair{kim, kimPassword}, std::pair{lou, louPassword}, std::pair{max, maxPassword}}) {
            EngineAccount session;
            QCOMPARE(session.signIn(account, accountPassword), int(NUVV_TALK_ERROR_NONE));
            const QVariantList history = session.history(group);
            notices.append(int(std::count_if(history.begin(), history.end(), [](const QVariant& item) {
                return item.toMap().value(QStringLiteral("type")).toInt() == nuvv::ITEM_CONVERSATION_RENAME;
            })));
        }
        qInfo("rename notices kept: %d", notices.at(0));
        // How many renames survive depends on timing, so no fixed number is expected. At least one
        // must be there, or three equal zeros would pass the comparison below without proving
        // anything.
        QVERIFY(notices.at(0) > 0);
        QCOMPARE(notices, (QList<int>{notices.at(0), notices.at(0), notices.at(0)}));
    }

    // A removal is stored before the remover hears of it: killed right then, the service
    // has it after its restart, for both sides.
    void acknowledgedRemovalSurvivesKill()
    {
        QVERIFY(restartKept());
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            const QList<EngineAccount::Received> rosters = kimSession.requestRosters({0});
            QCOMPARE(rosters.size(), 1);
            // Lou must be in the roster at first; otherwise her absence after the restart would
            // show nothing.
            QVERIFY(QJsonDocument::fromVariant(rosters.at(0).value).toJson().contains(lou.toUtf8()));
            const int before = kimSession.rosterChanges.size();
            // This ends the friendship of Kim and Lou for the rest of the run. Later tests that
            // need a contact of Kim's use Max.
            NuvvTest::removeContact(kimSession.talk(), lou);
            QVERIFY(QTest::qWaitFor([&] { return kimSession.rosterChanges.size() > before; }, 10000));
            QCOMPARE(::kill(pid_t(m_kept.processId()), SIGKILL), 0);
            m_kept.stop();
        }
        QVERIFY(startKept());
        const JoinedTo joined(m_keptSocket);
        EngineAccount kimSession;
        QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
        const QList<EngineAccount::Received> rosters = kimSession.requestRosters({0});
        QCOMPARE(rosters.size(), 1);
        QVERIFY(!QJsonDocument::fromVariant(rosters.at(0).value).toJson().contains(lou.toUtf8()));
        EngineAccount louSession;
        QCOMPARE(louSession.signIn(lou, louPassword), int(NUVV_TALK_ERROR_NONE));
        const QList<EngineAccount::Received> louRosters = louSession.requestRosters({0});
        QCOMPARE(louRosters.size(), 1);
        // Kim may still be listed in Lou's roster, but not with subscription state 3. Each entry
        // passes if it is about someone else or has another state, so an empty roster passes as
        // well.
        for (const QVariant& entry : louRosters.at(0).value.toList())
            QVERIFY(EngineAccount::bareOf(entry.toMap().value(QStringLiteral("jid"))) != kim
                    || entry.toMap().value(QStringLiteral("subscriptionState")).toInt() != 3);
    }

    // An item deleted is gone from the stored rows too; the one beside it keeps its place.
    void deletedItemStaysDeletedAfterRestart()
    {
        QVERIFY(restartKept());
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            kimSession.sendText(max, QStringLiteral("d1"), QStringLiteral("keep"));
            kimSession.sendText(max, QStringLiteral("d2"), QStringLiteral("drop"));
            // The exact count of 2 relies on the chat with Max being empty until now: the earlier
            // tests wrote to Lou or to groups. A message to Max added in an earlier test would
            // break it.
            QTRY_COMPARE_WITH_TIMEOUT(kimSession.history(max).size(), 2, 10000);
            nuvv::sim::List references;
            references.append(new nuvv::sim::EventReference("d2", nullptr));
            kimSession.talk()->deleteEvents(nuvv::sim::jid(max).get(), &references);
            // Waiting for the count to drop to 1 makes sure that the service has handled the
            // deletion before it is stopped. The check after the restart then tells whether the
            // stored row went with it.
            QTRY_COMPARE_WITH_TIMEOUT(kimSession.history(max).size(), 1, 10000);
        }
        QVERIFY(restartKept());
        const JoinedTo joined(m_keptSocket);
        EngineAccount kimSession;
        QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
        const QVariantList history = kimSession.history(max);
        QCOMPARE(history.size(), 1);
        QCOMPARE(EngineAccount::bodyOf(history.at(0)), QStringLiteral("keep"));
    }

    // A group's change, the items that wait for a member signed out and a private session
    // asked for are each stored as their own rows, and are there after a kill.
    void groupWaitingAndSessionSurviveRestart()
    {
        QVERIFY(restartKept());
        QString group;
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            group = kimSession.createGroup({lou, max}, QStringLiteral("Band"));
            QVERIFY(!group.isEmpty());
            const nuvv::sim::ConversationRename rename(nuvv::sim::jid(group).get(), "Band on tour");
            kimSession.talk()->renameConversation(&rename);
            // The chat already holds "keep" from the test before, so the count is taken relative
            // to what is there: with 1 item before, 3 are awaited.
            const int before = kimSession.history(max).size();
            kimSession.sendText(max, QStringLiteral("w1"), QStringLiteral("first while away"));
            kimSession.sendText(max, QStringLiteral("w2"), QStringLiteral("second while away"));
            QTRY_COMPARE_WITH_TIMEOUT(kimSession.history(max).size(), before + 2, 10000);
            // Lou is no friend of hers any more (acknowledgedRemovalSurvivesKill).
            nuvv::sim::PrivateSession ask(0, 0, 0);
            // The session is asked of Max, who is signed out and cannot answer, so it stays open.
            // The test waits until its row exists before it kills the service, since the kill
            // would otherwise race with the write.
            ask.setConversation(nuvv::sim::jid(max).get());
            ask.setState(1);
            kimSession.talk()->sendPrivateSessionState(&ask);
            QTRY_COMPARE_WITH_TIMEOUT(countRows(keptDatabase(),
                                                QStringLiteral("SELECT 1 FROM engine_entries WHERE part = "
                                                               "'privateSessions'")),
                                      1, 10000);
            // Killed while Kim's device holds the session: it goes with the device otherwise.
            QCOMPARE(::kill(pid_t(m_kept.processId()), SIGKILL), 0);
            m_kept.stop();
        }
        // The file is read while no service runs on it, so this is what the kill left behind,
        // before a new start could change it. The parties are compared in order, with Kim, who
        // asked, first.
        const QJsonObject stored = QJsonDocument::fromJson(storedEngineParts(keptDatabase()).toUtf8()).object();
        const QJsonArray sessions = stored.value("privateSessions").toArray();
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions.at(0).toObject().value("parties").toArray(), (QJsonArray{kim, max}));

        QVERIFY(startKept());
        const JoinedTo joined(m_keptSocket);
        EngineAccount maxSession;
        QCOMPARE(maxSession.signIn(max, maxPassword), int(NUVV_TALK_ERROR_NONE));
        // More than the two messages may be waiting, so at least two are awaited and the bodies
        // are then filtered by their ending. The comparison that follows also fixes the order: the
        // first one sent must be handed over first.
        QTRY_VERIFY_WITH_TIMEOUT(maxSession.pending.size() >= 2, 10000);
        QStringList bodies;
        for (const QVariant& item : qAsConst(maxSession.pending)) {
            if (EngineAccount::bodyOf(item).endsWith(QLatin1String("while away")))
                bodies << EngineAccount::bodyOf(item);
        }
        QCOMPARE(bodies, (QStringList{QStringLiteral("first while away"), QStringLiteral("second while away")}));
        QCOMPARE(maxSession.conversation(group).value(QStringLiteral("name")).toString(),
                 QStringLiteral("Band on tour"));
        // Handed to her session, they wait no more, in the rows as well.
        QTRY_COMPARE_WITH_TIMEOUT(
            countRows(keptDatabase(), QStringLiteral("SELECT 1 FROM engine_waiting WHERE account = '%1'").arg(max)), 0,
            10000);
    }

    // Messages to a member signed out come one after another and the service is killed
    // mid-way: after the restart each is in the author's history and waits for the member,
    // or neither, with none missing before the last kept.
    void waitingItemsSurviveKillForAllOrNone()
    {
        QVERIFY(restartKept());
        const QString prefix = QStringLiteral("burst-");
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            // Max stays signed out, so each message has to be written twice, into the chat's
            // history and into what waits for him. Ids and bodies carry the same number, from
            // "burst-0" on, which lets the checks below spot a hole.
            burstThenKill(
                0, [&](int i) { kimSession.sendText(max, prefix + QString::number(i), prefix + QString::number(i)); });
        }
        QVERIFY(startKept());
        const JoinedTo joined(m_keptSocket);
        EngineAccount kimSession;
        QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
        const QStringList kept = bodiesStartingWith(kimSession.history(max), prefix);
        qInfo("burst messages kept: %lld", qint64(kept.size()));
        QVERIFY(!kept.isEmpty());
        // The kept messages must be an unbroken beginning of the burst. If 40 survived, they are
        // "burst-0" to "burst-39"; a store that lost number 12 but kept 13 would fail at index 12.
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(kept.at(i), prefix + QString::number(i));
        EngineAccount maxSession;
        QCOMPARE(maxSession.signIn(max, maxPassword), int(NUVV_TALK_ERROR_NONE));
        // Max is handed the same list that Kim's history holds. A message stored on one side alone
        // would make the lists differ in length.
        QTRY_COMPARE_WITH_TIMEOUT(bodiesStartingWith(maxSession.pending, prefix), kept, 10000);
    }

    // The author edits a message to a member signed out again and again and the service is
    // killed mid-way: after the restart both histories, and what waits for the member,
    // hold the same version of it.
    void editSurvivesKillForAllOrNone()
    {
        QVERIFY(restartKept());
        const QString prefix = QStringLiteral("version ");
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            const int before = kimSession.history(max).size();
            kimSession.sendText(max, QStringLiteral("edited"), prefix + QLatin1Char('0'));
            // Version 0 is in the history before the burst begins, so whatever the kill
            // interrupts, there is one version to find afterwards. The burst therefore counts from
            // 1.
            QTRY_COMPARE_WITH_TIMEOUT(kimSession.history(max).size(), before + 1, 10000);
            burstThenKill(1, [&](int i) {
                nuvv::sim::Message version;
                version.setConversation(nuvv::sim::jid(max).get());
                // Each round sends a message with the id of the first one, a new body and a later
                // modification time, which the service takes as an edit and not as a new message.
                version.setId("edited");
                version.setBody((prefix + QString::number(i)).toUtf8().constData());
                version.setModifiedTime(nuvv::sim::time(QDateTime::currentDateTimeUtc()).get());
                kimSession.talk()->sendMessage(&version);
            });
        }
        QVERIFY(startKept());
        const JoinedTo joined(m_keptSocket);
        EngineAccount kimSession;
        QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
        const QStringList kept = bodiesStartingWith(kimSession.history(max), prefix);
        // One body with the prefix has to remain: an edit replaces the text in place. With the
        // kill somewhere after, say, "version 57" was stored, that one text is what the history
        // shows and what the next checks expect for Max.
        QCOMPARE(kept.size(), 1);
        qInfo("kept: %s", qPrintable(kept.at(0)));
        EngineAccount maxSession;
        QCOMPARE(maxSession.signIn(max, maxPassword), int(NUVV_TALK_ERROR_NONE));
        QCOMPARE(bodiesStartingWith(maxSession.history(kim), prefix), kept);
        QTRY_COMPARE_WITH_TIMEOUT(bodiesStartingWith(maxSession.pending, prefix), kept, 10000);
    }

    // Accounts, groups, private sessions, scripted peers and waiting items kept whole in one
    // part each, and chats kept in their account's conversations entry, as services before
    // their rows kept them, move into those rows at the start, unchanged.
    void wholePartsMoveToTheirRows()
    {
        QVERIFY(restartKept());
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            // Gives the store a waiting item to convert. It also serves as the marker that is
            // looked for at the end, after the rows have been rebuilt and read again.
            kimSession.sendText(max, QStringLiteral("old-1"), QStringLiteral("kept in the old form"));
            QTRY_VERIFY_WITH_TIMEOUT(countRows(keptDatabase(), QStringLiteral("SELECT 1 FROM engine_waiting")) > 0,
                                     10000);
        }
        m_kept.stop();
        const QString before = storedEngineParts(keptDatabase());
        const QJsonObject state = QJsonDocument::fromJson(before.toUtf8()).object();
        // An empty part would make its conversion prove nothing. The private session expected here
        // is the one asked for in groupWaitingAndSessionSurviveRestart. "scriptedPeers" is left
        // out of this check, as the world file has none, but it is written in the old form below
        // like the others.
        for (const char* part : {"accounts", "groups", "privateSessions", "waiting"})
            QVERIFY2(!state.value(part).toArray().isEmpty(), part);
        for (const char* part : {"accounts", "groups", "privateSessions", "scriptedPeers", "waiting"}) {
            // The value is wrapped in an array of one element, the form in which engine_parts
            // keeps its values and which storedEngineParts() unwraps.
            QVERIFY(changeDatabase(
                keptDatabase(), QStringLiteral("INSERT INTO engine_parts (key, value) VALUES (?, ?)"),
                {QString::fromLatin1(part),
                 QString::fromUtf8(QJsonDocument(QJsonArray{state.value(part)}).toJson(QJsonDocument::Compact))}));
        }
        const QString chatRows = QStringLiteral("SELECT account, jid, chat FROM engine_chats ORDER BY account, jid");
        const std::optional<QStringList> chatsBefore = queryRows(keptDatabase(), chatRows);
        QVERIFY(chatsBefore && !chatsBefore->isEmpty());
        // Puts the chats of each account back into its conversations entry. json() around the
        // column makes SQLite embed each chat as an object; without it the array would hold quoted
        // texts. An account without chats gets an empty array.
        QVERIFY(changeRows(keptDatabase(),
                           QStringLiteral("UPDATE engine_conversations SET entry = json_set(entry, '$.chats', "
                                          "(SELECT json_group_array(json(chat)) FROM engine_chats "
                                          "WHERE engine_chats.account = engine_conversations.account))"))
                > 0);
        // The old form had none of these rows.
        for (const char* table : {"engine_entries", "engine_waiting", "engine_chats"})
            QVERIFY2(changeRows(keptDatabase(), QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))) > 0, table);
        QVERIFY(startKept());
        m_kept.stop();
        // No session signs in between the two readings, so the counters in engine_parts stay as
        // they were and the texts can be compared as a whole. As this text looks the same for both
        // forms of storage, the next check adds that just the three small parts are left in
        // engine_parts.
        QCOMPARE(storedEngineParts(keptDatabase()), before);
        QCOMPARE(countRows(keptDatabase(),
                           QStringLiteral("SELECT 1 FROM engine_parts WHERE key NOT IN "
                                          "('format', 'nextItem', 'nextResource')")),
                 0);
        QCOMPARE(queryRows(keptDatabase(), chatRows), chatsBefore);
        // instr() gives 0 when the text does not occur, which SQLite takes as false, so this
        // counts the entries that still carry their chats.
        QCOMPARE(
            countRows(keptDatabase(), QStringLiteral("SELECT 1 FROM engine_conversations WHERE instr(entry, 'chats')")),
            0);
        // This start reads the new rows, where the one before read the old form. Max receiving the
        // marker shows that the converted rows can also be used, not just compared.
        QVERIFY(startKept());
        const JoinedTo joined(m_keptSocket);
        EngineAccount maxSession;
        QCOMPARE(maxSession.signIn(max, maxPassword), int(NUVV_TALK_ERROR_NONE));
        QTRY_VERIFY_WITH_TIMEOUT(!maxSession.pending.isEmpty(), 10000);
        QCOMPARE(EngineAccount::bodyOf(maxSession.pending.constLast()), QStringLiteral("kept in the old form"));
    }

    // A store written before the service bounded what waits, with tens of thousands of
    // receipts and messages waiting for max: the service starts from it, keeps what its
    // bounds keep (one receipt of the run, a bounded number of kim's messages), writes the
    // rows anew, and max's sign-in brings the first message.
    void aHugeWaitingTableStartsWithinTheBounds()
    {
        QVERIFY(restartKept());
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            // The message goes in ahead of the flood, so it has the lowest place of what waits. It
            // must survive the trimming and be the first item that Max is handed.
            kimSession.sendText(max, QStringLiteral("huge-first"), QStringLiteral("before the flood"));
            QTRY_VERIFY_WITH_TIMEOUT(countRows(keptDatabase(), QStringLiteral("SELECT 1 FROM engine_waiting")) > 0,
                                     10000);
        }
        m_kept.stop();
        // Makes the rows inside SQLite with a recursive counter i from 1 to %1, which is far
        // quicker than sending them. Each row takes the place i after the highest one already
        // waiting for the account. %2 is that account, %3 the item type, %4 the beginning of the
        // id, %5 the other party and %6 further fields for the JSON object. With 30000 and "seen",
        // the ids run from seen-1 to seen-30000.
        const QString flood = QStringLiteral(
            "INSERT INTO engine_waiting (account, place, item) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "SELECT '%2', (SELECT max(place) FROM engine_waiting WHERE account = '%2') + i, "
            "json_object('type', %3, 'id', '%4-' || i, 'conversation', '%5', 'author', '%5', 'time', i%6) FROM n");
        // The extra field names Kim as the reader, with the time i. Its own %1 is filled in before
        // the text is handed to the outer chain, so no placeholder is left in it to be replaced by
        // mistake.
        QCOMPARE(changeRows(keptDatabase(), flood.arg(30000).arg(max).arg(ITEM_SEEN).arg("seen").arg(kim)
                                                .arg(QStringLiteral(", 'seenBy', json_array(json_array('%1', i))").arg(kim))),
                 30000);
        QCOMPARE(changeRows(keptDatabase(),
                            flood.arg(3000).arg(max).arg(ITEM_MESSAGE).arg("flood").arg(kim).arg(", 'body', 'x'")),
                 3000);

        // Starting and stopping once is enough: the service applies its bounds as it reads the
        // store and writes the rows that remain. The counting is done after the stop, on a file
        // nobody is changing.
        QVERIFY(startKept());
        m_kept.stop();
        const int kept = countRows(keptDatabase(), QStringLiteral("SELECT 1 FROM engine_waiting WHERE account = '%1'").arg(max));
        // The rows left for Max come from Kim, so the bound for one author covers them all, the
        // single receipt included. More than 1 row must remain, because a receipt alone would mean
        // that the messages were dropped altogether.
        QVERIFY2(kept > 1 && kept <= nuvv::sim::ChatService::defaultMaxWaitingFromOne, qPrintable(QString::number(kept)));
        QCOMPARE(countRows(keptDatabase(), QStringLiteral("SELECT 1 FROM engine_waiting WHERE json_extract(item, '$.type') = %1")
                                               .arg(ITEM_SEEN)),
                 1);

        QVERIFY(startKept());
        const JoinedTo joined(m_keptSocket);
        EngineAccount maxSession;
        QCOMPARE(maxSession.signIn(max, maxPassword), int(NUVV_TALK_ERROR_NONE));
        QTRY_VERIFY_WITH_TIMEOUT(!maxSession.pending.isEmpty(), 10000);
        QCOMPARE(EngineAccount::bodyOf(maxSession.pending.constFirst()), QStringLiteral("before the flood"));
    }

    // A removal ends the friendship for both, and a request text past the service's bound
    // is kept nowhere: so it stays after a restart.
    void removalAndBoundsHoldAfterRestart()
    {
        QVERIFY(restartKept());
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            EngineAccount maxSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            QCOMPARE(maxSession.signIn(max, maxPassword), int(NUVV_TALK_ERROR_NONE));
            NuvvTest::removeContact(kimSession.talk(), max);
            // Max hearing of the change shows that the removal was applied on his side too before
            // the service is restarted.
            QTRY_VERIFY_WITH_TIMEOUT(!maxSession.rosterChanges.isEmpty(), 10000);
            nuvv::sim::Subscription request;
            request.setJid(nuvv::sim::jid(lou).get());
            request.setSubscriptionType(1);
            // 64 * 1024 + 1 is 65,537 characters, one more than 64 KiB, so the text is just past
            // the bound and not merely very long.
            request.setMessage(QByteArray(64 * 1024 + 1, 'x').constData());
            maxSession.talk()->sendSubscription(&request);
            maxSession.conversations();
        }
        QVERIFY(restartKept());

        const JoinedTo joined(m_keptSocket);
        EngineAccount maxSession;
        QCOMPARE(maxSession.signIn(max, maxPassword), int(NUVV_TALK_ERROR_NONE));
        const QList<EngineAccount::Received> rosters = maxSession.requestRosters({0});
        QCOMPARE(rosters.size(), 1);
        const QVariantList roster = rosters.at(0).value.toList();
        // Max's roster still lists Kim, but with state 0: the entry remains while the friendship
        // is gone. He has no other entry, as the world file made him a contact of Kim's alone.
        QCOMPARE(roster.size(), 1);
        QCOMPARE(EngineAccount::bareOf(roster.at(0).toMap().value(QStringLiteral("jid"))), kim);
        QCOMPARE(roster.at(0).toMap().value(QStringLiteral("subscriptionState")).toInt(), 0);
        maxSession.sendText(kim, QStringLiteral("m1"), QStringLiteral("still friends?"));
        maxSession.conversations();

        EngineAccount kimSession;
        QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
        // With the friendship ended, the service must not put Max's message into Kim's history.
        // Her other messages with him are still there, so the loop looks for this one text and
        // does not expect an empty chat.
        for (const QVariant& item : kimSession.history(max))
            QVERIFY(EngineAccount::bodyOf(item) != QLatin1String("still friends?"));
        EngineAccount louSession;
        QCOMPARE(louSession.signIn(lou, louPassword), int(NUVV_TALK_ERROR_NONE));
        QCOMPARE(louSession.requestRosters({0}).size(), 1);
        // An oversized request has to be dropped as a whole. Had it been stored, even shortened,
        // Lou would find a request from Max at her sign-in.
        QVERIFY(louSession.requests.isEmpty());
    }

    // What the service needs to apply a change once and in order outlasts a restart: a
    // change id it answered before is answered again and applied no more, and a change made
    // before the entry's latest is refused.
    void appliedChangesHoldAfterRestart()
    {
        QVERIFY(restartKept());
        // Taken once and used on both sides of the restart, so that the repeated change has the
        // same id and the same time as the first one, and the older change can be placed relative
        // to it.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            // Marks the next change sent with an id and the time it was made, so it has to come
            // directly before the call that makes the change.
            kimSession.talk()->markNextListChange("block-lou", now);
            NuvvTest::setBlocked(kimSession.talk(), lou, true);
            QTRY_COMPARE_WITH_TIMEOUT(kimSession.answeredChanges, QStringList{"block-lou"}, 10000);
        }
        QVERIFY(restartKept());

        const JoinedTo joined(m_keptSocket);
        EngineAccount kimSession;
        QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
        const qint64 rows = countRows(keptDatabase(), QStringLiteral("SELECT 1 FROM engine_list_items"));
        // The new session starts with no answered changes, so finding the id in its list means
        // that the service answered it again after the restart. The row count taken just before
        // shows later that nothing was added.
        kimSession.talk()->markNextListChange("block-lou", now);
        NuvvTest::setBlocked(kimSession.talk(), lou, true);
        QTRY_COMPARE_WITH_TIMEOUT(kimSession.answeredChanges, QStringList{"block-lou"}, 10000);
        // Dated 60,000 ms, one minute, before the block, although it is sent after it. The service
        // compares the times the changes were made and not the order in which they arrive, and
        // refuses this one with the reason for a later change.
        kimSession.talk()->markNextListChange("unblock-lou", now - 60000);
        NuvvTest::setBlocked(kimSession.talk(), lou, false);
        QTRY_COMPARE_WITH_TIMEOUT(kimSession.refusedChanges.value(QStringLiteral("unblock-lou")),
                                  nuvv::sim::ContactLists::laterChangeReason, 10000);
        kimSession.conversations();
        QCOMPARE(countRows(keptDatabase(), QStringLiteral("SELECT 1 FROM engine_list_items")), rows);
        // Lou must still be on the privacy list, which shows that the refused change did not
        // unblock her and that the repeated one did not add a second row.
        QCOMPARE(countRows(keptDatabase(), QStringLiteral("SELECT 1 FROM engine_list_items WHERE list = "
                                                          "'privacyLists' AND id = 'lou@talk.zubbapp.example'")),
                 1);
    }

    // A group change applied under its id stays applied once after a restart: sent again
    // after a later rename, it is answered and changes nothing.
    void appliedGroupChangesHoldAfterRestart()
    {
        QVERIFY(restartKept());
        QString group;
        // The group is captured by reference because its JID is known only after createGroup. A
        // null `changeId` sends a plain rename without id or time.
        const auto rename = [&group](EngineAccount& session, const char* name, const char* changeId) {
            const nuvv::sim::ConversationRename change(nuvv::sim::jid(group).get(), name);
            if (changeId)
                session.talk()->markNextListChange(changeId, QDateTime::currentMSecsSinceEpoch());
            session.talk()->renameConversation(&change);
        };
        const auto nameOf = [&group](EngineAccount& session) {
            return session.conversation(group).value(QStringLiteral("name")).toString();
        };
        {
            const JoinedTo joined(m_keptSocket);
            EngineAccount kimSession;
            QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
            group = kimSession.createGroup({max}, QStringLiteral("Kept"));
            QVERIFY(!group.isEmpty());
            rename(kimSession, "Crew", "rename-kept");
            QTRY_COMPARE_WITH_TIMEOUT(kimSession.answeredChanges, QStringList{"rename-kept"}, 10000);
        }
        QVERIFY(restartKept());

        const JoinedTo joined(m_keptSocket);
        EngineAccount kimSession;
        QCOMPARE(kimSession.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
        QCOMPARE(nameOf(kimSession), QStringLiteral("Crew"));
        // This rename has no id, so it is not one the service could recognise later. It gives the
        // group a name that differs from "Crew", without which a second application of the first
        // change would go unnoticed.
        rename(kimSession, "Band", nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(nameOf(kimSession), QStringLiteral("Band"), 10000);
        // The id is the old one, but the time is the present, so the change does not look
        // outdated. It can be held back only by its id being remembered. The name therefore stays
        // "Band", and the change is answered, not refused.
        rename(kimSession, "Crew", "rename-kept");
        QTRY_COMPARE_WITH_TIMEOUT(kimSession.answeredChanges, QStringList{"rename-kept"}, 10000);
        QCOMPARE(nameOf(kimSession), QStringLiteral("Band"));
        QVERIFY(kimSession.refusedChanges.isEmpty());
    }

    // Lists kept in one part, as services before the rows of each item kept them, move
    // into those rows at the start, unchanged.
    void listsInOnePartMoveToTheirRows()
    {
        m_kept.stop();
        const QString before = storedEngineParts(keptDatabase());
        const QJsonValue lists = QJsonDocument::fromJson(before.toUtf8()).object().value("lists");
        QVERIFY(!lists.toArray().isEmpty());
        // Writes the lists as one part beside the rows of the items. The next statement then takes
        // away Kim's row with the versions, so that her versions can come only from this part.
        QVERIFY(changeDatabase(keptDatabase(), QStringLiteral("INSERT INTO engine_parts (key, value) VALUES ('lists', ?)"),
                               {QString::fromUtf8(QJsonDocument(QJsonArray{lists}).toJson(QJsonDocument::Compact))}));
        QVERIFY(changeDatabase(keptDatabase(), QStringLiteral("DELETE FROM engine_lists WHERE account = ?"), {kim}));
        QVERIFY(startKept());
        m_kept.stop();
        QCOMPARE(storedEngineParts(keptDatabase()), before);
        // Expects no row to match: the start must have removed the whole part once its content was
        // in the rows.
        QVERIFY(!changeDatabase(keptDatabase(), QStringLiteral("DELETE FROM engine_parts WHERE key = 'lists'")));
        // The service is left running, because the next test sends its control line to it and the
        // one after that signs in without starting it.
        QVERIFY(startKept());
    }

    // The database keeps salted hashes only, the engine's state included.
    void databaseHoldsNoPlainPassword()
    {
        // The word "dump" is sent on the standard input of the running service, and the answer is
        // the next output line that has a "dump" key, with the tables by name inside.
        const QJsonObject dump =
            m_kept.control("dump", QStringLiteral("dump")).value(QStringLiteral("dump")).toObject();
        // Both tables must have content, since a search in an empty dump would find no password
        // either.
        QVERIFY(!dump.value(QStringLiteral("engine_parts")).toArray().isEmpty());
        QVERIFY(!dump.value(QStringLiteral("engine_items")).toArray().isEmpty());
        const QByteArray text = QJsonDocument(dump).toJson();
        // The passwords consist of letters, digits and hyphens, which JSON writes without escapes,
        // so a plain search of the text would find them. They also differ from the password of the
        // other world, so a hit could not come from elsewhere.
        for (const QString& secret : {kimPassword, louPassword, maxPassword})
            QVERIFY2(!text.contains(secret.toUtf8()), qPrintable(secret));
    }

    // An engine login is checked against the account's salted hash in the database: with
    // Lou's hash given to Kim, Lou's password opens Kim's account and Kim's own does not.
    void engineLoginChecksTheStoredHashes()
    {
        {
            // The first part signs in while the stored hash is still Kim's own, to show that the
            // change below is what turns the results around.
            const JoinedTo joined(m_keptSocket);
            EngineAccount session;
            QCOMPARE(session.signIn(kim, QStringLiteral("wrong")), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
            QCOMPARE(session.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_NONE));
        }
        m_kept.stop();
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hashes"));
            database.setDatabaseName(keptDatabase());
            QVERIFY(database.open());
            QSqlQuery copy(database);
            // Salt, hash and iteration count are copied together, as a hash can be checked only
            // with the salt and count it was made with. The table uses the name without the
            // domain, 'kim' and not the full JID. From here on Kim's account opens with Lou's
            // password; the tests that follow do not sign in.
            QVERIFY(copy.exec(QStringLiteral(
                "UPDATE accounts SET (salt, hash, iterations) = (SELECT salt, hash, iterations FROM accounts "
                "WHERE username = 'lou') WHERE username = 'kim'")));
            QCOMPARE(copy.numRowsAffected(), 1);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("hashes"));
        QVERIFY(startKept());
        const JoinedTo joined(m_keptSocket);
        EngineAccount session;
        QCOMPARE(session.signIn(kim, kimPassword), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
        QCOMPARE(session.signIn(kim, louPassword), int(NUVV_TALK_ERROR_NONE));
    }

    void damagedStateStopsTheStart_data()
    {
        // The row carries just an index into damagedStates(), so DamagedState need not be known to
        // Qt's type system, which a column of that type would require.
        QTest::addColumn<int>("index");
        for (int i = 0; i < damagedStates().size(); ++i)
            QTest::newRow(damagedStates().at(i).name) << i;
    }

    // A stored state that does not read stops the start at its first bad entry, and the
    // database stays as it was.
    void damagedStateStopsTheStart()
    {
        QFETCH(int, index);
        const DamagedState& damaged = damagedStates().at(index);
        m_kept.stop();
        // Read at the first data row and reused for the others, so that each case damages the same
        // good state and not the leftovers of the one before.
        if (m_goodState.isEmpty())
            m_goodState = storedEngineParts(keptDatabase());
        QVERIFY(!m_goodState.isEmpty());
        const QJsonObject good = QJsonDocument::fromJson(m_goodState.toUtf8()).object();
        // The edited state is made in each case but used only if `text` is null. For the case
        // "wrong type" the path {"accounts"} turns the array into the text "kim", and the service
        // must answer "accounts: must be an array".
        const QJsonObject edited = NuvvTest::editedJson(good, damaged.path, damaged.value).toObject();
        const QString text =
            damaged.text.isNull() ? QString::fromUtf8(QJsonDocument(edited).toJson(QJsonDocument::Compact)) : damaged.text;
        // A whole state put in place of the parts, to be taken over at the start.
        QVERIFY(changeDatabase(keptDatabase(), QStringLiteral("INSERT INTO engine_state (id, state) VALUES (1, ?)"),
                               {text}));
        // Taken after the damaged state has been put in, so the comparison covers that row as
        // well: the refused start may neither repair nor remove it.
        const QString before = databaseDump(keptDatabase());

        QByteArray error;
        QCOMPARE(DevServiceProcess::runToEnd(keptArguments(), &error, keptEnvironment()), 2);
        QVERIFY2(error.contains(("cannot start: the stored engine state is damaged: " + damaged.error).toUtf8()),
                 error.constData());
        QCOMPARE(databaseDump(keptDatabase()), before);

        // Takes the damaged state out again. The next case inserts under the same id 1, and the
        // store has to be good for the tests that follow.
        QVERIFY(changeDatabase(keptDatabase(), QStringLiteral("DELETE FROM engine_state")));
    }

    void damagedRowStopsTheStart_data()
    {
        // `row` is an SQL expression that gives a rowid and is put into both the query and the
        // update. The expressions sort by key or by account and jid, columns that the update
        // leaves alone, so they pick the same row before and after it.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        // The first account by key is Kim's, ahead of Lou and Max, which is why the message can
        // name her. The bare word is not JSON.
        QTest::newRow("account not JSON")
            << "engine_entries"
            << "entry"
            << "(SELECT rowid FROM engine_entries WHERE part = 'accounts' ORDER BY key LIMIT 1)"
            << "kim"
            << "accounts kim@talk.zubbapp.example: no stored value";
        // Well-formed JSON whose JID has two @ signs, so the error has to come from checking the
        // content and not from parsing. The first group by key is replaced, hence groups[0] in the
        // message.
        QTest::newRow("group with a bad JID")
            << "engine_entries"
            << "entry"
            << "(SELECT rowid FROM engine_entries WHERE part = 'groups' ORDER BY key LIMIT 1)"
            << R"([{"jid": "band@@conference.talk.zubbapp.example", "name": "Band", "participants": []}])"
            << R"(groups[0].jid: "band@@conference.talk.zubbapp.example" is no bare JID)";
        // The value parses, but as an array and not as the object a chat is. The expected text
        // stops before the other party's JID, because which chat comes first depends on what the
        // earlier tests left.
        QTest::newRow("chat not JSON") << "engine_chats"
                                       << "chat"
                                       << "(SELECT rowid FROM engine_chats ORDER BY account, jid LIMIT 1)"
                                       << "[]"
                                       << "the chat of kim@talk.zubbapp.example with ";
    }

    // A row of the engine's tables that does not read stops the start, naming it, and the
    // database stays as it was.
    void damagedRowStopsTheStart()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, row);
        QFETCH(QString, value);
        QFETCH(QString, error);
        m_kept.stop();
        // The original value is kept so that it can be put back at the end. A single column is
        // selected, so no separator is added to the value and it can be written back as it is.
        const std::optional<QStringList> original =
            queryRows(keptDatabase(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = %3").arg(column, table, row));
        QVERIFY(original && original->size() == 1);
        const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = %3").arg(table, column, row);
        QVERIFY(changeDatabase(keptDatabase(), update, {value}));
        const QString before = databaseDump(keptDatabase());

        QByteArray output;
        QCOMPARE(DevServiceProcess::runToEnd(keptArguments(), &output, keptEnvironment()), 2);
        QVERIFY2(output.contains(("cannot start: the stored engine state is damaged: " + error).toUtf8()),
                 output.constData());
        QCOMPARE(databaseDump(keptDatabase()), before);

        // The same statement with the old value repairs the row. The start that follows proves it,
        // as the service would refuse a store that is still damaged.
        QVERIFY(changeDatabase(keptDatabase(), update, {original->at(0)}));
        QVERIFY(startKept());
    }

private:
    static const QList<DamagedState>& damagedStates()
    {
        // Built once and kept for the whole run, so the reference returned stays valid and an
        // index chosen in the data function means the same case in the test.
        static const QList<DamagedState> cases{
            {"not JSON", QStringLiteral("{\"format\": 1, \"accounts\": ["), {}, {}, QStringLiteral("no JSON: ")},
            {"not an object", QStringLiteral("[1]"), {}, {}, QStringLiteral("no JSON object")},
            {"wrong type", QString(), {"accounts"}, "kim", QStringLiteral("accounts: must be an array")},
            {"bad JID", QString(), {"accounts", "0", "jid"}, "kim@@talk",
             QStringLiteral("accounts[0].jid: \"kim@@talk\" is no bare JID")},
            {"unknown list kind", QString(), {"lists", "0", "versions", "stickers"}, 2,
             QStringLiteral("lists[0].versions.stickers: unknown list kind")},
            {"negative version", QString(), {"lists", "0", "versions", "roster"}, -3,
             QStringLiteral("lists[0].versions.roster: must be a whole number from 1")},
        };
        return cases;
    }

    // Each start of the second service gets the same folder, world file and socket, whether it is
    // to run or, through runToEnd, to fail. That is what makes it a restart on the same store.
    QStringList keptArguments() const
    {
        return {QStringLiteral("--data"), m_keptData, QStringLiteral("--world"), m_keptWorld,
                QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--engine-socket"),
                m_keptSocket};
    }

    // Without the engine world of the suite's other service: this one keeps its own.
    static QProcessEnvironment keptEnvironment()
    {
        // Works on a copy, so this process keeps its own variables. initTestCase has set both
        // removed variables here, and a child would otherwise inherit the other service's world
        // and socket.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ZUBB_ENGINE_WORLD"));
        environment.remove(QStringLiteral("ZUBB_ENGINE_SOCKET"));
        environment.insert(QStringLiteral("ZUBB_TIME_SCALE"), QStringLiteral("20"));
        return environment;
    }

    bool startKept() { return m_kept.start(keptArguments(), keptEnvironment()); }

    // Sends the burst's `first`, next, ... every 3 ms, and kills the kept service 600 ms in.
    void burstThenKill(int first, const std::function<void(int)>& send)
    {
        // With 3 ms between the sends, at most about 200 go out. The pause runs the event loop,
        // which moves the requests along while the loop is still sending, so the kill lands among
        // writes in progress. The final stop() collects the killed process, so startKept() can
        // follow at once.
        QElapsedTimer running;
        running.start();
        for (int i = first; running.elapsed() < 600; ++i) {
            send(i);
            QTest::qWait(3);
        }
        QCOMPARE(::kill(pid_t(m_kept.processId()), SIGKILL), 0);
        m_kept.stop();
    }
    bool restartKept()
    {
        // Stopping a service that is not running does nothing, so a test can call this whatever
        // state the previous one left. Unlike the kills in the tests, this closes the standard
        // input and gives the service time to end by itself.
        m_kept.stop();
        return startKept();
    }
    QString keptDatabase() const { return QDir(m_keptData).filePath(QStringLiteral("service.sqlite")); }

    static NuvvTest::SessionPtr signedIn(const QString& jid)
    {
        // Gives null when no session could be made or the login was not confirmed within 10
        // seconds, so callers check the result first. The listener serves the login alone and is
        // gone on return; a test that wants later events attaches its own.
        NuvvTest::SessionPtr talk = NuvvTest::newSession();
        if (!talk)
            return nullptr;
        Listener listener(talk.get());
        QSignalSpy loggedIn(&listener, &Listener::loggedIn);
        talk->login(jid.toUtf8().constData(), password.toUtf8().constData());
        if (!loggedIn.wait(10000))
            return nullptr;
        return talk;
    }

    void changeProfile(const QString& username, const QString& restPassword, const QString& firstName)
    {
        // Signs in on the REST side with that side's password to get a token, then posts the new
        // first name with it. Both requests wait by running the event loop, and engine notices may
        // arrive during that time.
        const QByteArray token = DevServiceClient::rawToken(m_network, m_service.origin(), username, restPassword);
        QVERIFY(!token.isEmpty());
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("username"), username},
                                                          {QStringLiteral("firstName"), firstName}})
                                    .toJson();
        QCOMPARE(DevServiceClient::send(m_network, m_service.origin(), "POST",
                                        QStringLiteral("/v3/account/registration/update-account"), body, token)
                     .status,
                 200);
    }

    QNetworkAccessManager m_network;
    // Declared ahead of both service objects and so destroyed after them: their destructors stop
    // the processes first, and the folder with their sockets and databases is removed when nothing
    // uses it any more.
    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    QString m_socket;
    // The service that the tests stop and kill. At the end of a test it may be running or not, so
    // the tests begin with restartKept() or stop(), apart from those that use it as the test
    // before left it.
    DevServiceProcess m_kept;
    QString m_keptWorld;
    QString m_keptData;
    QString m_keptSocket;
    // The state as text from before the first damage, filled by damagedStateStopsTheStart; empty
    // until then.
    QString m_goodState;
};

NUVV_TEST_GUILESS_MAIN(TestDevEngineWorld)
#include "tst_devengineworld.moc"
