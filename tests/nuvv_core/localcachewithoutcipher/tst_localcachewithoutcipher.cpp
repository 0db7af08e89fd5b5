/*
 * Plants known rows in a cache database, runs the store's updates while the cipher is missing, and
 * compares the raw rows before and after. A first store creates the tables, a raw connection
 * inserts the rows, and a second store gets the updates. The environment variable has to be set
 * before OpenSSL looks for its modules, hence in initTestCase().
 */
#include "testmain.h"

#include "logcapture.h"
#include "storage/sqlitelocalstorage.h"
#include "support/core/localcachefixture.h"

#include <QTemporaryDir>

using namespace LocalCache;

namespace {

const QString kDatabase = QStringLiteral("alice.db");

// Lists rows as text so that two states compare as string lists. hex() works on the text of a
// number, so version 3 appears as accountsVersion:33.
QStringList allRows(RawDatabase& raw)
{
    QStringList rows;
    for (const char* table : {"accounts", "callsHistory", "countries"})
        rows << raw.column(QStringLiteral("SELECT id || ':' || hex(metaInfo) FROM %1").arg(table));
    rows << raw.column("SELECT key || ':' || hex(value) FROM metaInfo");
    return rows;
}

} // namespace

// A machine where the cache cipher does not work: nothing is written in clear, and a
// stored row is never replaced by an empty value.
class TestLocalCacheWithoutCipher : public QObject
{
    Q_OBJECT

    QTemporaryDir m_noModules;

private slots:
    void initTestCase()
    {
        // OpenSSL looks for provider modules only here, so Blowfish is missing.
        qputenv("OPENSSL_MODULES", QFile::encodeName(m_noModules.path()));
    }

    void failedEncryptionKeepsTheStoredRows()
    {
        QTemporaryDir root;
        const QString path = root.filePath(kDatabase);
        {
            // This store only creates the tables; it is closed at the end of the block, before the
            // raw connection writes.
            SqliteLocalStorage store;
            store.initStorage(kDatabase, root.path());
            QVERIFY(store.isInitialized());
        }
        {
            RawDatabase raw(path);
            QVERIFY(raw.exec("INSERT INTO accounts VALUES (?, x'0102030405060708')", {talk::userJid("bob")}));
            QVERIFY(raw.exec("INSERT INTO callsHistory VALUES ('c1', x'0102030405060708')"));
            QVERIFY(raw.exec("INSERT INTO countries VALUES ('DE', x'0102030405060708')"));
            QVERIFY(raw.exec("INSERT INTO metaInfo VALUES ('accountsVersion', 3)"));
            QVERIFY(raw.exec("INSERT INTO metaInfo VALUES ('countriesVersion', 'old')"));
            QVERIFY(raw.exec("INSERT INTO metaInfo VALUES ('ownAccount', x'1112131415161718')"));
        }
        RawDatabase before(path);
        const QStringList stored = allRows(before);

        SqliteLocalStorage store;
        Recorder got(&store);
        NuvvTest::LogCapture log;
        store.initStorage(kDatabase, root.path());
        QVERIFY(store.isInitialized());
        // Drops what the start of the store reported, so that only the four updates are counted.
        got.events.clear();

        // Versions 4 and "new" differ from the planted 3 and "old", so a marker written without
        // its rows would show in the final comparison.
        store.updateAccounts({account("bob", "Bob"), account("carol", "Carol")}, 4);
        store.updateCountriesInfo({country("DE", "Germany")}, "new");
        store.updateOwnAccount(ownAccount("alice", "in-clear-token"));
        store.updatePaidCallHistory({callEvent("c1", 1)});

        // Each update fails as a whole, its version marker included.
        QCOMPARE(got.events, (QStringList{"error -1", "error -1", "error -1", "error -1"}));
        for (const EventStorage::Error& error : qAsConst(got.errors)) {
            QVERIFY(error.isError());
            QVERIFY(!error.isTransient());
            QVERIFY(!error.isDatabaseCorrupted());
        }
        QVERIFY(log.messages().contains("critical: Could not encipher the own account of \"alice@talk.zubbapp.example\""));

        // Read through a new connection, after all four updates have reported.
        RawDatabase after(path);
        QCOMPARE(allRows(after), stored);
    }
};

NUVV_TEST_GUILESS_MAIN(TestLocalCacheWithoutCipher)
#include "tst_localcachewithoutcipher.moc"
