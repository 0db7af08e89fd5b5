/*
 * Gathers a model's change signals and looks at the rows later, in one pass. The signals just mark
 * rows; flush() takes the marks on the next turn of the event loop and report() compares each
 * description with the last one written for its key.
 */
#include "modelreporter.h"

#include <QAbstractItemModel>
#include <QTimer>

#include <utility>

ModelReporter::ModelReporter(QAbstractItemModel* model, const QString& event, Describe describe, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_event(event)
    , m_describe(std::move(describe))
{
    connect(model, &QAbstractItemModel::rowsInserted, this, &ModelReporter::mark);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                mark(topLeft.parent(), topLeft.row(), bottomRight.row());
            });
    connect(model, &QAbstractItemModel::modelReset, this, &ModelReporter::markAll);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ModelReporter::markAll);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ModelReporter::markAll);
    markAll();
}

void ModelReporter::mark(const QModelIndex& parent, int first, int last)
{
    // Persistent indexes follow their rows when others are inserted or removed before the flush.
    for (int row = first; row <= last; ++row)
        m_pending.append(QPersistentModelIndex(m_model->index(row, 0, parent)));
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, &ModelReporter::flush);
    }
}

void ModelReporter::markAll()
{
    m_all = true;
    // The range 0 to -1 is empty: it marks no row but still queues the flush.
    mark(QModelIndex(), 0, -1);
}

void ModelReporter::flush()
{
    m_flushQueued = false;
    if (!m_model)
        return;
    const QList<QPersistentModelIndex> pending = std::exchange(m_pending, {});
    // The full walk covers the marked rows too. Marks and flag are taken out first, so changes
    // made by listeners wait for the next flush.
    if (std::exchange(m_all, false)) {
        for (int row = 0; row < m_model->rowCount(); ++row)
            report(m_model->index(row, 0));
        return;
    }
    for (const QPersistentModelIndex& row : pending) {
        if (row.isValid())
            report(row);
    }
}

void ModelReporter::report(const QModelIndex& row)
{
    QJsonObject line = m_describe(row);
    if (!line.isEmpty()) {
        // A row is known by its section and id: one contact may have rows in several sections.
        const QString key = line.value(QStringLiteral("section")).toString() + QLatin1Char('/')
            + line.value(QStringLiteral("id")).toString();
        // Compared and stored without the event name, which is added afterwards.
        if (m_written.value(key) != line) {
            m_written.insert(key, line);
            line.insert(QStringLiteral("event"), m_event);
            emit lineWritten(line);
        }
    }
    // Children are visited even under a row with an empty description, such as a header.
    for (int child = 0; child < m_model->rowCount(row); ++child)
        report(m_model->index(child, 0, row));
}
