#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An extended dialog template (DLGTEMPLATEEX with its DLGITEMTEMPLATEEX items) as stored in a
// PE resource. Predefined control classes given by ordinal read as their names ("Button").
struct DialogItem
{
    quint32 exStyle = 0;
    quint32 style = 0;
    qint16 x = 0, y = 0, width = 0, height = 0;
    quint32 id = 0;
    QString className;
    QString text;
};

struct DialogTemplate
{
    quint32 exStyle = 0;
    quint32 style = 0;
    qint16 x = 0, y = 0, width = 0, height = 0;
    QString caption;
    quint16 pointSize = 0;
    quint16 weight = 0;
    quint8 italic = 0;
    quint8 charset = 0;
    QString font;
    QList<DialogItem> items;

    // Empty error on success; otherwise what did not fit.
    static DialogTemplate parse(const QByteArray& data, QString* error);
};
