#pragma once

#include <QPlainTextEdit>

// A plain-text editor whose text never grows past a maximum length; the excess is cut off
// the end.
class PlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PlainTextEdit(QWidget* parent = nullptr);

    int maxLength() const;

public slots:
    void setMaxLength(int length);
    void updateText();

private:
    int m_maxLength = 32767;
};
