#pragma once

#include "signedin.h"
#include "support/talk/conversationsfetch.h"

#include "models/abstractconversationmodel.h"
#include "talk/mediaengine.h"

#include "nuvv/icallinstance.h"
#include "nuvv/imediaengine.h"
#include "nuvv/italk.h"
#include "nuvv/sim.h"
#include "sim/conversation.h"
#include "sim/list.h"
#include "sim/participant.h"

#include <QList>
#include <QSignalSpy>
#include <QStandardItem>
#include <QString>
#include <QStringList>

#include <memory>

namespace NuvvTest {

// The ids of the rows of a model's first section, in model order.
inline QStringList sectionIds(const AbstractConversationModel* model)
{
    QStringList ids;
    const QStandardItem* header = model->findSectionItem(0);
    for (int i = 0; header && i < header->rowCount(); ++i)
        ids << header->child(i)->data(AbstractConversationModel::IdRole).toString();
    return ids;
}
// A role of the id's row in the first section; invalid without the row.
inline QVariant sectionData(const AbstractConversationModel* model, const QString& id, int role)
{
    const QStandardItem* row = model->item(id, 0);
    return row ? row->data(role) : QVariant();
}

// A camera and a microphone to call with, and no sound out: the set-up of the suites
// that place calls.
inline void setUpCallDevices()
{
    nuvv::sim::setAudioOutputEnabled(false);
    nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_CAMERA, {{QStringLiteral("cam"), QStringLiteral("Camera"), true, true}});
    nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_MICROPHONE,
                          {{QStringLiteral("mic"), QStringLiteral("Microphone"), true, true}});
}

// Calls and conversations of the simulated engine for the call models' suites, on the
// signed-in wrapper's session. Every call it makes is destroyed by reset().
class CallScript
{
public:
    // `talk` asks for the conversation pages receiveConversation plays.
    explicit CallScript(nuvv::ITalk* session = nullptr, talk::Talk* talk = nullptr)
        : m_session(session)
        , m_talk(talk)
    {
    }

    nuvv::ITalk* session() const { return m_session; }

    // A call made and initiated.
    nuvv::ICallInstance* call(const QString& id, const QString& remote, bool incoming)
    {
        nuvv::sim::CallSpec script;
        script.id = id;
        script.remoteJid = remote;
        script.incoming = incoming;
        return call(script);
    }
    nuvv::ICallInstance* call(const nuvv::sim::CallSpec& script)
    {
        nuvv::ICallInstance* made = nuvv::sim::createCall(m_session, script);
        m_calls.append(made);
        nuvv::sim::initiateCall(made);
        return made;
    }
    // A call made and initiated, once the client's media engine has heard it was; null
    // when it did not within 5 s.
    nuvv::ICallInstance* initiatedCall(const nuvv::sim::CallSpec& script, talk::MediaEngine* media)
    {
        QSignalSpy initiated(media, &talk::MediaEngine::callInitiated);
        nuvv::ICallInstance* made = call(script);
        return initiated.count() > 0 || initiated.wait(5000) ? made : nullptr;
    }
    // A party of the call at its device "desk", joined and then moved to the state, as
    // the call hears of state changes only.
    static nuvv::ICallSession* party(nuvv::ICallInstance* call, const QString& id, const QString& jid,
                                     nuvv::CALL_SESSION_STATE state)
    {
        nuvv::sim::CallSessionSpec script;
        script.id = id;
        script.jid = jid + QStringLiteral("/desk");
        nuvv::ICallSession* session = nuvv::sim::addCallSession(call, script);
        if (state != script.state)
            nuvv::sim::setCallSessionState(session, state);
        return session;
    }

    // The engine's conversation with the participants, as a page of the list.
    void receiveConversation(const QString& jid, const QStringList& participants)
    {
        nuvv::sim::List page;
        page.append(conversation(jid, participants));
        playConversationsAnswer(m_talk, m_session, &page, ++m_version);
    }
    void changeParticipants(const QString& jid, const QStringList& participants)
    {
        const std::unique_ptr<nuvv::sim::Conversation> changed(conversation(jid, participants));
        m_session->conversationParticipantsChanged(changed.get(), ++m_version);
    }

    void reset()
    {
        for (nuvv::ICallInstance* made : qAsConst(m_calls))
            nuvv::sim::destroyCall(made);
        m_calls.clear();
        nuvv::sim::setActiveGroupChatCalls(m_session, {});
    }

private:
    static nuvv::sim::Conversation* conversation(const QString& jid, const QStringList& participants)
    {
        auto* made = new nuvv::sim::Conversation;
        made->setJid(nuvv::sim::jid(jid).get());
        for (const QString& participant : participants)
            made->participantList()->append(new nuvv::sim::Participant(nuvv::sim::jid(participant).release()));
        return made;
    }

    nuvv::ITalk* m_session;
    talk::Talk* m_talk;
    QList<nuvv::ICallInstance*> m_calls;
    quint64 m_version = 1000;
};

// A fresh world with a camera and a microphone, `jid` signed in with its media settings
// loaded and `script` on its session: the set-up of the suites that place calls. Null
// when the sign-in failed.
inline std::unique_ptr<Factory> signedInForCalls(const QString& jid, CallScript& script)
{
    nuvv::sim::resetWorld();
    setUpCallDevices();
    std::unique_ptr<Factory> factory = signedInFactory(jid);
    if (!factory)
        return factory;
    script = CallScript(newestEngineSession(), factory->talk());
    factory->mediaEngine()->loadSettings();
    return factory;
}

} // namespace NuvvTest
