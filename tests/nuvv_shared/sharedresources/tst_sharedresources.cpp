/*
 * Checks that the files compiled into the shared library can be reached by their resource paths
 * and hold usable content: the pictures load as SVG, and the domain list has the line format and
 * entries expected of it.
 */
#include "testmain.h"
#include "util/sharedresources.h"

#include <QFile>
#include <QSvgRenderer>

namespace {

// The leading colon selects Qt's resource system instead of the disk. The closing slash is needed
// because file names are appended directly.
const QString kFolder = QStringLiteral(":/nuvv_shared/util/resources/");

} // namespace

class TestSharedResources : public QObject
{
    Q_OBJECT

private slots:
    void bothTreesAreRegistered()
    {
        // Linking the initialiser registers the trees at load time; calling it again changes nothing.
        nuvvSharedInitResources();
        nuvvSharedInitResources();
        QVERIFY(QFile::exists(kFolder + "appicon.svg"));
        QVERIFY(QFile::exists(kFolder + "tlds-alpha-by-domain.txt"));
    }

    void picturesRender_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("application icon") << "appicon.svg";
        QTest::newRow("spinner") << "search_spinner.svg";
    }

    void picturesRender()
    {
        QFETCH(QString, file);
        QSvgRenderer renderer(kFolder + file);
        QVERIFY(renderer.isValid());
        // A picture without a width or height would still count as valid but draw nothing.
        QVERIFY(!renderer.defaultSize().isEmpty());
    }

    void topLevelDomainList()
    {
        QFile file(kFolder + "tlds-alpha-by-domain.txt");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.endsWith("\r\n"));
        const QStringList domains = text.split("\r\n", Qt::SkipEmptyParts);
        QVERIFY(domains.size() > 1000);
        for (const QString& domain : domains) {
            // Splitting on CR LF leaves a bare LF inside an entry, so looking for one catches a
            // line with the wrong ending.
            QVERIFY2(domain == domain.toLower() && !domain.contains('\n') && !domain.contains('.')
                         && !domain.startsWith('#'),
                     qPrintable(domain));
        }
        // Internationalised domains come in both forms.
        for (const QString& domain : QStringList{"com", "org", "uk", "xn--fiqs8s", QString::fromUtf8("中国")})
            QVERIFY2(domains.contains(domain), qPrintable(domain));
    }
};

NUVV_TEST_MAIN(TestSharedResources)
#include "tst_sharedresources.moc"
