#include "devclientwindow.h"

#include "factory.h"
#include "models/chatmessagesmodel.h"
#include "models/conversationmodel.h"
#include "models/rosteritemmodel.h"
#include "storage/messageevent.h"
#include "talk/talk.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QTreeView* listView(QAbstractItemModel* model)
{
    auto* view = new QTreeView;
    view->setModel(model);
    view->setHeaderHidden(true);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sections are headers with their rows below: all of them open.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view,
                     [view](const QModelIndex& parent) {
                         if (!parent.isValid())
                             view->expandAll();
                     });
    QObject::connect(model, &QAbstractItemModel::modelReset, view, &QTreeView::expandAll);
    return view;
}

} // namespace

DevClientWindow::DevClientWindow(Factory* factory, QWidget* parent)
    : QWidget(parent)
    , m_factory(factory)
    , m_conversations(new ConversationModel(factory->talk(), factory->accountsController(),
                                            factory->statusController(), factory->birthdayController(), this))
    , m_roster(new RosterItemModel(factory->talk(), factory->accountsController(), factory->statusController(), this))
    , m_chat(new ChatMessagesModel(factory->talk(), factory->accountsController(), this))
    , m_conversationView(listView(m_conversations))
    , m_rosterView(listView(m_roster))
    , m_chatView(new QListView)
    , m_input(new QLineEdit)
    , m_chatTitle(new QLabel)
    , m_status(new QLabel)
{
    auto* lists = new QTabWidget;
    lists->addTab(m_conversationView, tr("Chats"));
    lists->addTab(m_rosterView, tr("Contacts"));

    m_chatView->setModel(m_chat);
    // The model tells of renamed authors and new pictures with this signal alone.
    connect(m_chat, &ChatMessagesModel::avatarsChanged, m_chatView->viewport(), qOverload<>(&QWidget::update));
    m_chatView->setWordWrap(true);
    m_input->setPlaceholderText(tr("Write a message"));
    m_input->setEnabled(false);
    auto* chatPane = new QWidget;
    auto* chatLayout = new QVBoxLayout(chatPane);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    chatLayout->addWidget(m_chatTitle);
    chatLayout->addWidget(m_chatView, 1);
    chatLayout->addWidget(m_input);

    auto* splitter = new QSplitter;
    splitter->addWidget(lists);
    splitter->addWidget(chatPane);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_status);

    for (QTreeView* view : {m_conversationView, m_rosterView}) {
        connect(view, &QTreeView::activated, this, [this](const QModelIndex& index) {
            const QString id = index.data(AbstractConversationModel::IdRole).toString();
            if (!id.isEmpty())
                openConversation(id);
        });
    }
    connect(m_input, &QLineEdit::returnPressed, this, &DevClientWindow::sendTypedText);
    resize(900, 600);
}

DevClientWindow::~DevClientWindow() = default;

void DevClientWindow::openConversation(const QString& jid)
{
    if (m_chat->conversationId() != jid) {
        m_chat->setConversationId(jid);
        if (m_chat->canFetchMore(QModelIndex()))
            m_chat->fetchMore(QModelIndex());
    }
    m_chatTitle->setText(m_factory->conversationDisplayName(jid));
    m_input->setEnabled(true);
    m_factory->talk()->markConversationRead(jid);
}

void DevClientWindow::sendText(const QString& jid, const QString& text)
{
    EventStorage::MessageEvent message;
    message.setConversationId(jid);
    message.setBody(text);
    message.setDeliveryStatus(EventStorage::Event::BeingSent);
    m_factory->talk()->sendEvent(message);
}

void DevClientWindow::setStatus(const QString& text)
{
    m_status->setText(text);
}

void DevClientWindow::sendTypedText()
{
    const QString text = m_input->text().trimmed();
    if (text.isEmpty() || m_chat->conversationId().isEmpty())
        return;
    sendText(m_chat->conversationId(), text);
    m_input->clear();
}
