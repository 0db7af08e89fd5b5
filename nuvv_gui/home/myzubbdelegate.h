#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QRectF>
#include <QStyledItemDelegate>

class QTextDocument;

// One notification of the feed: avatar, bold title, rich-text body with links, the level
// feather, a close button and for new friends a contact-request button. Lays a row out
// the same way for painting and for the mouse.
class MyZubbDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum PartType {
        AvatarPart = 1,
        TitlePart = 2,
        BodyPart = 4,
        FeatherPart = 8,
        ClosePart = 16,
        RequestIconPart = 32,
        RequestTextPart = 64,
    };

    struct Part
    {
        int type = 0;
        QRectF rect;
        QPixmap pixmap;
        QString text;
        QFont font;
        QColor color;
        int alignment = 0;
        // Only the contact-request text can be off.
        bool enabled = true;
    };
    using Parts = QMap<int, Part>;

    explicit MyZubbDelegate(QObject* parent = nullptr);

    // The parts of the row of `index` inside `rect`; none for an invalid index.
    Parts layoutRow(const QRect& rect, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

signals:
    void removeNotification(qlonglong id);
    void addContactClicked(const QString& jid);
    void avatarEntered(const QString& jid);
    void avatarExited(const QString& jid);
    void avatarClicked(const QString& jid);
    void linkHovered(const QModelIndex& index, const QString& link);
    void linkClicked(const QString& jid, const QString& link);
    void featherClicked(const QString& jid, const QString& feather);
    void closeButtonHovered(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    // The anchor of the body under `position` (relative to the body's top-left corner).
    QString anchorAt(const Part& body, const QPointF& position) const;
    void mouseMoved(const Parts& parts, int hit, const QModelIndex& index);
    // The shared body document holding `html` laid out at `width`.
    QTextDocument* laidOutBody(const QString& html, qreal width) const;

    QTextDocument* m_document;
    mutable QString m_documentHtml;
    mutable qreal m_documentWidth = -1;
    QPersistentModelIndex m_avatarHovered;
    QPersistentModelIndex m_bodyHovered;
    QPersistentModelIndex m_requestHovered;
    QPersistentModelIndex m_closeHovered;
};
