#include "testmain.h"

#include "settings/settings.h"
#include "storage/sqlitesettingsqueuedthread.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

using EventStorage::Error;

namespace {

QHash<QString, QByteArray> storedRows(const QString& path)
{
    QHash<QString, QByteArray> rows;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "raw");
        database.setDatabaseName(path);
        database.open();
        QSqlQuery query("SELECT key, value FROM settingsV2", database);
        while (query.next())
            rows.insert(query.value(0).toString(), query.value(1).toByteArray());
    }
    QSqlDatabase::removeDatabase("raw");
    return rows;
}

} // namespace

// A machine where the settings cipher does not work: values that cannot be encrypted
// are never written, neither in clear nor as empty values over the stored ones.
class TestSettingsWithoutCipher : public QObject
{
    Q_OBJECT

    QTemporaryDir m_noModules;

private slots:
    void initTestCase()
    {
        // OpenSSL looks for provider modules only here, so Blowfish is missing.
        qputenv("OPENSSL_MODULES", QFile::encodeName(m_noModules.path()));
    }

    void failedEncryptionWritesNothing()
    {
        QTemporaryDir root;
        const QString path = root.filePath("settings.db");
        {
            QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "setup");
            database.setDatabaseName(path);
            database.open();
            QSqlQuery query(database);
            QVERIFY(query.exec("CREATE TABLE settingsV2 (key TEXT PRIMARY KEY, value BLOB)"));
            QVERIFY(query.exec("INSERT INTO settingsV2 VALUES ('global', x'0102030405060708')"));
            QVERIFY(query.exec("INSERT INTO settingsV2 VALUES ('alice', x'1112131415161718')"));
        }
        QSqlDatabase::removeDatabase("setup");
        const QHash<QString, QByteArray> before = storedRows(path);

        SqliteSettingsQueuedThread thread("Settings");
        QSignalSpy initialized(&thread, &SqliteSettingsQueuedThread::storageInitialized);
        QSignalSpy errors(&thread, &SqliteSettingsQueuedThread::error);
        thread.initStorage("settings.db", root.path());
        QVERIFY(initialized.wait(5000));

        UserSettings user;
        user.settings.insert("secret", "in clear");
        thread.updateGlobalSettings({{"login.pass", "in clear"}});
        thread.updateUserSettings({{"alice", user}, {"bob", user}});
        QTRY_COMPARE(errors.size(), 3);
        for (const QList<QVariant>& arguments : qAsConst(errors)) {
            const Error error = arguments.first().value<Error>();
            QVERIFY(error.isError());
            QVERIFY(!error.isDatabaseCorrupted());
        }
        thread.stopThread();

        QCOMPARE(storedRows(path), before);
    }

    // A new database gets its table, but no row it could not encrypt.
    void firstStartStoresNoClearRow()
    {
        QTemporaryDir root;
        SqliteSettingsQueuedThread thread("Settings");
        QSignalSpy initialized(&thread, &SqliteSettingsQueuedThread::storageInitialized);
        QSignalSpy errors(&thread, &SqliteSettingsQueuedThread::error);
        thread.initStorage("settings.db", root.path());
        QVERIFY(initialized.wait(5000));
        QCOMPARE(errors.size(), 1);
        thread.stopThread();
        QVERIFY(storedRows(root.filePath("settings.db")).isEmpty());
    }

    // Refused writes are no damage: the settings load and keep their values, and the
    // store is neither recreated nor given up.
    void settingsLoadAndKeepTheirValues()
    {
        QTemporaryDir root;
        Settings settings(false);
        QSignalSpy loaded(&settings, &Settings::settingsLoaded);
        QSignalSpy failed(&settings, &Settings::storageFailed);
        QSignalSpy closed(&settings, &SqliteSettingsQueuedThread::storageClosed);
        QSignalSpy errors(&settings, &SqliteSettingsQueuedThread::error);
        settings.initStorage("settings.db", root.path());
        QVERIFY(loaded.wait(5000));
        QCOMPARE(settings.deviceId().size(), 40);
        // The new table's first row and the installation key; waited for, so that the user
        // name's write is not folded into the key's.
        QTRY_COMPARE(errors.size(), 2);

        settings.setLoginUser("alice");
        settings.closeStorage();
        QVERIFY(closed.wait(5000));
        QCOMPARE(errors.size(), 3);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(settings.loginUser(), QString("alice"));
        QVERIFY(storedRows(root.filePath("settings.db")).isEmpty());
    }
};

NUVV_TEST_GUILESS_MAIN(TestSettingsWithoutCipher)
#include "tst_settingswithoutcipher.moc"
