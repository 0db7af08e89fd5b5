#include "grabhelpers.h"
#include "testmain.h"
#include "widgets/applicationstyle.h"
#include "widgets/menu.h"

#include <QPointer>

using namespace GrabHelpers;

class TestMenu : public QObject
{
    Q_OBJECT

private:
    QPointer<ApplicationStyle> m_style;

    static void checkDark(const QPalette& palette)
    {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(palette.color(group, QPalette::Window), QColor("#31353f"));
            QCOMPARE(palette.color(group, QPalette::Highlight), QColor("#272930"));
        }
        QCOMPARE(palette.color(QPalette::Active, QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText), QColor("#808080"));
    }

private slots:
    void initTestCase()
    {
        m_style = new ApplicationStyle(QStringLiteral("Fusion"));
        QApplication::setStyle(m_style);
    }

    void cleanup()
    {
        m_style->setColorScheme(ApplicationStyle::Onyx);
    }

    void customSetUp()
    {
        Menu menu;
        QCOMPARE(menu.objectName(), QStringLiteral("Menu"));
        QCOMPARE(menu.property("nuvv_custom_menu").toBool(), true);
        QVERIFY(menu.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(menu.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(menu.windowFlags() & Qt::NoDropShadowWindowHint);
        QCOMPARE(menu.focusPolicy(), Qt::StrongFocus);
    }

    void darkUnderOnyx()
    {
        Menu menu;
        menu.setDarkPaletteEnabled(true);
        menu.addAction(QStringLiteral("Call"));
        menu.addAction(QStringLiteral("Block"))->setEnabled(false);
        menu.ensurePolished();
        checkDark(menu.palette());
        menu.resize(menu.sizeHint());
        const QImage image = grab(&menu);
        QVERIFY(sameColor(pixel(image, image.width() / 2, 4), QColor("#31353f")));
        QVERIFY(countColor(image, Qt::white, QRect(), 10) > 5);
        QVERIFY(countColor(image, QColor("#808080"), QRect(), 10) > 5);
    }

    void mistyKeepsThePalette()
    {
        m_style->setColorScheme(ApplicationStyle::Misty);
        Menu plain;
        plain.ensurePolished();
        Menu menu;
        menu.setDarkPaletteEnabled(true);
        menu.ensurePolished();
        QCOMPARE(menu.palette(), plain.palette());

        m_style->setColorScheme(ApplicationStyle::Onyx);
        QVERIFY(plain.palette().color(QPalette::Window) != QColor("#31353f"));
    }

    void openMenuTurnsDarkOnTheSchemeChange()
    {
        m_style->setColorScheme(ApplicationStyle::Misty);
        Menu menu;
        menu.setDarkPaletteEnabled(true);
        menu.addAction(QStringLiteral("Call"));
        menu.popup(QPoint(10, 10));
        QVERIFY(menu.palette().color(QPalette::Window) != QColor("#31353f"));
        m_style->setColorScheme(ApplicationStyle::Onyx);
        checkDark(menu.palette());
        menu.close();
    }

    void customStyleForAnyMenu()
    {
        QMenu menu;
        Menu::applyCustomMenuStyle(&menu);
        QCOMPARE(menu.property("nuvv_custom_menu").toBool(), true);
        QVERIFY(menu.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(menu.windowFlags() & Qt::FramelessWindowHint);
        QAction* item = menu.addAction(QStringLiteral("Copy"));
        QCOMPARE(menu.actionGeometry(item).height(), 28);
        menu.ensurePolished();
        QVERIFY(menu.palette().color(QPalette::Window) != QColor("#31353f"));
        Menu::applyCustomMenuStyle(nullptr);
    }
};

NUVV_TEST_MAIN(TestMenu)
#include "tst_menu.moc"
