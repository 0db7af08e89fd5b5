#pragma once

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QList>
#include <QTest>
#include <QWidget>

namespace NuvvTest {

// The shown top-level windows of one kind, as the user sees them.
template <typename T>
QList<T*> visibleTopLevels()
{
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* typed = qobject_cast<T*>(widget); typed && typed->isVisible())
            found << typed;
    }
    return found;
}

// Closes every shown dialog, so a test leaves none behind for the next.
inline void closeVisibleDialogs()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(widget) && widget->isVisible())
            widget->close();
    }
}

// The menu entry under `root` with this text, mnemonics left out.
inline QAction* menuEntry(QWidget* root, const QString& text)
{
    for (QAction* action : root->findChildren<QAction*>()) {
        if (action->text().remove(QLatin1Char('&')) == text)
            return action;
    }
    return nullptr;
}

// Chooses the item by keyboard, as a user does with a focused box.
inline void chooseByKeys(QComboBox* box, int index)
{
    box->setFocus(Qt::OtherFocusReason);
    while (box->currentIndex() < index)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > index)
        QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->currentIndex(), index);
}

} // namespace NuvvTest
