/*
 * Feeds the engine's notification callbacks with plain words, XML and system messages and checks
 * which signals talk::Talk emits for each. One signed-in session serves the whole run, so each
 * test builds its own set of spies just before the call, which starts its counts at zero. Most
 * checks follow directly on the call, because the signals are emitted during it. The last test
 * sends through the simulated service instead and has to wait for delivery.
 */
#include "testmain.h"
#include "signedin.h"

#include "nuvv/italk.h"

#include <QSignalSpy>

#include <memory>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");

using SettingsTable = QHash<QString, QString>;

} // namespace

class TestTalkNotifications : public QObject
{
    Q_OBJECT

private:
    // Set up once in initTestCase() and reset in cleanupTestCase(). The two pointers below are
    // borrowed from this session and must not be used after that reset.
    std::unique_ptr<Factory> m_factory;
    talk::Talk* m_talk = nullptr;
    nuvv::ITalk* m_engine = nullptr;

    // Every notification signal of the wrapper, by name.
    struct Spies
    {
        // Counting starts here, so signals caused by earlier tests on the shared session are not
        // included, and neither is anything emitted before the object is built.
        explicit Spies(talk::Talk* talk)
            : balance(talk, &talk::Talk::balanceUpdateNotification)
            , earnings(talk, &talk::Talk::earningsUpdateNotification)
            , earningsDelta(talk, &talk::Talk::earningsDeltaUpdateNotification)
            , network(talk, &talk::Talk::networkUpdateNotification)
            , networkDelta(talk, &talk::Talk::networkDeltaUpdateNotification)
            , userLog(talk, &talk::Talk::userLogUpdateNotification)
            , accountNotifications(talk, &talk::Talk::newAccountNotifications)
            , settings(talk, &talk::Talk::settingsChanged)
            , systemMessages(talk, &talk::Talk::systemMessageReceived)
        {
        }

        // "name x count" for every signal emitted, in a fixed order.
        QStringList emitted() const
        {
            QStringList result;
            // Holds pointers because a QSignalSpy is a QObject and cannot be copied. The order is
            // that of this table, not of emission, so the result does not show which signal came
            // first.
            const QList<QPair<QString, const QSignalSpy*>> all = {
                {"balance", &balance},         {"earnings", &earnings}, {"earningsDelta", &earningsDelta},
                {"network", &network},         {"networkDelta", &networkDelta},
                {"userLog", &userLog},         {"accountNotifications", &accountNotifications},
                {"settings", &settings},       {"systemMessages", &systemMessages},
            };
            for (const auto& entry : all) {
                // Silent signals are left out, so an empty list means that none of the nine was
                // emitted, and an unexpected extra signal makes the comparison fail.
                if (entry.second->count())
                    result.append(QStringLiteral("%1 x%2").arg(entry.first).arg(entry.second->count()));
            }
            return result;
        }

        // One table for each emission, in the order they came, so a test checks the content as
        // well as the number of settings signals.
        QList<SettingsTable> settingsTables() const
        {
            QList<SettingsTable> tables;
            for (const QList<QVariant>& arguments : settings)
                tables.append(arguments.at(0).value<SettingsTable>());
            return tables;
        }

        // Declared in the order of the constructor's initializer list, as members are built in
        // declaration order. A new spy also needs an entry in emitted(), or its signal would go
        // unnoticed there.
        QSignalSpy balance;
        QSignalSpy earnings;
        QSignalSpy earningsDelta;
        QSignalSpy network;
        QSignalSpy networkDelta;
        QSignalSpy userLog;
        QSignalSpy accountNotifications;
        QSignalSpy settings;
        QSignalSpy systemMessages;
    };

private slots:
    void initTestCase()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_talk = m_factory->talk();
        m_engine = NuvvTest::newestEngineSession();
        QVERIFY(m_engine);
    }

    void cleanupTestCase() { m_factory.reset(); }

    // Each known word gives exactly one signal of its own. The longer "delta" words must not set
    // off the signal of the shorter ones as well.
    void words_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("emitted");
        QTest::newRow("balance") << QByteArray("balance_updated") << QStringList{"balance x1"};
        QTest::newRow("earnings") << QByteArray("earnings_updated") << QStringList{"earnings x1"};
        QTest::newRow("earnings delta") << QByteArray("earnings_delta_updated") << QStringList{"earningsDelta x1"};
        QTest::newRow("network") << QByteArray("network_updated") << QStringList{"network x1"};
        QTest::newRow("network delta") << QByteArray("network_delta_updated") << QStringList{"networkDelta x1"};
        QTest::newRow("user log") << QByteArray("user_log_updated") << QStringList{"userLog x1"};
        // From here on the rows are near misses. A known word in other case, with a space on
        // either side or with more text behind it emits nothing, so words are compared whole, with
        // case and without trimming.
        QTest::newRow("upper case") << QByteArray("BALANCE_UPDATED") << QStringList();
        QTest::newRow("capitalised") << QByteArray("Balance_updated") << QStringList();
        QTest::newRow("trailing space") << QByteArray("balance_updated ") << QStringList();
        QTest::newRow("leading space") << QByteArray(" network_updated") << QStringList();
        QTest::newRow("longer word") << QByteArray("balance_updated_now") << QStringList();
        QTest::newRow("empty") << QByteArray("") << QStringList();
    }

    void words()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, emitted);
        Spies spies(m_talk);
        // The pointer stays valid for the call because text lives until the end of the test. The
        // result is compared without a wait.
        m_engine->notificationReceived(text.constData());
        QCOMPARE(spies.emitted(), emitted);
    }

    // Kept apart from the data rows because a QByteArray cannot carry this case: even a null one
    // returns a pointer to an empty string from constData().
    void nullWordEmitsNothing()
    {
        Spies spies(m_talk);
        m_engine->notificationReceived(nullptr);
        QCOMPARE(spies.emitted(), QStringList());
    }

    void xml_data()
    {
        // The XML literals below fit this QString column because QTestData converts a const char*
        // to a QString.
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("emitted");
        // Holds the expected tables, one for each settings signal; rows that expect no such signal
        // leave the list empty.
        QTest::addColumn<QList<SettingsTable>>("settings");

        // The resource alone decides the signal: the next row has no id and gives the same one.
        QTest::newRow("avatar with id")
            << "<updateNotification><resource>avatar</resource><resourceId>17</resourceId></updateNotification>"
            << QStringList{"userLog x1"} << QList<SettingsTable>();
        QTest::newRow("profile without ids")
            << "<updateNotification><resource>profile</resource></updateNotification>" << QStringList{"userLog x1"}
            << QList<SettingsTable>();
        // The id stands before the resource here, so the order of the children must not matter.
        QTest::newRow("notification count")
            << "<updateNotification><resourceId>3</resourceId><resource>nuvv notifications count</resource>"
               "</updateNotification>"
            << QStringList{"accountNotifications x1"} << QList<SettingsTable>();
        // "wallet" alone emits nothing, as the next row shows. The signal therefore proves that
        // the second value replaced the first.
        QTest::newRow("repeated resource keeps the last")
            << "<updateNotification><resource>wallet</resource><resource>avatar</resource></updateNotification>"
            << QStringList{"userLog x1"} << QList<SettingsTable>();
        QTest::newRow("unknown resource") << "<updateNotification><resource>wallet</resource><resourceId>1</resourceId>"
                                             "</updateNotification>"
                                          << QStringList() << QList<SettingsTable>();
        QTest::newRow("all texts empty")
            << "<updateNotification><resource></resource><resourceId/><resourceAltId></resourceAltId>"
               "</updateNotification>"
            << QStringList() << QList<SettingsTable>();
        QTest::newRow("resource in other case")
            << "<updateNotification><resource>Avatar</resource></updateNotification>" << QStringList()
            << QList<SettingsTable>();
        QTest::newRow("element in other case")
            << "<UpdateNotification><resource>avatar</resource></UpdateNotification>" << QStringList()
            << QList<SettingsTable>();
        // Each notification element is handled on its own, so one document can emit several
        // different signals.
        QTest::newRow("two under one parent")
            << "<events><updateNotification><resource>profile</resource></updateNotification>"
               "<updateNotification><resource>nuvv notifications count</resource></updateNotification></events>"
            << QStringList{"userLog x1", "accountNotifications x1"} << QList<SettingsTable>();
        // The elements sit at different depths, so they have to be found below the root at any of
        // these levels, and reading must go on after leaving the deeper one. Both resources map to
        // the same signal, hence x2.
        QTest::newRow("nested deeper, then a sibling")
            << "<a><b><updateNotification><resource>profile</resource></updateNotification></b>"
               "<updateNotification><resource>avatar</resource></updateNotification></a>"
            << QStringList{"userLog x2"} << QList<SettingsTable>();
        // The empty channel is left out of the table rather than stored as an empty string.
        QTest::newRow("settings with one empty child")
            << "<zubbcastProfile><enabled>true</enabled><channel></channel></zubbcastProfile>"
            << QStringList{"settings x1"} << QList<SettingsTable>{{{"enabled", "true"}}};
        // The table has one value for each name, and the later "b" overwrites "a".
        QTest::newRow("events profile, repeated name")
            << "<jabberEventsManagementProfile><mode>a</mode><mode>b</mode><x>1</x></jabberEventsManagementProfile>"
            << QStringList{"settings x1"} << QList<SettingsTable>{{{"mode", "b"}, {"x", "1"}}};
        // With the empty children left out no entry remains, and then no signal is sent at all,
        // not one with an empty table.
        QTest::newRow("settings all empty")
            << "<zubbcastProfile><a></a><b/></zubbcastProfile>" << QStringList() << QList<SettingsTable>();
        // The resource was closed before the text ends, so it still counts; only the unfinished id
        // is lost.
        QTest::newRow("cut off after a whole resource")
            << "<updateNotification><resource>profile</resource><resourceId>12" << QStringList{"userLog x1"}
            << QList<SettingsTable>();
        // Without its end tag the resource is not taken, so the fragment "prof" is not even
        // compared.
        QTest::newRow("cut off inside the resource")
            << "<updateNotification><resource>prof" << QStringList() << QList<SettingsTable>();
        // The same holds for settings: the finished "a" is kept and reported, the unfinished "b"
        // is dropped.
        QTest::newRow("cut off settings")
            << "<zubbcastProfile><a>1</a><b>2" << QStringList{"settings x1"} << QList<SettingsTable>{{{"a", "1"}}};
        // Signals found ahead of the error stand, but reading ends there: the valid notification
        // behind the bad element emits nothing.
        QTest::newRow("malformed after the first")
            << "<r><updateNotification><resource>avatar</resource></updateNotification><bad x></bad>"
               "<updateNotification><resource>nuvv notifications count</resource></updateNotification></r>"
            << QStringList{"userLog x1"} << QList<SettingsTable>();
        // The resource was complete before the wrong end tag, so the error does not take it back.
        QTest::newRow("mismatched end tag")
            << "<updateNotification><resource>avatar</resource></wrong>" << QStringList{"userLog x1"}
            << QList<SettingsTable>();
        // Plain words are not understood on this path, although the same text emits a signal
        // through notificationReceived().
        QTest::newRow("not XML") << "balance_updated" << QStringList() << QList<SettingsTable>();
        QTest::newRow("empty") << "" << QStringList() << QList<SettingsTable>();
    }

    void xml()
    {
        QFETCH(QString, xml);
        QFETCH(QStringList, emitted);
        QFETCH(QList<SettingsTable>, settings);
        Spies spies(m_talk);
        // The temporary byte array lives until the end of this statement, which covers the whole
        // call.
        m_engine->xmlNotificationReceived(xml.toUtf8().constData());
        QCOMPARE(spies.emitted(), emitted);
        // Needed besides the names and counts, which would be the same for a table with wrong
        // content.
        QCOMPARE(spies.settingsTables(), settings);
    }

    void systemMessages()
    {
        Spies spies(m_talk);
        // The dash lies outside ASCII, so the comparison below also checks that the engine's bytes
        // are read as UTF-8.
        m_engine->systemMessageArrived("Wartung", "Heute Nacht – 2 Uhr");
        // Null title and text still emit the signal, with empty strings in both places, so a
        // listener has to cope with a message that has no text.
        m_engine->systemMessageArrived(nullptr, nullptr);
        QCOMPARE(spies.emitted(), QStringList{"systemMessages x2"});
        QCOMPARE(spies.systemMessages.at(0),
                 (QVariantList{QStringLiteral("Wartung"), QStringLiteral("Heute Nacht – 2 Uhr")}));
        QCOMPARE(spies.systemMessages.at(1), (QVariantList{QString(), QString()}));
    }

    // The whole road: the service sends, the engine delivers, the wrapper emits.
    void fromTheService()
    {
        Spies spies(m_talk);
        nuvv::sim::sendNotification(me, QStringLiteral("earnings_delta_updated"));
        nuvv::sim::sendXmlNotification(me, QStringLiteral("<zubbcastProfile><on>yes</on></zubbcastProfile>"));
        nuvv::sim::sendSystemMessage(me, QStringLiteral("Hi"), QStringLiteral("Welcome"));
        // Waits only for the message sent last. The check below relies on the two earlier
        // notifications having been delivered before it.
        QVERIFY(spies.systemMessages.wait(5000));
        QCOMPARE(spies.emitted(), (QStringList{"earningsDelta x1", "settings x1", "systemMessages x1"}));
        QCOMPARE(spies.settingsTables(), (QList<SettingsTable>{{{"on", "yes"}}}));
    }
};

// Runs the slots in the order of their declaration, with initTestCase() first and
// cleanupTestCase() last.
NUVV_TEST_GUILESS_MAIN(TestTalkNotifications)
#include "tst_talknotifications.moc"
