/*
 * Refuses Escape before QDialog's handler would turn it into reject(), and raises the window once
 * the base class has shown it; other keys, Return among them, still reach QDialog.
 */
#include "persistentdialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

PersistentDialog::PersistentDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
}

void PersistentDialog::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    if (visible) {
        raise();
        activateWindow();
    }
}

void PersistentDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PersistentDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
