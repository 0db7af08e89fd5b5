/*
 * Checks the about dialog's window flags, fixed size, texts and pictures, and that Escape closes
 * it. Application name and version are set once before the tests; each test then builds a dialog
 * of its own and looks up labels by object name.
 */
#include "testmain.h"

#include "screenshots.h"

#include "shell/aboutdialog.h"

#include <QLabel>

class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The version label is expected to read as name, space and version, so these are set
        // before a dialog exists.
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        QCoreApplication::setOrganizationName(QStringLiteral("ZubbApp"));
        QCoreApplication::setApplicationVersion(QStringLiteral("15.0.0"));
    }

    void fixedSizeWithoutContextHelp()
    {
        AboutDialog dialog;
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(dialog.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
        // Equal minimum and maximum sizes leave nothing to resize.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.size(), dialog.sizeHint());
        QVERIFY(dialog.windowTitle().isEmpty());
    }

    void versionAndText()
    {
        AboutDialog dialog;
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("versionLabel"))->text(), QStringLiteral("ZubbAppBeta 15.0.0"));
        const QString text = dialog.findChild<QLabel*>(QStringLiteral("aboutText"))->text();
        QVERIFY(text.startsWith(QStringLiteral("ZubbApp was born as a solution")));
    }

    // Each picture is drawn at the screen's pixel ratio and keeps its logical size.
    void picturesAreSharp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("word mark") << "wordMark" << QSize(234, 30);
        QTest::newRow("slogan") << "slogan" << QSize(120, 12);
        QTest::newRow("icon") << "appIcon" << QSize(56, 56);
    }

    void picturesAreSharp()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        AboutDialog dialog;
        auto* label = dialog.findChild<QLabel*>(name);
        QVERIFY(label);
        const QPixmap picture = label->pixmap(Qt::ReturnByValue);
        QCOMPARE(picture.devicePixelRatio(), qApp->devicePixelRatio());
        // A pixmap's size counts device pixels: at a ratio of 2 the 234x30 word mark must be
        // 468x60, while its label stays 234x30.
        QCOMPARE(picture.size(), size * qApp->devicePixelRatio());
        QCOMPARE(label->size(), size);
        // Something is drawn, not an empty picture.
        const QImage image = picture.toImage();
        bool drawn = false;
        // Both loops stop at the first pixel that is not fully transparent.
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        QVERIFY(drawn);
    }

    void escapeCloses()
    {
        AboutDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!NuvvTest::saveScreenshot(&dialog, QStringLiteral("about-dialog")).isEmpty());
        // The key is delivered before keyClick() returns and rejecting a dialog hides it at once,
        // so no wait is needed.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }
};

NUVV_TEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
