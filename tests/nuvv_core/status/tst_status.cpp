/*
 * Checks how a single contact status is read from the engine and put into words, and how StatusSet
 * merges the statuses of a contact's resources into one. The statuses come mostly from
 * resourceStatus(), which fills a simulated engine object and wraps it, and are then fed to
 * StatusSet::update() in order of time. The simulated world is reset before each test and the
 * clock after it, because both are shared state. Tests on capability versions also need an
 * initialized factory, since the versions are compared with those of this client.
 */
#include "testmain.h"
#include "signedin.h"
#include "factory.h"
#include "talk/status.h"
#include "talk/statusset.h"
#include "talk/talk.h"
#include "util/clock.h"
#include "util/formatting.h"

#include "nuvv/sim.h"
#include "sim/datetime.h"
#include "sim/jid.h"
#include "sim/status.h"

#include <QLocale>

#include <ctime>

using talk::Status;
using talk::StatusSet;

namespace {

// The bare address, without a resource. The two constants below add one after a slash, so all
// three belong to the same contact.
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString annaDesk = anna + QStringLiteral("/desk");
const QString annaPhone = anna + QStringLiteral("/phone");
// 8:00 UTC is 1:30 PM in the time zone set by initTestCase(), so times a few hours earlier still
// fall on the same local day.
const QDateTime morning(QDate(2026, 3, 4), QTime(8, 0), Qt::UTC);

// The keys of a status's version table: 0 and single bits. 0 is an entry of its own, and 0x8 is
// not among them.
const QList<int> allCapabilities = {0, 0x1, 0x2, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};

// A resource's status as the engine reports it; `versions` lists the capability
// versions that are not 1.
Status resourceStatus(const QString& jid, int presence, const QDateTime& timestamp, int capabilities = 0,
                      const QHash<int, int>& versions = {}, const QString& message = QString(),
                      const QDateTime& lastOnMobile = QDateTime())
{
    // Lives only until the return, while the Status made from it is used long after, so the Status
    // must have taken over what it needs by then.
    nuvv::sim::Status engine;
    // An empty address is left unset altogether, which is how statusWithoutJidIsIgnored() gets a
    // status that belongs to no resource.
    if (!jid.isEmpty())
        engine.setJid(nuvv::sim::jid(jid).get());
    engine.setPresence(presence, 0);
    engine.setMessage(message.toUtf8().constData());
    engine.setTimestamp(nuvv::sim::time(timestamp).get());
    engine.setLastOnMobile(nuvv::sim::time(lastOnMobile).get());
    engine.setCapabilities(capabilities);
    // Sets a version for each key, with 1 where the caller gave none, so a test has to name only
    // the versions that differ.
    for (int capability : allCapabilities)
        engine.setCapabilityVersion(capability, versions.value(capability, 1));
    return Status(&engine);
}

// A status whose presence and times only are set, for the presence texts.
Status timedStatus(int presence, const QString& message, const QDateTime& timestamp, const QDateTime& lastOnMobile)
{
    // The argument order differs from resourceStatus(): the message comes before the two times.
    // Capabilities are 0, so none of them can influence the text.
    return resourceStatus(annaDesk, presence, timestamp, 0, {}, message, lastOnMobile);
}

// The versions the simulated engine of the test gives this client: 1 for every
// capability it announces, 0 for the others.
QHash<int, int> localVersions()
{
    QHash<int, int> versions;
    for (int capability : allCapabilities)
        versions.insert(capability, Status::localCapabilities().contains(capability) ? 1 : 0);
    return versions;
}

} // namespace

class TestStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Half-hour offset, no daylight saving: local dates differ from UTC dates in
        // the evening.
        qputenv("TZ", QByteArrayLiteral("Asia/Kolkata"));
        // Makes the C library take up the new TZ value, which it may have read before.
        tzset();
        // The expected texts below contain American dates and times. Checking the locale here
        // makes a wrong environment fail at once, and Qt Test then skips the other tests.
        QCOMPARE(QLocale::system().name(), QStringLiteral("en_US"));
    }

    // Runs before each test and each data row. Versions set with setFeatureVersion() would
    // otherwise carry over into later tests.
    void init() { nuvv::sim::resetWorld(); }
    // Done here and not at the end of the tests, because a failing check returns early and would
    // leave the clock fixed.
    void cleanup() { Clock::resetForTest(); }

    void withoutEngineStatus()
    {
        const Status status;
        QCOMPARE(status.presence(), 0);
        QVERIFY(status.isOffline());
        // This is the sum of the nine bits listed in localCapabilities(): a status not read from
        // the engine claims the capabilities of this client.
        QCOMPARE(status.capabilities(), 0xEC71);
        QCOMPARE(status.jid(), QString());
        QVERIFY(!status.timestamp().isValid());
        QVERIFY(!status.lastOnMobile().isValid());
        // Without an engine wrapper every version stays 0.
        const QHash<int, int> versions = status.capabilityVersions();
        QCOMPARE(versions.size(), allCapabilities.size());
        // The default of -1 keeps a missing key apart from a stored 0; the table must have an
        // entry for each key even without an engine.
        for (int capability : allCapabilities)
            QCOMPARE(versions.value(capability, -1), 0);
        QVERIFY(status.toJson().isEmpty());
    }

    // Once the factory is initialized, a status made from presence and text takes its versions
    // from the engine: 3 as set here for 0x40, 1 for the announced 0x800 and 0 for 0x80, which
    // this client does not announce.
    void withoutEngineStatusTakesThisClientsVersions()
    {
        const auto factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        nuvv::sim::setFeatureVersion(0x40, 3);
        const Status status(4, QStringLiteral("in a meeting"));
        QCOMPARE(status.presence(), 4);
        QCOMPARE(status.message(), QStringLiteral("in a meeting"));
        QCOMPARE(status.capabilityVersions().value(0x40), 3);
        QCOMPARE(status.capabilityVersions().value(0x800), 1);
        QCOMPARE(status.capabilityVersions().value(0x80), 0);
    }

    void fromEngineStatus()
    {
        const QDateTime mobile = morning.addSecs(-3600);
        // 0x4321 includes 0x100 and 0x200, which this client does not announce itself; the mask
        // must come through unfiltered. Only 0x40 gets a version other than 1, and the check mark
        // tests the way through UTF-8.
        const Status status = resourceStatus(annaDesk, 2, morning, 0x4321, {{0x40, 7}}, QStringLiteral("brb ✓"), mobile);
        QCOMPARE(status.jid(), annaDesk);
        QCOMPARE(status.bareJid(), anna);
        QCOMPARE(status.presence(), 2);
        QCOMPARE(status.message(), QStringLiteral("brb ✓"));
        QCOMPARE(status.timestamp(), morning);
        QCOMPARE(status.lastOnMobile(), mobile);
        QCOMPARE(status.capabilities(), 0x4321);
        QCOMPARE(status.capabilityVersions().value(0x40), 7);
        QCOMPARE(status.capabilityVersions().value(0x8000), 1);
        QCOMPARE(status.capabilityVersions().size(), allCapabilities.size());
    }

    // A peer's status text of megabytes is cut as it arrives.
    void longMessageFromEngineIsBounded()
    {
        const Status status = resourceStatus(annaDesk, 2, morning, 0, {}, QString(1024 * 1024, QLatin1Char('m')));
        // The ellipsis counts towards the limit: maxPeerTextLength - 1 letters plus one character
        // make exactly the longest text allowed.
        QCOMPARE(status.message(), QString(Util::maxPeerTextLength - 1, QLatin1Char('m')) + QChar(0x2026));
    }

    // The bare address is what stands before the slash. When nothing stands before it, the text is
    // kept whole instead of becoming empty.
    void setJid_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QString>("bare");
        QTest::newRow("with resource") << annaDesk << anna;
        QTest::newRow("bare") << anna << anna;
        QTest::newRow("only a resource") << QStringLiteral("/desk") << QStringLiteral("/desk");
    }
    void setJid()
    {
        QFETCH(QString, jid);
        Status status;
        // Copied before the change to show that a Status behaves as a value: setting the address
        // on one must not reach the other.
        const Status copy = status;
        status.setJid(jid);
        QCOMPARE(status.jid(), jid);
        QTEST(status.bareJid(), "bare");
        QCOMPARE(copy.jid(), QString());
    }

    // The name and the offline flag do not go together: 7 has a name of its own yet counts as
    // offline, and numbers outside 0 to 8 have no name and count as offline too.
    void presenceNames_data()
    {
        QTest::addColumn<int>("presence");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("offline");
        QTest::newRow("0") << 0 << "Offline" << true;
        QTest::newRow("1") << 1 << "Offline" << true;
        QTest::newRow("2") << 2 << "Away" << false;
        QTest::newRow("3") << 3 << "Away" << false;
        QTest::newRow("4") << 4 << "Busy" << false;
        QTest::newRow("5") << 5 << "Available" << false;
        QTest::newRow("6") << 6 << "Available" << false;
        QTest::newRow("7") << 7 << "Invisible" << true;
        QTest::newRow("8") << 8 << "Available" << false;
        QTest::newRow("9") << 9 << "" << true;
        QTest::newRow("-1") << -1 << "" << true;
    }
    void presenceNames()
    {
        QFETCH(int, presence);
        QTEST(Status::presenceName(presence), "name");
        QTEST(Status(presence, QString()).isOffline(), "offline");
    }

    void presenceText_data()
    {
        const QDateTime earlier = morning.addSecs(-2 * 3600); // 11:30 AM local
        const QDateTime later = morning.addSecs(-3600); // 12:30 PM local
        const QString message = QStringLiteral("gone fishing");
        const QDateTime none;

        QTest::addColumn<Status>("status");
        // Two independent bits: 0x1 prefers the contact's message to the name of the presence, and
        // 0x2 adds the note on call forwarding, which matters for offline statuses only.
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("text");
        QTest::newRow("available, message preferred")
            << timedStatus(5, message, earlier, later) << 0x1 << message;
        QTest::newRow("available, name") << timedStatus(5, message, earlier, later) << 0 << "Available";
        QTest::newRow("available, empty message") << timedStatus(5, QString(), none, none) << 0x1 << "Available";
        QTest::newRow("away, forwarding ignored") << timedStatus(2, QString(), none, none) << 0x2 << "Away";
        QTest::newRow("offline, last seen replaces the message")
            << timedStatus(0, message, earlier, later) << 0x1 << "Last seen today at 12:30 PM";
        // The times are swapped against the row above, yet the text is the same: the later of the
        // two is shown, whichever field it is in.
        QTest::newRow("offline, later timestamp wins")
            << timedStatus(1, QString(), later, earlier) << 0 << "Last seen today at 12:30 PM";
        QTest::newRow("offline, no mobile time, forwarding")
            << timedStatus(0, QString(), earlier, none) << 0x2 << "Offline - with call forwarding";
        // The status has a timestamp, but without a time on mobile there is no "last seen" text,
        // so the plain name remains.
        QTest::newRow("offline, no mobile time") << timedStatus(0, QString(), earlier, none) << 0 << "Offline";
        QTest::newRow("offline, message kept without times")
            << timedStatus(0, message, none, none) << 0x1 << message;
        QTest::newRow("invisible, last seen")
            << timedStatus(7, QString(), earlier, earlier) << 0 << "Last seen today at 11:30 AM";
        QTest::newRow("unknown presence takes the offline branch")
            << timedStatus(9, QString(), none, none) << 0x2 << "Offline - with call forwarding";
    }
    void presenceText()
    {
        QFETCH(Status, status);
        QFETCH(int, options);
        // Fixes the present at 1:30 PM local time, so that the times in the rows count as today.
        Clock::setForTest(morning);
        QTEST(status.presenceText(options), "text");
    }

    void lastSeenText_data()
    {
        // 01:30 on Thursday 5 March in local time.
        const QDateTime now(QDate(2026, 3, 4), QTime(20, 0), Qt::UTC);
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        // 3600 - 37 seconds back is 12:30:37 AM local time; the seconds are dropped, not rounded.
        QTest::newRow("today") << now << now.addSecs(-3600 + 37) << "Last seen today at 12:30 AM";
        // Two hours back is 18:00 UTC on the same UTC date, but 11:30 PM on 4 March locally.
        // Comparing UTC dates would wrongly give "today".
        QTest::newRow("yesterday by local date, same day in UTC")
            << now << now.addSecs(-2 * 3600) << "Last seen yesterday at 11:30 PM";
        QTest::newRow("three days ago") << now << now.addDays(-3) << "Last seen Monday at 1:30 AM";
        QTest::newRow("six days ago") << now << now.addDays(-6) << "Last seen Friday at 1:30 AM";
        // Seven days back is a Thursday like the present day, so a weekday name would be
        // ambiguous. From here on the date is shown, while six days back still gives the name.
        QTest::newRow("seven days ago") << now << now.addDays(-7) << "Last seen 2/26/26 at 1:30 AM";
        QTest::newRow("eight days ago") << now << now.addDays(-8) << "Last seen 2/25/26 at 1:30 AM";
        // A time ahead of the clock gets its weekday and no word of its own. The text equals that
        // of six days ago, as both days are Fridays.
        QTest::newRow("tomorrow") << now << now.addDays(1) << "Last seen Friday at 1:30 AM";
        QTest::newRow("invalid") << now << QDateTime() << "";
    }
    void lastSeenText()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, time);
        Clock::setForTest(now);
        QTEST(Status::lastSeenText(time), "text");
    }

    void lastSeenDayInTheApplicationLanguage()
    {
        const QDateTime now(QDate(2026, 3, 4), QTime(20, 0), Qt::UTC);
        Clock::setForTest(now);
        Factory factory;
        factory.setLocale(QLocale(QLocale::German, QLocale::Germany));
        // The day follows the application language, the clock the system's format.
        QCOMPARE(Status::lastSeenText(now.addDays(-3)), QStringLiteral("Last seen Montag at 1:30 AM"));
        // Beyond the weekday range the date also follows the application language, while the time
        // keeps the system's form with AM.
        QCOMPARE(Status::lastSeenText(now.addDays(-8)), QStringLiteral("Last seen 25.02.26 at 1:30 AM"));
        // lastSeenText() is static and finds the language without being given the factory, so a
        // language left in place could change the weekday names in later tests.
        factory.setLocale(QLocale::system());
    }

    void localCapabilities()
    {
        const QList<int> expected = {0x40, 0x20, 0x800, 0x4000, 0x400, 0x10, 0x1, 0x2000, 0x8000};
        QCOMPARE(Status::localCapabilities(), expected);
        // Rebuilds the mask from the list, so that a capability added to one but not to the other
        // makes the test fail.
        int mask = 0;
        for (int capability : expected)
            mask |= capability;
        QCOMPARE(mask, Status::localCapabilityMask);
    }

    // A default status has no address, so it is kept as the shown status but adds no resource. The
    // set's capabilities are therefore 0, although the status itself reports those of this client.
    void setFromDefaultStatusMergesNothing()
    {
        const StatusSet set{Status()};
        QVERIFY(set.resources().isEmpty());
        QVERIFY(set.isOffline());
        QCOMPARE(set.status().presence(), 0);
        QCOMPARE(set.capabilities(), 0u);
        QVERIFY(!set.hasVersionMismatch());
        for (int capability : allCapabilities) {
            QCOMPARE(set.compareCapabilityVersion(capability), 0);
            QCOMPARE(set.capabilityVersionRange(capability), qMakePair(0u, 0u));
        }
    }

    void statusWithoutJidIsIgnored()
    {
        StatusSet set(resourceStatus(annaDesk, 5, morning));
        // update() returns whether anything changed. Its second argument says whether the status
        // is the user's own; neither setting lets a status without an address through, online or
        // offline.
        QVERIFY(!set.update(resourceStatus(QString(), 4, morning.addSecs(60)), false));
        QVERIFY(!set.update(resourceStatus(QString(), 0, morning.addSecs(60)), true));
        QCOMPARE(set.status().presence(), 5);
        QCOMPARE(set.resources().keys(), QList<QString>{annaDesk});
    }

    void twoResources()
    {
        const Status desk = resourceStatus(annaDesk, 5, morning, 0x1);
        const Status phone = resourceStatus(annaPhone, 2, morning.addSecs(60), 0x100, {}, QStringLiteral("on the go"));
        StatusSet set(desk);
        QVERIFY(!set.isOffline());
        QVERIFY(set.hasDesktopResource());
        QVERIFY(!set.hasMobileResource());

        QVERIFY(set.update(phone, false));
        QCOMPARE(set.resources().size(), 2);
        // The shown status is the one that came last, while the capabilities are those of all
        // resources together: 0x1 | 0x100 = 0x101.
        QCOMPARE(set.status().jid(), annaPhone);
        QCOMPARE(set.capabilities(), 0x101u);
        QVERIFY(set.hasMobileResource());
        QVERIFY(set.hasDesktopResource());
        QVERIFY(!set.isMobileOnly());

        // The phone goes offline: its entry goes, the shown status stays.
        QVERIFY(set.update(resourceStatus(annaPhone, 0, morning.addSecs(120)), false));
        QCOMPARE(set.resources().keys(), QList<QString>{annaDesk});
        // The offline notice of one resource does not become the shown status while another is
        // online. What stays is the phone's earlier "away", not the status of the desk.
        QCOMPARE(set.status().presence(), 2);
        QCOMPARE(set.status().message(), QStringLiteral("on the go"));
        QVERIFY(!set.hasMobileResource());
        QCOMPARE(set.capabilities(), 0x1u);

        // The last resource goes offline: the offline status is shown.
        QVERIFY(set.update(resourceStatus(annaDesk, 1, morning.addSecs(180)), false));
        QVERIFY(set.resources().isEmpty());
        QCOMPARE(set.status().presence(), 1);
        QVERIFY(set.isOffline());
        QVERIFY(!set.hasDesktopResource());
    }

    void mobileOnly()
    {
        // 0x200 by itself marks a resource as mobile, just as 0x100 does in the test above.
        StatusSet set(resourceStatus(annaPhone, 8, morning, 0x200));
        QVERIFY(set.isMobileOnly());
        QVERIFY(!set.isOffline());
    }

    // The bit 0x4000 overrules the presence: the status still says 5, but the set as a whole
    // counts as offline.
    void offlineCapabilityMakesTheContactOffline()
    {
        const StatusSet set(resourceStatus(annaDesk, 5, morning, 0x4000));
        QCOMPARE(set.status().presence(), 5);
        QVERIFY(set.isOffline());
    }

    void identicalUpdateChangesNothing()
    {
        StatusSet set(resourceStatus(annaDesk, 5, morning, 0x1, {}, QStringLiteral("hi")));
        QVERIFY(!set.update(resourceStatus(annaDesk, 5, morning, 0x1, {}, QStringLiteral("hi")), false));
        // Even from another resource, with other capabilities.
        QVERIFY(!set.update(resourceStatus(annaPhone, 5, morning, 0x100, {}, QStringLiteral("hi")), false));
        // The update is dropped before the merge, so the phone is not even entered as a resource.
        // What counts is presence, message and times, not the address or the capabilities.
        QCOMPARE(set.resources().size(), 1);
        QVERIFY(!set.hasMobileResource());
        // A new message is a change.
        QVERIFY(set.update(resourceStatus(annaDesk, 5, morning, 0x1, {}, QStringLiteral("ho")), false));
    }

    void lastOnMobileAloneIsAChange()
    {
        StatusSet set(resourceStatus(annaDesk, 0, morning));
        QVERIFY(!set.lastOnMobile().isValid());
        const QDateTime onMobile = morning.addSecs(-600);
        // Only the time on mobile differs from the first status, and that is enough. The same
        // values from the phone are then no change, since the address is not compared.
        QVERIFY(set.update(resourceStatus(annaDesk, 0, morning, 0, {}, QString(), onMobile), false));
        QCOMPARE(set.lastOnMobile(), onMobile);
        QVERIFY(!set.update(resourceStatus(annaPhone, 0, morning, 0, {}, QString(), onMobile), false));
    }

    void ownStatusBits()
    {
        // A resource seen for the first time keeps its mobile bits.
        StatusSet own(resourceStatus(annaDesk, 5, morning, 0x301));
        // The later timestamp is needed: presence and message are the same, so with an equal time
        // the update would be dropped as identical. The other updates here step forward by a
        // second for the same reason.
        QVERIFY(own.update(resourceStatus(annaPhone, 5, morning.addSecs(1), 0x300), true));
        QCOMPARE(own.capabilities(), 0x301u);
        QVERIFY(own.isMobileOnly());

        // Known resources lose them.
        QVERIFY(own.update(resourceStatus(annaDesk, 5, morning.addSecs(2), 0x303), true));
        QVERIFY(own.update(resourceStatus(annaPhone, 5, morning.addSecs(3), 0x300), true));
        // The bits 0x300 are taken from a resource that is already known: the desk's 0x303 becomes
        // 0x3 and the phone's 0x300 becomes 0, which together give 0x3.
        QCOMPARE(own.capabilities(), 0x3u);
        QVERIFY(own.hasDesktopResource());
        QVERIFY(!own.hasMobileResource());

        // A contact's known resource keeps them.
        StatusSet contact(resourceStatus(annaDesk, 5, morning, 0x1));
        QVERIFY(contact.update(resourceStatus(annaDesk, 5, morning.addSecs(1), 0x301), false));
        // The same change of mask as for a known resource of one's own, but with false as second
        // argument the bits 0x300 survive and make the contact mobile only.
        QVERIFY(contact.isMobileOnly());
    }

    void ownOfflineIsAlwaysShown()
    {
        StatusSet own(resourceStatus(annaDesk, 5, morning));
        QVERIFY(own.update(resourceStatus(annaPhone, 5, morning.addSecs(1)), true));
        QVERIFY(own.update(resourceStatus(annaPhone, 0, morning.addSecs(2)), true));
        QCOMPARE(own.resources().keys(), QList<QString>{annaDesk});
        // The desk is still online, yet the offline status is shown. For a contact, as in
        // twoResources(), the earlier status would have stayed.
        QCOMPARE(own.status().presence(), 0);
    }

    void sameMaskKeepsVersions()
    {
        // Supplies this client's versions, against which hasVersionMismatch() compares. The local
        // variable keeps the factory alive to the end of the test.
        const auto factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        StatusSet set(resourceStatus(annaDesk, 5, morning, 0x1, localVersions()));
        QVERIFY(!set.hasVersionMismatch());
        QHash<int, int> newer = localVersions();
        newer.insert(0x40, 2);
        // Same mask: the versions announced earlier stay.
        QVERIFY(set.update(resourceStatus(annaDesk, 2, morning.addSecs(1), 0x1, newer), false));
        QVERIFY(!set.hasVersionMismatch());
        // The update itself was taken, as the presence changed, but the version 2 it brought for
        // 0x40 was not. Only a different mask makes the set read the versions again.
        QCOMPARE(set.capabilityVersionRange(0x40), qMakePair(1u, 1u));
        // A new mask takes the new versions.
        QVERIFY(set.update(resourceStatus(annaDesk, 5, morning.addSecs(2), 0x3, newer), false));
        QVERIFY(set.hasVersionMismatch());
        QCOMPARE(set.capabilityVersionRange(0x40), qMakePair(2u, 2u));
    }

    void versionMismatch()
    {
        const auto factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        // This client now has version 3 of 0x40. The table below starts from localVersions(),
        // which says 1, so it must be raised to 3 as well to match.
        nuvv::sim::setFeatureVersion(0x40, 3);
        QHash<int, int> matching = localVersions();
        matching.insert(0x40, 3);

        StatusSet set(resourceStatus(annaDesk, 5, morning, 0x1, matching));
        QVERIFY(!set.hasVersionMismatch());
        QCOMPARE(set.compareCapabilityVersion(0x40), 0);
        // Every capability key gets an entry once a resource is merged.
        for (int capability : allCapabilities)
            QCOMPARE(set.capabilityVersionRange(capability).first, uint(matching.value(capability)));

        // An older resource next to the matching one: still compatible.
        QHash<int, int> older = matching;
        older.insert(0x40, 0);
        QVERIFY(set.update(resourceStatus(annaPhone, 5, morning.addSecs(1), 0x100, older), false));
        QVERIFY(set.hasVersionMismatch());
        // The range spans all resources: 0 from the phone and 3 from the desk. It includes this
        // client's 3, so the comparison gives 0, although a mismatch is reported because one
        // resource differs.
        QCOMPARE(set.capabilityVersionRange(0x40), qMakePair(0u, 3u));
        QCOMPARE(set.compareCapabilityVersion(0x40), 0);

        // Only the older one left.
        QVERIFY(set.update(resourceStatus(annaDesk, 0, morning.addSecs(2)), false));
        // With the desk gone the range shrinks to 0 and 0, all below this client's 3, hence -1.
        QCOMPARE(set.compareCapabilityVersion(0x40), -1);

        // Only a newer one.
        QHash<int, int> newer = matching;
        newer.insert(0x40, 5);
        StatusSet other(resourceStatus(annaDesk, 5, morning, 0x1, newer));
        QVERIFY(other.hasVersionMismatch());
        // The only resource has version 5, so the range lies above this client's 3 and gives 1.
        // The comparison is made for one capability at a time: 0x1 still matches.
        QCOMPARE(other.compareCapabilityVersion(0x40), 1);
        QCOMPARE(other.compareCapabilityVersion(0x1), 0);
    }
};

NUVV_TEST_GUILESS_MAIN(TestStatus)
#include "tst_status.moc"
