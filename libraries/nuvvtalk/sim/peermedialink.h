#pragma once

#include "nuvv/sigslot.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

namespace nuvv {
class ICallInstance;
class IFileShareSession;
} // namespace nuvv

namespace nuvv::sim {

class CallInstance;
class CallSession;
class FileShareSession;
class MediaEngine;

// The session half's end of the calls and files the service routes between sessions:
// it asks the service to route what the client places or sends, passes on the
// client's answers, and plays what the service reports on the session's media engine.
// A call or file the service never answers for stays as the control API scripts it.
class PeerMediaLink : public QObject, public sigslot::has_slots<>
{
    Q_OBJECT

public:
    // Sends a message to the service (only while signed in).
    using Sender = std::function<void(const QJsonObject&)>;

    PeerMediaLink(MediaEngine* engine, Sender send, QObject* parent = nullptr);

    // A "media" message of the service.
    void handle(const QJsonObject& message);
    // The session went offline or signed out: the routed calls and files end, on a later turn;
    // the group calls the service listed are no longer known.
    void endAll();

private:
    // The session that began it (0: this one) and that session's id.
    using Key = QPair<int, QString>;

    struct Call
    {
        CallInstance* call = nullptr;
        CallSession* party = nullptr;
        // The service took it; a call it never answered for stays scripted.
        bool routed = false;
    };

    struct File
    {
        FileShareSession* share = nullptr;
        qint64 chunkSize = 0;
        int inFlight = 0;
    };

    static Key keyOf(const QJsonObject& message);
    void sendAbout(const Key& key, QLatin1String op, QJsonObject fields) const;

    void placeCall(CallInstance* call, bool video, bool conference);
    void receiveCall(const Key& key, const QJsonObject& message);
    // The service rings the callee, or the members it lists for a group call.
    void ringCall(const Key& key, const QJsonObject& message = {});
    void activateCall(const Key& key, const QJsonObject& message);
    // A member of a group call joined (or joined before, for one who has just answered).
    void activateMember(CallInstance* call, const QString& member);
    // The caller rings one more member of its group call.
    void ringMember(CallInstance* call, const QString& member);
    // The call became the call of a group made from it.
    void conferCall(const Key& key, const QJsonObject& message);
    // The calls that run in the account's groups, which the engine lists.
    void listGroupCalls(const QJsonObject& message);
    // A party's camera went on or off.
    void showVideo(const Key& key, const QJsonObject& message);
    // The other side's engine held the call or took it back.
    void showHold(const Key& key, bool held);
    void endCall(const Key& key, int reason);
    // A member left the group call or did not answer.
    void endMember(const Key& key, const QString& member, int reason);
    void onCallDestroyed(ICallInstance* call);

    void sendFile(FileShareSession* share);
    void receiveFile(const Key& key, const QJsonObject& message);
    void startSending(const Key& key, const QJsonObject& message);
    // Sends pieces until the window is full or the file is read.
    void sendPieces(const Key& key);
    void takePiece(const Key& key, const QJsonObject& message);
    void takeAck(const Key& key, const QJsonObject& message);
    // Ends the file here; `tellPeer`: the other side hears of it too.
    void endFile(const Key& key, int reason, bool tellPeer);
    void onFileShareDestroyed(IFileShareSession* share);
    // The file still moves or waits here; one the client ended is forgotten.
    File* liveFile(const Key& key);

    MediaEngine* m_engine;
    Sender m_send;
    QHash<Key, Call> m_calls;
    QHash<Key, File> m_files;
    // The engine lists the group calls the service named, which a sign-out forgets.
    bool m_listsGroupCalls = false;
};

} // namespace nuvv::sim
