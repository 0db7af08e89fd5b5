/*
 * Builds the window and turns its clicks into calls on the chat model, the talk object and
 * MediaActions. The constructor makes the models first, then the views over them, then the panes.
 * Choosing a row sets its conversation on the chat model, and the send, call and file controls
 * read their target back from that model when used, so its conversation id is the one record of
 * which chat is open. Answers come back two ways: act() puts a refusal in the status line, while
 * the course of calls and transfers arrives as JSON lines for showMediaLine().
 */
#include "devclientwindow.h"

#include "mediaactions.h"
#include "mediareporter.h"

#include "factory.h"
#include "models/chatmessagesmodel.h"
#include "models/conversationmodel.h"
#include "models/rosteritemmodel.h"
#include "statuscontroller.h"
#include "storage/messageevent.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The user cannot fold or unfold these rows, so a section left closed would hide its rows for
// good; the two connections below reopen sections whenever the model brings new ones.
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
                         // Only new top-level rows need this: rows added below a section that is
                         // already open show by themselves.
                         if (!parent.isValid())
                             view->expandAll();
                     });
    // A reset makes the view forget which rows were open. setModel() above connected the view's
    // own reset handling first, so it has run by the time this expands the rows.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, &QTreeView::expandAll);
    return view;
}

// The button has no parent yet if the layout is not installed on a widget; it gets one, and with
// it an owner, when the layout joins a pane.
QPushButton* button(const QString& text, QLayout* layout)
{
    auto* pushButton = new QPushButton(text);
    layout->addWidget(pushButton);
    return pushButton;
}

enum TransferColumn { NameColumn, WithColumn, StateColumn, ProgressColumn };

} // namespace

// Members are initialized in the order the header declares them, which must keep m_chat before
// m_media and m_mediaActions, and each list model before its view, since the later ones take the
// earlier as arguments.
DevClientWindow::DevClientWindow(Factory* factory, QWidget* parent)
    : QWidget(parent)
    , m_factory(factory)
    , m_conversations(new ConversationModel(factory->talk(), factory->accountsController(),
                                            factory->statusController(), factory->birthdayController(), this))
    , m_roster(new RosterItemModel(factory->talk(), factory->accountsController(), factory->statusController(), this))
    , m_chat(new ChatMessagesModel(factory->talk(), factory->accountsController(), this))
    , m_media(new MediaReporter(factory->mediaEngine(), m_chat, this))
    , m_mediaActions(new MediaActions(factory, m_chat, this))
    , m_conversationView(listView(m_conversations))
    , m_rosterView(listView(m_roster))
    , m_chatView(new QListView)
    , m_input(new QLineEdit)
    , m_chatTitle(new QLabel)
    , m_callState(new QLabel(tr("No call")))
    , m_throughCloud(new QCheckBox(tr("Through the cloud")))
    , m_transfers(new QTreeWidget)
    , m_status(new QLabel)
{
    auto* lists = new QTabWidget;
    lists->addTab(m_conversationView, tr("Chats"));
    lists->addTab(m_rosterView, tr("Contacts"));
    lists->addTab(createTransfersPane(), tr("Files"));

    auto* splitter = new QSplitter;
    splitter->addWidget(lists);
    splitter->addWidget(createChatPane());
    // Index 1 is the chat pane: it takes the extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_status);

    for (QTreeView* view : {m_conversationView, m_rosterView}) {
        connect(view, &QTreeView::activated, this, [this](const QModelIndex& index) {
            // Both lists answer the same role. A row without an id, which stands for no
            // conversation, opens nothing.
            const QString id = index.data(AbstractConversationModel::IdRole).toString();
            if (!id.isEmpty())
                openConversation(id);
        });
    }
    connect(m_input, &QLineEdit::returnPressed, this, &DevClientWindow::sendTypedText);
    // The call label and the transfer table change through these lines alone, so they also follow
    // calls and files that were not started from this window's buttons.
    connect(m_media, &MediaReporter::lineWritten, this, &DevClientWindow::showMediaLine);
    resize(900, 600);
}

DevClientWindow::~DevClientWindow() = default;

QWidget* DevClientWindow::createChatPane()
{
    m_chatView->setModel(m_chat);
    // The model tells of renamed authors and new pictures with this signal alone.
    connect(m_chat, &ChatMessagesModel::avatarsChanged, m_chatView->viewport(), qOverload<>(&QWidget::update));
    // One line a row: a row that comes is laid out alone, not with every row before it.
    m_chatView->setUniformItemSizes(true);
    m_chatView->setTextElideMode(Qt::ElideRight);
    m_input->setPlaceholderText(tr("Write a message"));
    // There is no chat to write to yet; openConversation() enables the line.
    m_input->setEnabled(false);

    // Long names are cut rather than widening the window.
    m_callState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* callBar = new QHBoxLayout;
    callBar->addWidget(m_callState, 1);
    // The conversation id is read at the click, not when the pane is built, so each button acts on
    // the chat open at that moment. The false asks for a call without video.
    connect(button(tr("Call"), callBar), &QPushButton::clicked, this,
            [this] { act(m_mediaActions->call(m_chat->conversationId(), false)); });
    connect(button(tr("Answer"), callBar), &QPushButton::clicked, this,
            [this] { act(m_mediaActions->answer(m_chat->conversationId(), false)); });
    connect(button(tr("Hang up"), callBar), &QPushButton::clicked, this,
            [this] { act(m_mediaActions->hangup(m_chat->conversationId())); });

    auto* inputBar = new QHBoxLayout;
    inputBar->addWidget(m_input, 1);
    connect(button(tr("Send file…"), inputBar), &QPushButton::clicked, this, &DevClientWindow::chooseFileToSend);
    inputBar->addWidget(m_throughCloud);

    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chatTitle);
    layout->addLayout(callBar);
    layout->addWidget(m_chatView, 1);
    layout->addLayout(inputBar);
    return pane;
}

QWidget* DevClientWindow::createTransfersPane()
{
    m_transfers->setHeaderLabels({tr("File"), tr("With"), tr("State"), tr("Moved")});
    m_transfers->setRootIsDecorated(false);
    auto* actions = new QHBoxLayout;
    connect(button(tr("Accept…"), actions), &QPushButton::clicked, this, &DevClientWindow::acceptChosenFile);
    // With no row chosen the id is empty, which MediaActions answers with a problem text, so the
    // two buttons need no check of their own.
    connect(button(tr("Decline"), actions), &QPushButton::clicked, this,
            [this] { act(m_mediaActions->declineFile(chosenTransfer())); });
    connect(button(tr("Cancel"), actions), &QPushButton::clicked, this,
            [this] { act(m_mediaActions->cancelFile(chosenTransfer())); });
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_transfers, 1);
    layout->addLayout(actions);
    return pane;
}

void DevClientWindow::openConversation(const QString& jid)
{
    // Opening the chat already shown keeps its loaded rows. For another one the id must be set
    // first, as the page is fetched for the conversation the model holds.
    if (m_chat->conversationId() != jid) {
        m_chat->setConversationId(jid);
        if (m_chat->canFetchMore(QModelIndex()))
            m_chat->fetchMore(QModelIndex());
    }
    // From here on the steps run for the chat already open too: the title takes up a changed name
    // and the conversation is marked read again.
    m_chatTitle->setText(m_factory->conversationDisplayName(jid));
    m_input->setEnabled(true);
    m_factory->talk()->markConversationRead(jid);
}

// Takes the JID and text as they are; sendTypedText() filters out blank text and a missing chat
// before calling it.
QString DevClientWindow::sendText(const QString& jid, const QString& text)
{
    EventStorage::MessageEvent message;
    message.setConversationId(jid);
    message.setBody(text);
    message.setDeliveryStatus(EventStorage::Event::BeingSent);
    m_factory->talk()->sendEvent(message);
    return message.id();
}

QString DevClientWindow::reviseMessage(const QString& id, const QString& text)
{
    // Searches only the rows the chat model holds now, from the first one down, and stops at one
    // hit. A message on a page not yet fetched is therefore not found.
    const QModelIndexList rows = m_chat->match(m_chat->index(0), ChatMessagesModel::IdRole, id, 1, Qt::MatchExactly);
    // The default event stands in when nothing matched, because first() must not be called on an
    // empty list.
    const EventStorage::Event event = rows.isEmpty() ? EventStorage::Event() : m_chat->eventAt(rows.first());
    if (rows.isEmpty() || event.type() != EventStorage::MessageEvent().type() || event.isIncoming())
        return tr("no own text message %1 in the open chat").arg(id);
    // As the chat page sends them: an edit as sent, a deletion for all to be confirmed.
    EventStorage::MessageEvent version(event);
    version.setWasModified(true);
    version.setBody(text);
    // The text alone decides which of the two this is: "" goes out as BeingSent, "new text" as
    // Settled.
    version.setDeliveryStatus(text.isEmpty() ? EventStorage::Event::BeingSent : EventStorage::Event::Settled);
    m_factory->talk()->sendEvent(version);
    return QString();
}

void DevClientWindow::setStatus(const QString& text)
{
    m_status->setText(text);
}

void DevClientWindow::chooseFileToSend()
{
    // Taken before the dialog, which runs its own event loop: if another chat is opened meanwhile,
    // the file still goes to the one named in the dialog's title.
    const QString to = m_chat->conversationId();
    if (to.isEmpty())
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Send a file to %1").arg(to));
    if (!path.isEmpty())
        act(m_mediaActions->sendFile(to, path, m_throughCloud->isChecked()));
}

void DevClientWindow::acceptChosenFile()
{
    const QTreeWidgetItem* item = m_transfers->currentItem();
    if (!item)
        return;
    // The suggested target is the file's name from the table inside the downloads folder; closing
    // the dialog gives an empty path and leaves the transfer waiting.
    const QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save the file"), downloads.filePath(item->text(NameColumn)));
    if (!path.isEmpty())
        act(m_mediaActions->acceptFile(chosenTransfer(), path));
}

// The action has already run when this is entered, as its result is the argument. Success leaves
// the status line as it was, so an earlier text stays there.
void DevClientWindow::act(const QString& problem)
{
    if (!problem.isEmpty())
        setStatus(problem);
}

// The id sits in the user data of the name column, where showMediaLine() put it. Empty when no row
// is chosen.
QString DevClientWindow::chosenTransfer() const
{
    const QTreeWidgetItem* item = m_transfers->currentItem();
    return item ? item->data(NameColumn, Qt::UserRole).toString() : QString();
}

void DevClientWindow::showMediaLine(const QJsonObject& line)
{
    // Lines without a state have nothing to show here. Of the rest, "call" lines go to the label
    // and all others are taken as file transfers.
    const QString state = line.value(QStringLiteral("state")).toString();
    if (state.isEmpty())
        return;
    const QString with = line.value(QStringLiteral("with")).toString();
    if (line.value(QStringLiteral("event")) == QStringLiteral("call")) {
        const QString reason = line.value(QStringLiteral("reason")).toString();
        const QString name = m_factory->conversationDisplayName(with);
        // Name A, state S and reason R read "A: S (R)", or "A: S" without a reason. The arg() with
        // several arguments fills all places in one pass, so a name that contains "%2" stays
        // intact.
        m_callState->setText(reason.isEmpty() ? tr("%1: %2").arg(name, state)
                                              : tr("%1: %2 (%3)").arg(name, state, reason));
        return;
    }
    const QString id = line.value(QStringLiteral("id")).toString();
    QTreeWidgetItem* item = nullptr;
    // Finds the row by id, since two transfers may share a file name; the loop ends at the first
    // match.
    for (int row = 0; row < m_transfers->topLevelItemCount() && !item; ++row) {
        if (m_transfers->topLevelItem(row)->data(NameColumn, Qt::UserRole).toString() == id)
            item = m_transfers->topLevelItem(row);
    }
    if (!item) {
        // The first line of an id appends a row and later ones update it. The id must be stored,
        // or each further line would add another row.
        item = new QTreeWidgetItem(m_transfers);
        item->setData(NameColumn, Qt::UserRole, id);
    }
    item->setText(NameColumn, line.value(QStringLiteral("name")).toString());
    item->setText(WithColumn, with);
    item->setText(StateColumn, state);
    const auto sizeText = [&line](const QString& key) {
        // Goes through a variant because toInt() would give 0 for a size beyond the int range,
        // such as 3000000000. A missing key counts as 0 bytes.
        return talk::MediaEngine::fileSizeText(line.value(key).toVariant().toLongLong());
    };
    item->setText(ProgressColumn, tr("%1 of %2").arg(sizeText(QStringLiteral("progress")), sizeText(QStringLiteral("size"))));
}

void DevClientWindow::sendTypedText()
{
    // "  hi " is sent as "hi"; a line of blanks sends nothing and stays in the input.
    const QString text = m_input->text().trimmed();
    if (text.isEmpty() || m_chat->conversationId().isEmpty())
        return;
    sendText(m_chat->conversationId(), text);
    m_input->clear();
}
