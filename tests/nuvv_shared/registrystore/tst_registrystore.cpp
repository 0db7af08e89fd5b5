/*
 * Checks a store that keeps registry-style keys in ini files, one for the user root and an
 * optional one for the machine root. HKEY_CLASSES_ROOT has no file of its own: it is a read-only
 * view of Software\\Classes in both, in which the user's value wins. Most tests write through one
 * root and read through the same or the merged one, on files in a temporary folder that init()
 * clears first. The test of the default store uses the standard configuration folder instead.
 */
#include "testmain.h"
#include "util/linux/registrystore.h"

#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The three paths lead to the same class key: the first two can be written, each in its own file,
// and the third shows them merged.
const QString kUserClasses = QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\key");
const QString kMachineClasses = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\key");
const QString kClassesRoot = QStringLiteral("HKEY_CLASSES_ROOT\\key");

} // namespace

class TestRegistryStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_userFile;
    QString m_machineFile;

private slots:
    // Qt Test calls this before every test and every data row. The folder outlives them all, so
    // without the removal the row "neither" would still find the value of the row before. The
    // sub-folders are not made here; the store has to create them when it first writes.
    void init()
    {
        m_userFile = m_dir.filePath(QStringLiteral("user/registry.ini"));
        m_machineFile = m_dir.filePath(QStringLiteral("machine/registry.ini"));
        QFile::remove(m_userFile);
        QFile::remove(m_machineFile);
    }

    void defaultStoreIsTheUsersIniFile()
    {
        const RegistryStore store;
        QCOMPARE(store.userFile(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                       QStringLiteral("/ZubbApp/registry.ini"));
        QVERIFY(store.machineFile().isEmpty());
        QVERIFY(store.setValue(kUserClasses, QStringLiteral("v"), QByteArray("stored")));
        // Written under the user root by one object and found through the merged view by another.
        QCOMPARE(RegistryStore().value(kClassesRoot, QStringLiteral("v")).toByteArray(), QByteArray("stored"));
    }

    // Without a machine store (the normal case here) its writes fail and reads are empty.
    void machineRootWithoutStore()
    {
        const RegistryStore store(m_userFile, QString());
        QVERIFY(!store.setValue(kMachineClasses, QStringLiteral("v"), QByteArray("x")));
        QVERIFY(!store.value(kMachineClasses, QStringLiteral("v")).isValid());
        QVERIFY(!store.value(kClassesRoot, QStringLiteral("v")).isValid());
        // A refused machine write must not end up in the user's file instead, and reading must not
        // create that file.
        QVERIFY(!QFile::exists(m_userFile));
    }

    // An empty value means that nothing is written to that root, not that an empty value is
    // stored.
    void classesRootMergesBothRoots_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("machine");
        QTest::addColumn<QByteArray>("merged");
        QTest::newRow("user only") << QByteArray("u") << QByteArray() << QByteArray("u");
        QTest::newRow("machine only") << QByteArray() << QByteArray("m") << QByteArray("m");
        QTest::newRow("both: the user's wins") << QByteArray("u") << QByteArray("m") << QByteArray("u");
        QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray();
    }

    void classesRootMergesBothRoots()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, machine);
        QFETCH(QByteArray, merged);
        // Each root gets its own file, so both can hold "v" under the same key without one
        // overwriting the other.
        const RegistryStore store(m_userFile, m_machineFile);
        if (!user.isEmpty())
            QVERIFY(store.setValue(kUserClasses, QStringLiteral("v"), user));
        if (!machine.isEmpty())
            QVERIFY(store.setValue(kMachineClasses, QStringLiteral("v"), machine));
        // A fresh object reads what the files hold.
        QCOMPARE(RegistryStore(m_userFile, m_machineFile).value(kClassesRoot, QStringLiteral("v")).toByteArray(),
                 merged);
    }

    void keysOutsideClassesStayOutOfTheMergedView()
    {
        const RegistryStore store(m_userFile, QString());
        // The last part of the path and the value name are the same as in the merged key, so a
        // view that ignored the Software\\Classes part would find this value.
        QVERIFY(store.setValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Other\\key"), QStringLiteral("v"), 1));
        QVERIFY(!store.value(kClassesRoot, QStringLiteral("v")).isValid());
        QCOMPARE(store.value(QStringLiteral("HKEY_CURRENT_USER\\Software\\Other\\key"), QStringLiteral("v")).toInt(), 1);
    }

    // One ini group per key path: a key and its sub-key do not mix.
    void nestedKeysAreSeparateGroups()
    {
        const RegistryStore store(m_userFile, QString());
        QVERIFY(store.setValue(kUserClasses, QStringLiteral("v"), QByteArray("parent")));
        // Uses the same value name as the parent, so a mix-up would overwrite "parent".
        QVERIFY(store.setValue(kUserClasses + QStringLiteral("\\sub"), QStringLiteral("v"), QByteArray("child")));
        QCOMPARE(store.value(kUserClasses, QStringLiteral("v")).toByteArray(), QByteArray("parent"));
        QCOMPARE(store.value(kUserClasses + QStringLiteral("\\sub"), QStringLiteral("v")).toByteArray(),
                 QByteArray("child"));
        // The store is still alive here, so this also requires setValue() to have written the file
        // by the time it returns.
        QFile file(m_userFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // %5C is the backslash as QSettings escapes it in a group name, which keeps the whole path
        // in one group. The root is not part of the name, since the file already stands for it.
        QVERIFY2(text.contains("[Software%5CClasses%5Ckey]\nv=") &&
                     text.contains("[Software%5CClasses%5Ckey%5Csub]\nv="),
                 text.constData());
    }

    void refusedWrites_data()
    {
        QTest::addColumn<QString>("keyPath");
        QTest::addColumn<bool>("blockedFile");
        // The merged view has no file to write to, so a caller must name the user or the machine
        // root.
        QTest::newRow("classes root is read-only") << kClassesRoot << false;
        QTest::newRow("unknown root") << QStringLiteral("HKEY_USERS\\key") << false;
        QTest::newRow("root without key") << QStringLiteral("HKEY_CURRENT_USER") << false;
        QTest::newRow("file cannot be written") << kUserClasses << true;
    }

    void refusedWrites()
    {
        QFETCH(QString, keyPath);
        QFETCH(bool, blockedFile);
        QString userFile = m_userFile;
        if (blockedFile) {
            // A regular file where the folder should be: not even root can write there.
            const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
            // Opening for writing creates the file, and it is closed at the end of this block,
            // before the store tries to use its path as a folder.
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
            userFile = blocker + QStringLiteral("/registry.ini");
        }
        // The machine file is given as well, so no refusal here comes from a missing machine
        // store.
        const RegistryStore store(userFile, m_machineFile);
        QVERIFY(!store.setValue(keyPath, QStringLiteral("v"), QByteArray("x")));
        // After a failed write the same object must not hand out the value from memory as if it
        // had been stored.
        QVERIFY(!store.value(keyPath, QStringLiteral("v")).isValid());
    }
};

NUVV_TEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_registrystore.moc"
