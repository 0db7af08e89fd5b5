#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QRectF>
#include <QStyledItemDelegate>

class QTextDocument;

// Paints and hit-tests the rows of a ConversationView: section headers, conversations,
// contacts, birthday rows, private sessions, contact requests and call-history entries.
// The owner picks the parts a list shows with the part mask; rows are laid out again
// for every paint and every mouse event.
class ConversationItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The part ids are single bits; the same bits form the part mask.
    enum PartId {
        SectionHeaderPart = 1,
        AvatarPart = 2,
        NamePart = 4,
        DetailsPart = 8,
        StatusIconPart = 16,
        LevelBadgePart = 32,
        UnreadBadgePart = 64,
        TimePart = 128,
        CheckBoxPart = 256,
        BirthdayIconPart = 512,
        CloseButtonPart = 1024,
    };

    // One laid-out part of a row; id 0 and a null rect when there is no part.
    struct ItemPart
    {
        QRectF rect;
        QPixmap pixmap;
        QString text;
        QFont font;
        int id = 0;
    };
    using ItemParts = QMap<int, ItemPart>;

    explicit ConversationItemDelegate(QObject* parent = nullptr);
    ~ConversationItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    int sectionHeaderHeight() const;

    // The parts of the row, in ascending id.
    ItemParts layoutParts(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The first part, in ascending id, under pos; an empty part when none.
    ItemPart hitTest(const QStyleOptionViewItem& option, const QPoint& pos, const QModelIndex& index) const;
    // The link under pos in a second line the client built as HTML; empty otherwise.
    QString anchorAt(const ItemPart& part, const QPointF& pos, const QModelIndex& index) const;

    // The second line is drawn as HTML only when the model marks it as the client's own.
    static bool isClientHtml(const QModelIndex& index);

    QColor selectedBackgroundColor{0xeb, 0xf5, 0xf9};
    QColor selectedBorderColor{0x44, 0xae, 0xe3};
    QColor borderColor{0xED, 0xED, 0xED};
    int partMask = 0;
    int rowHeight = 48;

signals:
    void avatarEntered(const QModelIndex& index);
    void avatarExited(const QModelIndex& index);
    void avatarClicked(const QModelIndex& index);
    void linkHovered(const QModelIndex& index, const QString& link);
    void linkClicked(const QModelIndex& index, const QString& link);
    void featherClicked(const QModelIndex& index);
    void checkBoxClicked(const QModelIndex& index);
    void itemClicked(const QModelIndex& index);
    void closeButtonClicked(const QModelIndex& index);

private:
    void layoutTimeAndBadge(const QModelIndex& index, const QRectF& row, bool rtl, qreal* left, qreal* right,
                            ItemParts* parts) const;
    void layoutTexts(const QModelIndex& index, qreal left, qreal right, const QRectF& row, ItemParts* parts) const;
    void paintName(QPainter* painter, const ItemPart& part, const QModelIndex& index, bool hasDetails) const;
    void paintDetails(QPainter* painter, const QStyleOptionViewItem& option, const ItemPart& part,
                      const QModelIndex& index, bool hasName) const;
    void setUpDocument(const ItemPart& part) const;
    void handleMouseMove(const ItemPart& part, const QPointF& pos, const QModelIndex& index);
    void handleRelease(const ItemPart& part, const QPointF& pos, QAbstractItemModel* model, const QModelIndex& index);

    QTextDocument* m_document;
    QString m_hoveredLink;
    QPersistentModelIndex m_linkIndex;
    QPersistentModelIndex m_avatarIndex;
};
