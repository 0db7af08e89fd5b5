#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

class DevClientWindow;
class Factory;
class ModelReporter;
class InputLines;

// The dev client's script: writes a JSON line for each session state ({"state"}), each
// list request the engine session made after signing in ({"event": "listRequests"}) and
// each row of the models that appears or changes ({"event": "conversation" | "contact" |
// "message"}); takes one JSON command a line on its standard input, answered with
// {"done": <command>, ...} or {"error": ...}:
//   {"command": "open", "conversation": <JID>}       shows the chat
//   {"command": "send", "to": <JID>, "text": ...}     sends a message
//   {"command": "profile", "firstName"?, "lastName"?, "city"?}  changes the own profile
//   {"command": "screenshot", "path": <file.png>}     writes a picture of the window
//   {"command": "quit"}                               ends (so does the end of the input)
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
    void onSessionState(int state);
    void reportListRequests();

    QPointer<Factory> m_factory;
    QPointer<DevClientWindow> m_window;
    InputLines* m_input;
    ModelReporter* m_conversations;
    ModelReporter* m_contacts;
    ModelReporter* m_messages;
};
