/*
 * Builds a fixed-size contact card and keeps it in step with two sources: the talk object decides
 * the button's text and whether it can be pressed, the accounts controller supplies the picture,
 * name and place. The constructor lays the card out and subscribes to change signals;
 * setModelIndex then stores the event whose contact id the handlers use, so a card given another
 * event answers for the new contact. State and info are refreshed separately, each from its own
 * signals. Clicks are passed on as signals carrying the contact id, and the roster is not changed
 * here.
 */
#include "chat_v2/graphicsitems/sharedcontactitemgraphicswidget.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "backend/countryinfo.h"
#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "factory.h"
#include "graphics/graphicsbubble.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicssimpletext.h"
#include "models/avatarpixmap.h"
#include "talk/recordtype.h"
#include "talk/rosteritem.h"
#include "talk/talk.h"
#include "util/fonts.h"
#include "util/textsanitizing.h"

#include <QGraphicsLinearLayout>
#include <QLinearGradient>

namespace {


// The coordinates run from 0 to 1 in the bounding box of the painted shape, so one gradient fits a
// button of any height, with the first colour at its top edge and the second at its bottom.
QLinearGradient buttonGradient(const char* top, const char* bottom)
{
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, QColor(QLatin1String(top)));
    gradient.setColorAt(1, QColor(QLatin1String(bottom)));
    return gradient;
}

// The Checked gradient is the Hovered one turned upside down, which makes the button look pressed
// in. Disabled keeps the Normal background and differs by its paler border and grey text.
GraphicsButton* newAddButton(QGraphicsItem* parent)
{
    auto* button = new GraphicsButton(parent);
    button->setObjectName(QStringLiteral("AddButton"));
    button->setFont(Fonts::normal8());
    button->setFixedSize(QSizeF(100, 22));
    button->setCornerRadius(2);
    button->setBorderWidth(1);
    button->setBorderColor(GraphicsButton::Normal, QColor(QStringLiteral("#9a9a9a")));
    button->setBorderColor(GraphicsButton::Hovered, QColor(QStringLiteral("#a6337b")));
    button->setBorderColor(GraphicsButton::Checked, QColor(QStringLiteral("#a6337b")));
    button->setBorderColor(GraphicsButton::Disabled, QColor(QStringLiteral("#d7d7d7")));
    button->setBackgroundGradient(GraphicsButton::Normal, buttonGradient("#ffffff", "#ededed"));
    button->setBackgroundGradient(GraphicsButton::Hovered, buttonGradient("#f1f1f1", "#e0e0e0"));
    button->setBackgroundGradient(GraphicsButton::Disabled, buttonGradient("#ffffff", "#ededed"));
    button->setBackgroundGradient(GraphicsButton::Checked, buttonGradient("#e0e0e0", "#f1f1f1"));
    button->setTextColor(Qt::black);
    button->setTextColor(GraphicsButton::Disabled, QColor(QStringLiteral("#999999")));
    return button;
}

} // namespace

SharedContactItemGraphicsWidget::SharedContactItemGraphicsWidget(QGraphicsItem* parent)
    : BaseChatItemGraphicsWidget(parent)
    , m_avatar(new PixmapGraphicsWidget(bubble()))
    , m_name(new SimpleTextGraphicsWidget(bubble()))
    , m_info(new SimpleTextGraphicsWidget(bubble()))
    , m_addButton(newAddButton(bubble()))
{
    m_avatar->setClickable(true);
    for (SimpleTextGraphicsWidget* text : {m_name, m_info}) {
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        text->setElideMode(Qt::ElideRight);
    }
    m_name->setTextFont(Fonts::bold11());
    m_info->setTextFont(Fonts::normal8());

    auto* texts = new QGraphicsLinearLayout(Qt::Vertical);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addItem(m_name);
    texts->addItem(m_info);
    // The stretch takes the spare height, so the button stays at the bottom even when the info
    // line is empty.
    texts->addStretch(1);
    texts->addItem(m_addButton);

    auto* card = new QGraphicsLinearLayout(Qt::Horizontal);
    card->setContentsMargins(10, 5, 5, 10);
    card->setSpacing(10);
    card->addItem(m_avatar);
    card->setAlignment(m_avatar, Qt::AlignVCenter);
    card->addItem(texts);

    bubbleLayout()->setContentsMargins(0, 0, 0, 0);
    bubbleLayout()->setSpacing(0);
    bubbleLayout()->addItem(card);
    // The card's margins leave 185 by 55 of this for the avatar and the text column. The button
    // takes 22 of the 55, so 33 remain for the two text lines and the gaps.
    bubble()->setFixedSize(QSizeF(200, 70));

    connect(m_avatar, &PixmapGraphicsWidget::clicked, this,
            [this] { emit sharedContactAvatarClicked(m_event.contactId()); });
    connect(m_addButton, &GraphicsButton::clicked, this, &SharedContactItemGraphicsWidget::addContact);

    // Without a factory, controller or talk object the card still works as a widget but gets no
    // live updates.
    Factory* factory = Factory::instance();
    if (AccountsController* accounts = factory ? factory->accountsController() : nullptr) {
        connect(accounts, &AccountsController::accountsChanged, this, [this](const QStringList& jids) {
            if (jids.contains(m_event.contactId()))
                updateContactInfo();
        });
    }
    if (talk::Talk* talk = factory ? factory->talk() : nullptr) {
        connect(talk, &talk::Talk::privacyItemsReceived, this, &SharedContactItemGraphicsWidget::updateContactState);
        // Serves both adding and removing: the item just tells whether this contact is concerned,
        // and the state is then asked from the talk object again.
        const auto rosterChanged = [this](const talk::RosterItem& item) {
            if (item.jid() == m_event.contactId())
                updateContactState();
        };
        connect(talk, &talk::Talk::rosterItemAdded, this, rosterChanged);
        connect(talk, &talk::Talk::rosterItemRemoved, this, rosterChanged);
    }
}

int SharedContactItemGraphicsWidget::type() const
{
    return ChatItemTypes::SharedContact;
}

void SharedContactItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    // Grouping is updated for an event of any type, before the type check. An event of another
    // type leaves the previous contact on the card.
    updateGrouping(index, event);
    if (event.type() != talk::SharedContactEventRecord)
        return;
    // Must come before the two updates, since both take the contact id from the stored event.
    m_event = EventStorage::SharedContactEvent(event);
    updateContactState();
    updateContactInfo();
}

void SharedContactItemGraphicsWidget::updateContactState()
{
    Factory* factory = Factory::instance();
    talk::Talk* talk = factory ? factory->talk() : nullptr;
    const QString contact = m_event.contactId();
    // Without a talk object or a contact id the previous state and button text stay.
    if (!talk || contact.isEmpty())
        return;
    // Blocking wins over direction and roster: a blocked contact that is also in the roster shows
    // "Blocked contact". The roster matters just for incoming cards; one's own card reads "Contact
    // sent" even if the contact is in the roster.
    if (talk->isBlocked(contact))
        m_state = Blocked;
    else if (m_event.isIncoming())
        m_state = talk->isInRoster(contact) ? InRoster : CanBeAdded;
    else
        m_state = SentByUser;

    switch (m_state) {
    case CanBeAdded:
        m_addButton->setText(tr("Add contact"));
        m_addButton->setEnabled(true);
        // The factory is not null here, because the talk object came from it. A later
        // accountsChanged signal naming this contact refreshes the info but not the state, so it
        // does not start another download.
        if (AccountsController* accounts = factory->accountsController())
            accounts->downloadProfiles({contact}, AccountsController::StoringStrategy(AccountsController::StoreInMemory)
                                                      | AccountsController::ForceAccounts);
        break;
    case Blocked:
        m_addButton->setText(tr("Blocked contact"));
        m_addButton->setEnabled(false);
        break;
    case InRoster:
        m_addButton->setText(tr("Contact added"));
        m_addButton->setEnabled(false);
        break;
    default:
        m_addButton->setText(tr("Contact sent"));
        m_addButton->setEnabled(false);
        break;
    }
}

void SharedContactItemGraphicsWidget::updateContactInfo()
{
    Factory* factory = Factory::instance();
    AccountsController* accounts = factory ? factory->accountsController() : nullptr;
    const QString contact = m_event.contactId();
    if (!accounts || contact.isEmpty())
        return;
    const Backend::Account account = accounts->account(contact);
    QStringList parts{account.city()};
    if (!account.countryCode().isEmpty())
        parts.append(accounts->countryInfo(account.countryCode()).translatedName());
    // A null string equals an empty one in Qt, so this drops a missing city and no stray comma is
    // left: "Oslo" and "Norway" give "Oslo, Norway", no city gives "Norway", and neither gives an
    // empty line.
    parts.removeAll(QString());
    m_info->setText(parts.join(QStringLiteral(", ")));

    const QString name = factory->conversationDisplayName(contact);
    m_name->setText(Util::isolatedName(name));

    AvatarPixmapOptions options(44);
    options.account = account;
    options.avatar = accounts->avatar(contact);
    options.displayName = name;
    options.margins = QMarginsF();
    options.isPresenceHidden = true;
    m_avatar->setPixmap(makeAvatarPixmap(options));
}

// Reached from the button's click, so in practice while the state is CanBeAdded. The button's
// corner is mapped to the scene, giving the receiver a scene rectangle to place something beside.
// The state is left alone until a roster or privacy signal updates it.
void SharedContactItemGraphicsWidget::addContact()
{
    const QRectF bounds = m_addButton->boundingRect();
    const QPoint topLeft = m_addButton->mapToScene(bounds.topLeft()).toPoint();
    emit addContactRequested(m_event.contactId(), QRect(topLeft, bounds.size().toSize()));
}
