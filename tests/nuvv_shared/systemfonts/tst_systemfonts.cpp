/*
 * Checks that the message font takes its family from the desktop's general font under a GUI
 * application and reports no family without one. WITHOUT_GUI_APPLICATION selects which of the two
 * cases a build runs.
 */
#include "testmain.h"
#include "util/systemfonts.h"

#include <QFontDatabase>

class TestSystemFonts : public QObject
{
    Q_OBJECT

private slots:
    void messageFont()
    {
        const QFont font = Util::systemMessageFont();
        // The cast gives null under a plain QCoreApplication, where the font database cannot be
        // asked.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
            QVERIFY(!family.isEmpty());
            QCOMPARE(font.family(), family);
        } else {
            QCOMPARE(SystemFonts::system().messageFontFamily(), QString());
        }
        // Only the family is taken: size, weight and style stay with the defaults.
        QCOMPARE(font.resolve() & (QFont::SizeResolved | QFont::WeightResolved), 0u);
        QVERIFY(!font.italic());
    }
};

#ifdef WITHOUT_GUI_APPLICATION
NUVV_TEST_GUILESS_MAIN(TestSystemFonts)
#else
NUVV_TEST_MAIN(TestSystemFonts)
#endif
#include "tst_systemfonts.moc"
