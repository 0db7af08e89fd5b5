#pragma once

#include <QPoint>
#include <QString>
#include <QStyledItemDelegate>

// Makes a participant tile the persistent editor of every row of the group call strip.
class CallAreaDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int tileWidth = 110;
    static constexpr int tileHeight = 120;

    explicit CallAreaDelegate(QObject* parent = nullptr);

    // The tile shows the row; nothing is drawn under it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    void showParticipantsMenu(QPoint globalPos, QString jid);
};
