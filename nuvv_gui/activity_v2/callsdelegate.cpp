/*
 * Draws a row of the call list and turns mouse clicks on it into signals. The state of the call
 * first selects a bit mask of controls, which layoutParts() turns into rectangles with a picture
 * or a text. Painting and hit testing both use that same layout, so a button reacts exactly where
 * it is drawn. The delegate keeps no layout between calls: it is worked out anew from the model
 * for painting and for hit tests, and what a click means is decided from the model's data at the
 * moment of release.
 */
#include "callsdelegate.h"

#include "rowplacement.h"

#include "models/callsmodel.h"
#include "talk/callinstance.h"
#include "util/fonts.h"
#include "util/textsanitizing.h"
#include "widgets/widgetutils.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

namespace {

using Role = AbstractConversationModel::Role;
using CallRole = CallsModel::CallRole;

const QColor green(0x74, 0xc3, 0x1a);
const QColor red(0xdf, 0x17, 0x2f);
const QColor privateBackground(0x9c, 0x4b, 0xc1);
const QColor background(0x31, 0x35, 0x3f);
constexpr qreal buttonSize = 28;

// The size is in logical units. With a ratio of 2, a 28 x 28 picture gets 56 x 56 pixels, and
// setting the ratio lets the callers go on drawing in 28 x 28. The fill is needed because a new
// pixmap has undefined content.
QPixmap transparentPixmap(const QSizeF& size)
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap((size * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A round button picture: the colour as a circle with the 20 x 20 icon in its middle.
// Each picture is made once per process.
const QPixmap& buttonPicture(const QColor& color, const QString& icon)
{
    static QHash<QString, QPixmap> pictures;
    // The colour's name has a fixed length, as in "#74c31a", so colour and icon can be joined
    // without a separator and two different pairs cannot give the same key.
    const QString key = color.name() + icon;
    auto found = pictures.find(key);
    if (found != pictures.end())
        return *found;
    QPixmap pixmap = transparentPixmap(QSizeF(buttonSize, buttonSize));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const QRectF rect(0, 0, buttonSize, buttonSize);
    WidgetUtils::drawRoundedRect(&painter, rect, buttonSize / 2);
    QRectF iconRect(0, 0, 20, 20);
    iconRect.moveCenter(rect.center());
    QIcon(QStringLiteral(":/nuvv_gui/chat_v2/resources/") + icon).paint(&painter, iconRect.toRect());
    painter.end();
    // The reference points into the hash. placeFar() copies the picture into its part before
    // another one is requested, so no reference is held while the hash grows.
    return *pictures.insert(key, pixmap);
}

const QPixmap& joinPicture()
{
    static const QPixmap picture = [] {
        const QString text = CallsDelegate::tr("Join call");
        const QFont font = Fonts::normal9();
        // The width is that of the text plus 10 on either side: a text of 60 gives a picture of 80
        // x 28.
        const QRectF rect(0, 0, QFontMetricsF(font).horizontalAdvance(text) + 20, buttonSize);
        QPixmap pixmap = transparentPixmap(rect.size());
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(green);
        WidgetUtils::drawRoundedRect(&painter, rect, buttonSize / 2);
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(rect, Qt::AlignCenter, text);
        return pixmap;
    }();
    return picture;
}

// A role that the model does not supply reads as false.
bool flag(const QModelIndex& index, int role)
{
    return index.data(role).toBool();
}

int stateOf(const QModelIndex& index)
{
    return index.data(CallRole::StateRole).toInt();
}

// An incoming call rings through initiating, ringing and connecting; it can be answered
// in any of them.
bool awaitsAnswer(const QModelIndex& index)
{
    // Relies on the order of the enumeration: the states from Initiating to Connecting have to
    // stay next to each other.
    const int state = stateOf(index);
    return flag(index, CallRole::IncomingRole) && state >= talk::CallInstance::Initiating
        && state <= talk::CallInstance::Connecting;
}

} // namespace

CallsDelegate::CallsDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// Without an editor the view opens no inline editing; the row's clicks are handled in
// editorEvent() instead.
QWidget* CallsDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}

// Returns the parts as bits joined by OR. 0 leaves the row with nothing but its background.
int CallsDelegate::controlsFor(const QModelIndex& index)
{
    const int texts = AvatarPart | NamePart | StatusPart;
    const bool group = flag(index, Role::GroupRole);
    const bool paid = flag(index, CallRole::PaidCallRole);
    switch (stateOf(index)) {
    case talk::CallInstance::None:
    case talk::CallInstance::Ended:
        // A call that is over keeps its content only while the conversation is still active, and
        // then offers to join it.
        return flag(index, CallRole::ActiveConversationRole) ? texts | JoinButton : 0;
    case talk::CallInstance::Initiating:
    case talk::CallInstance::Ringing:
    case talk::CallInstance::Connecting:
        // An outgoing call that is not yet connected can only be ended.
        if (!flag(index, CallRole::IncomingRole))
            return texts | EndButton;
        // Answering with video takes a camera and a call that is neither a group call nor a paid
        // one. An incoming call that meets this shows audio, video and end; without a camera it
        // shows audio and end.
        return texts | AudioButton | EndButton
            | (flag(index, CallRole::CameraAvailableRole) && !group && !paid ? VideoButton : 0);
    case talk::CallInstance::InProgress:
        // The camera is not asked for here. Without one the button stays visible, layoutParts()
        // gives it the inactive picture and release() ignores the click.
        return texts | AudioButton | EndButton | (!group && !paid ? VideoButton : 0);
    case talk::CallInstance::OnHold:
        // Only this kind of hold can be resumed from the row. In the other kind audio and video
        // are shown as inactive and their clicks do nothing.
        if (flag(index, CallRole::HeldByFocusRole))
            return texts | ResumeButton | EndButton;
        return texts | AudioButton | VideoButton | EndButton;
    default:
        return 0;
    }
}

CallsDelegate::CallParts CallsDelegate::layoutParts(const QStyleOptionViewItem& option,
                                                    const QModelIndex& index) const
{
    CallParts parts;
    const int controls = controlsFor(index);
    const QRectF row(option.rect);
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    qreal left = row.left();
    qreal right = row.right();
    // The pixmap's size is in device pixels and is divided by its ratio: 56 pixels at ratio 2 take
    // 28 units in the row. The edges of the free space are handed over by address, so the order of
    // the calls decides the order of the buttons, and the texts get what is left at the end.
    const auto placeFar = [&](int id, const QPixmap& pixmap) {
        const qreal ratio = pixmap.devicePixelRatio();
        QRectF rect(QPointF(), QSizeF(pixmap.width() / ratio, pixmap.height() / ratio));
        RowPlacement::placeOnFarSide(row, rtl, &rect, &left, &right);
        parts.insert(id, CallPart{rect, pixmap, QString(), QFont(), id});
    };

    if (controls & AvatarPart) {
        const QPixmap avatar = qvariant_cast<QPixmap>(index.data(Role::AvatarRole));
        // Without a picture there is no avatar part, so nothing in the row opens the profile.
        if (!avatar.isNull()) {
            const qreal ratio = avatar.devicePixelRatio();
            QRectF rect(QPointF(), QSizeF(avatar.width() / ratio, avatar.height() / ratio));
            RowPlacement::placeOnNearSide(row, rtl, &rect, &left, &right);
            parts.insert(AvatarPart, CallPart{rect, avatar, QString(), QFont(), AvatarPart});
        }
    }

    // Join and End exclude each other in controlsFor(). Whichever is there is placed before the
    // other buttons.
    if (controls & JoinButton)
        placeFar(JoinButton, joinPicture());
    else if (controls & EndButton)
        placeFar(EndButton, buttonPicture(red, QStringLiteral("end_call.svg")));

    const int state = stateOf(index);
    const bool incomingRinging = awaitsAnswer(index);
    if (state == talk::CallInstance::OnHold) {
        if (controls & ResumeButton)
            placeFar(ResumeButton, buttonPicture(green, QStringLiteral("play.svg")));
        if (controls & AudioButton)
            placeFar(AudioButton, buttonPicture(Qt::white, QStringLiteral("microphone_inactive.svg")));
        if (controls & VideoButton)
            placeFar(VideoButton, buttonPicture(Qt::white, QStringLiteral("video_inactive.svg")));
    } else {
        if (controls & VideoButton) {
            // This case arises only in a running call, as an incoming one gets the video button
            // only if there is a camera.
            if (!flag(index, CallRole::CameraAvailableRole))
                placeFar(VideoButton, buttonPicture(Qt::white, QStringLiteral("video_inactive.svg")));
            else if (incomingRinging)
                placeFar(VideoButton, buttonPicture(green, QStringLiteral("video_white.svg")));
            else
                placeFar(VideoButton, buttonPicture(Qt::white, flag(index, CallRole::VideoMutedRole)
                                                                   ? QStringLiteral("video_disabled.svg")
                                                                   : QStringLiteral("video.svg")));
        }
        if (controls & AudioButton) {
            // Ringing is tested before the microphone, the other way round than for video: a call
            // can be answered with the green button even without a microphone, and release()
            // follows the same rule.
            if (incomingRinging)
                placeFar(AudioButton, buttonPicture(green, QStringLiteral("call.svg")));
            else if (!flag(index, CallRole::MicrophoneAvailableRole))
                placeFar(AudioButton, buttonPicture(Qt::white, QStringLiteral("microphone_inactive.svg")));
            else
                placeFar(AudioButton, buttonPicture(Qt::white, flag(index, CallRole::MutedRole)
                                                                   ? QStringLiteral("muted_headphone.svg")
                                                                   : QStringLiteral("allowed_headphone.svg")));
        }
    }

    // Leaves here when the mask is 0, before any text is measured.
    if (!(controls & (NamePart | StatusPart)))
        return parts;
    // The texts keep 5 units away from the row's edges and from the parts already placed. In a row
    // from 0 to 40 the area runs from 5 to 35 with its middle at 20: the name gets 5 to 20 and the
    // status 20 to 35. If one of them is empty, the other has the whole height.
    const QRectF area(QPointF(left + 5, row.top() + 5), QPointF(right - 5, row.bottom() - 5));
    const QString name = Util::isolatedName(index.data(Role::NameRole).toString());
    const QString status = index.data(Role::DetailsRole).toString();
    const Qt::TextElideMode elide = rtl ? Qt::ElideLeft : Qt::ElideRight;
    const qreal middle = area.center().y();
    if (!name.isEmpty()) {
        QRectF rect = area;
        if (!status.isEmpty())
            rect.setBottom(middle);
        const QFont font = Fonts::normal9();
        // Cut to the width that the avatar and the buttons have left, so a long name cannot run
        // under them.
        const QString text = QFontMetricsF(font).elidedText(name, elide, rect.width());
        parts.insert(NamePart, CallPart{rect, QPixmap(), text, font, NamePart, Qt::white,
                                        int(Qt::AlignLeft | Qt::AlignBottom)});
    }
    if (!status.isEmpty()) {
        QRectF rect = area;
        if (!name.isEmpty())
            rect.setTop(middle);
        const QFont font = Fonts::normal8();
        const QString text = QFontMetricsF(font).elidedText(status, elide, rect.width());
        parts.insert(StatusPart, CallPart{rect, QPixmap(), text, font, StatusPart, QColor(180, 180, 180),
                                          int(Qt::AlignLeft | Qt::AlignTop)});
    }
    return parts;
}

// Returns the part under the position, which has to be in the same coordinates as option.rect. A
// miss gives a default part, which editorEvent() recognises by the id 0.
CallsDelegate::CallPart CallsDelegate::partAt(const QStyleOptionViewItem& option, const QPointF& pos,
                                              const QModelIndex& index) const
{
    for (const CallPart& part : layoutParts(option, index)) {
        if (part.rect.contains(pos))
            return part;
    }
    return CallPart();
}

void CallsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses the same painter for other rows, so pen, font and clipping have to be restored
    // at the end.
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter->setClipRect(option.rect);
    painter->setPen(Qt::NoPen);
    const QColor fill = flag(index, Role::PrivateSessionRole) ? privateBackground : background;
    const QAbstractItemModel* model = index.model();
    // In a popup the last row closes the window's lower edge and gets round corners there: of 3
    // rows that is row 2, as 2 + 1 equals the row count.
    if (popup && model && index.row() + 1 == model->rowCount(index.parent())) {
        painter->fillPath(WidgetUtils::roundedRectPath(QRectF(option.rect), 8,
                                                       WidgetUtils::BottomLeft | WidgetUtils::BottomRight),
                          fill);
    } else {
        painter->fillRect(option.rect, fill);
    }
    for (const CallPart& part : layoutParts(option, index)) {
        // A part holds either a picture or a text. Its rectangle was made from the picture's
        // logical size, so drawing at the top left corner fills it without scaling.
        if (!part.pixmap.isNull())
            painter->drawPixmap(part.rect.topLeft(), part.pixmap);
        if (!part.text.isEmpty()) {
            painter->setPen(part.textColor);
            painter->setFont(part.font);
            painter->drawText(part.rect, part.textAlignment, part.text);
        }
    }
    painter->restore();
}

bool CallsDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    QStyleOptionViewItem hovered = option;
    hovered.state |= QStyle::State_MouseOver;
    if (event->type() == QEvent::MouseButtonDblClick) {
        const CallPart part = partAt(hovered, static_cast<QMouseEvent*>(event)->localPos(), index);
        // Only the texts and the empty space open the conversation. A double click on the avatar
        // or a button is left to the base class, as these react to the release.
        if (part.id == 0 || part.id == NamePart || part.id == StatusPart) {
            emit showConversation(index.data(Role::IdRole).toString());
            event->accept();
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, hovered, index);
    }
    // Actions are taken on the release of the button, not on the press; other events go to the
    // base class.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, hovered, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // A left release counts as handled even where it hits a text or empty space, for which
    // release() emits nothing.
    event->accept();
    release(partAt(hovered, mouse->localPos(), index), index);
    return true;
}

// Reads the call's state from the model again, so the signal fits the call as it is now. A button
// that is drawn as inactive ends here without a signal.
void CallsDelegate::release(const CallPart& part, const QModelIndex& index)
{
    const QString jid = index.data(Role::IdRole).toString();
    const int state = stateOf(index);
    const bool answer = awaitsAnswer(index);
    switch (part.id) {
    case AvatarPart:
        emit showProfile(jid);
        break;
    case VideoButton:
        if (!flag(index, CallRole::CameraAvailableRole))
            break;
        // While the call is ringing the button answers it with video. In a running call it asks
        // for the opposite of the present state: if the video is muted, the signal carries false.
        // On hold neither case applies.
        if (answer)
            emit acceptCall(jid, true);
        else if (state == talk::CallInstance::InProgress)
            emit setVideoCallMuted(jid, !flag(index, CallRole::VideoMutedRole));
        break;
    case AudioButton:
        // Answering needs no microphone, switching the sound does.
        if (answer)
            emit acceptCall(jid, false);
        else if (state == talk::CallInstance::InProgress && flag(index, CallRole::MicrophoneAvailableRole))
            emit setAudioCallMuted(jid, !flag(index, CallRole::MutedRole));
        break;
    case ResumeButton:
        emit resumeCall(jid);
        break;
    case JoinButton:
        emit joinCall(jid);
        break;
    // The same signal serves for refusing an incoming call, giving up an outgoing one and hanging
    // up.
    case EndButton:
        emit endCall(jid);
        break;
    default:
        break;
    }
}
