#pragma once

#include <QStringList>
#include <QVector>

// WinInspect's eleven texts when no query answers: nothing, not even a label or a
// separator.
inline QStringList textsWhenNothingIsKnown()
{
    return QVector<QString>(11).toList();
}
