/*
 * Signs a talk engine in to a small simulated world and offers the conversation, contact and call
 * models built on it. The world is written as JSON into the object's own folder, loaded by the
 * simulator and then entered by a login. What needs a session, the first page of chats and a
 * ringing call, waits for the loggedIn signal. One instance hangs on the Factory and is shared by
 * the pages that ask for it.
 */
#include "simulatedaccount.h"

#include "factory.h"
#include "models/callsmodel.h"
#include "models/conversationmodel.h"
#include "models/rosteritemmodel.h"
#include "statuscontroller.h"
#include "talk/talk.h"

#include "nuvv/sim.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString domain = QStringLiteral("@talk.zubbapp.example");
const QString password = QStringLiteral("gallery");

QString jidOf(const char* user)
{
    return QString::fromLatin1(user) + domain;
}

} // namespace

SimulatedAccount* SimulatedAccount::of(Factory* factory)
{
    if (!factory)
        return nullptr;
    // The Factory's direct children act as the store, so a second caller gets the first one's
    // account instead of a second engine and login.
    if (auto* made = factory->findChild<SimulatedAccount*>(QString(), Qt::FindDirectChildrenOnly))
        return made;
    // The constructor makes the Factory its parent, which both lets the search above find it next
    // time and deletes it with the Factory.
    return new SimulatedAccount(factory);
}

SimulatedAccount::SimulatedAccount(Factory* factory)
    : QObject(factory)
    , m_talk(new talk::Talk(this))
{
    talk::Talk* talk = m_talk;
    talk->initialize(m_folder.filePath(QStringLiteral("engine-logs")));
    m_conversations = new ConversationModel(talk, factory->accountsController(), factory->statusController(),
                                            factory->birthdayController(), this);
    m_contacts = new RosterItemModel(talk, factory->accountsController(), factory->statusController(), this);
    m_calls = new CallsModel(talk, factory->accountsController(), this);
    const QString world = m_folder.filePath(QStringLiteral("world.json"));
    // Evaluated left to right: nothing is written without a valid folder and nothing loaded unless
    // the file is complete. On failure the models already exist, but no login follows.
    if (!m_folder.isValid() || !writeWorld(world) || !nuvv::sim::loadWorld(world))
        return;
    // Connected before the login starts, so its success cannot be missed.
    connect(talk, &talk::Talk::loggedIn, this, &SimulatedAccount::onLoggedIn);
    talk->login(jidOf("me"), password);
}

bool SimulatedAccount::writeWorld(const QString& path) const
{
    struct Person
    {
        const char* user;
        const char* first;
        const char* last;
        const char* lastWords;
        int unread;
    };
    const QList<Person> people{{"anna", "Anna", "Lind", "See you at the lake at five", 2},
                               {"bo", "Bo", "Ek", "Thanks for yesterday!", 0},
                               {"cecilia", "Cecilia", "Berg", "<b>Not bold</b>, just text", 1},
                               {"david", "David", "Holm", "", 0},
                               {"eva", "Eva", "Sund", "", 0}};
    QJsonArray accounts;
    QJsonArray contacts;
    QJsonArray chats;
    int minutesAgo = 3;
    // Times run on through all chats. Anna's two messages are 3 and 4 minutes old, the gap of 60
    // puts Bo's at 65, and Cecilia's follows at 126.
    for (const Person& person : people) {
        const QString jid = jidOf(person.user);
        contacts.append(jid);
        accounts.append(QJsonObject{{QStringLiteral("jid"), jid},
                                    {QStringLiteral("password"), password},
                                    {QStringLiteral("profile"), QJsonObject{{QStringLiteral("firstName"), person.first},
                                                                            {QStringLiteral("lastName"), person.last}}}});
        // Skips just the chat: the person is already listed as an account and as a contact, so
        // David and Eva appear there without a conversation.
        if (*person.lastWords == 0)
            continue;
        QJsonArray messages;
        // At least one message is written, even with nothing unread. Bo's count of 0 gives one
        // message marked as read, Anna's 2 gives two unread ones.
        for (int i = 0; i < qMax(1, person.unread); ++i) {
            messages.append(QJsonObject{{QStringLiteral("from"), jid},
                                        {QStringLiteral("text"), QString::fromUtf8(person.lastWords)},
                                        {QStringLiteral("minutesAgo"), minutesAgo++},
                                        {QStringLiteral("unread"), i < person.unread}});
        }
        chats.append(QJsonObject{{QStringLiteral("with"), jid}, {QStringLiteral("messages"), messages}});
        minutesAgo += 60;
    }
    // Added after the loop because the contacts and chats it embeds are complete only then, yet
    // placed first in the list.
    accounts.prepend(QJsonObject{{QStringLiteral("jid"), jidOf("me")},
                                 {QStringLiteral("password"), password},
                                 {QStringLiteral("contacts"), contacts},
                                 {QStringLiteral("chats"), chats}});
    QFile file(path);
    const QByteArray world = QJsonDocument(QJsonObject{{QStringLiteral("accounts"), accounts}}).toJson();
    // A short write counts as failure. The file closes on return, which flushes it before the
    // constructor has it loaded.
    return file.open(QIODevice::WriteOnly) && file.write(world) == world.size();
}

// The first page of chats, now that the engine answers; and a ringing call for the calls list.
void SimulatedAccount::onLoggedIn()
{
    m_conversations->requestMore(QModelIndex());
    const QList<nuvv::ITalk*> sessions = nuvv::sim::sessions();
    if (sessions.isEmpty())
        return;
    nuvv::sim::CallSpec call;
    call.id = QStringLiteral("gallery-call");
    call.remoteJid = jidOf("anna");
    call.incoming = true;
    nuvv::ICallInstance* ringing = nuvv::sim::createCall(sessions.last(), call);
    // Without a call there is nothing to ring; the chats requested above are unaffected.
    if (!ringing)
        return;
    nuvv::sim::initiateCall(ringing);
    nuvv::sim::CallSessionSpec party;
    party.id = QStringLiteral("gallery-party");
    party.jid = jidOf("anna") + QStringLiteral("/desk");
    // The call rings through a session for one of Anna's devices, so its address carries a
    // resource after the slash.
    nuvv::sim::setCallSessionState(nuvv::sim::addCallSession(ringing, party), nuvv::CALL_SESSION_RINGING);
}
