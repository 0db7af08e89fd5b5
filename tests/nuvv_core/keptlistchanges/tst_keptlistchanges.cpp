#include "testmain.h"
#include "signedin.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "talk/talk.h"
#include "util/apppath.h"

#include "nuvv/italk.h"
#include "nuvv/sim.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString alice = QStringLiteral("alice@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString grace = QStringLiteral("grace@talk.zubbapp.example");
const QString fredNumber = QStringLiteral("+43 1234567");

// Fred's number as the service files it: its digits.
bool isFreds(const QString& number)
{
    QString digits = number;
    digits.remove(QRegularExpression(QStringLiteral("\\D")));
    return digits == QLatin1String("431234567");
}

// Where device A keeps the changes the service has not answered.
QString keptChangesPath()
{
    return QDir(Util::appPath(Util::DataRoot)).filePath(QStringLiteral("alice.listchanges"));
}

// Alice's lists as the service keeps them.
QJsonObject serviceLists()
{
    for (const QJsonValue& entry : nuvv::sim::exportServiceState().value("lists").toArray()) {
        if (entry.toObject().value("account").toString() == alice)
            return entry.toObject();
    }
    return {};
}

QJsonObject serviceItem(const QString& list, const QString& jid)
{
    for (const QJsonValue& item : serviceLists().value(list).toArray()) {
        if (item.toObject().value("jid").toString() == jid)
            return item.toObject();
    }
    return {};
}

// The service's address-book entries of alice that hold Fred's number.
int fredsAtTheService()
{
    int freds = 0;
    for (const QJsonValue& entry : serviceLists().value("addressBook").toArray()) {
        for (const QJsonValue& field : entry.toObject().value("fields").toArray())
            freds += isFreds(field.toObject().value("value").toString()) ? 1 : 0;
    }
    return freds;
}

int fredsOf(const talk::Talk* talk)
{
    int freds = 0;
    for (const talk::ContactInfo& entry : talk->addressBook()) {
        for (const talk::Field& field : entry.phones())
            freds += isFreds(field.value()) ? 1 : 0;
    }
    return freds;
}

// The rows the service keeps for alice, list by list.
QMap<QString, int> serviceRows()
{
    QMap<QString, int> rows;
    const QJsonObject lists = serviceLists();
    for (const char* list : {"roster", "privacyLists", "addressBook"})
        rows.insert(QString::fromLatin1(list), lists.value(QLatin1String(list)).toArray().size());
    return rows;
}

} // namespace

// Alice on two devices: device A (the engine wrapper) makes a change while the service does
// not take it in, device B (another session of hers) a later one of the same entry. However
// A's change was interrupted, every device and the service end with the later choice, A's
// kept change is gone after one sign-in the service answers, nothing is doubled however
// often A signs in again, and A is told at most once of a change that was not made.
class TestKeptListChanges : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        nuvv::sim::resetWorld();
        QFile::remove(keptChangesPath());
        for (const QString& jid : {bob, grace})
            nuvv::sim::addAccount(jid, QStringLiteral("pw"));
        NuvvTest::prepareSignIn(alice);
        nuvv::sim::addContacts(alice, bob);
        nuvv::sim::addContacts(alice, grace);
        m_refusals = 0;
    }
    void cleanup()
    {
        nuvv::sim::setServicePaused(false);
        m_deviceA.reset();
        QFile::remove(keptChangesPath());
    }

    void laterChangeElsewhereStands_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("interruption");
        for (const char* kind : {"block", "favourite", "move after removal", "phone book"}) {
            for (const char* interruption : {"service paused", "client killed", "service killed", "connection dropped"})
                QTest::addRow("%s, %s", kind, interruption) << QString::fromLatin1(kind) << QString::fromLatin1(interruption);
        }
    }
    void laterChangeElsewhereStands()
    {
        QFETCH(QString, kind);
        QFETCH(QString, interruption);
        QVERIFY(signInDeviceA());
        QTRY_VERIFY_WITH_TIMEOUT(talkA()->isInRoster(bob) && talkA()->isInRoster(grace), 5000);
        const QJsonObject stored = nuvv::sim::exportServiceState();
        const bool paused = interruption == QLatin1String("service paused") || interruption == QLatin1String("client killed");
        nuvv::sim::setServicePaused(paused);

        // Shown at once, whether the service answers or not.
        if (kind == QLatin1String("block")) {
            talkA()->sendContactBlockUpdate(bob, true);
            QVERIFY(talkA()->isBlocked(bob));
        } else if (kind == QLatin1String("favourite")) {
            talkA()->setFavorite(bob, true);
            QVERIFY(talkA()->isFavorite(bob));
        } else if (kind == QLatin1String("move after removal")) {
            talkA()->setFavorite(grace, true);
            QVERIFY(talkA()->isFavorite(grace));
        } else {
            talk::ContactInfo fred;
            fred.setName(QStringLiteral("Fred"));
            fred.setFieldValue(8, 10, fredNumber);
            QVERIFY(talkA()->updateAddressBookItem(fred));
        }
        QVERIFY(QFile::exists(keptChangesPath()));

        if (interruption == QLatin1String("service paused")) {
            nuvv::sim::setServicePaused(false);
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(keptChangesPath()), 5000);
        } else if (interruption == QLatin1String("client killed")) {
            m_deviceA.reset();
            QCoreApplication::processEvents();
            nuvv::sim::setServicePaused(false);
        } else if (interruption == QLatin1String("service killed")) {
            m_deviceA.reset();
            QCoreApplication::processEvents();
            QVERIFY(nuvv::sim::importServiceState(stored));
            // Restored accounts open through the host's checker alone.
            nuvv::sim::setPasswordChecker([](const QString&, const QString&) { return true; });
        } else {
            QSignalSpy loggedIn(talkA(), &talk::Talk::loggedIn);
            nuvv::sim::dropConnection(NuvvTest::newestEngineSession(), nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
            QVERIFY(loggedIn.wait(15000));
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(keptChangesPath()), 5000);
        }

        // Device B's change, made after A's.
        {
            NuvvTest::EngineAccount deviceB;
            QCOMPARE(deviceB.signIn(alice, QStringLiteral("secret")), int(nuvv::NUVV_TALK_ERROR_NONE));
            if (kind != QLatin1String("phone book"))
                deviceB.talk()->markNextListChange("device-b", QDateTime::currentMSecsSinceEpoch() + 1);
            if (kind == QLatin1String("block")) {
                NuvvTest::setBlocked(deviceB.talk(), bob, false);
            } else if (kind == QLatin1String("favourite")) {
                nuvv::sim::List list;
                auto* item = new nuvv::sim::RosterItem;
                item->setJid(nuvv::sim::jid(bob).get());
                item->setGroup("Friends");
                item->setSubscriptionState(3);
                list.append(item);
                deviceB.talk()->updateRosterItems(&list);
            } else if (kind == QLatin1String("move after removal")) {
                NuvvTest::removeContact(deviceB.talk(), grace);
            }
            // The account's sessions all hear the service's answers: a late answer to A's resent
            // change may reach B too.
            if (kind != QLatin1String("phone book"))
                QTRY_VERIFY_WITH_TIMEOUT(deviceB.answeredChanges.contains(QStringLiteral("device-b")), 5000);
        }

        // Three further sign-ins of A: each ends in B's choice, with the same rows.
        QMap<QString, int> rows;
        for (int signIn = 0; signIn < 3; ++signIn) {
            m_deviceA.reset();
            QCoreApplication::processEvents();
            QVERIFY(signInDeviceA());
            QVERIFY(NuvvTest::EngineRoundTrip(NuvvTest::newestEngineSession()).pass());
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(keptChangesPath()), 5000);
            QVERIFY(NuvvTest::EngineRoundTrip(NuvvTest::newestEngineSession()).pass());
            if (kind == QLatin1String("block")) {
                QVERIFY(!talkA()->isBlocked(bob));
                QVERIFY(serviceItem("privacyLists", bob).isEmpty());
            } else if (kind == QLatin1String("favourite")) {
                QTRY_VERIFY_WITH_TIMEOUT(talkA()->isInRoster(bob), 5000);
                QVERIFY(!talkA()->isFavorite(bob));
                QCOMPARE(serviceItem("roster", bob).value("group").toString(), QStringLiteral("Friends"));
            } else if (kind == QLatin1String("move after removal")) {
                QVERIFY(!talkA()->isInRoster(grace));
                QVERIFY(!nuvv::sim::friendsOf(alice).contains(grace));
                QVERIFY(!nuvv::sim::friendsOf(grace).contains(alice));
            } else {
                QCOMPARE(fredsAtTheService(), 1);
                QTRY_COMPARE_WITH_TIMEOUT(fredsOf(talkA()), 1, 5000);
            }
            if (signIn == 0)
                rows = serviceRows();
            QCOMPARE(serviceRows(), rows);
        }
        // Told once where A's change met B's later one before the service took it.
        const bool overtaken = interruption == QLatin1String("service killed") && kind != QLatin1String("phone book");
        QCOMPARE(m_refusals, overtaken ? 1 : 0);
    }

private:
    bool signInDeviceA()
    {
        m_deviceA = NuvvTest::signedInFactory(alice, [this](Factory& factory) {
            connect(factory.talk(), &talk::Talk::listChangeRefused, this, [this] { ++m_refusals; });
        });
        return m_deviceA != nullptr;
    }
    talk::Talk* talkA() const { return m_deviceA->talk(); }

    std::unique_ptr<Factory> m_deviceA;
    int m_refusals = 0;
};

NUVV_TEST_GUILESS_MAIN(TestKeptListChanges)
#include "tst_keptlistchanges.moc"
