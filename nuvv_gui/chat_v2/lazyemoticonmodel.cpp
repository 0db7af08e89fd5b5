/*
 * Serves a category's emoticons as a flat list that grows in batches. The row count doubles as the
 * position in the key list, so rows must be added or removed through fetchMore and reset alone.
 */
#include "chat_v2/lazyemoticonmodel.h"

#include "emoticoncontroller.h"

#include <QtGlobal>

LazyEmoticonModel::LazyEmoticonModel(EmoticonController* controller, EmoticonV2::Category category,
                                     QObject* parent)
    : QStandardItemModel(parent)
    , m_controller(controller)
    , m_keys(controller ? controller->emoticonsOfCategory(category) : QStringList())
    , m_category(category)
{
}

void LazyEmoticonModel::reset()
{
    // The keys stay, so canFetchMore turns true again unless the category is empty.
    removeRows(0, rowCount());
}

bool LazyEmoticonModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() < m_keys.size();
}

void LazyEmoticonModel::fetchMore(const QModelIndex& parent)
{
    if (!m_controller || !canFetchMore(parent))
        return;
    const int first = rowCount();
    // With 150 keys the calls add 70, 70 and 10 rows, after which canFetchMore returns false.
    const int count = qMin(m_keys.size() - first, int(batchSize));
    QList<QStandardItem*> items;
    items.reserve(count);
    for (int i = first; i < first + count; ++i) {
        const QString& key = m_keys.at(i);
        const EmoticonInfo info = m_controller->emoticon(key);
        auto* item = new QStandardItem;
        item->setData(key, KeyRole);
        item->setData(EmoticonController::imagePath(info), ImagePathRole);
        item->setData(EmoticonController::animatedImagePath(info), AnimatedImagePathRole);
        item->setData(int(m_category), CategoryRole);
        item->setData(EmoticonController::toolTip(info), Qt::ToolTipRole);
        item->setEditable(false);
        items << item;
    }
    // One insertion for the whole batch, so the view opens its editors once.
    invisibleRootItem()->appendRows(items);
}
