#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QFont;
class QLabel;
class QPixmap;
class QVBoxLayout;

// The common frame of the small windows that confirm an action on one contact: a header
// with icon, title and question, an optional box with a check box, an optional note, and
// Yes and Cancel. They only answer; the caller acts on the answer and reads the check box
// once the dialog has finished.
class ContactActionDialog : public QDialog
{
    Q_OBJECT

public:
    QString jid() const { return m_jid; }

protected:
    ContactActionDialog(const QString& jid, QWidget* parent);

    void addHeader(const QPixmap& icon, const QString& title, const QString& question);
    QCheckBox* addOptionBox(const QString& explanation, const QString& checkBoxText);
    void addNote(const QString& text, const QFont& font);
    // Where blocked people are let back in.
    void addUnblockNote();
    // Ends the layout with the buttons and fixes the size to its hint.
    void addButtons(bool withSeparator);

private:
    QString m_jid;
    QVBoxLayout* m_layout;
};
