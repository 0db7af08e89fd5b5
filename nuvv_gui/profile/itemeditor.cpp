/*
 * Builds one input to suit the kind of entry, next to a box for its type, and gives callers the
 * same access to text and type whichever input is inside. The kind is fixed at construction and
 * decides the input's class, its length limit and the types on offer. setFieldType() and
 * fieldType() work on the value stored with each item, not on its position or label.
 */
#include "itemeditor.h"

#include "phoneentry/numberlineedit.h"

#include "widgets/emailvalidator.h"
#include "widgets/textedit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

ItemEditor::ItemEditor(int kind, QWidget* parent)
    : QWidget(parent)
    , m_typeBox(new QComboBox(this))
    , m_kind(kind)
{
    m_typeBox->setProperty("nuvv_plain", true);
    if (kind == Phone || kind == Email) {
        m_typeBox->addItem(tr("Home"), int(Home));
        m_typeBox->addItem(tr("Work"), int(Work));
        if (kind == Phone)
            m_typeBox->addItem(tr("Mobile"), int(Mobile));
        m_typeBox->addItem(tr("Other"), int(Other));
    }
    if (kind == Email) {
        auto* edit = new QLineEdit(this);
        edit->setPlaceholderText(tr("Enter email"));
        edit->setValidator(new EmailValidator(edit));
        edit->setMaxLength(255);
        m_input = edit;
    } else if (kind == Phone) {
        auto* edit = new NumberLineEdit(this);
        edit->setMaxLength(30);
        m_input = edit;
    } else {
        auto* edit = new TextEdit(this);
        edit->setProperty("nuvv_plain", true);
        edit->setMaxLength(255);
        connect(edit, &TextEdit::returnPressed, this, &ItemEditor::returnPressed);
        m_input = edit;
    }
    m_typeBox->setVisible(kind != Notes);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_typeBox);
    layout->addWidget(m_input);
    setFocusProxy(m_input);
}

QString ItemEditor::text() const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_input))
        return line->text();
    // What is not a QLineEdit is taken for a TextEdit, so a kind with another input class needs
    // its own branch here and in setText().
    return static_cast<TextEdit*>(m_input)->toPlainText();
}

void ItemEditor::setText(const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(m_input))
        line->setText(text);
    else
        static_cast<TextEdit*>(m_input)->setPlainText(text);
}

int ItemEditor::fieldType() const
{
    return m_typeBox->currentIndex() < 0 ? 0 : m_typeBox->currentData(Qt::UserRole).toInt();
}

void ItemEditor::setFieldType(int type, const QString& label)
{
    // findData() gives -1 for a type the box lacks, and setCurrentIndex(-1) then leaves none
    // chosen, which fieldType() reports as 0.
    const int item = m_typeBox->findData(type);
    if (item >= 0 && !label.isEmpty())
        m_typeBox->setItemText(item, label);
    m_typeBox->setCurrentIndex(item);
}
