/*
 * Checks how a unique key is made, enciphered and kept in three copies: one the caller holds in
 * its settings, one in the registry store and one in a file. uniqueKey() reads the copies, settles
 * on a key, fills in copies where its rules allow, and returns the key, the registry part and the
 * file part joined by hyphens. The tests arrange which copies exist, agree or are damaged, then
 * compare that string and what was stored. Each test starts with an empty temporary folder and a
 * real clock.
 */
#include "logcapture.h"
#include "opensslcommand.h"
#include "testmain.h"
#include "util/clock.h"
#include "util/programcipherkey.h"
#include "util/uniquekeystorage.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString kValue = QStringLiteral("yNv3uDNx");
const QString kUserKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\kjsLqwyc");
const QString kMachineKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\kjsLqwyc");

// A missing file and an empty one both give an empty array, so tests that care about the
// difference ask QFile::exists().
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folders are made first because opening a file for writing does not create them. A
// failed QVERIFY returns from this helper alone; the calling test is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// An empty part keeps its hyphen: no key, registry part r and file part f give -r-f.
QByteArray joined(const QByteArray& key, const QByteArray& registry, const QByteArray& file)
{
    return key + '-' + registry + '-' + file;
}

// A key is the hex form of 70 characters: 8 for the prefix with its underscore, 38 for the braced
// identifier, 1 underscore and 23 for the time, hence 140 digits. The size is checked as well
// because fromHex() skips characters that are not hex digits.
bool isKeyText(const QByteArray& key)
{
    static const QRegularExpression format(QStringLiteral(
        "^ZubbApp_\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}_\\d{4}(-\\d\\d){5}-\\d{3}$"));
    return key.size() == 140 && format.match(QString::fromUtf8(QByteArray::fromHex(key))).hasMatch();
}

} // namespace

class TestUniqueKeyStorage : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Replaced in init() by a store on a file in m_dir; tests that need other roots assign their
    // own before calling run().
    RegistryStore m_registry;
    QString m_config;

    // A damaged copy logs the cipher's warning; only the results count here.
    QByteArray run(QByteArray* settingsCopy)
    {
        NuvvTest::LogCapture quiet;
        // A new object for each call plays the part of an application start: what carries over is
        // in the registry store, the file and settingsCopy.
        return UniqueKeyStorage(m_registry, m_config).uniqueKey(settingsCopy);
    }

    QString keyFile() const
    {
        return m_config + QStringLiteral("/Microsoft/xQcsKV3F/4mueNWy3");
    }

    QByteArray registryCopy(const QString& keyPath) const
    {
        return m_registry.value(keyPath, kValue).toByteArray();
    }

private slots:
    void init()
    {
        // Assigning a new folder deletes the one of the test before, and the two paths below are
        // built from it, so this comes first.
        m_dir = std::make_unique<QTemporaryDir>();
        m_registry = RegistryStore(m_dir->filePath(QStringLiteral("user.ini")), QString());
        m_config = m_dir->filePath(QStringLiteral("config"));
        // createKey() sets a fixed time, which later tests would otherwise inherit.
        Clock::resetForTest();
    }

    void createKey()
    {
        // The small values test the padding: 5 minutes must read 05, 9 seconds 09 and 42
        // milliseconds 042.
        Clock::setForTest(QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9, 42), Qt::UTC));
        const QByteArray key = UniqueKeyStorage::createKey();
        QVERIFY2(isKeyText(key), key.constData());
        QVERIFY(QByteArray::fromHex(key).endsWith("_2026-12-13-14-05-09-042"));
        QCOMPARE(key, key.toLower());
        // The clock still stands at the same moment, so the difference must come from the
        // identifier in the braces.
        QVERIFY(UniqueKeyStorage::createKey() != key);
    }

    // The stored form is Blowfish-CBC with the program key and the IV's first 8 bytes.
    void storedForm()
    {
        const QByteArray key = UniqueKeyStorage::createKey();
        const QByteArray stored = UniqueKeyStorage::encryptKey(key);
        // Padding fills the 140 bytes up to the next multiple of Blowfish's 8-byte block, 144,
        // which makes 288 hex digits.
        QCOMPARE(stored.size(), 288);
        QCOMPARE(stored, stored.toLower());
        // Deciphering with the openssl command checks the format independently; encryptKey() and
        // decryptKey() alone could agree on a wrong one.
        QCOMPARE(NuvvTest::OpenSslCommand::enc(QStringLiteral("bf-cbc"), programCipherKey().toHex(), "6c046f232ab8113d",
                                               QByteArray::fromHex(stored), true),
                 key);
        QCOMPARE(UniqueKeyStorage::decryptKey(stored), key);
        // Even empty input gets a whole block of padding, 8 bytes or 16 digits, so a stored empty
        // key is not an empty string.
        QCOMPARE(UniqueKeyStorage::encryptKey(QByteArray()).size(), 16);
        QCOMPARE(UniqueKeyStorage::decryptKey(UniqueKeyStorage::encryptKey(QByteArray())), QByteArray());
    }

    void undecryptableCopyStaysAsStored_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not hexadecimal") << QByteArray("not a stored key");
        // Five bytes are less than one cipher block.
        QTest::newRow("not whole blocks") << QByteArray("0011223344");
        QByteArray otherKey = UniqueKeyStorage::encryptKey("abc");
        // Choosing the new digit by the old one makes sure the text really changes. The three
        // letters fill just one block, so the damage reaches the padding too.
        otherKey[otherKey.size() - 1] = otherKey.endsWith('0') ? '1' : '0';
        QTest::newRow("damaged") << otherKey;
    }

    void undecryptableCopyStaysAsStored()
    {
        QFETCH(QByteArray, stored);
        // QTest also fails the test if an announced message does not come, so this demands the
        // warning in each row.
        QTest::ignoreMessage(QtWarningMsg, "Decrypt final error");
        QCOMPARE(UniqueKeyStorage::decryptKey(stored), stored);
    }

    void freshMachine()
    {
        QByteArray settingsCopy;
        const QByteArray result = run(&settingsCopy);

        // Hex digits contain no hyphen and a key has a fixed length, so the first 140 characters
        // are exactly the key.
        const QByteArray key = result.left(140);
        QVERIFY(isKeyText(key));
        QCOMPARE(result, joined(key, key, key));
        const QByteArray stored = UniqueKeyStorage::encryptKey(key);
        QCOMPARE(settingsCopy, stored);
        QCOMPARE(readFile(keyFile()), stored);
        // No machine store here: the copy lands in the user's root.
        QCOMPARE(registryCopy(kUserKey), stored);
    }

    // A first start has no copy to read: nothing is deciphered, nothing is logged.
    void missingCopiesLogNothing()
    {
        QByteArray settingsCopy;
        // Calls uniqueKey() directly because run() would swallow the messages in a capture of its
        // own.
        NuvvTest::LogCapture log;
        UniqueKeyStorage(m_registry, m_config).uniqueKey(&settingsCopy);
        QCOMPARE(log.messages(), QStringList());
        QCOMPARE(UniqueKeyStorage::decryptKey(QByteArray()), QByteArray());
    }

    void lostSettingsCopyIsRestored()
    {
        QByteArray settingsCopy;
        const QByteArray first = run(&settingsCopy);
        const QByteArray storedBefore = settingsCopy;

        QByteArray lost;
        QCOMPARE(run(&lost), first);
        // The same key enciphers to the same bytes, since the IV is fixed, so the restored copy
        // can be compared as stored.
        QCOMPARE(lost, storedBefore);
    }

    void restartWithAllCopiesIsStable()
    {
        QByteArray settingsCopy;
        const QByteArray first = run(&settingsCopy);
        const QByteArray kept = settingsCopy;
        QCOMPARE(run(&settingsCopy), first);
        QCOMPARE(settingsCopy, kept);
    }

    void deletedFileIsNotRewritten()
    {
        QByteArray settingsCopy;
        const QByteArray key = run(&settingsCopy).left(140);
        QVERIFY(QFile::remove(keyFile()));

        // The settings and registry copies still give the key. The file part stays empty, in the
        // next run too, because one copy outside the settings is enough to prevent writing.
        QCOMPARE(run(&settingsCopy), joined(key, key, QByteArray()));
        QVERIFY(!QFile::exists(keyFile()));
        QCOMPARE(run(&settingsCopy), joined(key, key, QByteArray()));
    }

    // The copies are not repaired: the key stays empty and so does its stored form.
    void differingCopiesWithoutSettingsCopy()
    {
        const QByteArray registryKey = UniqueKeyStorage::createKey();
        const QByteArray fileKey = UniqueKeyStorage::createKey();
        QVERIFY(m_registry.setValue(kUserKey, kValue, UniqueKeyStorage::encryptKey(registryKey)));
        writeFile(keyFile(), UniqueKeyStorage::encryptKey(fileKey));

        QByteArray settingsCopy;
        const QByteArray result = run(&settingsCopy);
        // With two different keys and no settings copy to decide, neither is taken, and the first
        // part is empty.
        QCOMPARE(result, joined(QByteArray(), registryKey, fileKey));
        QVERIFY(result.startsWith('-'));
        QCOMPARE(settingsCopy.size(), 16);
        QCOMPARE(settingsCopy, UniqueKeyStorage::encryptKey(QByteArray()));
        QCOMPARE(registryCopy(kUserKey), UniqueKeyStorage::encryptKey(registryKey));
        QCOMPARE(readFile(keyFile()), UniqueKeyStorage::encryptKey(fileKey));
    }

    void settingsCopyAloneIsWrittenOutside()
    {
        const QByteArray key = UniqueKeyStorage::createKey();
        // The argument works both ways: uniqueKey() reads the copy from it and leaves the current
        // one in it. Here both outside copies are missing, and then both are written.
        QByteArray settingsCopy = UniqueKeyStorage::encryptKey(key);
        QCOMPARE(run(&settingsCopy), joined(key, key, key));
        QCOMPARE(readFile(keyFile()), UniqueKeyStorage::encryptKey(key));
        QCOMPARE(registryCopy(kUserKey), UniqueKeyStorage::encryptKey(key));
    }

    void damagedCopyEntersTheResultAsStored()
    {
        QByteArray settingsCopy;
        const QByteArray key = run(&settingsCopy).left(140);
        QVERIFY(m_registry.setValue(kUserKey, kValue, QByteArray("damaged")));
        // The settings copy decides the key although the registry disagrees; the unreadable text
        // is passed on as the registry part.
        QCOMPARE(run(&settingsCopy), joined(key, "damaged", key));
    }

    void writableMachineRootIsPreferred()
    {
        m_registry = RegistryStore(m_registry.userFile(), m_dir->filePath(QStringLiteral("machine.ini")));
        QByteArray settingsCopy;
        const QByteArray first = run(&settingsCopy);
        QCOMPARE(registryCopy(kMachineKey), settingsCopy);
        // One root receives the copy: once the machine root has accepted it, the user's root is
        // left alone.
        QVERIFY(registryCopy(kUserKey).isEmpty());
        // Read back through the merged view.
        QByteArray lost;
        QCOMPARE(run(&lost), first);
    }

    void noWritableRegistryRoot()
    {
        m_registry = RegistryStore(QString(), QString());
        QByteArray settingsCopy;
        NuvvTest::LogCapture log;
        const QByteArray result = UniqueKeyStorage(m_registry, m_config).uniqueKey(&settingsCopy);
        const QByteArray key = result.left(140);
        // The registry part holds the key although nothing could be stored there, so for a new key
        // it is not read back from the store.
        QCOMPARE(result, joined(key, key, key));
        QVERIFY(log.messages().contains(QStringLiteral("debug: Couldn't write key")));
        QCOMPARE(readFile(keyFile()), settingsCopy);
    }

    void withoutConfigFolderOrSettingsCopy()
    {
        m_config.clear();
        QVERIFY(UniqueKeyStorage(m_registry, m_config).keyFilePath().isEmpty());
        // A null pointer means that the caller keeps no settings copy. Without a config folder the
        // file has no path, yet the file part still carries the key.
        const QByteArray result = run(nullptr);
        const QByteArray key = result.left(140);
        QVERIFY(isKeyText(key));
        QCOMPARE(result, joined(key, key, key));
        QCOMPARE(registryCopy(kUserKey), UniqueKeyStorage::encryptKey(key));
    }

    void defaultPlaces()
    {
        const UniqueKeyStorage storage;
        QCOMPARE(storage.keyFilePath(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                            QStringLiteral("/Microsoft/xQcsKV3F/4mueNWy3"));
        QVERIFY(storage.writeToRegistryRoot(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes"), "stored"));
        QVERIFY(!storage.writeToRegistryRoot(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes"), "stored"));
        // Returned as stored, without deciphering, and found although the machine root refused the
        // write.
        QCOMPARE(storage.readFromRegistry(), QByteArray("stored"));
    }
};

NUVV_TEST_GUILESS_MAIN(TestUniqueKeyStorage)
#include "tst_uniquekeystorage.moc"
