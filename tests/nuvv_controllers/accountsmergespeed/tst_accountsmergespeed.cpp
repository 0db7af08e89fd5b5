// 10,000 profiles reaching the accounts cache: handed to the merge on the GUI
// thread, and loaded from a cache file at sign-in until the cache reports being
// open.

#include "testmain.h"

#include "accountscontroller.h"
#include "talk/jid.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

constexpr int kAccounts = 10000;
const QString kDatabase = QStringLiteral("bench.db");

// Builds kAccounts different profiles keyed by their own username. The user names differ in the
// index, so no insert replaces an earlier entry and callers can compare sizes with kAccounts. Last
// names repeat after 997 profiles.
QHash<QString, Backend::Account> contacts()
{
    QHash<QString, Backend::Account> accounts;
    for (int i = 0; i < kAccounts; ++i) {
        Backend::Account account(talk::userJid(QStringLiteral("contact.%1").arg(i)));
        account.setFirstName(QStringLiteral("First%1").arg(i));
        account.setLastName(QStringLiteral("Last%1").arg(i % 997));
        account.setCountry(QStringLiteral("DE"));
        account.setAboutMe(QStringLiteral("Contact number %1.").arg(i));
        Backend::Account::Phone mobile;
        // The index is padded to six digits: 42 gives "+491701000042".
        mobile.number = QStringLiteral("+491701%1").arg(i, 6, 10, QLatin1Char('0'));
        mobile.type = Backend::Account::PhoneType::MOBILE;
        account.setPhones({mobile});
        accounts.insert(account.username(), account);
    }
    return accounts;
}

// Runs the event loop until the signal comes, or gives false after 60 seconds. The spy exists only
// from here on, so a signal emitted before the call is missed.
bool waitFor(AccountsController& controller, void (AccountsController::*signal)())
{
    QSignalSpy spy(&controller, signal);
    return spy.wait(60000);
}

} // namespace

class TestAccountsMergeSpeed : public QObject
{
    Q_OBJECT

private slots:
    // Writes the cache file that loadAccountsAtSignIn() opens. Waiting for storageClosed ends the
    // writer's use of the file before another controller opens it.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        AccountsController writer;
        writer.initStorage(kDatabase, m_root.path());
        QVERIFY(waitFor(writer, &AccountsController::storageInitialized));
        writer.updateAccounts(m_accounts.values(), 1);
        writer.closeStorage();
        QVERIFY(waitFor(writer, &AccountsController::storageClosed));
    }

    // What a roster reply or a database load costs the GUI thread.
    void mergeReceivedAccounts()
    {
        AccountsController controller;
        QStringList named;
        connect(&controller, &AccountsController::accountsChanged, this,
                [&](const QStringList& jids) { named = jids; });
        quint64 version = 0;
        // The body may run many times on one controller; the rising version makes each round a
        // newer answer than the one before.
        QBENCHMARK
        {
            controller.onRequestedAccountsReceived(m_accounts, ++version);
        }
        QCOMPARE(named.size(), kAccounts);
        QCOMPARE(controller.accounts().size(), kAccounts);
    }

    // From opening the cache file to the merged cache.
    void loadAccountsAtSignIn()
    {
        AccountsController controller;
        // Closing is part of the measured round, because the next round opens the same file with
        // the same controller.
        QBENCHMARK
        {
            controller.initStorage(kDatabase, m_root.path());
            QVERIFY(waitFor(controller, &AccountsController::storageInitialized));
            controller.closeStorage();
            QVERIFY(waitFor(controller, &AccountsController::storageClosed));
        }
        QCOMPARE(controller.accounts().size(), kAccounts);
    }

private:
    QTemporaryDir m_root;
    const QHash<QString, Backend::Account> m_accounts = contacts();
};

NUVV_TEST_GUILESS_MAIN(TestAccountsMergeSpeed)
#include "tst_accountsmergespeed.moc"
