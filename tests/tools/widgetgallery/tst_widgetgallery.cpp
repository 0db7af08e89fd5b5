#include "gallerypages.h"
#include "gallerywindow.h"
#include "logcapture.h"
#include "screenshots.h"
#include "signedin.h"
#include "testmain.h"
#include "widgets/applicationstyle.h"

#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

// Opens every page of the gallery as someone looking at it would, in both schemes, and
// keeps the pictures.
class tst_WidgetGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_style = new ApplicationStyle(QStringLiteral("Fusion"));
        QApplication::setStyle(m_style);
        m_factory = NuvvTest::initializedFactory();
        QVERIFY(m_factory);
    }

    void cleanupTestCase()
    {
        m_factory.reset();
    }

    void everyPageOpens_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("scheme");
        const QVector<GalleryPage> pages = galleryPages();
        for (int i = 0; i < pages.size(); ++i) {
            for (auto scheme : {ApplicationStyle::Onyx, ApplicationStyle::Misty}) {
                const QString name = pages.at(i).title + QLatin1Char(' ') + ApplicationStyle::colorSchemeName(scheme);
                QTest::newRow(qPrintable(name)) << i << int(scheme);
            }
        }
    }

    // A page builds, shows and paints without a warning.
    void everyPageOpens()
    {
        QFETCH(int, index);
        QFETCH(int, scheme);
        m_style->setColorScheme(ApplicationStyle::ColorScheme(scheme));

        NuvvTest::LogCapture log;
        GalleryWindow window;
        window.resize(1280, 1024);
        window.pages()->setCurrentIndex(index);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);

        const QString name = QStringLiteral("gallery-%1-%2")
                                 .arg(window.pages()->tabText(index).toLower().replace(QLatin1Char(' '), QLatin1Char('-')),
                                      ApplicationStyle::colorSchemeName(ApplicationStyle::ColorScheme(scheme)).toLower());
        QVERIFY(!NuvvTest::saveScreenshot(&window, name).isEmpty());
        // The offscreen platform says once per window that it keeps no size hints.
        QStringList warnings = log.messages().filter(QRegularExpression(QStringLiteral("^(warning|critical): ")));
        warnings.removeAll(QStringLiteral("warning: This plugin does not support propagateSizeHints()"));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // A suite started from the sources' root (or any other folder) keeps its pictures in
    // the build folder, beside itself, and writes nothing where it was started.
    void picturesStayBesideTheSuite()
    {
        const QByteArray named = qgetenv("NUVV_SCREENSHOT_DIR");
        qunsetenv("NUVV_SCREENSHOT_DIR");
        QTemporaryDir started;
        QVERIFY(started.isValid());
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(started.path()));
        QWidget widget;
        widget.resize(40, 30);
        const QString path = NuvvTest::saveScreenshot(&widget, QStringLiteral("gallery-where-pictures-go"));
        QVERIFY(QDir::setCurrent(before));
        if (!named.isNull())
            qputenv("NUVV_SCREENSHOT_DIR", named);

        QCOMPARE(path, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots/gallery-where-pictures-go.png")));
        QVERIFY(QFile::exists(path));
        QCOMPARE(QDir(started.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

private:
    ApplicationStyle* m_style = nullptr;
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_MAIN(tst_WidgetGallery)
#include "tst_widgetgallery.moc"
