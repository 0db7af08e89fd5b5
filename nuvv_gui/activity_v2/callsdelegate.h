#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPixmap>
#include <QRectF>
#include <QStyledItemDelegate>

// Lays out and paints the compact dark rows of the calls list and turns clicks on their
// buttons into signals; the view carries them out.
class CallsDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The part ids are also the bits of a row's control set.
    enum PartId {
        AvatarPart = 1,
        NamePart = 2,
        StatusPart = 4,
        AudioButton = 8,
        VideoButton = 16,
        ResumeButton = 32,
        EndButton = 64,
        JoinButton = 128,
    };

    struct CallPart
    {
        QRectF rect;
        QPixmap pixmap;
        QString text;
        QFont font;
        int id = 0;
        QColor textColor = Qt::transparent;
        int textAlignment = 0;
    };
    using CallParts = QMap<int, CallPart>;

    explicit CallsDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

    // The parts a row shows, as bits, from its call state and devices.
    static int controlsFor(const QModelIndex& index);
    CallParts layoutParts(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    CallPart partAt(const QStyleOptionViewItem& option, const QPointF& pos, const QModelIndex& index) const;

    // 0 on the conversations page, 1 in the call pop-up (the last row has rounded corners).
    int popup = 0;

signals:
    void showConversation(const QString& conversationJid);
    void showProfile(const QString& conversationJid);
    void setAudioCallMuted(const QString& conversationJid, bool muted);
    void setVideoCallMuted(const QString& conversationJid, bool muted);
    void acceptCall(const QString& conversationJid, bool withVideo);
    void joinCall(const QString& conversationJid);
    void endCall(const QString& conversationJid);
    void resumeCall(const QString& conversationJid);

private:
    void release(const CallPart& part, const QModelIndex& index);
};
