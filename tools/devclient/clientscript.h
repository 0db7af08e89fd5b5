#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QHash>
#include <QObject>
#include <QPointer>

class DevClientWindow;
class Factory;
class ModelReporter;
class InputLines;

// The dev client's script: writes a JSON line for each session state ({"state"}), each
// list request the engine session made after signing in ({"event": "listRequests"}), each
// row of the models that appears or changes ({"event": "conversation" | "contact" |
// "message"}) and each change of a call or file transfer ({"event": "call" | "file"}, see
// MediaReporter); takes one JSON command a line on its standard input, answered with
// {"done": <command>, ...} or {"error": ...}:
//   {"command": "open", "conversation": <JID>}       shows the chat
//   {"command": "send", "to": <JID>, "text": ...}     sends a message, answered with its "id"
//   {"command": "edit", "id": <id>, "text": ...}      gives an own message of the open chat a new text
//   {"command": "deleteForAll", "id": <id>}           deletes an own message of the open chat for all
//   {"command": "deleteChat", "conversation": <JID>}  deletes the account's whole history of the chat
//   {"command": "conversations"}                      answers with the conversation list's "rows"
//                                                     ([{"section", "id", "name", "details", "unread"}])
//   {"command": "unread"}                             answers with the number of unread "conversations"
//   {"command": "rows"}                               answers with the open chat's "rows" ([{"id", "text"}])
//                                                     and whether a page of its history is on its way ("fetching")
//   {"command": "profile", "firstName"?, "lastName"?, "city"?}  changes the own profile
//   {"command": "screenshot", "path": <file.png>}     writes a picture of the window
//   {"command": "call", "to": <JID>, "video"?: bool}  places a call
//   {"command": "answer", "with": <JID>, "video"?: bool}  answers the ringing call
//   {"command": "hangup", "with": <JID>}              rejects a ringing call, else hangs up
//   {"command": "sendFile", "to": <JID>, "path": <file>, "cloud"?: bool}  sends a file
//   {"command": "acceptFile", "id": <file id>, "path": <file>}  saves a received file there;
//                                                     a cloud file must be offered in the open chat
//   {"command": "declineFile", "id": <file id>}       declines a received file
//   {"command": "cancelFile", "id": <file id>}        stops a file being sent or received
//   {"command": "goPrivate" | "acceptPrivate" | "endPrivate", "with": <JID>}
//                                                     requests, accepts or ends a private session
//   {"command": "messages"}                           answers with the open chat's "texts"
//   {"command": "signOut"} / {"command": "signIn"}     signs the session out, or the same account
//                                                     in again (password from ZUBB_DEV_PASSWORD)
//   {"command": "quit"}                               ends (so does the end of the input)
// A private session's changes are lines too: {"event": "privateSession", "with", "state":
// "starting" | "active" | "ended", "onThisDevice"}.
class ClientScript : public QObject
{
    Q_OBJECT

public:
    ClientScript(Factory* factory, DevClientWindow* window, QObject* parent = nullptr);
    ~ClientScript() override;

private:
    void runLine(const QByteArray& line);
    QJsonObject run(const QJsonObject& command);
    QJsonObject changeProfile(const QJsonObject& command);
    QJsonObject writeScreenshot(const QString& path);
    // The call and file commands; empty when `name` is none of them.
    QJsonObject runMedia(const QString& name, const QJsonObject& command);
    // The private-session commands; empty when `name` is none of them.
    QJsonObject runPrivateSession(const QString& name, const QJsonObject& command);
    QJsonObject listMessages() const;
    void reportPrivateSession(const QString& conversationId);
    void onSessionState(int state);
    void reportListRequests();
    // Counts the chat rows of each id, from `first` to `last`, by `step` (1 in, -1 out).
    void countIds(int first, int last, int step);

    QPointer<Factory> m_factory;
    QPointer<DevClientWindow> m_window;
    InputLines* m_input;
    ModelReporter* m_conversations;
    ModelReporter* m_contacts;
    ModelReporter* m_messages;
    // The chat's rows per event id, kept as rows come and go: a message's line tells how
    // often the chat shows it without a walk through every row.
    QHash<QString, int> m_copies;
    // The account signed out by "signOut", for "signIn".
    QString m_account;
};
