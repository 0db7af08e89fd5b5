/*
 * Lays out the common frame of a chat row: day label, name, avatar, bubble, time, check box and
 * resend button on one grid. The constructor creates every part once, and updateGrouping() then
 * fills and shows or hides them from the model's roles. It compares the row with the one above to
 * decide whether the day, avatar and name need repeating, so it has to run again when that
 * neighbour changes. Clicks on the avatar and the resend button go out through the base class's
 * signals.
 */
#include "chat_v2/graphicsitems/basechatitemgraphicswidget.h"

#include "graphics/graphicsbubble.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicssimpletext.h"
#include "models/chatmessagesmodel.h"
#include "storage/event.h"
#include "util/fonts.h"
#include "util/textsanitizing.h"
#include "widgets/widgetresources.h"

#include <QGraphicsGridLayout>
#include <QGraphicsLinearLayout>
#include <QIcon>

namespace {

// Built at the first call and shared by all rows after that.
const QColor& checkBoxColor()
{
    static const QColor color(QStringLiteral("#f6f6f6"));
    return color;
}

const QColor& checkedBoxColor()
{
    static const QColor color(QStringLiteral("#74c31a"));
    return color;
}

// Starts hidden; callers reach it through selectionCheckBox() to show it.
GraphicsButton* newCheckBox(QGraphicsItem* parent)
{
    auto* box = new GraphicsButton(parent);
    box->setObjectName(QStringLiteral("CheckBoxButton"));
    box->setFixedSize(QSizeF(20, 20));
    box->setCheckable(true);
    // Each look covers a plain and a hovered state, so hovering changes neither colours nor check
    // mark.
    for (int state : {GraphicsButton::Normal, GraphicsButton::Hovered}) {
        box->setBackgroundColor(state, checkBoxColor());
        box->setBorderColor(state, checkBoxColor().darker(130));
    }
    for (int state : {GraphicsButton::Checked, GraphicsButton::CheckedHovered}) {
        box->setBackgroundColor(state, checkedBoxColor());
        box->setBorderColor(state, checkedBoxColor().darker(130));
        box->setIcon(state, WidgetResources::icon(QStringLiteral("checkmark.svg")));
    }
    box->setBorderWidth(1);
    box->setCornerRadius(2);
    box->setSpacing(0);
    box->setIconSize(QSize(11, 9));
    box->hide();
    return box;
}

// Shows the failure icon at rest and the retry icon under the pointer or while pressed. It stays
// hidden until updateGrouping() finds an undelivered message.
GraphicsButton* newResendButton(QGraphicsItem* parent)
{
    auto* button = new GraphicsButton(parent);
    button->setObjectName(QStringLiteral("resendButton"));
    button->setFixedSize(QSizeF(16, 16));
    button->setCornerRadius(0);
    button->setBorderWidth(0);
    button->setSpacing(0);
    button->setIconSize(QSize(16, 16));
    button->setIcon(GraphicsButton::Normal, BaseChatItemGraphicsWidget::chatIcon("failedToSend.svg"));
    button->setIcon(GraphicsButton::Hovered, BaseChatItemGraphicsWidget::chatIcon("retry.svg"));
    button->setIcon(GraphicsButton::Pressed, BaseChatItemGraphicsWidget::chatIcon("retry.svg"));
    button->setFlat(true);
    button->hide();
    return button;
}

} // namespace

BaseChatItemGraphicsWidget::BaseChatItemGraphicsWidget(QGraphicsItem* parent)
    : AbstractChatItemGraphicsWidget(parent)
    , m_gridLayout(new QGraphicsGridLayout)
    , m_bubbleLayout(new QGraphicsLinearLayout(Qt::Vertical))
    , m_dayLabel(new SimpleTextGraphicsWidget(this))
    , m_avatar(new PixmapGraphicsWidget(this))
    , m_nameLabel(new SimpleTextGraphicsWidget(this))
    , m_timeLabel(new SimpleTextGraphicsWidget(this))
    , m_bubble(new MessageBubbleGraphicsWidget(this))
    , m_checkBox(newCheckBox(this))
    , m_resendButton(newResendButton(this))
    , m_extrasLayout(new QGraphicsLinearLayout(Qt::Horizontal))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_dayLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_dayLabel->setTextFont(Fonts::bold9());

    m_avatar->setClickable(true);
    connect(m_avatar, &PixmapGraphicsWidget::clicked, this, &AbstractChatItemGraphicsWidget::avatarClicked);

    m_nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_nameLabel->setTextFont(Fonts::bold9());

    m_timeLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timeLabel->setTextFont(Fonts::normal8());
    m_timeLabel->setColor(quietTextColor());

    // The bubble gets its layout still empty: this constructor puts nothing into it, nor into
    // m_extrasLayout beside it.
    m_bubble->setLayout(m_bubbleLayout);
    connect(m_resendButton, &GraphicsButton::clicked, this, &AbstractChatItemGraphicsWidget::resendButtonClicked);

    m_extrasLayout->setSpacing(0);
    m_extrasLayout->setContentsMargins(0, 0, 0, 0);

    m_gridLayout->setContentsMargins(10, 5, 10, 0);
    // Columns from the left are check box, avatar, bubble, extras, resend button and time. The
    // name stands over the bubble in column 2, and the day label spans columns 1 to 5, leaving out
    // the check box.
    m_gridLayout->addItem(m_dayLabel, 0, 1, 1, 5, Qt::AlignHCenter);
    m_gridLayout->addItem(m_nameLabel, 1, 2, 1, 1);
    m_gridLayout->addItem(m_checkBox, 2, 0, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_gridLayout->addItem(m_avatar, 2, 1, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_gridLayout->addItem(m_bubble, 2, 2, 1, 1);
    m_gridLayout->addItem(m_extrasLayout, 2, 3, 1, 1);
    m_gridLayout->addItem(m_resendButton, 2, 4, 1, 1, Qt::AlignVCenter);
    m_gridLayout->addItem(m_timeLabel, 2, 5, 1, 1, Qt::AlignCenter);
    // Rows without a visible avatar keep their bubbles in line.
    m_gridLayout->setColumnFixedWidth(1, ChatMessagesModel::avatarSize().width());
    setLayout(m_gridLayout);
}

// Takes a bare file name, which is added to the chat resource folder; it is read as Latin-1.
QIcon BaseChatItemGraphicsWidget::chatIcon(const char* fileName)
{
    return WidgetResources::cachedIcon(QStringLiteral(":/nuvv_gui/chat_v2/resources/") + QLatin1String(fileName));
}

GraphicsButton* BaseChatItemGraphicsWidget::selectionCheckBox() const
{
    return m_checkBox;
}

// Filling a row and regrouping it are the same work here, so both entry points give the same
// result.
void BaseChatItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    updateGrouping(index, event);
}

void BaseChatItemGraphicsWidget::updateGrouping(const QModelIndex& index, const EventStorage::Event&)
{
    using Model = ChatMessagesModel;
    // The first row asks for row -1 and gets an invalid index, whose data reads as empty values.
    const QModelIndex previous = index.sibling(index.row() - 1, 0);

    const QString day = index.data(Model::DayLabelRole).toString();
    m_dayLabel->setText(day);
    // Shown where the day differs from the row above, and on the first row whenever its label is
    // not empty. Two rows both labelled "Monday" show it once, over the first.
    m_dayLabel->setVisible(day != previous.data(Model::DayLabelRole).toString());

    m_avatar->setPixmap(qvariant_cast<QPixmap>(index.data(Model::AvatarRole)));
    m_nameLabel->setText(Util::isolatedName(index.data(Model::AuthorNameRole).toString()));
    m_timeLabel->setText(index.data(Model::TimeLabelRole).toString());

    const bool system = index.data(Model::SystemEventRole).toBool();
    const bool incoming = index.data(Model::IncomingRole).toBool();
    // Style 2 is for system rows, 0 for incoming and 1 for outgoing messages. The system test
    // comes first, so the direction of such a row has no effect.
    m_bubble->setBubbleStyle(system ? 2 : (incoming ? 0 : 1));

    // A row continues the group only if the one above has the same author and day and is not a
    // system row. For authors A, A, B on one day, the second row continues and the third starts
    // anew; a system row in between also breaks the run.
    const bool sameGroup = previous.isValid() && previous.data(Model::AuthorIdRole) == index.data(Model::AuthorIdRole)
                           && previous.data(Model::DayLabelRole).toString() == day
                           && !previous.data(Model::SystemEventRole).toBool();
    // System rows never carry a header, even where a new group would start.
    const bool header = !system && !sameGroup;
    m_avatar->setVisible(header);
    // The name needs a conference as well; elsewhere the avatar alone marks a new group.
    m_nameLabel->setVisible(header && index.data(Model::ConferenceRole).toBool());

    // Worked out afresh at each call, so the button goes away once the row is updated with another
    // delivery status.
    m_resendButton->setVisible(!system && !incoming
                               && index.data(Model::DeliveryStatusRole).toInt() == EventStorage::Event::NotDelivered);
}
