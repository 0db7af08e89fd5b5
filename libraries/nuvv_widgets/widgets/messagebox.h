#pragma once

#include <QHash>
#include <QMessageBox>
#include <QPointer>

// The program's message box: standard buttons are the toolkit's own buttons, the title is the
// application name, and the static functions open it window-modal without blocking. The box
// deletes itself when closed; `finished` carries the clicked standard button, or 1 and 0 for
// caller-added accepting and other buttons. A box without a parent still opens over the
// program's window in use: the active one, or else the one it shows.
class MessageBox : public QMessageBox
{
    Q_OBJECT

public:
    MessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
               const QString& informativeText, QMessageBox::StandardButtons buttons,
               QMessageBox::StandardButton defaultButton);

    static MessageBox* information(QWidget* parent, const QString& text, const QString& informativeText = QString(),
                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static MessageBox* warning(QWidget* parent, const QString& text, const QString& informativeText = QString(),
                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static MessageBox* critical(QWidget* parent, const QString& text, const QString& informativeText = QString(),
                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static MessageBox* question(QWidget* parent, const QString& text, const QString& informativeText = QString(),
                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    void done(int code) override;

protected:
    // Opens over the window the box concerns, in front of it.
    void showEvent(QShowEvent* event) override;

private:
    QWidget* concernedWindow() const;
    // Informative lines stay whole; one wider than the box may be on its screen would be cut,
    // so that text wraps.
    void wrapCutInformativeText();

    static MessageBox* openNew(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                            const QString& informativeText, QMessageBox::StandardButtons buttons,
                            QMessageBox::StandardButton defaultButton);

    QHash<const QAbstractButton*, QMessageBox::StandardButton> m_standardButtons;
    QPointer<QAbstractButton> m_clickedButton;
};
