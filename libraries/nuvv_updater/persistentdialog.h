#pragma once

#include <QDialog>

// A window of the updater that the user cannot close directly: Escape and every close
// request are refused, so only accept(), reject() or done() end it. Shown, it comes to the
// front and takes the focus.
class PersistentDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PersistentDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
