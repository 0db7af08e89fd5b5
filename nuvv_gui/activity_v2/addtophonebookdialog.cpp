/*
 * Builds a popup with a search field, a contact list and an Add button, and stores the given
 * number with the chosen contact. The search text drives the filter model behind the list, the
 * list's current row decides whether Add is enabled, and a click reads that row again to find the
 * contact. All of the behaviour is wired up in the constructor.
 */
#include "activity_v2/addtophonebookdialog.h"

#include "activity_v2/contactpopupframe.h"
#include "activity_v2/conversationitemdelegate.h"
#include "activity_v2/conversationview.h"
#include "activity_v2/phonebookfield.h"
#include "factory.h"
#include "models/rosterfiltermodel.h"
#include "statuscontroller.h"
#include "talk/talk.h"
#include "widgets/button.h"
#include "widgets/searchlineedit.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPointer>
#include <QVBoxLayout>

AddToPhoneBookDialog::AddToPhoneBookDialog(const QString& phoneNumber, QWidget* parent)
    : PopupWindow(parent)
{
    setObjectName(QStringLiteral("AddToPhoneBookDialog"));
    applyContactPopupFrame(this, tr("Add to Existing Contact"));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(borderWidth(), -1, borderWidth(), -1);
    layout->setSpacing(5);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(15, 15, 15, 15);
    searchRow->setSpacing(5);
    m_searchField = new SearchLineEdit(central);
    m_searchField->setMinimumHeight(28);
    searchRow->addWidget(m_searchField, 10);
    layout->addLayout(searchRow);

    Factory* factory = Factory::instance();
    // The factory may be missing, in which case the model gets null pointers. The guarded pointer
    // also lets the click handler notice that the talk object has gone in the meantime.
    QPointer<talk::Talk> talk = factory ? factory->talk() : nullptr;
    auto* model = new RosterFilterModel(talk, factory ? factory->accountsController() : nullptr,
                                        factory ? factory->statusController() : nullptr, this);
    connect(m_searchField, &QLineEdit::textChanged, model, &AbstractSearchModel::setSearchPredecate);
    // The first filter is set by hand, because textChanged fires only when the text changes.
    model->setSearchPredecate(QString());

    auto* panel = new QWidget(central);
    WidgetUtils::setBackgroundColor(panel, Qt::white);
    panel->setAutoFillBackground(true);
    layout->addWidget(panel, 10);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    m_contactList = new ConversationView(panel);
    m_contactList->setAvatarCursorEnabled(false);
    m_contactList->viewport()->setAutoFillBackground(false);
    WidgetUtils::setBackgroundColor(m_contactList->viewport(), Qt::transparent);
    m_contactList->setModel(model);
    m_contactList->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* delegate = new ConversationItemDelegate;
    // Limits the rows to picture and name; the delegate's other parts are not wanted in a list
    // that is only for picking.
    delegate->partMask = ConversationItemDelegate::AvatarPart | ConversationItemDelegate::NamePart;
    m_contactList->setItemDelegate(delegate);
    panelLayout->addWidget(m_contactList);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(5, 5, 5, 5);
    buttons->addStretch();
    auto* add = new Button(tr("Add"), Button::Green, central);
    add->setObjectName(QStringLiteral("addToContactButton"));
    buttons->addWidget(add);
    layout->addLayout(buttons);
    const auto enableAdd = [this, add] {
        // Section headers are no contacts.
        const QModelIndex current = m_contactList->currentIndex();
        // Contacts sit below a section, so their index has a valid parent, while a header is a
        // top-level row without one.
        add->setEnabled(current.isValid() && current.parent().isValid());
    };
    // Sets the state at the start, for which currentChanged gives no signal.
    enableAdd();
    // This has to come after setModel(), which gives the view a new selection model; a connection
    // to the earlier one would miss the changes.
    connect(m_contactList->selectionModel(), &QItemSelectionModel::currentChanged, this, enableAdd);
    connect(add, &QAbstractButton::clicked, this, [this, talk, phoneNumber] {
        const QString jid = m_contactList->currentIndex().data(AbstractConversationModel::IdRole).toString();
        if (talk && !jid.isEmpty()) {
            // Starts from the information already stored, so that the number is added to the
            // contact's other fields. A contact without any gets a fresh entry that holds just its
            // id.
            talk::ContactInfo contact = talk->hasContactInfo(jid) ? talk->contactInfo(jid) : talk::ContactInfo(jid);
            contact.addField(phoneBookField(phoneNumber));
            talk->updateContactInfo(contact);
        }
        // The dialog closes even if there was nothing to store the number in.
        close();
    });

    setCentralWidget(central);
    setFocusPolicy(Qt::NoFocus);
    central->setFocusPolicy(Qt::StrongFocus);
    // Focus given to the dialog itself is passed on to the search field, so the user can type at
    // once.
    setFocusProxy(m_searchField);
    setFixedSize(350, 380);
    m_searchField->setText(QString());
    m_searchField->setFocus(Qt::OtherFocusReason);
}
