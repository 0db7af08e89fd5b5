#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractItemModel;

// Gives a JSON line {"event": <name>, ...} (lineWritten) for every row of a model that
// appears or changes, once the change is complete (on the next turn of the event loop),
// and again only when what it shows differs. Rows are described by a function; an empty
// description (headers, helper rows) is not written. Child rows of a tree are walked too.
class ModelReporter : public QObject
{
    Q_OBJECT

public:
    using Describe = std::function<QJsonObject(const QModelIndex& row)>;

    ModelReporter(QAbstractItemModel* model, const QString& event, Describe describe, QObject* parent = nullptr);

    // Forgets what was written, so that every row is written again with its next change.
    void forget() { m_written.clear(); }
    // Looks at every row again, for a model that announces some changes with a signal of
    // its own instead of dataChanged.
    void markAll();

signals:
    void lineWritten(const QJsonObject& line);

private:
    void mark(const QModelIndex& parent, int first, int last);
    void flush();
    void report(const QModelIndex& row);

    QPointer<QAbstractItemModel> m_model;
    QString m_event;
    Describe m_describe;
    QList<QPersistentModelIndex> m_pending;
    bool m_all = false;
    bool m_flushQueued = false;
    QHash<QString, QJsonObject> m_written;
};
