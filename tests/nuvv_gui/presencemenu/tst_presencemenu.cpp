/*
 * Checks a menu of three checkable presence entries: how it starts, what choosing an entry emits,
 * and how setting the presence from code moves the check mark without emitting. Tests build a
 * fresh menu and watch it with a signal spy where signals matter. The spy stores arguments as
 * QVariant, so the presence enum has to be known to Qt's meta type system first.
 */
#include "testmain.h"

#include "shell/presencemenu.h"

#include <QAction>
#include <QSignalSpy>

// Needed by value<nuvv::STATUS_SHOW_TYPE>() below, and has to stand at global scope before its
// first use.
Q_DECLARE_METATYPE(nuvv::STATUS_SHOW_TYPE)

class TestPresenceMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The spy looks the argument type up at run time, so this has to run before a spy is made.
        qRegisterMetaType<nuvv::STATUS_SHOW_TYPE>();
    }

    void threeEntriesNoneChecked()
    {
        PresenceMenu menu;
        QCOMPARE(menu.title(), QStringLiteral("Online Status"));
        const QList<QAction*> actions = menu.actions();
        QCOMPARE(actions.size(), 3);
        const QStringList texts{"&Available", "A&way", "&Busy"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(actions.at(i)->text(), texts.at(i));
            QVERIFY(actions.at(i)->isCheckable());
            QVERIFY(!actions.at(i)->isChecked());
            QVERIFY(!actions.at(i)->icon().isNull());
        }
        // -1 is the answer while no entry is checked.
        QCOMPARE(menu.checkedPresence(), -1);
    }

    // Choosing an entry reports its presence, also when it is already checked.
    void choosingAnEntry_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("presence");
        QTest::newRow("Available") << 0 << 5;
        QTest::newRow("Away") << 1 << 3;
        QTest::newRow("Busy") << 2 << 4;
    }

    void choosingAnEntry()
    {
        QFETCH(int, entry);
        QFETCH(int, presence);
        PresenceMenu menu;
        QSignalSpy triggered(&menu, &PresenceMenu::presenceTriggered);
        QAction* action = menu.actions().at(entry);
        action->trigger();
        // Triggering a plain checkable action twice would uncheck it. Here the second choice has
        // to report again and leave the mark in place.
        action->trigger();
        QCOMPARE(triggered.count(), 2);
        QCOMPARE(int(triggered.at(0).at(0).value<nuvv::STATUS_SHOW_TYPE>()), presence);
        QCOMPARE(int(triggered.at(1).at(0).value<nuvv::STATUS_SHOW_TYPE>()), presence);
        QVERIFY(action->isChecked());
        QCOMPARE(menu.checkedPresence(), presence);
    }

    // Values without an entry leave the check mark where it was; nothing is emitted.
    void settingThePresence_data()
    {
        QTest::addColumn<int>("presence");
        QTest::addColumn<int>("checked");
        QTest::newRow("available") << 5 << 5;
        QTest::newRow("away") << 3 << 3;
        QTest::newRow("busy") << 4 << 4;
        // From here on the values have no entry, so the expected 4 is the busy presence that the
        // test sets beforehand.
        QTest::newRow("automatic away") << 2 << 4;
        QTest::newRow("unavailable") << 1 << 4;
        QTest::newRow("offline") << 0 << 4;
        QTest::newRow("invisible") << 7 << 4;
        QTest::newRow("42") << 42 << 4;
        QTest::newRow("negative") << -3 << 4;
    }

    void settingThePresence()
    {
        QFETCH(int, presence);
        PresenceMenu menu;
        QSignalSpy triggered(&menu, &PresenceMenu::presenceTriggered);
        // Gives the menu a known mark first, so that a value such as 42 can be seen to leave it
        // alone.
        menu.setCurrentPresence(nuvv::STATUS_BUSY);
        menu.setCurrentPresence(nuvv::STATUS_SHOW_TYPE(presence));
        QTEST(menu.checkedPresence(), "checked");
        int checkedCount = 0;
        for (QAction* action : menu.actions())
            checkedCount += action->isChecked();
        QCOMPARE(checkedCount, 1);
        QCOMPARE(triggered.count(), 0);
    }
};

NUVV_TEST_MAIN(TestPresenceMenu)
#include "tst_presencemenu.moc"
