#include "testmain.h"

#include "accountscontroller.h"
#include "storage/callevent.h"
#include "util/apppath.h"

#include <QDir>
#include <QSignalSpy>

namespace {

EventStorage::Event call(const QString& id)
{
    EventStorage::CallEvent event;
    event.setId(id);
    event.setConversationId(QStringLiteral("+4930123456@talk.zubbapp.example"));
    return event;
}

QStringList ids(const QList<EventStorage::Event>& events)
{
    QStringList ids;
    for (const EventStorage::Event& event : events)
        ids << event.id();
    ids.sort();
    return ids;
}

} // namespace

class TestAccountsController : public QObject
{
    Q_OBJECT

private slots:
    void runsTheCacheWorker()
    {
        AccountsController controller;
        QCOMPARE(controller.objectName(), QString("AccountsController"));
        QVERIFY(controller.isRunning());
        QCOMPARE(controller.priority(), QThread::LowestPriority);

        QSignalSpy initialized(&controller, &AccountsController::storageInitialized);
        controller.initStorage("alice.db", Util::appPath(Util::History));
        QVERIFY(initialized.wait(5000));
        QVERIFY(controller.isInitialized());
        QVERIFY(QDir(Util::appPath(Util::History)).exists("alice.db"));

        QSignalSpy closed(&controller, &AccountsController::storageClosed);
        controller.closeStorage();
        QVERIFY(closed.wait(5000));
        QVERIFY(controller.databaseName().isEmpty());
    }

    // The lists hear of a change at once; the cache stores it behind their backs.
    void paidCallHistoryChangesAreAnnouncedWhenPosted()
    {
        AccountsController controller;
        QSignalSpy initialized(&controller, &AccountsController::storageInitialized);
        controller.initStorage("bob.db", Util::appPath(Util::History));
        QVERIFY(initialized.wait(5000));

        QSignalSpy changed(&controller, &AccountsController::paidCallHistoryChanged);
        QSignalSpy removed(&controller, &AccountsController::paidCallHistoryRemoved);
        QSignalSpy received(&controller, &AccountsController::requestedPaidCallHistoryReceived);

        controller.updatePaidCallHistory({call("c1"), call("c2")});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(ids(changed.first().first().value<QList<EventStorage::Event>>()), (QStringList{"c1", "c2"}));

        controller.removePaidCallHistory({call("c1")});
        QCOMPARE(removed.size(), 1);
        QCOMPARE(ids(removed.first().first().value<QList<EventStorage::Event>>()), QStringList{"c1"});

        controller.requestPaidCallHistory();
        QVERIFY(received.wait(5000));
        QCOMPARE(ids(received.first().first().value<QList<EventStorage::Event>>()), QStringList{"c2"});
    }
};

NUVV_TEST_GUILESS_MAIN(TestAccountsController)
#include "tst_accountscontroller.moc"
