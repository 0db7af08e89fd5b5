#pragma once

#include "activity_v2/conversationitemdelegate.h"

#include <QCache>
#include <QColor>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class EmoticonAnimationDriver;
class QTextDocument;

// Paints and hit-tests the rows of the notification window: avatar, bold title and
// subtitle, and up to three lines of message text with links and emoticons, cut with a
// fade. Each text is laid out once per width, in a document of its own that size
// questions, paints and mouse events share.
class NotificationItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum PartId { AvatarPart = 1, TitlePart = 2, SubtitlePart = 4, TextPart = 8 };
    using ItemPart = ConversationItemDelegate::ItemPart;
    using ItemParts = ConversationItemDelegate::ItemParts;

    explicit NotificationItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    ItemParts layoutParts(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The first part, in ascending id, under pos; an empty part when none.
    ItemPart hitTest(const QStyleOptionViewItem& option, const QPoint& pos, const QModelIndex& index) const;
    // The link under pos in the text part; empty when none.
    QString anchorAt(const ItemPart& part, const QPointF& pos) const;
    // A text part is at most three lines high.
    qreal partHeight(int partId, const QString& text, const QFont& font, qreal width) const;

signals:
    void avatarEntered(const QModelIndex& index);
    void avatarExited(const QModelIndex& index);
    void avatarClicked(const QModelIndex& index);
    void linkHovered(const QModelIndex& index, const QString& link);
    void linkClicked(const QModelIndex& index, const QString& link);
    void itemClicked(const QModelIndex& index);

private:
    // The text's document, laid out for the width.
    QTextDocument* document(const QString& text, const QFont& font, qreal width) const;
    void paintText(QPainter* painter, const ItemPart& part, const QColor& color, const QColor& background) const;

    EmoticonAnimationDriver* m_driver;
    // The texts of the rows shown and of as many gone, by font and text.
    mutable QCache<QString, QTextDocument> m_documents;
    QString m_hoveredLink;
    QPersistentModelIndex m_linkIndex;
    QPersistentModelIndex m_avatarIndex;
    QColor m_separatorColor{0xe1, 0xe3, 0xe6};
    int m_partMask = AvatarPart | TitlePart | SubtitlePart | TextPart;
};
