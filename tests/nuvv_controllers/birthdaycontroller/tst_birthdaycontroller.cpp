#include "signedin.h"
#include "support/core/contactfixture.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "birthdaycontroller.h"
#include "settings/settings.h"
#include "talk/talk.h"
#include "util/clock.h"

#include "nuvv/italk.h"

#include <QFutureWatcherBase>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include <time.h>

using Birthday = Backend::Account::Birthday;

Q_DECLARE_METATYPE(Birthday)

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");

// The suite's zone is five and a half hours ahead of UTC, so that the local date
// differs from the UTC one in the evening.
QDateTime localTime(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::LocalTime);
}

QJsonObject mark(bool removed)
{
    return QJsonObject{{"removed", removed}, {"viewed", true}};
}

} // namespace

// The client's application object tells of a new system time zone.
class ZoneAwareApplication : public QCoreApplication
{
    Q_OBJECT

public:
    using QCoreApplication::QCoreApplication;

signals:
    void systemTimeZoneChanged();
};

class TestBirthdayController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", QByteArrayLiteral("Asia/Kolkata"));
        tzset();
    }

    void init()
    {
        nuvv::sim::resetWorld();
        // Before the sign-in, which arms the daily turnover from the clock.
        Clock::setForTest(localTime(QDate(2026, 5, 14), QTime(12, 0)));
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        // The service answers in order: once a page of chats is in, so are the lists the
        // login asked for, which would replace those the tests hand in.
        QSignalSpy page(m_factory->talk(), &talk::Talk::fetchedConversationsReceived);
        m_factory->talk()->fetchConversations();
        QVERIFY(page.wait());
        m_settings = m_factory->settings();
        m_settings->setUserName(me);
        // The settings store outlives the suite's functions.
        m_settings->setBirthdaysSeenInActivity(QJsonObject());
        m_controller = m_factory->birthdayController();
        QVERIFY(m_controller);
        QVERIFY(settled());
    }

    void cleanup()
    {
        m_factory.reset();
        Clock::resetForTest();
    }

    void todaysBirthdays_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<Birthday>("birthday");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("today");

        const QTime noon(12, 0);
        QTest::newRow("14 May on 14 May") << localTime(QDate(2026, 5, 14), noon) << Birthday{14, 5, 1990} << 3 << true;
        QTest::newRow("14 May on 15 May") << localTime(QDate(2026, 5, 15), noon) << Birthday{14, 5, 1990} << 3 << false;
        QTest::newRow("local date, not UTC") << QDateTime(QDate(2026, 5, 13), QTime(20, 0), Qt::UTC)
                                             << Birthday{14, 5, 0} << 3 << true;
        QTest::newRow("29 Feb without year, leap year")
            << localTime(QDate(2028, 2, 29), noon) << Birthday{29, 2, 0} << 3 << true;
        QTest::newRow("29 Feb without year, 1 March")
            << localTime(QDate(2027, 3, 1), noon) << Birthday{29, 2, 0} << 3 << false;
        QTest::newRow("29 Feb 1991") << localTime(QDate(2028, 2, 29), noon) << Birthday{29, 2, 1991} << 3 << false;
        QTest::newRow("31 Feb on 2 March") << localTime(QDate(2028, 3, 2), noon) << Birthday{31, 2, 0} << 3 << false;
        QTest::newRow("31 Feb on 29 Feb") << localTime(QDate(2028, 2, 29), noon) << Birthday{31, 2, 0} << 3 << false;
        QTest::newRow("pending contact") << localTime(QDate(2026, 5, 14), noon) << Birthday{14, 5, 1990} << 1 << false;
        QTest::newRow("one-sided contact") << localTime(QDate(2026, 5, 14), noon) << Birthday{14, 5, 1990} << 2
                                           << false;
        QTest::newRow("no birthday given") << localTime(QDate(2026, 5, 14), noon) << Birthday{} << 3 << false;
    }

    void todaysBirthdays()
    {
        QFETCH(QDateTime, now);
        QFETCH(Birthday, birthday);
        QFETCH(int, state);
        QFETCH(bool, today);

        Clock::setForTest(now);
        setRoster({{anna, state}, {ben, 3}});
        setProfiles({{anna, birthday}, {ben, Birthday{1, 1, 1980}}});
        QVERIFY(recompute());
        QCOMPARE(m_controller->birthdays(), today ? QStringList{anna} : QStringList());
        QCOMPARE(m_controller->unreadCount(), today ? 1u : 0u);
    }

    void contactWithoutProfileHasNone()
    {
        setRoster({{anna, 3}, {ben, 3}});
        setProfiles({{ben, Birthday{1, 1, 1980}}});
        QVERIFY(recompute());
        QVERIFY(m_controller->birthdays().isEmpty());
    }

    void nextDayTakesItAway()
    {
        setRoster({{anna, 3}, {ben, 3}});
        setProfiles({{anna, Birthday{14, 5, 1990}}, {ben, Birthday{14, 5, 0}}});
        QVERIFY(recompute());
        QCOMPARE(m_controller->birthdays(), (QStringList{anna, ben}));

        QSignalSpy unread(m_controller, &BirthdayController::unreadCountChanged);
        Clock::setForTest(localTime(QDate(2026, 5, 15), QTime(10, 0)));
        QVERIFY(recompute());
        QVERIFY(m_controller->birthdays().isEmpty());
        QVERIFY(!unread.isEmpty());
        QCOMPARE(unread.last().at(0).toULongLong(), 0u);
    }

    // A changed roster entry or profile works the birthdays out again.
    void changesRecompute()
    {
        setRoster({{anna, 1}});
        setProfiles({{anna, Birthday{14, 5, 1990}}});
        QVERIFY(settled());
        QVERIFY(m_controller->birthdays().isEmpty());

        QSignalSpy changed(m_controller, &BirthdayController::birthdaysChanged);
        setRoster({{anna, 3}});
        QVERIFY(changed.wait());
        QVERIFY(settled());
        QCOMPARE(m_controller->birthdays(), QStringList{anna});

        setProfiles({{anna, Birthday{15, 5, 1990}}});
        QVERIFY(changed.wait());
        QVERIFY(settled());
        QVERIFY(m_controller->birthdays().isEmpty());
    }

    void emptyRosterOrProfilesChangeNothing()
    {
        setRoster({{anna, 3}});
        setProfiles({{anna, Birthday{14, 5, 1990}}});
        QVERIFY(recompute());

        // On the next day the old birthdays stay while either list is empty.
        Clock::setForTest(localTime(QDate(2026, 5, 15), QTime(12, 0)));
        QSignalSpy changed(m_controller, &BirthdayController::birthdaysChanged);
        setRoster({});
        m_controller->updateBirthdays();
        setProfiles({});
        setRoster({{anna, 3}});
        m_controller->updateBirthdays();
        QVERIFY(settled());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_controller->birthdays(), QStringList{anna});
        QCOMPARE(m_controller->unreadCount(), 1u);
    }

    void marksAreStoredAndHold()
    {
        setRoster({{anna, 3}, {ben, 3}});
        setProfiles({{anna, Birthday{14, 5, 1990}}, {ben, Birthday{14, 5, 0}}});
        QVERIFY(recompute());
        QCOMPARE(m_controller->unreadCount(), 2u);

        QSignalSpy unread(m_controller, &BirthdayController::unreadCountChanged);
        QSignalSpy changed(m_controller, &BirthdayController::birthdaysChanged);
        m_controller->markBirthdayAsSeen(anna);
        QCOMPARE(unread.count(), 1);
        QCOMPARE(unread.at(0).at(0).toULongLong(), 1u);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_controller->birthdays(), (QStringList{anna, ben}));

        m_controller->removeBirthday(ben);
        QCOMPARE(unread.count(), 2);
        QCOMPARE(unread.at(1).at(0).toULongLong(), 0u);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_controller->birthdays(), QStringList{anna});

        // Marking one again counts nothing twice; an id without birthday today is still noted.
        m_controller->markBirthdayAsSeen(anna);
        m_controller->removeBirthday(carl);
        QCOMPARE(unread.count(), 2);
        const QJsonObject stored{{anna, mark(false)}, {ben, mark(true)}, {carl, mark(true)}};
        QCOMPARE(m_settings->birthdaysSeenInActivity(), stored);

        QVERIFY(recompute());
        QCOMPARE(m_controller->birthdays(), QStringList{anna});
        QCOMPARE(m_controller->unreadCount(), 0u);
        QCOMPARE(m_settings->birthdaysSeenInActivity(), stored);
    }

    // A mark given while a computation runs holds when its result lands.
    void markDuringComputationHolds()
    {
        setRoster({{anna, 3}});
        setProfiles({{anna, Birthday{14, 5, 1990}}});
        QVERIFY(settled());

        QSignalSpy changed(m_controller, &BirthdayController::birthdaysChanged);
        m_controller->updateBirthdays();
        m_controller->markBirthdayAsSeen(anna);
        QVERIFY(changed.wait());
        QVERIFY(settled());
        QCOMPARE(m_controller->birthdays(), QStringList{anna});
        QCOMPARE(m_controller->unreadCount(), 0u);
    }

    void clearKeepsTheStoredMarks()
    {
        setRoster({{anna, 3}, {ben, 3}});
        setProfiles({{anna, Birthday{14, 5, 1990}}, {ben, Birthday{14, 5, 1990}}});
        QVERIFY(recompute());
        m_controller->markBirthdayAsSeen(anna);
        QVERIFY(pollTimer()->isActive());

        QSignalSpy changed(m_controller, &BirthdayController::birthdaysChanged);
        QSignalSpy unread(m_controller, &BirthdayController::unreadCountChanged);
        // A computation still running belongs to the session that ends.
        m_controller->updateBirthdays();
        m_controller->clear();
        QVERIFY(settled());
        QVERIFY(m_controller->birthdays().isEmpty());
        QCOMPARE(m_controller->unreadCount(), 0u);
        QVERIFY(!pollTimer()->isActive());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(unread.count(), 0);
        QCOMPARE(m_settings->birthdaysSeenInActivity(), (QJsonObject{{anna, mark(false)}}));
    }

    // Restarted at 08:00 with the turnover set yesterday (for today 09:00): that one is
    // stale, so it runs at once and clears the marks.
    void staleTurnoverRunsAtOnce()
    {
        setRoster({{anna, 3}});
        setProfiles({{anna, Birthday{14, 5, 1990}}});
        Clock::setForTest(localTime(QDate(2026, 5, 13), QTime(22, 0)));
        QVERIFY(recompute());
        QCOMPARE(pollTimer()->interval(), 11 * 3600 * 1000);

        m_controller->markBirthdayAsSeen(anna);
        Clock::setForTest(localTime(QDate(2026, 5, 14), QTime(8, 0)));
        m_controller->restartPollTimer();
        QCOMPARE(pollTimer()->interval(), 0);
        QTRY_VERIFY(m_settings->birthdaysSeenInActivity().isEmpty());
        QTRY_COMPARE(m_controller->unreadCount(), 1u);
        QVERIFY(settled());
        // The recomputation set the next turnover, tomorrow 09:00.
        QCOMPARE(pollTimer()->interval(), 25 * 3600 * 1000);
    }

    // Restarted with the turnover set today (for tomorrow 09:00): it keeps waiting.
    void currentTurnoverWaits()
    {
        Clock::setForTest(localTime(QDate(2026, 5, 14), QTime(8, 0)));
        m_controller->restartPollTimer();
        m_controller->markBirthdayAsSeen(anna);
        Clock::setForTest(localTime(QDate(2026, 5, 14), QTime(20, 30)));
        m_controller->restartPollTimer();
        QVERIFY(pollTimer()->isActive());
        QCOMPARE(pollTimer()->interval(), 12 * 3600 * 1000 + 30 * 60 * 1000);
        QTest::qWait(0);
        QCOMPARE(m_settings->birthdaysSeenInActivity(), (QJsonObject{{anna, mark(false)}}));
    }

    // At 09:00 the next day the marks go and every birthday of the day counts again.
    void dailyTurnover()
    {
        setRoster({{anna, 3}, {ben, 3}});
        setProfiles({{anna, Birthday{14, 5, 1990}}, {ben, Birthday{15, 5, 1990}}});
        QVERIFY(recompute());
        m_controller->removeBirthday(anna);
        m_controller->markBirthdayAsSeen(ben);

        Clock::setForTest(localTime(QDate(2026, 5, 15), QTime(9, 0)));
        QSignalSpy changed(m_controller, &BirthdayController::birthdaysChanged);
        QMetaObject::invokeMethod(pollTimer(), "timeout");
        QVERIFY(m_settings->birthdaysSeenInActivity().isEmpty());
        QVERIFY(changed.wait());
        QVERIFY(settled());
        QCOMPARE(m_controller->birthdays(), QStringList{ben});
        QCOMPARE(m_controller->unreadCount(), 1u);
        QCOMPARE(pollTimer()->interval(), 24 * 3600 * 1000);
    }

    void timeZoneChangeRecomputes()
    {
        // 20:00 UTC is already 14 May here, but still 13 May in UTC.
        Clock::setForTest(QDateTime(QDate(2026, 5, 13), QTime(20, 0), Qt::UTC));
        setRoster({{anna, 3}});
        setProfiles({{anna, Birthday{14, 5, 1990}}});
        QVERIFY(recompute());
        QCOMPARE(m_controller->birthdays(), QStringList{anna});

        qputenv("TZ", QByteArrayLiteral("UTC"));
        tzset();
        QSignalSpy changed(m_controller, &BirthdayController::birthdaysChanged);
        emit static_cast<ZoneAwareApplication*>(QCoreApplication::instance())->systemTimeZoneChanged();
        const bool recomputed = changed.wait() && settled();
        qputenv("TZ", QByteArrayLiteral("Asia/Kolkata"));
        tzset();
        QVERIFY(recomputed);
        QVERIFY(m_controller->birthdays().isEmpty());
    }

private:
    void setRoster(const QList<QPair<QString, int>>& contacts)
    {
        NuvvTest::receiveRoster(m_engine, contacts, {}, ++m_listVersion);
    }

    void setProfiles(const QList<QPair<QString, Birthday>>& profiles)
    {
        NuvvTest::cacheBirthdays(m_factory->accountsController(), profiles, ++m_listVersion);
    }

    // No computation is under way any more.
    bool settled() const
    {
        return QTest::qWaitFor([this] { return m_controller->findChildren<QFutureWatcherBase*>().isEmpty(); });
    }

    // Waits for what earlier changes started, then works the birthdays out again.
    bool recompute()
    {
        if (!settled())
            return false;
        QSignalSpy changed(m_controller, &BirthdayController::birthdaysChanged);
        m_controller->updateBirthdays();
        return changed.wait() && settled();
    }

    QTimer* pollTimer() const { return m_controller->findChild<QTimer*>(); }

    std::unique_ptr<Factory> m_factory;
    nuvv::ITalk* m_engine = nullptr;
    Settings* m_settings = nullptr;
    BirthdayController* m_controller = nullptr;
    quint64 m_listVersion = 1000;
};

NUVV_TEST_MAIN_IMPL(ZoneAwareApplication, TestBirthdayController)
#include "tst_birthdaycontroller.moc"
