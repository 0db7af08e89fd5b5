#pragma once

#include "widgets/roundedrectwidget.h"

#include <QModelIndex>
#include <QPixmap>
#include <QPointer>

class QLabel;
class QMovie;

// One cell of the emoticon picker: the still picture, and while the pointer rests on it the
// animation, played by the movie the picker shares among its cells.
class EmoticonItemWidget : public RoundedRectWidget
{
    Q_OBJECT

public:
    EmoticonItemWidget(QMovie* movie, QWidget* parent);

    QLabel* label() const { return m_label; }
    QString animatedImagePath() const { return m_animatedPath; }

public slots:
    void setModelIndex(QModelIndex index);

protected:
    bool event(QEvent* event) override;

private:
    void showStill();

    QLabel* m_label;
    QPixmap m_pixmap;
    QString m_animatedPath;
    QPointer<QMovie> m_movie;
};
