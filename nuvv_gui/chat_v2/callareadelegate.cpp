/*
 * Supplies the tile widgets for the call strip and passes their menu requests on through its own
 * signal, so the view connects once instead of to each tile. A tile receives its index when it is
 * created and again in setEditorData.
 */
#include "chat_v2/callareadelegate.h"

#include "chat_v2/conferencecallareaitemwidget.h"
#include "widgets/button.h"

#include <QMenu>

CallAreaDelegate::CallAreaDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    setObjectName(QStringLiteral("CallAreaDelegate"));
}

void CallAreaDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const {}

QSize CallAreaDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // CallAreaView::layoutItems computes its grid from the same two constants, so the size must
    // not vary by row.
    return QSize(tileWidth, tileHeight);
}

QWidget* CallAreaDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* tile = new ConferenceCallAreaItemWidget(parent);
    connect(tile, &ConferenceCallAreaItemWidget::showParticipantsMenu, this, &CallAreaDelegate::showParticipantsMenu);
    tile->setModelIndex(index);
    return tile;
}

void CallAreaDelegate::destroyEditor(QWidget* editor, const QModelIndex&) const
{
    if (auto* tile = qobject_cast<ConferenceCallAreaItemWidget*>(editor)) {
        // The name menu is a window of its own and is closed before its tile goes away.
        if (QMenu* menu = tile->nameButton()->menu())
            menu->close();
    }
    // Deferred, so that a signal or event of the tile still being handled can finish.
    editor->deleteLater();
}

void CallAreaDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* tile = qobject_cast<ConferenceCallAreaItemWidget*>(editor))
        tile->setModelIndex(index);
}

void CallAreaDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    if (index.isValid())
        editor->setGeometry(option.rect);
}
