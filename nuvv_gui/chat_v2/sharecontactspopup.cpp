/*
 * Lets the user tick contacts in a searchable list and sends each ticked one to a fixed
 * conversation. The search field sets the model's search predicate, and the model reports ticks
 * through checkedChanged. participantToggled collects them in m_picked, whose size sets the share
 * button's text and state. A press on that button sends one event per picked contact and closes
 * the pop-up.
 */
#include "chat_v2/sharecontactspopup.h"

#include "activity_v2/conversationitemdelegate.h"
#include "activity_v2/conversationview.h"

#include "factory.h"
#include "models/abstractconversationmodel.h"
#include "models/rosterfiltermodel.h"
#include "statuscontroller.h"
#include "storage/sharedcontactevent.h"
#include "talk/talk.h"
#include "widgets/button.h"
#include "widgets/searchlineedit.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

ShareContactsPopup::ShareContactsPopup(const QString& conversationJid, QWidget* parent)
    : PopupWindow(parent)
    , m_conversationJid(conversationJid)
{
    setObjectName(QStringLiteral("ShareContactsDialog"));
    setTitle(tr("Share contact"));
    setTitleTextColor(Qt::white);
    setTitleBarColor(QColor(0x31, 0x35, 0x3f));
    setArrowPosition(ArrowBottom);
    WidgetUtils::setBackgroundColor(this, QColor(0xED, 0xED, 0xED));
    setFocusPolicy(Qt::NoFocus);

    Factory* factory = Factory::instance();
    m_model = new RosterFilterModel(factory ? factory->talk() : nullptr, factory ? factory->accountsController() : nullptr,
                                    factory ? factory->statusController() : nullptr, this);
    // The model is told which conversation it serves and how to filter before the list is built on
    // it.
    m_model->setConversationId(conversationJid);
    m_model->setFilterMode(RosterFilterModel::WithoutPhoneBook);

    auto* central = new QWidget(this);
    central->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(central);
    layout->setSpacing(5);
    // A margin of -1 leaves top and bottom at the style's default; the sides keep clear of the
    // border.
    layout->setContentsMargins(borderWidth(), -1, borderWidth(), -1);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(15, 15, 15, 15);
    searchRow->setSpacing(5);
    m_search = new SearchLineEdit(central);
    m_search->setMinimumHeight(28);
    searchRow->addWidget(m_search, 10);
    layout->addLayout(searchRow);

    auto* listBox = new QWidget(central);
    listBox->setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(listBox, Qt::white);
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_list = ConversationView::createPickerList(ConversationItemDelegate::AvatarPart | ConversationItemDelegate::NamePart
                                                    | ConversationItemDelegate::CheckBoxPart,
                                                m_model, listBox);
    listLayout->addWidget(m_list, 10);
    layout->addWidget(listBox, 10);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(5, 5, 5, 5);
    buttonRow->setSpacing(0);
    buttonRow->addStretch();
    m_shareButton = new Button(Button::Green, central);
    m_shareButton->setObjectName(QStringLiteral("sharePeopleButton"));
    buttonRow->addWidget(m_shareButton);
    layout->addLayout(buttonRow);
    setCentralWidget(central);
    // The pop-up takes no focus itself; giving it the focus puts the cursor in the search field.
    setFocusProxy(m_search);

    connect(m_search, &QLineEdit::textChanged, m_model, &AbstractSearchModel::setSearchPredecate);
    // A tick by mouse or by Space on a focused row.
    connect(m_model, &RosterFilterModel::checkedChanged, this, &ShareContactsPopup::participantToggled);
    connect(m_shareButton, &QAbstractButton::clicked, this, &ShareContactsPopup::shareAll);
    // The field starts empty and sends no textChanged for that, so the first predicate is set by
    // hand.
    m_model->setSearchPredecate(QString());
    // Gives the button its first text and disables it until something is ticked.
    setSelectedParticipantCount(0);
}

// Clears the ticks while the model still exists: as a child object it is deleted only after this
// body has run.
ShareContactsPopup::~ShareContactsPopup()
{
    m_model->resetCheckedItems();
}

// A count of 1 reads "Share 1 contact", 3 reads "Share 3 contacts". With 0 the button is disabled,
// so a click cannot start shareAll with nothing picked.
void ShareContactsPopup::setSelectedParticipantCount(int count)
{
    // English has no plural translation file: the singular is its own text; %n lets other
    // languages give every plural form.
    m_shareButton->setText(count == 1 ? tr("Share 1 contact") : tr("Share %n contacts", nullptr, count));
    m_shareButton->setEnabled(count != 0);
}

// The picks are kept here by jid, not read from the rows on view. Being a set, m_picked counts a
// jid once even if its tick is reported twice.
void ShareContactsPopup::participantToggled(QString jid, bool checked)
{
    if (checked)
        m_picked.insert(jid);
    else
        m_picked.remove(jid);
    setSelectedParticipantCount(m_picked.size());
}

// Sends nothing when there is no talk object or either jid is empty. The event is marked BeingSent
// before it is handed over.
void ShareContactsPopup::shareContact(QString conversationJid, QString jid)
{
    Factory* factory = Factory::instance();
    talk::Talk* talk = factory ? factory->talk() : nullptr;
    if (!talk || conversationJid.isEmpty() || jid.isEmpty())
        return;
    EventStorage::SharedContactEvent event;
    event.setConversationId(conversationJid);
    event.setContactId(jid);
    event.setDeliveryStatus(EventStorage::Event::BeingSent);
    talk->sendEvent(event);
}

void ShareContactsPopup::shareAll()
{
    // The loop runs over a copy, so a tick that changes m_picked during sending cannot disturb it.
    // The copy is cheap, as QSet shares its data; the order of sending is not defined.
    const QSet<QString> picked = m_picked;
    for (const QString& jid : picked)
        shareContact(m_conversationJid, jid);
    close();
}
