#include "testmain.h"
#include "signedin.h"

#include "util/apppath.h"
#include "util/programnames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");

// The program's folder in the data home, with the data root (and the cache) inside.
QString organizationFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + Util::organizationName;
}

// The mode bits of every folder and file below `root`, and of `root` itself, that differ
// from 0700 for folders and 0600 for files: "<mode> <path>".
QStringList openEntries(const QString& root)
{
    QStringList open;
    const auto check = [&open, &root](const QString& path) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            open << QStringLiteral("missing ") + path;
            return;
        }
        if (S_ISLNK(info.st_mode))
            return;
        const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
        if ((info.st_mode & 07777) != wanted)
            open << QString::number(info.st_mode & 07777, 8) + QLatin1Char(' ') + QDir(root).relativeFilePath(path);
    };
    check(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    return open;
}

int countEntries(const QString& root)
{
    int count = 0;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    for (; it.hasNext(); it.next())
        ++count;
    return count;
}

// What an earlier version left: everything readable by everyone.
void loosen(const QString& root)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QFile::setPermissions(root, QFileDevice::Permissions(0x7755));
    while (it.hasNext()) {
        const QString path = it.next();
        QFile::setPermissions(path, QFileInfo(path).isDir() ? QFileDevice::Permissions(0x7755)
                                                            : QFileDevice::Permissions(0x6644));
    }
}

} // namespace

// Settings, history and logs open with a key built into the program: only the file modes
// keep another local user from reading the signed-in password out of settings.db.
class TestPrivateData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The test process's HOME is its own and still empty.
        QVERIFY(!QFileInfo::exists(organizationFolder()));
    }

    void signInUnderAnOpenUmaskKeepsEverythingPrivate()
    {
        ::umask(022);
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        QVERIFY(QFileInfo::exists(Util::settingsDatabasePath()));
        // Files the session writes as it goes.
        QTest::qWait(500);
        QVERIFY(countEntries(organizationFolder()) > 5);
        QCOMPARE(openEntries(organizationFolder()), QStringList());
    }

    void startTightensWhatAnEarlierVersionLeftOpen()
    {
        const QString settings = Util::settingsDatabasePath();
        QVERIFY(NuvvTest::storeSettings([](Settings&) {}));
        ::umask(022);
        loosen(organizationFolder());
        QCOMPARE(QFileInfo(settings).permissions() & 0x0077, QFileDevice::ReadGroup | QFileDevice::ReadOther);

        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        QCOMPARE(QFileInfo(settings).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(openEntries(Util::appPath(Util::DataRoot)), QStringList());
    }

    // A link in the data folders may point anywhere: its target keeps its mode.
    void linksAreNotFollowed()
    {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString target = outside.filePath(QStringLiteral("shared.txt"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::setPermissions(target, QFileDevice::Permissions(0x6644)));
        QVERIFY(QFile::link(target, Util::appPath(Util::Cache) + QStringLiteral("/link.txt")));

        Util::protectDataFolders();
        QCOMPARE(QFileInfo(target).permissions() & 0x0077, QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QVERIFY(QFile::remove(Util::appPath(Util::Cache) + QStringLiteral("/link.txt")));
    }
};

NUVV_TEST_MAIN(TestPrivateData)
#include "tst_privatedata.moc"
