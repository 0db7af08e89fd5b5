/*
 * Shows one call participant and lets the user call or drop them from the avatar. setModelIndex()
 * copies the model's roles into the tile and passes the session state to setSessionState(), which
 * combines it with reachability to choose the ripple, the dimming and the badge. The stored state
 * is then read by badgeClicked() to pick the action and by paintEvent() to decide on the rings.
 * The JIDs and the avatar size must be stored before setSessionState() runs, because it depends on
 * them.
 */
#include "chat_v2/conferencecallareaitemwidget.h"

#include "factory.h"
#include "models/callareamodel.h"
#include "profile/avatarwidget.h"
#include "statuscontroller.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "talk/statusset.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

constexpr int badgeSize = 28;
constexpr int badgeIconSize = 20;

// The call is looked up at each use instead of being kept, so the tile holds no pointer that could
// outlive it. Null means there is no factory, no media engine or no call for the JID.
talk::CallInstance* callOf(const QString& callJid)
{
    Factory* factory = Factory::instance();
    talk::MediaEngine* media = factory ? factory->mediaEngine() : nullptr;
    return media ? media->callInstance(callJid) : nullptr;
}

// Both the badge choice and badgeClicked() use this test, which keeps the picture in step with
// what a click does.
bool isOutOfTheCall(int state)
{
    return state == nuvv::CALL_SESSION_ENDING || state == nuvv::CALL_SESSION_ENDED || state == nuvv::CALL_SESSION_NONE;
}

} // namespace

ConferenceCallAreaItemWidget::ConferenceCallAreaItemWidget(QWidget* parent)
    : QWidget(parent)
    , m_ripple(new QSvgRenderer(QStringLiteral(":/nuvv_gui/widgets/resources/ripple.svg"), this))
    , m_avatar(new AvatarWidget(this))
    , m_nameButton(new Button(QString(), Button::Grey, this))
{
    setObjectName(QStringLiteral("CallAreaItemWidget"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#31353F")));
    setPalette(palette);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An animated SVG asks for a repaint at each frame; qOverload picks the update() without
    // arguments.
    connect(m_ripple, &QSvgRenderer::repaintNeeded, this, qOverload<>(&QWidget::update));

    m_avatar->setClickable(false);
    connect(m_avatar, &AvatarWidget::overlayClicked, this, &ConferenceCallAreaItemWidget::badgeClicked);
    auto* avatarRow = new QHBoxLayout;
    avatarRow->setContentsMargins(0, 0, 0, 0);
    avatarRow->setSpacing(0);
    avatarRow->addStretch();
    avatarRow->addWidget(m_avatar);
    avatarRow->addStretch();

    m_nameButton->setObjectName(QStringLiteral("participantNameButton"));
    m_nameButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_nameButton->setBackgroundColor(Qt::transparent);
    m_nameButton->setFlat(true);
    m_nameButton->setTextColor(Qt::white);
    m_nameButton->setMenuArrowVisible(true);
    // The tile is narrow: a long name ends in an ellipsis rather than showing its middle.
    m_nameButton->setElideMode(Qt::ElideRight);
    connect(m_nameButton, &Button::menuClicked, this, [this] {
        emit showParticipantsMenu(m_nameButton->mapToGlobal(m_nameButton->rect().bottomLeft()), m_participantJid);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addStretch();
    layout->addLayout(avatarRow);
    layout->addWidget(m_nameButton);
    layout->addStretch();
}

QPixmap ConferenceCallAreaItemWidget::badgePixmap(Badge badge, qreal devicePixelRatio)
{
    // The ratio is part of the key, so screens with different scaling each get a sharp pixmap of
    // their own.
    static QHash<QPair<int, qreal>, QPixmap> badges;
    const QPair<int, qreal> key(badge, devicePixelRatio);
    if (badges.contains(key))
        return badges.value(key);
    struct Look
    {
        QColor circle;
        QString icon;
    };
    // The enum value is the index into this table, so the entries must stay in the order of Badge:
    // pause, call, hang up.
    static const Look looks[] = {
        {Qt::white, QStringLiteral(":/nuvv_gui/chat_v2/resources/pauseDark.svg")},
        {QColor(QStringLiteral("#74C31A")), QStringLiteral(":/nuvv_gui/chat_v2/resources/call.svg")},
        {QColor(QStringLiteral("#DF172F")), QStringLiteral(":/nuvv_gui/chat_v2/resources/end_call.svg")},
    };
    const Look& look = looks[badge];
    // The pixmap is allocated in device pixels but painted in logical ones: at a ratio of 2 it
    // holds 56 by 56 pixels, while the code below still draws in a 28 by 28 square.
    QPixmap pixmap(QSize(badgeSize, badgeSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(look.circle);
    painter.setBrush(look.circle);
    // The one-pixel pen is centred on the outline, so the half-pixel inset keeps the edge of the
    // circle from being cut off.
    painter.drawEllipse(QRectF(0, 0, badgeSize, badgeSize).adjusted(0.5, 0.5, -0.5, -0.5));
    // The icon is centred: (28 - 20) / 2 leaves 4 on each side.
    const qreal inset = (badgeSize - badgeIconSize) / 2.0;
    QSvgRenderer(look.icon).render(&painter, QRectF(inset, inset, badgeIconSize, badgeIconSize));
    painter.end();
    badges.insert(key, pixmap);
    return pixmap;
}

// An invalid index leaves the tile as it was. Without a factory the bare JID stands in for the
// display name, and the subscription counts as 0, that is, not subscribed.
void ConferenceCallAreaItemWidget::setModelIndex(const QModelIndex& modelIndex)
{
    if (!modelIndex.isValid())
        return;
    m_participantJid = modelIndex.data(CallAreaModel::IdRole).toString();
    m_callJid = modelIndex.data(CallAreaModel::CallJidRole).toString();
    Factory* factory = Factory::instance();
    m_nameButton->setText(WidgetUtils::literalAmpersands(
        Util::isolatedName(factory ? factory->conversationDisplayName(m_participantJid) : m_participantJid)));
    // Stored before setSessionState(), which sizes the placeholder for a missing avatar by it.
    m_avatarSize = modelIndex.data(CallAreaModel::PictureSizeRole).toInt();
    const QVariant avatar = modelIndex.data(CallAreaModel::AvatarRole);
    const QPixmap pixmap = avatar.canConvert<QPixmap>() ? avatar.value<QPixmap>() : QPixmap();
    setActiveSpeaker(modelIndex.data(CallAreaModel::ActiveSpeakerRole).toBool());
    const bool blocked = modelIndex.data(CallAreaModel::BlockedRole).toBool();
    const int subscription =
        factory && factory->talk() ? factory->talk()->rosterItem(m_participantJid).subscriptionState() : 0;
    setSessionState(modelIndex.data(CallAreaModel::SessionStateRole).toInt(), pixmap, blocked,
                    subscription == 1 || subscription == 3);
}

void ConferenceCallAreaItemWidget::setActiveSpeaker(bool activeSpeaker)
{
    if (activeSpeaker == m_activeSpeaker)
        return;
    m_activeSpeaker = activeSpeaker;
    update();
}

// Blocking outweighs everything else, then a valid last-on-mobile time counts as reachable even
// when the status is offline. A contact without a subscription is given the benefit of the doubt,
// since an offline status proves nothing there. The status is that of m_participantJid, which must
// be set first.
bool ConferenceCallAreaItemWidget::isReachable(bool isBlocked, bool isSubscribed) const
{
    if (isBlocked)
        return false;
    Factory* factory = Factory::instance();
    StatusController* statuses = factory ? factory->statusController() : nullptr;
    const talk::Status status = statuses ? statuses->status(m_participantJid).status() : talk::Status();
    if (status.lastOnMobile().isValid())
        return true;
    // An offline contact whose presence the user sees is really away.
    return !status.isOffline() || !isSubscribed;
}

void ConferenceCallAreaItemWidget::setSessionState(int state, QPixmap avatar, bool isBlocked, bool isSubscribed)
{
    m_sessionState = state;
    const bool reachable = isReachable(isBlocked, isSubscribed);
    m_rippleVisible = reachable && (state == nuvv::CALL_SESSION_CREATED || state == nuvv::CALL_SESSION_RINGING ||
                                    state == nuvv::CALL_SESSION_RINGING_REMOTE ||
                                    state == nuvv::CALL_SESSION_CONNECTING);
    QPixmap picture = avatar;
    // A transparent square replaces a missing picture, so there is still a surface for the pause
    // badge. The picture stays null only when no size is known, and a null pixmap cannot be
    // painted on.
    if (picture.isNull() && m_avatarSize > 0) {
        picture = QPixmap(m_avatarSize, m_avatarSize);
        picture.fill(Qt::transparent);
    }
    const bool talking = state == nuvv::CALL_SESSION_ACTIVE && reachable;
    if (picture.isNull() || talking) {
        m_nameButton->setTextColor(Qt::white);
    } else {
        m_nameButton->setTextColor(Qt::gray);
        QPainter painter(&picture);
        // SourceAtop keeps the alpha of the picture, so the dark layer covers only what is already
        // drawn and transparent corners stay transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(QRect(QPoint(0, 0), picture.size() / picture.devicePixelRatio()), QColor(0, 0, 0, 120));
        if (state == nuvv::CALL_SESSION_REMOTE_HOLD) {
            // Back to normal blending, or the badge would be clipped to the opaque parts and
            // vanish on a transparent placeholder.
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            const QPixmap pause = badgePixmap(PauseBadge, picture.devicePixelRatio());
            const QSize logical = picture.size() / picture.devicePixelRatio();
            // Centred in logical pixels: a picture 160 pixels wide at a ratio of 2 is 80 wide
            // here, so the badge starts at (80 - 28) / 2 = 26.
            painter.drawPixmap((logical.width() - badgeSize) / 2, (logical.height() - badgeSize) / 2, pause);
        }
    }
    m_avatar->setAvatar(picture);

    // Without a call the badge is left as it was last set.
    const talk::CallInstance* call = callOf(m_callJid);
    if (!call)
        return;
    const qreal ratio = devicePixelRatioF();
    // An unreachable participant gets no badge. One out of the call can be called again whatever
    // the direction of the call, but hanging up on a participant is offered only when the call is
    // not incoming.
    if (!reachable)
        m_badge = QPixmap();
    else if (isOutOfTheCall(state))
        m_badge = badgePixmap(CallBadge, ratio);
    else
        m_badge = call->isIncoming() ? QPixmap() : badgePixmap(HangUpBadge, ratio);
    m_avatar->setOverlayPixmap(m_badge);
}

void ConferenceCallAreaItemWidget::badgeClicked()
{
    talk::CallInstance* call = callOf(m_callJid);
    if (!call)
        return;
    if (isOutOfTheCall(m_sessionState))
        call->addParticipant(m_participantJid);
    else if (!call->isIncoming())
        call->hangupSessionByJid(m_participantJid, nuvv::HANGUP_REASON(0));
}

void ConferenceCallAreaItemWidget::paintEvent(QPaintEvent* event)
{
    const QPointF centre = QRectF(m_avatar->geometry()).center();
    QPainter painter(this);
    if (m_rippleVisible) {
        // The ripple reaches 10 pixels beyond the avatar on each side: a height of 60 gives a side
        // of 80. Child widgets are painted after their parent, so the avatar covers its middle.
        const qreal side = m_avatar->height() + 20;
        m_ripple->render(&painter, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side));
    }
    // Only one painter may be active on a widget at a time, so this one ends before the base class
    // paints and before the rings are drawn.
    painter.end();
    QWidget::paintEvent(event);
    if (!m_activeSpeaker || m_sessionState != nuvv::CALL_SESSION_ACTIVE)
        return;
    QPainter rings(this);
    rings.setRenderHint(QPainter::Antialiasing);
    rings.setBrush(Qt::NoBrush);
    // With an avatar size of 60 the thin black ring has a radius of 30.5 and the white one 32.5.
    // The white pen is 2 wide and covers 31.5 to 33.5, so both lie just outside the picture.
    const qreal inner = m_avatarSize + 1;
    rings.setPen(QPen(Qt::black, 0.5));
    rings.drawEllipse(centre, inner / 2, inner / 2);
    const qreal outer = m_avatarSize + 5;
    rings.setPen(QPen(Qt::white, 2));
    rings.drawEllipse(centre, outer / 2, outer / 2);
}
