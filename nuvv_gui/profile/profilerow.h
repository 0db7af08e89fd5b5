#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// One row of a profile table: icon, label and value, and for the viewer's own
// address-book entries the field it edits.
struct ProfileRow
{
    QIcon onyxIcon;
    QIcon mistyIcon;
    QString label;
    // Plain text, except on add rows, whose value is the link markup.
    QString value;
    QPixmap pixmap;
    QString fieldId;
    int fieldCode = 0;
    int editorKind = 0;
    int fieldType = 3;
    bool editable = false;
    bool editing = false;
    bool addRow = false;
};
