#pragma once

#include "widgets/roundedrectwidget.h"

#include <QIcon>
#include <QSize>

class Button;
class ElidedLabel;
class QLabel;
class QVBoxLayout;

// The frame of a home-page card: a grey rounded panel with a title bar (icon, title,
// unread badge, "Dismiss") over one exchangeable content widget.
class HomeScreenItemWidget : public RoundedRectWidget
{
    Q_OBJECT

public:
    explicit HomeScreenItemWidget(QWidget* parent = nullptr);
    ~HomeScreenItemWidget() override;

    // Replaces the content; the old content is hidden now and deleted on the next loop pass.
    void setContentWidget(QWidget* widget);
    void setIcon(const QIcon& icon);
    void setTitle(const QString& title);
    // Any count but 0 shows the badge and "Dismiss", a negative one with its sign.
    void setUnreadCount(qint64 count);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void unreadBadgeClicked();
    void titleBarClicked();

private:
    void refreshIcon();

    QIcon m_icon;
    QSize m_iconSize{16, 16};
    QWidget* m_titleBar;
    QLabel* m_iconLabel;
    ElidedLabel* m_titleLabel;
    QLabel* m_badgeLabel;
    Button* m_dismissButton;
    QVBoxLayout* m_contentLayout;
};
