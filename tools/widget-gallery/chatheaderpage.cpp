/*
 * Stacks four captioned samples of what can appear above a conversation, each a real widget filled
 * with fixed texts. The two headers are the same class and differ in the elements switched on; the
 * group's one also gets a small participants model and an open search. Pictures for the headers
 * and for the participants come from one drawing helper. The model has to be filled and attached
 * before its first row can serve as the root of the participants view.
 */
#include "chatheaderpage.h"

#include "gallerypages.h"

#include "chat_v2/chatsearchmessageswidget.h"
#include "chat_v2/contactinfoheaderwidget.h"
#include "chat_v2/friendrequestwidget.h"
#include "chat_v2/participantsview.h"
#include "chat_v2/privatesessionwidget.h"

#include "backend/feather.h"
#include "models/abstractconversationmodel.h"
#include "models/participantsmodel.h"
#include "util/fonts.h"
#include "widgets/searchlineedit.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// A round picture in one colour with an initial, as the avatars of people without a photo.
QPixmap initialPicture(const QColor& color, const QString& initial, int side)
{
    QPixmap picture(side, side);
    // A new pixmap has undefined content, so the corners outside the circle must be cleared first.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(picture.rect());
    painter.setPen(Qt::white);
    QFont font = Fonts::bold11();
    // The letter scales with the picture: 20 pixels high for a side of 40, 9 for a side of 18. A
    // pixel size replaces the point size of the base font.
    font.setPixelSize(side / 2);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, initial);
    return picture;
}

// The members of a group as the participants model gives them, under one conversation row.
QStandardItemModel* demoParticipants(QObject* parent)
{
    struct Member
    {
        const char* name;
        const char* color;
        bool owner;
    };
    const QList<Member> members{{"Anna Lind", "#3A7BD5", true},
                                {"Bo Ek", "#74C31A", false},
                                {"Cecilia Berg-Holmqvist Lindström", "#D5533A", false},
                                {"David Holm", "#8E44AD", false},
                                {"Eva Sund", "#16A085", false},
                                {"Fredrik Åkesson", "#E67E22", false},
                                {"Greta", "#2C3E50", false}};
    // The model belongs to the parent passed in, so the caller need not delete it.
    auto* model = new QStandardItemModel(parent);
    // The members become children of this one top-level row rather than top-level rows themselves,
    // which is why the view is later rooted at index (0, 0).
    auto* conversation = new QStandardItem(QStringLiteral("Trip to the lake"));
    model->appendRow(conversation);
    QList<QStandardItem*> rows;
    for (const Member& member : members) {
        // Some names hold letters outside ASCII, so the bytes are decoded as UTF-8 before the
        // initial is cut off; left(1) then counts characters of the string and not bytes.
        const QString name = QString::fromUtf8(member.name);
        auto* item = new QStandardItem(name);
        item->setData(name, AbstractConversationModel::NameRole);
        item->setData(initialPicture(QColor(QLatin1String(member.color)), name.left(1), 18),
                      AbstractConversationModel::AvatarRole);
        // Matches the side of 18 used for the picture above; change both together.
        item->setData(18.0, ParticipantsModel::AvatarWidthRole);
        item->setData(member.owner, ParticipantsModel::OwnerRole);
        rows << item;
    }
    // The conversation item takes ownership of the member items, and through it the model does.
    conversation->appendRows(rows);
    return model;
}

} // namespace

ChatHeaderPage::ChatHeaderPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->setSpacing(8);
    // Used for every section, so the gap above a caption is the same throughout: 12 pixels on top
    // of the layout's own spacing of 8.
    const auto addCaption = [this, layout](const QString& caption) {
        layout->addSpacing(12);
        layout->addWidget(galleryCaption(caption, this));
    };

    addCaption(tr("One-to-one chat"));
    auto* contact = new ContactInfoHeaderWidget(this);
    contact->setAvatar(initialPicture(QColor("#3A7BD5"), QStringLiteral("A"), 40));
    contact->setFeather(Backend::Feather(QStringLiteral("LEVEL03")));
    contact->setTitle(tr("Anna Lind"));
    contact->setSubtitle(tr("Available"));
    contact->setFavorite(true);
    // The flags form the whole set for a one-to-one chat. The group below leaves out Followup and
    // AudioCallMenu and adds Expand.
    contact->setVisibleElements(ContactInfoHeaderWidget::VideoCall | ContactInfoHeaderWidget::AudioCall
                                | ContactInfoHeaderWidget::AddPeople | ContactInfoHeaderWidget::Followup
                                | ContactInfoHeaderWidget::Favorite | ContactInfoHeaderWidget::AudioCallMenu
                                | ContactInfoHeaderWidget::Options);
    layout->addWidget(contact);

    addCaption(tr("Group, searching"));
    auto* group = new ContactInfoHeaderWidget(this);
    group->setAvatar(initialPicture(QColor("#16A085"), QStringLiteral("T"), 40));
    group->setTitle(tr("Trip to the lake"));
    // A fixed text that matches the seven members in demoParticipants(); it does not follow the
    // model when that list changes.
    group->setSubtitle(tr("7 participants"));
    group->setVisibleElements(ContactInfoHeaderWidget::VideoCall | ContactInfoHeaderWidget::AudioCall
                              | ContactInfoHeaderWidget::AddPeople | ContactInfoHeaderWidget::Favorite
                              | ContactInfoHeaderWidget::Options | ContactInfoHeaderWidget::Expand);
    // The header is the model's parent, so the model goes away together with the header that shows
    // it.
    QStandardItemModel* participants = demoParticipants(group);
    group->participantsView()->setModel(participants);
    // The view finds its conversation row as rows arrive; these were there before it.
    group->participantsView()->setRootIndex(participants->index(0, 0));
    group->setSearchVisible(true);
    group->searchWidget()->lineEdit()->setText(tr("tickets"));
    layout->addWidget(group);

    addCaption(tr("Friend request"));
    auto* request = new FriendRequestWidget(this);
    request->setMessage(tr("Hi! We met at the climbing gym on Saturday - I would like to add you to my contacts."));
    // Both answers are switched on explicitly.
    request->setVisibleButtons(FriendRequestWidget::Accept | FriendRequestWidget::Decline);
    layout->addWidget(request);

    addCaption(tr("Private session"));
    auto* session = new PrivateSessionWidget(this);
    session->setText(tr("Anna invites you to a private session."));
    layout->addWidget(session);
    // Spare height collects at the bottom, so the bars keep their natural height.
    layout->addStretch(1);
}
