#pragma once

#include <QWidget>

class QComboBox;

// The editor of the viewer's own address-book entries in a profile table: a type box
// and an input for an e-mail address, a telephone number or a note.
class ItemEditor : public QWidget
{
    Q_OBJECT
public:
    enum Kind { NoKind = 0, Phone = 1, Email = 2, Notes = 3 };
    enum FieldType { Home = 0, Work = 1, Mobile = 2, Other = 3 };

    explicit ItemEditor(int kind, QWidget* parent = nullptr);

    int kind() const { return m_kind; }
    QString text() const;
    void setText(const QString& text);
    // The chosen type; 0 when the box has none chosen (notes).
    int fieldType() const;
    // Chooses the type; a label, when given, names the chosen item as the entry's own
    // field is called (an office number reads "Office", not "Work").
    void setFieldType(int type, const QString& label = QString());
    QComboBox* typeBox() const { return m_typeBox; }
    QWidget* input() const { return m_input; }

signals:
    void returnPressed();

private:
    QComboBox* m_typeBox;
    QWidget* m_input = nullptr;
    int m_kind;
};
