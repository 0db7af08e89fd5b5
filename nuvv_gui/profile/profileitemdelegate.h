/*
 * Declares a delegate whose rich-text painting, measuring and link lookup share one text document,
 * reloaded for each cell. Its signals only report what the mouse did; the view that owns the
 * delegate decides what follows.
 */
#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QTextDocument;

// Paints the value cells of a profile table as rich text, reports the links under the
// mouse and opens the read-only text viewer or the address-book editor on a value cell.
class ProfileItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ProfileItemDelegate(QObject* parent = nullptr);

    // Exposed so that a highlighter can be attached. The content belongs to whichever cell was
    // laid out last.
    QTextDocument* document() const { return m_document; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    // The link is empty once the mouse has moved off a link but is still over a cell.
    void linkHovered(const QModelIndex& index, const QString& link);
    void linkClicked(const QModelIndex& index, const QString& link);
    void contextMenuRequested(const QModelIndex& index, const QPoint& pos, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QString anchorAt(const QPoint& pos, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void layOut(const QModelIndex& index, qreal width) const;
    QWidget* createViewer(QWidget* parent, const QModelIndex& index) const;

    QTextDocument* m_document;
    // The last link reported, kept so that linkHovered() is emitted only on a change.
    QString m_hoveredLink;
    // Persistent, so it follows its cell when rows are inserted or removed between two mouse
    // events.
    QPersistentModelIndex m_hoveredIndex;
};
