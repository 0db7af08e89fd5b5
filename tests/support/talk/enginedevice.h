/*
 * Drives one engine session as a second party and records what reaches it. The constructor
 * connects the signals before signIn can run, so nothing that arrives during the login is missed.
 * Sends go straight to the engine, while the slots append incoming events to public lists that a
 * test reads after waiting. Nothing here empties those lists, so they grow over the object's whole
 * life.
 */
#pragma once

#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"
#include "nuvv/ionlineitem.h"
#include "sim/jid.h"
#include "sim/message.h"
#include "sim/privatesession.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <QTest>

namespace NuvvTest {

// One private-session step as a device heard of it.
struct PrivateSessionStep
{
    QString conversation;
    QString author;
    QString recipient;
    int state = 0;
    int mode = 0;

    bool operator==(const PrivateSessionStep& other) const
    {
        return conversation == other.conversation && author == other.author && recipient == other.recipient
            && state == other.state && mode == other.mode;
    }
};

// Keeps the resource, so two devices of one account give different texts; a null or invalid JID
// gives an empty string.
inline QString jidText(const nuvv::IJid* jid)
{
    return jid && jid->isValid() ? QString::fromUtf8(jid->full()) : QString();
}

// An engine session of its own, standing for another device or another user, that
// keeps the private-session steps it hears of.
class EngineDevice : public sigslot::has_slots<>
{
public:
    EngineDevice()
    {
        CreateNuvvTalk(&m_talk);
        m_talk->privateSessionNotification.connect(this, &EngineDevice::onNotification);
        m_talk->onlineItemReceived.connect(this, &EngineDevice::onOnlineItem);
    }
    ~EngineDevice() { m_talk->release(); }
    EngineDevice(const EngineDevice&) = delete;
    EngineDevice& operator=(const EngineDevice&) = delete;

    bool signIn(const QString& jid, const QString& password)
    {
        m_talk->login(jid.toUtf8().constData(), password.toUtf8().constData());
        // No login failure is listened for, so a refused login also takes the full five seconds to
        // return false.
        return QTest::qWaitFor([this] { return m_talk->isLoggedIn(); }, 5000);
    }

    nuvv::ITalk* talk() const { return m_talk; }
    QString fullJid() const { return jidText(m_talk->ownJid()); }

    void sendPrivateSessionState(const QString& conversation, int state, int reason = 0)
    {
        nuvv::sim::PrivateSession step(0, 0, 0);
        step.setConversation(nuvv::sim::jid(conversation).get());
        step.setState(state);
        step.setReason(reason);
        m_talk->sendPrivateSessionState(&step);
    }

    // Runs `input` through a stream cipher of the conversation, appending to `output`;
    // false when the cipher cannot be set up or fails.
    bool runCipher(const QString& conversation, bool encrypt, const QByteArray& input, QByteArray& output)
    {
        nuvv::IStreamEncryption* cipher = m_talk->factory()->createStreamEncryption();
        bool ok = m_talk->initStreamEncryption(cipher, nuvv::sim::jid(conversation).get(), encrypt);
        const unsigned char* produced = nullptr;
        int length = 0;
        // Each stage runs only if the ones before it succeeded, but the release below is reached
        // either way.
        ok = ok
            && cipher->update(reinterpret_cast<const unsigned char*>(input.constData()), input.size(), &produced,
                              &length);
        // The bytes are copied out here because finish reuses the same pointer and length for the
        // last part. If finish then fails, output already holds this part, so a caller must not
        // use it after false.
        if (ok)
            output.append(reinterpret_cast<const char*>(produced), length);
        ok = ok && cipher->finish(&produced, &length);
        if (ok)
            output.append(reinterpret_cast<const char*>(produced), length);
        cipher->release();
        return ok;
    }

    void sendText(const QString& conversation, const char* id, const char* body)
    {
        nuvv::sim::Message message;
        message.setConversation(nuvv::sim::jid(conversation).get());
        message.setId(id);
        message.setBody(body);
        m_talk->sendMessage(&message);
    }

    // Counts every step held since the object was made, not just new ones: with two already in the
    // list, waitForSteps(3) waits for one more and waitForSteps(2) returns at once.
    bool waitForSteps(int count)
    {
        return QTest::qWaitFor([this, count] { return steps.size() >= count; }, 5000);
    }

    QList<PrivateSessionStep> steps;
    // The ids of the live chat items it received, with the conversation it saw each under:
    // "<conversation> <id>".
    QStringList items;

private:
    void onNotification(const nuvv::IPrivateSessionNotification* notification)
    {
        steps.append({jidText(notification->conversation()), jidText(notification->author()),
                      jidText(notification->recipient()), notification->state(), notification->mode()});
    }

    void onOnlineItem(const nuvv::IOnlineItem* item)
    {
        // Cuts the resource from the conversation, unlike the steps above: "a@b/pc" with id "7" is
        // kept as "a@b 7".
        items.append(jidText(item->conversation()).section(QLatin1Char('/'), 0, 0) + QLatin1Char(' ')
                     + QString::fromUtf8(item->id()));
    }

    nuvv::ITalk* m_talk = nullptr;
};

} // namespace NuvvTest
