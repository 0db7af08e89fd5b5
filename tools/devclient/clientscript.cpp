/*
 * Lets a client be driven by JSON commands, one object per line, and reports what happens as JSON
 * lines. A line goes from runLine() to run(), which handles it or passes it on to
 * runPrivateSession() and runMedia(). An empty object from those two means the command isn't
 * theirs, while an empty result from run() means nothing is printed yet. Separately from commands,
 * the model and media reporters, the session state and the private session signals print their own
 * lines, so answers and events can interleave.
 */
#include "clientscript.h"

#include "devclientwindow.h"
#include "inputlines.h"
#include "jsonlines.h"
#include "mediaactions.h"
#include "mediareporter.h"
#include "modelreporter.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "backend/ownaccount.h"
#include "factory.h"
#include "models/abstractconversationmodel.h"
#include "models/chatmessagesmodel.h"
#include "models/conversationmodel.h"
#include "models/rosteritemmodel.h"
#include "sessionmanager.h"
#include "storage/privatesessionevent.h"
#include "talk/engineconversions.h"
#include "talk/jid.h"
#include "talk/talk.h"

#include "nuvv/ijid.h"
#include "nuvv/sim.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>

namespace {

using Row = AbstractConversationModel;

// The command name goes in last, so it would replace a field that is itself called "done".
QJsonObject answer(const QString& command, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("done"), command);
    return fields;
}

QJsonObject failure(const QString& message)
{
    return {{QStringLiteral("error"), message}};
}

// A row under a section header: its section title, id, name, second line and unread count.
QJsonObject listRow(const QModelIndex& row)
{
    // A section header is a top-level row and has no parent, so it yields an empty object.
    if (!row.parent().isValid())
        return {};
    return {{QStringLiteral("section"), row.parent().data(Row::NameRole).toString()},
            {QStringLiteral("id"), row.data(Row::IdRole).toString()},
            {QStringLiteral("name"), row.data(Row::NameRole).toString()},
            {QStringLiteral("details"), row.data(Row::DetailsRole).toString()},
            {QStringLiteral("unread"), row.data(Row::UnreadCountRole).toLongLong()}};
}

// The conversation list's rows in their order, section by section.
QJsonArray listRows(const QAbstractItemModel* list)
{
    // The model is a tree of two levels: the top level holds the section headers, and each
    // header's children are the conversations.
    QJsonArray rows;
    for (int section = 0; section < list->rowCount(); ++section) {
        const QModelIndex header = list->index(section, 0);
        for (int row = 0; row < list->rowCount(header); ++row)
            rows.append(listRow(list->index(row, 0, header)));
    }
    return rows;
}

// The open chat's event rows in their order: id and text.
QJsonArray chatRows(const ChatMessagesModel* chat)
{
    QJsonArray rows;
    for (int row = 0; row < chat->rowCount(); ++row) {
        const QString id = chat->index(row).data(ChatMessagesModel::IdRole).toString();
        // Rows without an id are not events and are left out.
        if (!id.isEmpty())
            rows.append(QJsonObject{{QStringLiteral("id"), id},
                                    {QStringLiteral("text"), chat->index(row).data(ChatMessagesModel::TextRole).toString()}});
    }
    return rows;
}

// A conversation named in a command: a JID as the engine reads it, a bare user name
// taking the client's domain.
bool isConversationJid(const QString& text)
{
    // Checks the text in the form userJid() gives it. Callers keep the text as it was typed and
    // apply userJid() again when they act, so what is checked is also what is used.
    const auto jid = talk::engineOwned(talk::toEngineJid(talk::Talk::locatorEngineFactory(), talk::userJid(text)));
    return jid && jid->isValid();
}

QJsonObject notAJid(const QString& command, const QString& text)
{
    return failure(QStringLiteral("%1: \"%2\" is not a JID").arg(command, text));
}

} // namespace

// Wires the input, the reporters and the engine's signals together. The current session state is
// reported only after the reporters are connected, because a session that is already connected
// fetches chats at once and their lines would otherwise be missed.
ClientScript::ClientScript(Factory* factory, DevClientWindow* window, QObject* parent)
    : QObject(parent)
    , m_factory(factory)
    , m_window(window)
    , m_input(new InputLines(this))
    , m_conversations(new ModelReporter(window->conversations(), QStringLiteral("conversation"), listRow, this))
    , m_contacts(new ModelReporter(window->roster(), QStringLiteral("contact"), listRow, this))
{
    // The list requests it reports are read from the engine's record of the client's calls.
    nuvv::sim::recordEngineCalls(true);
    ChatMessagesModel* chat = window->chat();
    m_messages = new ModelReporter(
        chat, QStringLiteral("message"),
        [this, chat](const QModelIndex& row) {
            using Roles = ChatMessagesModel;
            // The id is read first because it decides whether the row is reported at all.
            const QString id = row.data(Roles::IdRole).toString();
            // The seen and typing rows have no id.
            if (id.isEmpty())
                return QJsonObject();
            // Rows of this id: one, unless the chat shows an event twice.
            const int copies = m_copies.value(id);
            return QJsonObject{{QStringLiteral("conversation"), chat->conversationId()},
                               {QStringLiteral("id"), id},
                               {QStringLiteral("from"), row.data(Roles::AuthorIdRole).toString()},
                               {QStringLiteral("author"), row.data(Roles::AuthorNameRole).toString()},
                               {QStringLiteral("text"), row.data(Roles::TextRole).toString()},
                               {QStringLiteral("incoming"), row.data(Roles::IncomingRole).toBool()},
                               {QStringLiteral("type"), row.data(Roles::TypeRole).toInt()},
                               {QStringLiteral("deliveryStatus"), row.data(Roles::DeliveryStatusRole).toInt()},
                               {QStringLiteral("copies"), copies}};
        },
        this);
    // Keeps m_copies in step with the rows of the chat, one count per message id.
    connect(chat, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { countIds(first, last, 1); });
    // Counted before the removal, since the ids can't be read from the model once the rows are
    // gone.
    connect(chat, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { countIds(first, last, -1); });
    // A reset doesn't announce the rows it drops or brings, so the counts are built again from
    // nothing.
    connect(chat, &QAbstractItemModel::modelReset, this, [this, chat] {
        m_copies.clear();
        countIds(0, chat->rowCount() - 1, 1);
    });
    // Covers the rows that were there before the connections were made. An empty chat gives the
    // range 0 to -1, for which countIds() does nothing.
    countIds(0, chat->rowCount() - 1, 1);
    // A renamed author or a new picture is announced by the model's avatarsChanged, not by dataChanged.
    connect(chat, &ChatMessagesModel::avatarsChanged, m_messages, &ModelReporter::markAll);
    for (ModelReporter* reporter : {m_conversations, m_contacts, m_messages})
        connect(reporter, &ModelReporter::lineWritten, this, &JsonLines::print);
    connect(window->media(), &MediaReporter::lineWritten, this, &JsonLines::print);
    connect(m_input, &InputLines::lineRead, this, &ClientScript::runLine);
    // The end of the input closes the client, just as the quit command does.
    connect(m_input, &InputLines::ended, qApp, &QCoreApplication::quit);
    connect(factory->sessionManager(), &SessionManager::sessionStateChanged, this,
            [this](SessionManager::SessionState state) { onSessionState(state); });
    // The signal tells only of changes, so the state at the start is reported by hand.
    onSessionState(factory->sessionManager()->sessionState());
    // All three signals share one slot, which asks the engine for the session's present state and
    // so needn't know which signal it was.
    talk::Talk* engine = factory->talk();
    for (const auto signal : {&talk::Talk::privateSessionAdded, &talk::Talk::privateSessionUpdated,
                              &talk::Talk::privateSessionRemoved})
        connect(engine, signal, this, &ClientScript::reportPrivateSession);
}

ClientScript::~ClientScript() = default;

// Adds step to the count of each id in the rows first to last, both included. An id shown twice
// stands at 2, goes to 1 when one of its rows is removed, and leaves the hash with the other.
void ClientScript::countIds(int first, int last, int step)
{
    const ChatMessagesModel* chat = m_window->chat();
    for (int row = first; row <= last; ++row) {
        const QString id = chat->index(row).data(ChatMessagesModel::IdRole).toString();
        if (id.isEmpty())
            continue;
        // An id not yet in the hash starts at 0 here.
        int& copies = m_copies[id];
        copies += step;
        // Removing the entry ends the life of the reference, so copies must not be touched after
        // this.
        if (copies <= 0)
            m_copies.remove(id);
    }
}

void ClientScript::runLine(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // A line that fails to parse gives a null document, which is no object either, so this one
    // test catches both kinds of bad input.
    if (!document.isObject()) {
        // A line that parses as an array or a value has no error to tell.
        JsonLines::print(failure(error.error == QJsonParseError::NoError
                                     ? QStringLiteral("not a JSON object")
                                     : QStringLiteral("not a JSON object: %1").arg(error.errorString())));
        return;
    }
    const QJsonObject result = run(document.object());
    // An empty result means the answer comes later, as it does for the profile command.
    if (!result.isEmpty())
        JsonLines::print(result);
}

// Finds the command by name and returns its answer, an error, or an empty object when the answer
// is still to come. The private session and media commands are tried after most of the names here,
// so a name handled earlier would hide one of theirs.
QJsonObject ClientScript::run(const QJsonObject& command)
{
    const QString name = command.value(QStringLiteral("command")).toString();
    // A command that isn't a string reads as empty too, so {"command": 5} is answered as missing.
    if (name.isEmpty())
        return failure(QStringLiteral("missing command"));
    if (name == QLatin1String("open") || name == QLatin1String("deleteChat")) {
        const QString jid = command.value(QStringLiteral("conversation")).toString();
        if (jid.isEmpty())
            return failure(QStringLiteral("%1 needs a \"conversation\"").arg(name));
        if (!isConversationJid(jid))
            return notAJid(name, jid);
        if (name == QLatin1String("open"))
            m_window->openConversation(talk::userJid(jid));
        else
            m_factory->talk()->deleteEvents(talk::userJid(jid), {});
        // The answer repeats the conversation as the command gave it, without the domain that
        // userJid() may have added, so a script can match it with what it sent.
        return answer(name, {{QStringLiteral("conversation"), jid}});
    }
    if (name == QLatin1String("send")) {
        const QString to = command.value(QStringLiteral("to")).toString();
        const QString text = command.value(QStringLiteral("text")).toString();
        if (to.isEmpty() || text.isEmpty())
            return failure(QStringLiteral("send needs \"to\" and \"text\""));
        if (!isConversationJid(to))
            return notAJid(name, to);
        // The id goes into the answer so that a script can name this message later in edit or
        // deleteForAll.
        const QString id = m_window->sendText(talk::userJid(to), text);
        return answer(name, {{QStringLiteral("to"), to}, {QStringLiteral("id"), id}});
    }
    if (name == QLatin1String("edit") || name == QLatin1String("deleteForAll")) {
        const QString id = command.value(QStringLiteral("id")).toString();
        const QString text = command.value(QStringLiteral("text")).toString();
        // An edit with empty text is refused, because empty text is how the call below asks for a
        // deletion.
        if (id.isEmpty() || (name == QLatin1String("edit") && text.isEmpty()))
            return failure(name == QLatin1String("edit") ? QStringLiteral("edit needs \"id\" and \"text\"")
                                                          : QStringLiteral("deleteForAll needs \"id\""));
        // Returns a description of what went wrong, or an empty string on success.
        const QString problem = m_window->reviseMessage(id, name == QLatin1String("edit") ? text : QString());
        return problem.isEmpty() ? answer(name, {{QStringLiteral("id"), id}}) : failure(problem);
    }
    if (name == QLatin1String("conversations"))
        return answer(name, {{QStringLiteral("rows"), listRows(m_window->conversations())}});
    if (name == QLatin1String("unread"))
        return answer(name, {{QStringLiteral("conversations"), double(m_factory->talk()->unreadConversationsCount())}});
    // Gives the ids and texts of the open chat, and whether it is still fetching, so that a script
    // can tell an incomplete list from a finished one.
    if (name == QLatin1String("rows"))
        return answer(name, {{QStringLiteral("conversation"), m_window->chat()->conversationId()},
                             {QStringLiteral("rows"), chatRows(m_window->chat())},
                             {QStringLiteral("fetching"), m_window->chat()->isFetching()}});
    if (name == QLatin1String("profile"))
        return changeProfile(command);
    if (name == QLatin1String("screenshot"))
        return writeScreenshot(command.value(QStringLiteral("path")).toString());
    if (name == QLatin1String("messages"))
        return listMessages();
    if (name == QLatin1String("signOut") || name == QLatin1String("signIn")) {
        SessionManager* session = m_factory->sessionManager();
        // Signing in relies on the account name that signing out stored. While m_account is empty,
        // signIn leaves the session alone.
        if (name == QLatin1String("signOut")) {
            // The session forgets its credentials: the same account signs in again.
            m_account = session->username();
            session->logout();
        } else if (!m_account.isEmpty()) {
            session->setUsername(m_account);
            // The password is taken from the environment at each sign-in and is not kept in this
            // object.
            session->setPassword(qEnvironmentVariable("ZUBB_DEV_PASSWORD"));
            session->login();
        }
        // Says that the command was taken, not that the session has changed; the outcome follows
        // in the lines from onSessionState().
        return answer(name);
    }
    const QJsonObject privateStep = runPrivateSession(name, command);
    if (!privateStep.isEmpty())
        return privateStep;
    if (name == QLatin1String("quit")) {
        // This only asks the event loop to end, so the answer below is still returned and printed.
        QCoreApplication::quit();
        return answer(name);
    }
    const QJsonObject media = runMedia(name, command);
    if (!media.isEmpty())
        return media;
    return failure(QStringLiteral("unknown command: %1").arg(name));
}

// Checks the fields of a call or file command against the table, then hands them to the window's
// MediaActions. Returns an empty object when the name isn't in the table.
QJsonObject ClientScript::runMedia(const QString& name, const QJsonObject& command)
{
    // Each command's fields, every one needed but the flags.
    static const QHash<QString, QStringList> fields{
        {QStringLiteral("call"), {QStringLiteral("to")}},
        {QStringLiteral("answer"), {QStringLiteral("with")}},
        {QStringLiteral("hangup"), {QStringLiteral("with")}},
        {QStringLiteral("sendFile"), {QStringLiteral("to"), QStringLiteral("path")}},
        {QStringLiteral("acceptFile"), {QStringLiteral("id"), QStringLiteral("path")}},
        {QStringLiteral("declineFile"), {QStringLiteral("id")}},
        {QStringLiteral("cancelFile"), {QStringLiteral("id")}},
    };
    // A new command needs both an entry in this table and a branch below. With an entry alone it
    // would fall through to the last branch and run as cancelFile.
    const auto needed = fields.constFind(name);
    if (needed == fields.constEnd())
        return {};
    QJsonObject given;
    for (const QString& field : *needed) {
        const QString value = command.value(field).toString();
        // The error lists all the fields of the command, not just the missing one: sendFile
        // without a path is answered with sendFile needs "to", "path". A value that isn't a string
        // counts as missing.
        if (value.isEmpty())
            return failure(QStringLiteral("%1 needs \"%2\"").arg(name, needed->join(QStringLiteral("\", \""))));
        // Every command's first field names the other party.
        if (field == needed->constFirst() && field != QLatin1String("id") && !isConversationJid(value))
            return notAJid(name, value);
        // Only checked fields are collected. They serve as the arguments below and are repeated in
        // the answer, which leaves out the optional flags.
        given.insert(field, value);
    }
    const auto text = [&given](const char* field) { return given.value(QLatin1String(field)).toString(); };
    // An absent flag reads as false.
    const bool video = command.value(QStringLiteral("video")).toBool();
    MediaActions* actions = m_window->mediaActions();
    QString problem;
    if (name == QLatin1String("call"))
        problem = actions->call(text("to"), video);
    else if (name == QLatin1String("answer"))
        problem = actions->answer(text("with"), video);
    else if (name == QLatin1String("hangup"))
        problem = actions->hangup(text("with"));
    else if (name == QLatin1String("sendFile"))
        problem = actions->sendFile(text("to"), text("path"), command.value(QStringLiteral("cloud")).toBool());
    else if (name == QLatin1String("acceptFile"))
        problem = actions->acceptFile(text("id"), text("path"));
    else if (name == QLatin1String("declineFile"))
        problem = actions->declineFile(text("id"));
    else
        problem = actions->cancelFile(text("id"));
    // MediaActions reports trouble as text, and an empty string means the action was accepted.
    return problem.isEmpty() ? answer(name, given) : failure(problem);
}

QJsonObject ClientScript::runPrivateSession(const QString& name, const QJsonObject& command)
{
    using Step = void (talk::Talk::*)(const QString&);
    // Maps each command to the engine method it calls. The three methods share one signature, so
    // the checks and the call are written once.
    static const QHash<QString, Step> steps{{QStringLiteral("goPrivate"), &talk::Talk::requestPrivateSession},
                                            {QStringLiteral("acceptPrivate"), &talk::Talk::acceptPrivateSession},
                                            {QStringLiteral("endPrivate"), &talk::Talk::endPrivateSession}};
    const auto step = steps.constFind(name);
    // Tells run() to go on looking, as the name is not one of these commands.
    if (step == steps.constEnd())
        return {};
    const QString with = command.value(QStringLiteral("with")).toString();
    if (with.isEmpty())
        return failure(QStringLiteral("%1 needs \"with\"").arg(name));
    if (!isConversationJid(with))
        return notAJid(name, with);
    (m_factory->talk()->*(*step))(talk::userJid(with));
    // Confirms only that the engine was asked. How the session goes on is told by
    // reportPrivateSession().
    return answer(name, {{QStringLiteral("with"), with}});
}

// Lists just the texts of the open chat. Unlike chatRows() it picks rows by their text and not by
// their id, so an event without text is left out here but appears there.
QJsonObject ClientScript::listMessages() const
{
    const ChatMessagesModel* chat = m_window->chat();
    QJsonArray texts;
    for (int row = 0; row < chat->rowCount(); ++row) {
        const QString text = chat->index(row).data(ChatMessagesModel::TextRole).toString();
        if (!text.isEmpty())
            texts.append(text);
    }
    return answer(QStringLiteral("messages"),
                  {{QStringLiteral("conversation"), chat->conversationId()}, {QStringLiteral("texts"), texts}});
}

// Prints the state of a private session as it is now.
void ClientScript::reportPrivateSession(const QString& conversationId)
{
    const EventStorage::PrivateSessionEvent session = m_factory->talk()->privateSession(conversationId);
    // The order of the tests matters: a missing session is "ended" whatever else it says, and only
    // one that exists is told apart as starting or active.
    const QString state = !session.hasSession() ? QStringLiteral("ended")
        : session.isStarting()                  ? QStringLiteral("starting")
                                                : QStringLiteral("active");
    JsonLines::print({{QStringLiteral("event"), QStringLiteral("privateSession")},
                      {QStringLiteral("with"), conversationId},
                      {QStringLiteral("state"), state},
                      {QStringLiteral("onThisDevice"), session.isOnThisDevice()}});
}

// Changes the given fields of the own profile and uploads it. The result arrives by signal, so
// apart from an early error this returns an empty object and the answer is printed later.
QJsonObject ClientScript::changeProfile(const QJsonObject& command)
{
    AccountsController* accounts = m_factory->accountsController();
    Backend::Account account = accounts->ownAccount().account();
    // An empty user name means the account hasn't been loaded, and uploading it would send a
    // profile without its present values.
    if (account.username().isEmpty())
        return failure(QStringLiteral("the own account is not known yet"));
    // Tests for the field's presence and not for its content, so an absent field keeps its value
    // while an empty one clears it: {"command": "profile", "city": ""} empties the city and leaves
    // both names.
    if (command.contains(QStringLiteral("firstName")))
        account.setFirstName(command.value(QStringLiteral("firstName")).toString());
    if (command.contains(QStringLiteral("lastName")))
        account.setLastName(command.value(QStringLiteral("lastName")).toString());
    if (command.contains(QStringLiteral("city")))
        account.setCity(command.value(QStringLiteral("city")).toString());
    // The answer follows once the service has taken the profile, or refused it.
    auto* waiting = new QObject(this);
    // The waiting object is the context of both connections. Whichever signal comes first deletes
    // it, and that ends the other connection as well, so no listeners pile up from one command to
    // the next.
    connect(accounts, &AccountsController::ownAccountChanged, waiting, [waiting] {
        JsonLines::print(answer(QStringLiteral("profile")));
        waiting->deleteLater();
    });
    connect(accounts, &AccountsController::uploadingOwnAccountFailed, waiting, [waiting] {
        JsonLines::print(failure(QStringLiteral("the service refused the profile")));
        waiting->deleteLater();
    });
    // Started after both connections are made, so that a result signalled during the call isn't
    // lost.
    accounts->uploadOwnAccount(account);
    return {};
}

QJsonObject ClientScript::writeScreenshot(const QString& path)
{
    if (path.isEmpty())
        return failure(QStringLiteral("screenshot needs a \"path\""));
    // Draws the window's widgets into a pixmap, so other windows covering it don't show in the
    // picture.
    const QPixmap picture = m_window->grab();
    if (!picture.save(path, "PNG"))
        return failure(QStringLiteral("cannot write %1").arg(path));
    // The size is in pixels of the saved file: at a pixel ratio of 2 it is twice the window's own
    // width and height.
    return answer(QStringLiteral("screenshot"), {{QStringLiteral("path"), path},
                                                 {QStringLiteral("width"), picture.width()},
                                                 {QStringLiteral("height"), picture.height()}});
}

// Prints each state and shows it in the window beside the user name. Connected has further work:
// it reports the list requests and then fetches the first chats.
void ClientScript::onSessionState(int state)
{
    const QString name = JsonLines::enumName<SessionManager::SessionState>(state);
    JsonLines::print({{QStringLiteral("state"), name}});
    m_window->setStatus(tr("%1 — %2").arg(m_factory->sessionManager()->username(), name));
    if (state != SessionManager::Connected)
        return;
    // Comes before the fetch below, so that calls caused by the fetch don't mix with those made
    // while connecting.
    reportListRequests();
    // The first page of chats, as a view scrolled to its end would ask.
    if (m_window->conversations()->canFetchMore(QModelIndex()))
        m_window->conversations()->fetchMore(QModelIndex());
}

void ClientScript::reportListRequests()
{
    // The engine session of this process is the signed-in wrapper's.
    const QList<nuvv::ITalk*> sessions = nuvv::sim::sessions();
    // Without an engine session there is no record to read, so no line is printed.
    if (sessions.isEmpty())
        return;
    QJsonArray requests;
    // Keeps the recorded calls whose name starts with "request" and that have exactly one
    // argument, which is reported as the version. A request with two arguments is skipped.
    for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(sessions.last())) {
        if (call.operation.startsWith(QLatin1String("request")) && call.arguments.size() == 1)
            requests.append(QJsonObject{{QStringLiteral("list"), call.operation},
                                        {QStringLiteral("version"), call.arguments.at(0).toString()}});
    }
    // Emptied once read, so that the next time the client connects the same calls aren't reported
    // again.
    nuvv::sim::clearEngineCalls(sessions.last());
    JsonLines::print({{QStringLiteral("event"), QStringLiteral("listRequests")}, {QStringLiteral("requests"), requests}});
}
