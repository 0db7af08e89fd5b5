/*
 * Checks how talk::MediaEngine::showInFolder reveals a file, with and without a file manager on
 * the D-Bus session bus. A UrlCatcher takes over the file scheme and records what would be opened,
 * while a FakeFileManager records the calls it gets. Without a manager the containing folder is
 * opened; with one, the item is passed to it and nothing else opens.
 */
#include "fakefilemanager.h"
#include "testmain.h"
#include "urlcatcher.h"
#include "talk/mediaengine.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTemporaryDir>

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
        NuvvTest::FakeFileManager manager;
        QVERIFY(manager.publish());

        QTemporaryDir dir;
        NuvvTest::UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        QSignalSpy called(&manager, &NuvvTest::FakeFileManager::called);
        // Spaces and shell characters must reach the manager as part of one URL.
        const QString path = dir.filePath(QStringLiteral("a b;$(x).txt"));
        talk::MediaEngine::showInFolder(path);
        QVERIFY(called.wait(5000));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        QCOMPARE(manager.shown, QList<QStringList>{QStringList{QUrl::fromLocalFile(path).toString()}});
        QCOMPARE(manager.startupIds, QStringList{QString()});
        QVERIFY(catcher.urls.isEmpty());
    }
};

NUVV_TEST_MAIN(TestShowInFolder)
#include "tst_showinfolder.moc"
