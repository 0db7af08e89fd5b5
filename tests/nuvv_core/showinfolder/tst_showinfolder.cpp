#include "testmain.h"
#include "urlcatcher.h"
#include "talk/mediaengine.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString fileManagerName = QStringLiteral("org.freedesktop.FileManager1");

// Stands in for the desktop's file manager on the private session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;
    QStringList startupIds;

signals:
    void called();

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        shown.append(uris);
        startupIds.append(startupId);
        emit called();
    }
};

} // namespace

class TestShowInFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void withoutFileManagerTheFolderOpens()
    {
        QTemporaryDir dir;
        NuvvTest::UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        talk::MediaEngine::showInFolder(dir.filePath(QStringLiteral("report.pdf")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
    }

    void fileManagerShowsTheItem()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        FakeFileManager manager;
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(fileManagerName));

        QTemporaryDir dir;
        NuvvTest::UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        QSignalSpy called(&manager, &FakeFileManager::called);
        const QString path = dir.filePath(QStringLiteral("a b;$(x).txt"));
        talk::MediaEngine::showInFolder(path);
        QVERIFY(called.wait(5000));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        QCOMPARE(manager.shown, QList<QStringList>{QStringList{QUrl::fromLocalFile(path).toString()}});
        QCOMPARE(manager.startupIds, QStringList{QString()});
        QVERIFY(catcher.urls.isEmpty());
        bus.unregisterService(fileManagerName);
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
};

NUVV_TEST_MAIN(TestShowInFolder)
#include "tst_showinfolder.moc"
