#pragma once

#include <QModelIndex>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

class AvatarWidget;
class Button;
class QSvgRenderer;

// One participant's tile in the group call area: the avatar, dimmed when the participant
// cannot be reached or is not talking, a ripple while being called, rings round the
// active speaker, a badge that calls the participant again or drops them, and the name
// with the participant's menu.
class ConferenceCallAreaItemWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ConferenceCallAreaItemWidget(QWidget* parent = nullptr);

    QString participantJid() const { return m_participantJid; }
    int sessionState() const { return m_sessionState; }
    bool isRippleVisible() const { return m_rippleVisible; }
    bool isActiveSpeaker() const { return m_activeSpeaker; }
    AvatarWidget* avatarWidget() const { return m_avatar; }
    Button* nameButton() const { return m_nameButton; }
    // The badge shown over the avatar on hover; null when none.
    QPixmap badge() const { return m_badge; }

    enum Badge { PauseBadge, CallBadge, HangUpBadge };
    // Built once, kept for the program's lifetime.
    static QPixmap badgePixmap(Badge badge, qreal devicePixelRatio);

signals:
    void showParticipantsMenu(QPoint globalPos, QString jid);

public slots:
    void setModelIndex(const QModelIndex& modelIndex);
    void setActiveSpeaker(bool activeSpeaker);
    void setSessionState(int state, QPixmap avatar, bool isBlocked, bool isSubscribed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isReachable(bool isBlocked, bool isSubscribed) const;
    void badgeClicked();

    QSvgRenderer* m_ripple;
    AvatarWidget* m_avatar;
    Button* m_nameButton;
    QString m_participantJid;
    QString m_callJid;
    QPixmap m_badge;
    bool m_activeSpeaker = false;
    bool m_rippleVisible = false;
    int m_sessionState = -1;
    int m_avatarSize = -1;
};
