#pragma once

#include "widgets/roundedrectwidget.h"

#include <QModelIndex>
#include <QPixmap>
#include <QPointer>

class QLabel;
class QMovie;

// One cell of the sticker picker: the picture fitted into 120 pixels, and for an animated
// sticker, while the pointer rests on it, the frames of the movie the picker shares.
class StickersItemWidget : public RoundedRectWidget
{
    Q_OBJECT

public:
    // The item roles of a sticker category's model.
    enum Role {
        CategoryRole = Qt::UserRole + 1,
        NumberRole,
        ImagePathRole,
        AnimatedRole,
    };

    static constexpr int pictureSide = 120;

    StickersItemWidget(QMovie* movie, QWidget* parent);

    QLabel* label() const { return m_label; }
    bool isAnimated() const { return m_animated; }
    // Fitted into the picture box at the application's pixel ratio.
    static QPixmap fitted(const QPixmap& picture);

public slots:
    void setModelIndex(QModelIndex index);

protected:
    bool event(QEvent* event) override;

private:
    void showFrame();

    QPointer<QMovie> m_movie;
    QLabel* m_label;
    QPixmap m_pixmap;
    QString m_imagePath;
    bool m_animated = false;
};
