#include "testmain.h"

#include "login/loginpage.h"
#include "login/loginwizard.h"
#include "shell/application.h"
#include "signedin.h"
#include "support/gui/xtools.h"
#include "widgets/tooltip.h"

#include <QLineEdit>
#include <QPointer>

namespace {

bool balloonShows()
{
    QPointer<ToolTip> tip = ToolTip::instance();
    return tip && tip->isVisible();
}

bool capsLockTo(bool on)
{
    if (Application::isCapsLockOn() != on && !XTools::xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}))
        return false;
    return QTest::qWaitFor([on] { return Application::isCapsLockOn() == on; }, 5000);
}

} // namespace

// Caps Lock read from the X server: the real key, pressed by xdotool, shows and hides the
// balloon at the focused password field; moving the window takes it away.
class TestLoginWizardX11 : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<LoginWizard> m_wizard;

    QLineEdit* field(const QString& name) const { return m_wizard->findChild<QLineEdit*>(name); }

private slots:
    void initTestCase()
    {
        m_factory = NuvvTest::initializedFactory();
        QVERIFY(m_factory);
        m_wizard = std::make_unique<LoginWizard>(QStringLiteral("en"));
        m_wizard->setWindowTitle(QStringLiteral("Caps Lock check"));
        m_wizard->showLoginPage();
        m_wizard->show();
        m_wizard->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_wizard.get()));
    }

    void cleanupTestCase()
    {
        QVERIFY(capsLockTo(false));
        m_wizard.reset();
        m_factory.reset();
    }

    void keyShowsAndHidesTheBalloon()
    {
        QVERIFY(capsLockTo(false));
        QLineEdit* password = field(QStringLiteral("passwordEdit"));
        QVERIFY(password);
        password->setFocus();
        QTRY_VERIFY(password->hasFocus());
        QVERIFY(!balloonShows());

        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
        QTRY_VERIFY(balloonShows());
        QCOMPARE(ToolTip::instance()->text(), QStringLiteral("Warning: Caps Lock is On"));
        // At the password field: the balloon's tip lies within reach of it.
        const QRect fieldOnScreen(password->mapToGlobal(QPoint()), password->size());
        QVERIFY(ToolTip::instance()->geometry().adjusted(-20, -20, 20, 20).intersects(fieldOnScreen));

        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
        QTRY_VERIFY(!balloonShows());
    }

    void focusElsewhereShowsNothing()
    {
        field(QStringLiteral("userNameEdit"))->setFocus();
        QTRY_VERIFY(field(QStringLiteral("userNameEdit"))->hasFocus());
        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
        QVERIFY(QTest::qWaitFor([] { return Application::isCapsLockOn(); }, 5000));
        QTest::qWait(200);
        QVERIFY(!balloonShows());
    }

    void movingHidesTheBalloon()
    {
        QVERIFY(capsLockTo(true));
        QLineEdit* password = field(QStringLiteral("passwordEdit"));
        password->setFocus();
        QTRY_VERIFY(balloonShows());
        m_wizard->move(m_wizard->pos() + QPoint(40, 30));
        QTRY_VERIFY(!balloonShows());
    }
};

NUVV_TEST_MAIN(TestLoginWizardX11)
#include "tst_loginwizardx11.moc"
