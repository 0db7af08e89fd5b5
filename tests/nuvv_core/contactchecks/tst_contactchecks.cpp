/*
 * Checks the names, status texts and permissions that the client's factory derives from contact
 * lists, accounts and presences. One sign-in to a simulated engine serves the whole class:
 * initTestCase() waits for the login's lists, then plays its own contacts, roster and privacy list
 * through the engine session. The tests read the results through the shared factory, so what one
 * test sets, such as accounts or statuses, stays until another replaces it. The last test names
 * conversations from pool threads while the application thread keeps changing the same data.
 */
#include "accountscontroller.h"
#include "backend/account.h"
#include "clientservices.h"
#include "signedin.h"
#include "statuscontroller.h"
#include "support/core/enginestatus.h"
#include "support/talk/conversationsfetch.h"
#include "talk/conversation.h"
#include "talk/talk.h"
#include "testmain.h"

#include "nuvv/italk.h"
#include "sim/addressbookitem.h"
#include "sim/contactinfo.h"
#include "sim/conversation.h"
#include "sim/list.h"
#include "sim/privacylistitem.h"
#include "sim/rosteritem.h"

#include <QAtomicInt>
#include <QDir>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using NuvvTest::presence;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");
const QString dora = QStringLiteral("dora@talk.zubbapp.example");
const QString group = QStringLiteral("team@conference.talk.zubbapp.example");
// Known by their accounts only.
const QString gus = QStringLiteral("gus@talk.zubbapp.example");
const QString hal = QStringLiteral("hal@talk.zubbapp.example");
const QString ivy = QStringLiteral("ivy@talk.zubbapp.example");
const QString jo = QStringLiteral("jo@talk.zubbapp.example");
const QString kim = QStringLiteral("kim@talk.zubbapp.example");

constexpr qint64 megabyte = 1048576;

// One contact field as code and text. The rows below show the codes at work: 1 is the first name,
// 3 the last name, 4 the display name and 8 a phone number.
struct NamedField
{
    int code;
    const char* value;
};

// A template because contact infos and address book items are both filled this way; all it needs
// from the item is addField().
template<typename Item>
void fill(Item& item, const QList<NamedField>& fields)
{
    for (const NamedField& named : fields) {
        nuvv::sim::Field field;
        field.setCode(named.code);
        field.setType(1);
        field.setValue(named.value);
        item.addField(&field);
    }
}

// The item has to outlive this call, so it comes from the heap; callers put it straight into a
// roster list.
nuvv::sim::RosterItem* rosterItem(const QString& jid, int state, bool pending = false)
{
    auto* item = new nuvv::sim::RosterItem;
    item->setJid(nuvv::sim::jid(jid).get());
    item->setGroup("Friends");
    item->setSubscriptionState(state);
    item->setPending(pending);
    return item;
}

// An affiliation of 0 marks a member that group naming skips; the tests use 1 and 2 for members
// that count.
nuvv::sim::Participant* participant(const QString& jid, int affiliation)
{
    return new nuvv::sim::Participant(new nuvv::sim::Jid(jid.toUtf8().constData()), affiliation);
}

} // namespace

class TestContactChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Recording has to be on before namesFromPoolThreads() looks at the calls, and the world
        // is reset before the sign-in so that the session starts from a clean state.
        nuvv::sim::recordEngineCalls(true);
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_talk = m_factory->talk();
        m_engine = NuvvTest::newestEngineSession();
        // The login's own lists would replace what the test puts in.
        QSignalSpy addressBook(m_talk, &talk::Talk::addressBookReceived);
        QSignalSpy contactInfos(m_talk, &talk::Talk::contactInfoReceived);
        // The wait also runs the event loop that delivers the lists. A list that came in before
        // the spies were set up would not count, and the check would fail after ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!addressBook.isEmpty() && !contactInfos.isEmpty(), 10000);

        setContactInfo(anna, {{4, "Anna"}});
        setContactInfo(bob, {{1, "bob"}});
        setContactInfo(carl, {{3, "Carlsson"}});
        // Dora covers trimming and a display name of spaces only, which must not win over her
        // first and last name.
        setContactInfo(dora, {{1, "  Dora "}, {3, " Diaz  "}, {4, "   "}});
        // This entry's id is the bare number, while Erin's is a full address with her number in
        // field 8. The two therefore reach contactNames() by different ways.
        setAddressBookItem(QStringLiteral("4915550000"), {{4, "Bare number"}});
        setAddressBookItem(QStringLiteral("erin@talk.zubbapp.example"), {{4, "Erin"}, {8, "4930777"}});

        nuvv::sim::List roster;
        roster.append(rosterItem(anna, 3));
        roster.append(rosterItem(bob, 3));
        // Carl is both pending and blocked, so he shows which of the two is reported first. Dora
        // is a normal roster contact who is blocked, so her refusals come from the block alone.
        roster.append(rosterItem(carl, 1, true));
        roster.append(rosterItem(dora, 3));
        m_engine->rosterReceived(&roster, nullptr, nullptr, 10);

        nuvv::sim::List privacy;
        auto* blockedCarl = new nuvv::sim::PrivacyListItem;
        blockedCarl->setJid(carl.toUtf8().constData());
        blockedCarl->setAction(2);
        privacy.append(blockedCarl);
        auto* blockedDora = new nuvv::sim::PrivacyListItem;
        blockedDora->setJid(dora.toUtf8().constData());
        blockedDora->setAction(2);
        privacy.append(blockedDora);
        m_engine->privacyListReceived(&privacy, 11);

        // Builds are applied as they finish, so an older one may land last: build again
        // until Erin is in.
        const bool erinFound = QTest::qWaitFor(
            [this] {
                // Finding Erin by her number proves that a finished build has read the entry added
                // above. Each failed round starts another build and lets events run for 100 ms
                // before the next look.
                if (m_factory->phoneInfoForNumber(QStringLiteral("4930777")).id() == "erin@talk.zubbapp.example")
                    return true;
                m_factory->rebuildPhoneBook();
                QTest::qWait(100);
                return false;
            },
            10000);
        QVERIFY(erinFound);
        QVERIFY(m_files.isValid());
    }
    // m_talk was taken from the factory and must not be used after this.
    void cleanupTestCase() { m_factory.reset(); }

    void contactNames_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QString>("name");
        // First and last name are trimmed and joined with one space even if one is missing, hence
        // "bob " and " Carlsson". Without any name the part before the @ stands, so "zed@..."
        // gives "zed". A number is looked up in the phone book first, with or without the leading
        // plus.
        QTest::newRow("display name") << anna << "Anna";
        QTest::newRow("first name only") << bob << "bob ";
        QTest::newRow("last name only") << carl << " Carlsson";
        QTest::newRow("trimmed names, blank display name") << dora << "Dora Diaz";
        QTest::newRow("unknown") << "zed@talk.zubbapp.example" << "zed";
        QTest::newRow("number in the phone book") << "+4930777@talk.zubbapp.example" << "Erin";
        QTest::newRow("number under the bare number") << "4915550000@talk.zubbapp.example" << "Bare number";
        QTest::newRow("unknown number") << "4912345@talk.zubbapp.example" << "4912345";
    }
    void contactNames()
    {
        QFETCH(QString, jid);
        QTEST(m_factory->conversationDisplayName(jid), "name");
    }

    // Without a name from the contact lists, the account's own names stand, then the
    // user name.
    void accountNames_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QString>("name");
        QTest::newRow("first and last") << gus << "Gus Grey";
        QTest::newRow("first only") << hal << "Hal ";
        QTest::newRow("last only") << ivy << " Ives";
        QTest::newRow("trimmed") << jo << "Jo Jay";
        // Both of Kim's names are empty once trimmed. Joining them anyway would show a single
        // space, so the user name has to step in.
        QTest::newRow("blank names give the user name") << kim << "kim";
        QTest::newRow("contact's display name first") << anna << "Anna";
        QTest::newRow("contact's first name first") << bob << "bob ";
        QTest::newRow("no account") << "zed@talk.zubbapp.example" << "zed";
    }
    void accountNames()
    {
        QFETCH(QString, jid);
        QFETCH(QString, name);
        // Anna and Bob get accounts with other names here, so their rows fail if an account ever
        // wins over the contact lists.
        setAccounts({{gus, "Gus", "Grey"}, {hal, "Hal", ""}, {ivy, "", "Ives"}, {jo, "  Jo ", " Jay  "},
                     {kim, "  ", " "}, {anna, "Other", "Name"}, {bob, "Other", "Name"}});
        QCOMPARE(m_factory->conversationDisplayName(jid), name);
        // Naming by address and naming by conversation object have to agree.
        QCOMPARE(m_factory->conversationDisplayName(talk::Conversation(jid)), name);
    }
    void groupNamesFromAccounts()
    {
        setAccounts({{gus, "Gus", "Grey"}, {hal, "Hal", ""}, {kim, "", ""}});
        nuvv::sim::Conversation conversation;
        conversation.setJid(nuvv::sim::jid(group).get());
        // The members go in unsorted, and the expected text is sorted and joined by bare commas.
        // Hal's missing last name leaves the space before the second comma, and Kim has no names,
        // so her user name is used.
        for (const QString& member : {hal, kim, gus})
            conversation.participantList()->append(participant(member, 1));
        QCOMPARE(m_factory->conversationDisplayName(talk::Conversation(&conversation)), QStringLiteral("Gus Grey,Hal ,kim"));
        // The models' seam names the group from the members it was given, not from the engine's record.
        QCOMPARE(ClientServices::displayName(talk::Conversation(&conversation), QString()),
                 QStringLiteral("Gus Grey,Hal ,kim"));
    }

    void groupNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("participants");
        QTest::addColumn<QList<int>>("affiliations");
        QTest::addColumn<QString>("shown");
        QTest::newRow("named") << "Team" << QStringList{anna, bob} << QList<int>{1, 1} << "Team";
        QTest::newRow("sorted without case") << "" << QStringList{bob, anna} << QList<int>{1, 1} << "Anna,bob ";
        // Only the first three participants are looked at: the own user is skipped, Carl is
        // skipped for affiliation 0, Anna is taken, and Bob in fourth place is not reached. The
        // result is "Anna", not "Anna,bob ".
        QTest::newRow("own and unaffiliated skipped, fourth never looked at")
            << "" << QStringList{me, carl, anna, bob} << QList<int>{1, 0, 2, 1} << "Anna";
        QTest::newRow("nobody qualifies") << "" << QStringList{me, carl} << QList<int>{1, 0} << "Empty chat";
        // The missing participants outweigh the group's name: "Team" is set, yet "Empty chat" is
        // shown.
        QTest::newRow("no participants") << "Team" << QStringList{} << QList<int>{} << "Empty chat";
    }
    void groupNames()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, participants);
        QFETCH(QList<int>, affiliations);
        nuvv::sim::Conversation engine;
        engine.setJid(nuvv::sim::jid(group).get());
        engine.setName(name.toUtf8().constData());
        // Both lists are read by the same index, so a row needs as many affiliations as
        // participants.
        for (int i = 0; i < participants.size(); ++i)
            engine.participantList()->append(participant(participants.at(i), affiliations.at(i)));
        const talk::Conversation conversation(&engine);
        QTEST(m_factory->conversationDisplayName(conversation), "shown");
    }

    void statusTexts_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QString>("text");
        // The rows follow the order of precedence: pending, blocked, not a friend, the contact's
        // own message, and last the word for the presence. Carl meets the first two conditions and
        // gets the text of the first.
        QTest::newRow("pending and blocked") << carl << "Contact request sent - waiting for approval";
        QTest::newRow("blocked") << dora << "Tools - Settings -> Blocked contacts for unblocking";
        QTest::newRow("not a friend") << "zed@talk.zubbapp.example" << "You need to be friends to see the user's status";
        QTest::newRow("message wins") << anna << "gone fishing";
        QTest::newRow("presence word") << bob << "Busy";
    }
    void statusTexts()
    {
        QFETCH(QString, jid);
        // The presences belong to a resource, "/desk", while the text is asked for by the bare
        // address. Anna's message also has to lose its line break and extra spaces to become "gone
        // fishing"; Bob has none, so presence 4 gives "Busy".
        m_factory->statusController()->updateStatuses(
            {presence(anna + "/desk", 5, 0, {}, QStringLiteral("  gone \n fishing ")), presence(bob + "/desk", 4)});
        QTEST(m_factory->contactStatusText(jid), "text");
    }

    void shareContact_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("group") << group << true;
        QTest::newRow("friend") << anna << true;
        QTest::newRow("blocked") << dora << false;
    }
    void shareContact()
    {
        QFETCH(QString, jid);
        QFETCH(bool, allowed);
        // The marker shows that a permitted share leaves the caller's error text alone; an empty
        // start value could not tell that from clearing it.
        QString error = QStringLiteral("untouched");
        QCOMPARE(m_factory->canShareContact(jid, &error), allowed);
        QCOMPARE(error, allowed ? QStringLiteral("untouched") : QStringLiteral("Cannot share contact with a blocked contact"));
    }

    void sendFiles_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("presence");
        QTest::addColumn<int>("capabilities");
        QTest::addColumn<int>("transferVersion");
        QTest::addColumn<bool>("lastOnMobile");
        QTest::addColumn<QString>("error");

        // The sizes straddle two limits. 10 MB passes and 25 MB fails the 20 MB one for offline,
        // mobile and group targets; 6 GB, which is 6144 MB, fails the general one of 5 GB.
        const QString offline = "You can only transfer files up to 20.00 MB to an offline contact.";
        const QString mobile = "You can only transfer files up to 20.00 MB to a mobile device.";
        const QString whole = "You can only transfer files up to 5.00 GB.";
        // Contact checks come before file checks. Presence, capabilities and version are set for
        // Anna only, so in the rows for other contacts these columns have no effect.
        QTest::newRow("invalid contact") << "anna@elsewhere.example" << "small" << 0 << 0 << 1 << false
                                         << "Contact is invalid";
        QTest::newRow("blocked") << dora << "small" << 5 << 0 << 1 << false << "Cannot send to a blocked contact";
        QTest::newRow("no roster entry") << "zed@talk.zubbapp.example" << "small" << 5 << 0 << 1 << false
                                         << "Cannot send to a pending contact";
        QTest::newRow("folder") << anna << "." << 5 << 0 << 1 << false << "File cannot be accessed";
        QTest::newRow("missing") << anna << "nothing" << 5 << 0 << 1 << false << "File cannot be accessed";
        QTest::newRow("10 MB offline") << anna << "10m" << 0 << 0 << 1 << false << "";
        QTest::newRow("25 MB offline") << anna << "25m" << 0 << 0 << 1 << false << offline;
        QTest::newRow("25 MB offline, was on mobile") << anna << "25m" << 0 << 0 << 1 << true << mobile;
        // 6 GB breaks the offline limit as well, but the general limit is reported, so it has to
        // be checked first. The same holds for the group row below.
        QTest::newRow("6 GB offline") << anna << "6g" << 0 << 0 << 1 << false << whole;
        QTest::newRow("6 GB online") << anna << "6g" << 5 << 0x4000 << 1 << false << whole;
        QTest::newRow("25 MB desktop, offline bit") << anna << "25m" << 5 << 0x4800 << 1 << false << "";
        // Differs from the row above in the transfer version alone, 2 instead of 1, so the refusal
        // comes from the version and not from the size.
        QTest::newRow("25 MB desktop, newer transfer") << anna << "25m" << 5 << 0x4800 << 2 << false
                                                       << "newer version";
        QTest::newRow("25 MB desktop without offline bit") << anna << "25m" << 5 << 0 << 1 << false << offline;
        // 1 MB is well under 20 MB, so size is not what stops this file: the desktop's
        // capabilities of 0 do. The next row sends the same file to capabilities 0x100 and passes.
        QTest::newRow("1 MB desktop without offline bit") << anna << "1m" << 5 << 0 << 1 << false << offline;
        QTest::newRow("1 MB mobile only") << anna << "1m" << 5 << 0x100 << 1 << false << "";
        QTest::newRow("group 10 MB") << group << "10m" << 0 << 0 << 1 << false << "";
        QTest::newRow("group 25 MB") << group << "25m" << 0 << 0 << 1 << false
                                     << "You can only transfer files up to 20.00 MB in group chats.";
        QTest::newRow("group 6 GB") << group << "6g" << 0 << 0 << 1 << false << whole;
    }
    void sendFiles()
    {
        QFETCH(QString, jid);
        QFETCH(QString, file);
        QFETCH(int, presence);
        QFETCH(int, capabilities);
        QFETCH(int, transferVersion);
        QFETCH(bool, lastOnMobile);
        QFETCH(QString, error);
        StatusController* statuses = m_factory->statusController();
        // Statuses outlive a row. Without clearing, an earlier presence or mobile time of Anna's
        // could decide this one.
        statuses->clear();
        const QDateTime mobileTime = lastOnMobile ? QDateTime::currentDateTimeUtc() : QDateTime();
        // The qualified name is needed because the local int called presence hides the function of
        // that name. The version is passed under key 0x800, and an invalid QDateTime means no time
        // on a mobile.
        statuses->updateStatuses({NuvvTest::presence(anna + "/desk", presence, capabilities, {{0x800, transferVersion}},
                                                     QString(), mobileTime)});

        QString found = QStringLiteral("untouched");
        const bool passed = m_factory->canSendFiles(filePath(file), jid, &found);
        // An empty error column means the file must be accepted. Otherwise the column needs to
        // hold only a part of the message, as "newer version" does.
        QCOMPARE(passed, error.isEmpty());
        if (error.isEmpty())
            QCOMPARE(found, QStringLiteral("untouched"));
        else
            QVERIFY2(found.contains(error), qPrintable(found));
    }

    // Pool threads name conversations while the engine changes the lists; they read the
    // caches only and never call the engine.
    void namesFromPoolThreads()
    {
        // Drops the calls recorded during the sign-in and earlier tests, so the check at the end
        // sees only those made from here on.
        nuvv::sim::clearEngineCalls(m_engine);
        // The list covers contacts, a group, a phone book number and a conference address that
        // nothing here adds, which must still get some name.
        const QStringList jids = {anna, bob, group, QStringLiteral("+4930777@talk.zubbapp.example"),
                                  QStringLiteral("lost@conference.talk.zubbapp.example")};
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        // Counts the jobs still at work and ends the loop below. The jobs hold a reference to it,
        // so this function must not return before they are done.
        QAtomicInt running(8);
        QList<QFuture<void>> jobs;
        for (int thread = 0; thread < 8; ++thread) {
            jobs.append(QtConcurrent::run(&pool, [this, jids, &running] {
                for (int round = 0; round < 300; ++round) {
                    for (const QString& jid : jids) {
                        // A QVERIFY here would only return from the lambda and let the test go on,
                        // so an empty name ends the process instead. Each thread asks for 300
                        // times 5 names.
                        if (m_factory->conversationDisplayName(jid).isEmpty())
                            qFatal("A name came back empty");
                    }
                }
                running.deref();
            }));
        }
        int change = 0;
        // Changes go on for as long as a job is reading, so that reads and writes overlap however
        // fast the threads are.
        while (running.loadAcquire() > 0) {
            const QByteArray name = "Anna " + QByteArray::number(++change);
            setContactInfo(anna, {{4, name.constData()}});
            setAddressBookItem(QStringLiteral("4915550000"), {{4, name.constData()}});
            nuvv::sim::List page;
            auto* conversation = new nuvv::sim::Conversation;
            conversation->setJid(nuvv::sim::jid(group).get());
            conversation->setName(name.constData());
            conversation->participantList()->append(participant(anna, 1));
            page.append(conversation);
            // The versions run 1001, 1002 and so on, which makes each page newer than the one
            // before it.
            NuvvTest::playConversationsAnswer(m_talk, m_engine, &page, 1000 + change);
            // Lets the application thread handle what the changes have queued; without it, queued
            // updates would pile up until after the loop.
            QCoreApplication::processEvents();
        }
        for (QFuture<void>& job : jobs)
            job.waitForFinished();
        const QList<nuvv::sim::EngineCall> calls = nuvv::sim::engineCalls(m_engine);
        // The application thread may call the engine while it applies changes, so calls as such
        // are fine. Only one made from another thread fails the test.
        for (const nuvv::sim::EngineCall& call : calls)
            QVERIFY2(call.fromApplicationThread, qPrintable(call.operation));
        // Puts back the names from initTestCase(), since other tests expect "Anna" and "Bare
        // number".
        setContactInfo(anna, {{4, "Anna"}});
        setAddressBookItem(QStringLiteral("4915550000"), {{4, "Bare number"}});
    }

private:
    struct AccountNames
    {
        QString jid;
        const char* first;
        const char* last;
    };
    // The accounts cache holds these accounts only.
    void setAccounts(const QList<AccountNames>& names)
    {
        // Accounts are keyed by the same address they carry, and names go in untrimmed, so
        // trimming is left to the code under test.
        QHash<QString, Backend::Account> accounts;
        for (const AccountNames& named : names) {
            Backend::Account account(named.jid);
            account.setFirstName(QString::fromUtf8(named.first));
            account.setLastName(QString::fromUtf8(named.last));
            accounts.insert(named.jid, account);
        }
        m_factory->accountsController()->onRequestedAccountsReceived(accounts, ++m_version);
    }
    void setContactInfo(const QString& jid, const QList<NamedField>& fields)
    {
        nuvv::sim::ContactInfo item;
        item.setJid(nuvv::sim::jid(jid).get());
        fill(item, fields);
        // Raising the version with each change keeps it newer than the last, so a repeated change
        // to the same contact is not taken for an old one.
        m_engine->contactInfoChanged(&item, ++m_version);
    }
    void setAddressBookItem(const QString& id, const QList<NamedField>& fields)
    {
        nuvv::sim::AddressBookItem item;
        item.setId(id.toUtf8().constData());
        fill(item, fields);
        m_engine->addressBookItemChanged(&item, ++m_version);
    }

    // Sparse files of the sizes the rows name.
    QString filePath(const QString& name)
    {
        // megabyte is a qint64, so 6144 * megabyte, or 6442450944 bytes, is computed in 64 bits
        // and does not overflow.
        static const QHash<QString, qint64> sizes = {{"small", 100},           {"1m", megabyte},
                                                     {"10m", 10 * megabyte},   {"25m", 25 * megabyte},
                                                     {"6g", 6144 * megabyte}};
        if (name == QLatin1String("."))
            return m_files.path();
        const QString path = m_files.filePath(name);
        // A name without a size, such as "nothing", is never created, which gives the row for a
        // missing file its path. Files made once are reused by later rows.
        if (sizes.contains(name) && !QFile::exists(path)) {
            QFile file(path);
            // resize() sets the length without writing any content, so where the file system
            // supports sparse files even the 6 GB one takes hardly any disk space.
            if (file.open(QIODevice::WriteOnly))
                file.resize(sizes.value(name));
        }
        return path;
    }

    std::unique_ptr<Factory> m_factory;
    talk::Talk* m_talk = nullptr;
    nuvv::ITalk* m_engine = nullptr;
    // The folder and the files in it are removed when the test object is destroyed.
    QTemporaryDir m_files;
    // Shared by accounts, contact infos and address book items. It starts above the 10 and 11 that
    // initTestCase() gives to roster and privacy list, and the first change gets 101.
    quint64 m_version = 100;
};

NUVV_TEST_GUILESS_MAIN(TestContactChecks)
#include "tst_contactchecks.moc"
