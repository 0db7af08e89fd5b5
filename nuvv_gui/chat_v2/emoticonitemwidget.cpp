#include "chat_v2/emoticonitemwidget.h"

#include "chat_v2/lazyemoticonmodel.h"

#include "widgets/widgetutils.h"

#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

EmoticonItemWidget::EmoticonItemWidget(QMovie* movie, QWidget* parent)
    : RoundedRectWidget(WidgetUtils::AllCorners, parent)
    , m_label(new QLabel(this))
    , m_movie(movie)
{
    setObjectName(QStringLiteral("EmoticonItemWidget"));
    WidgetUtils::setBackgroundColor(this, Qt::white);
    m_label->setScaledContents(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
}

void EmoticonItemWidget::setModelIndex(QModelIndex index)
{
    m_pixmap = QPixmap(index.data(LazyEmoticonModel::ImagePathRole).toString());
    m_animatedPath = index.data(LazyEmoticonModel::AnimatedImagePathRole).toString();
    m_label->setToolTip(index.data(Qt::ToolTipRole).toString());
    showStill();
}

void EmoticonItemWidget::showStill()
{
    m_label->setPixmap(m_pixmap);
}

bool EmoticonItemWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (m_movie && !m_animatedPath.isEmpty()) {
            m_movie->stop();
            m_movie->setFileName(m_animatedPath);
            m_movie->start();
            m_label->setMovie(m_movie);
        }
        setCursor(Qt::PointingHandCursor);
        WidgetUtils::setBackgroundColor(this, Qt::lightGray);
        break;
    case QEvent::Leave:
    case QEvent::FocusOut:
        if (m_movie)
            m_movie->stop();
        showStill();
        unsetCursor();
        WidgetUtils::setBackgroundColor(this, Qt::white);
        break;
    default:
        break;
    }
    return RoundedRectWidget::event(event);
}
