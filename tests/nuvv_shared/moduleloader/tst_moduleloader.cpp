#include "testmain.h"
#include "util/moduleloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

namespace {

// An address in the suite's program: the modules it loads lie beside it.
const char suiteAnchor = 0;

QByteArray realModule()
{
    QFile file(QStringLiteral(NUVV_REAL_MODULE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the suite's loader looks for the module `name`.
QString besideTheSuite(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lib%1.so").arg(name));
}

bool writeModule(const QString& name, const QByteArray& bytes)
{
    QFile file(besideTheSuite(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The file's section header table offset (a 64-bit ELF file of the host's order).
quint64 sectionTableOffset(const QByteArray& elf)
{
    return qFromLittleEndian<quint64>(elf.constData() + 0x28);
}

} // namespace

class TestModuleLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(realModule().size() > 4096); }

    void cleanup()
    {
        for (const QString& name : QDir(QCoreApplication::applicationDirPath()).entryList({QStringLiteral("libnuvvtest_*.so")}))
            QFile::remove(QDir(QCoreApplication::applicationDirPath()).filePath(name));
    }

    // A module cut short on disk: the dynamic loader mapped what its headers name and the
    // process died of SIGBUS. It is refused as a missing one is, and the program goes on.
    void truncatedModuleIsRefused_data()
    {
        QTest::addColumn<int>("length");
        const QByteArray whole = realModule();
        QTest::newRow("half") << whole.size() / 2;
        QTest::newRow("headers only") << 64;
        QTest::newRow("program headers cut") << 100;
        QTest::newRow("section headers cut") << int(sectionTableOffset(whole)) + 10;
        QTest::newRow("last byte gone") << whole.size() - 1;
    }
    void truncatedModuleIsRefused()
    {
        QFETCH(int, length);
        const QString name = QStringLiteral("nuvvtest_truncated_%1").arg(length);
        QVERIFY(writeModule(name, realModule().left(length)));
        QString error;
        const Util::ModuleLoader loader(name, &suiteAnchor);
        QVERIFY(!loader.resolve("nuvvOpenPcmOutput", &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot load library ")) && error.contains(besideTheSuite(name))
                     && error.contains(QStringLiteral("damaged")),
                 qPrintable(error));
        // Asked again, it is refused again.
        QVERIFY(!loader.resolve("nuvvOpenPcmOutput"));
    }

    void missingModuleIsTold()
    {
        QString error;
        QVERIFY(!Util::ModuleLoader(QStringLiteral("nuvvtest_missing"), &suiteAnchor).resolve("nuvvOpenPcmOutput", &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot load library ")), qPrintable(error));
    }

    void wholeCopyLoads()
    {
        QVERIFY(writeModule(QStringLiteral("nuvvtest_whole"), realModule()));
        QString error;
        QVERIFY2(Util::ModuleLoader(QStringLiteral("nuvvtest_whole"), &suiteAnchor).resolve("nuvvOpenPcmOutput", &error),
                 qPrintable(error));
    }
};

NUVV_TEST_GUILESS_MAIN(TestModuleLoader)
#include "tst_moduleloader.moc"
