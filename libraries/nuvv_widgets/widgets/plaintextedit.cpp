/*
 * Checks the text after every document change and cuts it back when it exceeds the limit.
 */
#include "widgets/plaintextedit.h"

#include "widgets/textlength.h"
#include "widgets/widgetutils.h"

PlainTextEdit::PlainTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    WidgetUtils::setBackgroundColor(viewport(), Qt::transparent);
    connect(document(), &QTextDocument::contentsChanged, this, &PlainTextEdit::updateText);
}

int PlainTextEdit::maxLength() const
{
    return m_maxLength;
}

void PlainTextEdit::setMaxLength(int length)
{
    if (m_maxLength != length)
        m_maxLength = length;
    updateText();
}

void PlainTextEdit::updateText()
{
    QString text = toPlainText();
    if (text.size() <= m_maxLength)
        return;
    text.truncate(TextLength::fitting(text, m_maxLength));
    // This emits contentsChanged and enters the slot again; the length check above ends the
    // recursion once the text fits.
    setPlainText(text);
    moveCursor(QTextCursor::End);
}
