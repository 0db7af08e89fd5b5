#include "activity_v2/createconversationpopup.h"

#include "activity_v2/contactpopupframe.h"
#include "activity_v2/conversationitemdelegate.h"
#include "activity_v2/conversationview.h"
#include "activity_v2/simplerostermodel.h"
#include "models/rosterfiltermodel.h"
#include "statuscontroller.h"
#include "talk/jid.h"
#include "talk/talk.h"
#include "widgets/button.h"
#include "widgets/searchlineedit.h"
#include "widgets/widgetutils.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CreateConversationPopup::CreateConversationPopup(int maxParticipants, talk::Talk* talk, AccountsController* accounts,
                                                 StatusController* statuses, QWidget* parent)
    : CreateConversationPopup(maxParticipants, QString(), talk, accounts, statuses, parent)
{
}

CreateConversationPopup::CreateConversationPopup(int maxParticipants, const QString& conversationId,
                                                 talk::Talk* talk, AccountsController* accounts,
                                                 StatusController* statuses, QWidget* parent)
    : PopupWindow(parent)
    , m_talk(talk)
    , m_conversationId(conversationId)
    , m_maxParticipants(maxParticipants)
{
    const bool addToExisting = addsToExisting();
    setObjectName(QStringLiteral("CreateConversationPopup"));
    applyContactPopupFrame(this, addToExisting ? tr("Add people to group chat") : tr("Start new group chat"));

    auto* central = new QWidget(this);
    auto* mainLayout = new QVBoxLayout(central);
    mainLayout->setContentsMargins(borderWidth(), -1, borderWidth(), -1);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(15, 0, 15, 0);
    header->setSpacing(5);
    m_stepLabel = new QLabel(central);
    m_stepLabel->setObjectName(QStringLiteral("stepLabel"));
    m_stepLabel->setAutoFillBackground(false);
    header->addWidget(m_stepLabel);
    m_field = new SearchLineEdit(central);
    m_field->setMaxLength(100);
    m_field->setMinimumHeight(28);
    header->addWidget(m_field);
    m_errorLabel = new QLabel(central);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    WidgetUtils::setForegroundColor(m_errorLabel, Qt::red);
    m_errorLabel->hide();
    header->addWidget(m_errorLabel);
    mainLayout->addLayout(header);

    auto* rosterModel = new RosterFilterModel(talk, accounts, statuses, this);
    rosterModel->setConversationId(conversationId);
    // The service adds only friends neither side has blocked; nobody else is offered.
    rosterModel->setFilterMode(RosterFilterModel::WithoutPending | RosterFilterModel::WithoutPhoneBook
                               | RosterFilterModel::OnlyGroupMembers);
    auto* addedModel = new SimpleRosterModel(talk, accounts, statuses, this);
    connect(m_field, &QLineEdit::textChanged, this, [this, rosterModel](const QString& text) {
        if (m_step == 0)
            rosterModel->setSearchPredecate(text);
        else
            WidgetUtils::setErrorState(m_field, false);
    });

    auto* lists = new QWidget(central);
    WidgetUtils::setBackgroundColor(lists, Qt::white);
    lists->setAutoFillBackground(true);
    mainLayout->addWidget(lists, 10);
    auto* listsLayout = new QHBoxLayout(lists);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    listsLayout->setSpacing(0);
    m_rosterList = ConversationView::createPickerList(ConversationItemDelegate::AvatarPart | ConversationItemDelegate::NamePart
                                  | ConversationItemDelegate::CheckBoxPart,
                              rosterModel, lists);
    listsLayout->addWidget(m_rosterList);
    listsLayout->addWidget(WidgetUtils::createVerticalLine(QColor(0xE4, 0xE4, 0xE4), lists, 2));
    auto* addedColumn = new QVBoxLayout;
    m_countLabel = new QLabel(lists);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    QFont bold = m_countLabel->font();
    bold.setWeight(QFont::Bold);
    m_countLabel->setFont(bold);
    m_countLabel->setMargin(15);
    addedColumn->addWidget(m_countLabel);
    m_addedList = ConversationView::createPickerList(ConversationItemDelegate::AvatarPart | ConversationItemDelegate::NamePart
                                 | ConversationItemDelegate::CloseButtonPart,
                             addedModel, lists);
    addedColumn->addWidget(m_addedList);
    listsLayout->addLayout(addedColumn);

    // A tick by mouse or by Space on a focused row, and a close button of the added list,
    // all come here as a change of the roster's check state.
    connect(rosterModel, &RosterFilterModel::checkedChanged, this,
            [this, rosterModel, addedModel](const QString& jid, bool checked) {
                participantToggled(jid, checked);
                if (!checked) {
                    addedModel->removeItem(jid, 0);
                    return;
                }
                if (QStandardItem* row = rosterModel->item(jid))
                    addedModel->appendItems(0, {row->clone()});
            });
    connect(m_addedList->conversationDelegate(), &ConversationItemDelegate::closeButtonClicked, this,
            [rosterModel](const QModelIndex& index) {
                const QString jid = index.data(AbstractConversationModel::IdRole).toString();
                if (!jid.isEmpty())
                    rosterModel->setChecked(jid, false);
            });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(5, 5, 5, 5);
    buttons->addStretch();
    m_cancelButton = new Button(QString(), Button::Grey, central);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_cancelButton);
    m_addButton = new Button(QString(), Button::Green, central);
    m_addButton->setObjectName(QStringLiteral("addPeopleButton"));
    buttons->addWidget(m_addButton);
    mainLayout->addLayout(buttons);
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] {
        if (m_step == 0 || addsToExisting()) {
            close();
            return;
        }
        m_rosterList->setVisible(true);
        setStep(0, false);
        m_field->setFocus(Qt::OtherFocusReason);
    });
    connect(m_addButton, &QAbstractButton::clicked, this, &CreateConversationPopup::startClicked);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_step == 1 && m_addButton->isEnabled())
            startClicked();
    });

    setCentralWidget(central);
    setFocusPolicy(Qt::NoFocus);
    central->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_field);
    setFixedSize(450, 380);

    setSelectedParticipantCount(0);
    rosterModel->setSearchPredecate(QString());
    setStep(0, addToExisting);
}

bool CreateConversationPopup::addsToExisting() const
{
    return talk::isConferenceJid(m_conversationId);
}

void CreateConversationPopup::setStep(int step, bool addToExisting)
{
    m_stepLabel->setText(tr("Select people to add to your group chat:"));
    m_cancelButton->setText(tr("Cancel"));
    m_field->setPlaceholderText(tr("Search"));
    m_field->magnifierAction()->setVisible(true);
    m_field->clear();
    m_errorLabel->hide();
    WidgetUtils::setErrorState(m_field, false);
    if (addToExisting) {
        m_addButton->setText(tr("Add"));
    } else if (step == 0) {
        m_addButton->setText(tr("Next"));
    } else {
        m_stepLabel->setText(tr("Enter a group topic (mandatory):"));
        m_field->magnifierAction()->setVisible(false);
        m_field->setPlaceholderText(tr("Type group topic here..."));
        m_cancelButton->setText(tr("Back"));
        m_addButton->setText(tr("Create group chat"));
    }
    m_step = step;
}

void CreateConversationPopup::participantToggled(QString jid, bool checked)
{
    if (checked)
        m_selectedJids.insert(jid);
    else
        m_selectedJids.remove(jid);
    setSelectedParticipantCount(m_selectedJids.size());
}

void CreateConversationPopup::setSelectedParticipantCount(int count)
{
    const int participants =
        m_talk && !m_conversationId.isEmpty() ? m_talk->conversation(m_conversationId).participantCount() : 0;
    int total = 0;
    bool enabled = false;
    if (addsToExisting()) {
        total = count + participants;
        enabled = count != 0;
    } else {
        total = count + 1 + (m_conversationId.isEmpty() ? 0 : 1);
        enabled = total != 1;
    }
    m_countLabel->setText(tr("Participants: %0/%1").arg(total).arg(m_maxParticipants));
    m_addButton->setEnabled(enabled);
}

void CreateConversationPopup::startClicked()
{
    if (!addsToExisting() && m_step == 0) {
        m_rosterList->hide();
        setStep(1, false);
        // The topic is typed next; the list that had the keyboard is gone.
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString error = start();
    if (!error.isEmpty()) {
        m_errorLabel->setText(error);
        m_errorLabel->show();
        return;
    }
    m_selectedJids.clear();
    close();
}

QString CreateConversationPopup::start()
{
    // Made from a one-to-one chat or call with nobody picked, the group holds that contact.
    if (!m_talk || (m_selectedJids.isEmpty() && (addsToExisting() || m_conversationId.isEmpty())))
        return tr("Error starting group chat");
    const int participants =
        m_conversationId.isEmpty() ? 0 : m_talk->conversation(m_conversationId).participantCount();
    // Advisory: the service holds the limit and refuses a group above it.
    if (m_selectedJids.size() + participants >= m_maxParticipants)
        return tr("The maximum number of participants (%0) has been exceeded").arg(m_maxParticipants);
    QList<talk::Participant> picked;
    for (const QString& jid : qAsConst(m_selectedJids))
        picked.append(talk::Participant(jid, 2));
    const QString topic = m_field->text().simplified();
    if (m_step == 1 && topic.isEmpty()) {
        WidgetUtils::setErrorState(m_field, true);
        return tr("You need to add a topic to create the group chat");
    }
    const QString created = m_talk->createConversation(m_conversationId, picked, topic);
    return talk::isServiceJid(created) ? QString() : tr("Error starting group chat");
}

void CreateConversationPopup::showEvent(QShowEvent* event)
{
    PopupWindow::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}
