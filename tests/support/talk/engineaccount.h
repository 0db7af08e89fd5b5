#pragma once

#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"
#include "sim/conversationchange.h"
#include "sim/historyrequest.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/message.h"
#include "sim/object.h"
#include "sim/participant.h"
#include "sim/privacylistitem.h"
#include "sim/rosteritem.h"
#include "sim/subscription.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariantList>
#include <QVariantMap>

namespace NuvvTest {

// A session of one account that keeps what the service sends it, for suites that look
// at the service's state through a client's eyes. Objects are kept as the simulation
// describes them (maps of their fields).
class EngineAccount : public sigslot::has_slots<>
{
public:
    struct Received
    {
        QVariant value;
        quint64 version = 0;
    };

    EngineAccount()
    {
        CreateNuvvTalk(&m_talk);
        m_talk->loginCompleted.connect(this, &EngineAccount::onLoginCompleted);
        m_talk->loginFailed.connect(this, &EngineAccount::onLoginFailed);
        m_talk->rosterReceived.connect(this, &EngineAccount::onRoster);
        m_talk->rosterItemChanged.connect(this, &EngineAccount::onRosterItem);
        m_talk->historyReceived.connect(this, &EngineAccount::onHistory);
        m_talk->historyRequestFinished.connect(this, &EngineAccount::onHistoryFinished);
        m_talk->conversationsReceived.connect(this, &EngineAccount::onConversations);
        m_talk->conversationCreatedOrRemoved.connect(this, &EngineAccount::onCreatedOrRemoved);
        m_talk->pendingOnlineItemReceived.connect(this, &EngineAccount::onPending);
        m_talk->listChangeAnswered.connect(this, &EngineAccount::onChangeAnswered);
        m_talk->listChangeRefused.connect(this, &EngineAccount::onChangeRefused);
    }
    ~EngineAccount() { m_talk->release(); }
    EngineAccount(const EngineAccount&) = delete;
    EngineAccount& operator=(const EngineAccount&) = delete;

    // NUVV_TALK_ERROR_NONE once signed in, the failure's code, or -1 when no answer came.
    int signIn(const QString& jid, const QString& password)
    {
        m_loginResult = -1;
        m_talk->login(jid.toUtf8().constData(), password.toUtf8().constData());
        if (!QTest::qWaitFor([this] { return m_loginResult != -1; }, 10000))
            return -1;
        return m_loginResult;
    }

    nuvv::ITalk* talk() const { return m_talk; }

    void sendText(const QString& to, const QString& id, const QString& body)
    {
        nuvv::sim::Message message;
        message.setConversation(nuvv::sim::jid(to).get());
        message.setId(id.toUtf8().constData());
        message.setBody(body.toUtf8().constData());
        m_talk->sendMessage(&message);
    }

    // Puts `contact` into the roster's `group`; the roster's new version, 0 when no change came.
    quint64 moveToGroup(const QString& contact, const QString& group)
    {
        const int before = rosterChanges.size();
        nuvv::sim::List list;
        auto* item = new nuvv::sim::RosterItem;
        item->setJid(nuvv::sim::jid(contact).get());
        item->setGroup(group.toUtf8().constData());
        item->setSubscriptionState(3);
        list.append(item);
        m_talk->updateRosterItems(&list);
        if (!QTest::qWaitFor([&] { return rosterChanges.size() > before; }, 10000))
            return 0;
        return rosterChanges.last().version;
    }

    // A group with the members, made by this account; its JID once this session heard of it.
    QString createGroup(const QStringList& members, const QString& name)
    {
        nuvv::sim::List participants;
        for (const QString& member : members)
            participants.append(new nuvv::sim::Participant(new nuvv::sim::Jid(member.toUtf8().constData()), 2));
        const nuvv::sim::ConversationChange change(nuvv::sim::jid(jidText()).get(), &participants);
        const nuvv::IJid* created = m_talk->createConversation(&change, name.toUtf8().constData());
        if (!created || !created->isValid())
            return QString();
        const QString group = QString::fromUtf8(created->bare());
        const bool heard = QTest::qWaitFor(
            [&] {
                for (const Received& conversation : qAsConst(conversationChanges)) {
                    if (bareOf(conversation.value.toMap().value(QStringLiteral("jid"))) == group)
                        return true;
                }
                return false;
            },
            10000);
        return heard ? group : QString();
    }

    // The whole history of a conversation, oldest first; {"no end"} when the request did not finish.
    QVariantList history(const QString& conversation)
    {
        m_history.clear();
        m_historyFinished = false;
        const nuvv::sim::HistoryRequest request(nuvv::sim::jid(conversation).get(), nullptr, nullptr, 0, 0, "whole");
        m_talk->fetchEvents(&request);
        if (!QTest::qWaitFor([this] { return m_historyFinished; }, 10000))
            return {QStringLiteral("no end")};
        return m_history;
    }

    // The first page of conversations, newest first, with the version it came with.
    Received conversations()
    {
        const int before = m_conversationPages.size();
        m_talk->fetchConversations(nullptr, nullptr, 40, 0, 0, "first");
        if (!QTest::qWaitFor([&] { return m_conversationPages.size() > before; }, 10000))
            return {};
        return m_conversationPages.last();
    }

    // The conversation `jid` of the first page of conversations; empty when it is not there.
    QVariantMap conversation(const QString& jid)
    {
        for (const QVariant& entry : conversations().value.toList()) {
            if (bareOf(entry.toMap().value(QStringLiteral("jid"))) == jid)
                return entry.toMap();
        }
        return QVariantMap();
    }

    // The rosters that came for requests with the versions, in order: a request that
    // holds the service's version gets none. A round trip after them fences late answers.
    QList<Received> requestRosters(const QList<quint64>& versions)
    {
        const int before = rosters.size();
        for (quint64 version : versions)
            m_talk->requestRoster(version);
        conversations();
        return rosters.mid(before);
    }

    QString jidText() const
    {
        const nuvv::IJid* own = m_talk->ownJid();
        return own && own->isValid() ? QString::fromUtf8(own->bare()) : QString();
    }

    static QString bareOf(const QVariant& jid) { return jid.toString().section(QLatin1Char('/'), 0, 0); }

    // The body of a described message item.
    static QString bodyOf(const QVariant& item)
    {
        return item.toMap().value(QStringLiteral("message")).toMap().value(QStringLiteral("body")).toString();
    }

    QList<Received> rosters;
    // The requests of the last roster that came.
    QVariantList requests;
    QList<Received> rosterChanges;
    QList<Received> conversationChanges;
    QVariantList pending;
    // The ids of the contact-list changes the service answered, and the reasons of those it
    // refused by id, in the order they came.
    QStringList answeredChanges;
    QMap<QString, QString> refusedChanges;

private:
    void onLoginCompleted(const nuvv::IJid*) { m_loginResult = nuvv::NUVV_TALK_ERROR_NONE; }
    void onLoginFailed(nuvv::NUVV_TALK_ERROR_CODE code) { m_loginResult = code; }
    void onRoster(const nuvv::IList* roster, const nuvv::IList*, const nuvv::IList* subscriptions, uint64_t version)
    {
        rosters.append({nuvv::sim::describeObject(roster), version});
        requests = nuvv::sim::describeObject(subscriptions).toList();
    }
    void onRosterItem(const nuvv::IRosterItem* item, uint64_t version)
    {
        rosterChanges.append({nuvv::sim::describeObject(item), version});
    }
    void onHistory(const nuvv::IHistoryRequest*, const nuvv::IList* items)
    {
        m_history += nuvv::sim::describeObject(items).toList();
    }
    void onHistoryFinished(const nuvv::IHistoryRequest*, nuvv::NUVV_HISTORY_END) { m_historyFinished = true; }
    void onConversations(const char*, const nuvv::IList* list, uint64_t version)
    {
        m_conversationPages.append({nuvv::sim::describeObject(list), version});
    }
    void onCreatedOrRemoved(const nuvv::IConversation* conversation, bool, const nuvv::IJid*, uint64_t version)
    {
        conversationChanges.append({nuvv::sim::describeObject(conversation), version});
    }
    void onPending(const nuvv::IOnlineItem* item) { pending.append(nuvv::sim::describeObject(item)); }
    void onChangeAnswered(const char* changeId) { answeredChanges.append(QString::fromUtf8(changeId)); }
    void onChangeRefused(nuvv::NUVV_LIST_CHANGE, const char*, const char* reason, const char* changeId)
    {
        refusedChanges.insert(QString::fromUtf8(changeId), QString::fromUtf8(reason));
    }

    nuvv::ITalk* m_talk = nullptr;
    int m_loginResult = -1;
    QVariantList m_history;
    bool m_historyFinished = false;
    QList<Received> m_conversationPages;
};

// Makes the session's account and each of `jids` friends at the service (roster state 3
// both ways), as an accepted request does; a list edit of the session makes no friend.
inline void makeFriends(nuvv::ITalk* session, const QStringList& jids)
{
    const QString own = QString::fromUtf8(session->ownJid()->bare());
    for (const QString& jid : jids)
        nuvv::sim::addContacts(own, jid);
}

// The session's account blocks the contact (privacy action 2), or lifts the block (1).
inline void setBlocked(nuvv::ITalk* session, const QString& contact, bool blocked)
{
    nuvv::sim::List items;
    auto* item = new nuvv::sim::PrivacyListItem;
    item->setJid(contact.toUtf8().constData());
    item->setAction(blocked ? 2 : 1);
    items.append(item);
    session->updatePrivacyItems(&items);
}

// The session's account asks the contact to be friends (1), or answers the contact's request
// (2 accepts, 4 declines).
inline void sendRequest(nuvv::ITalk* session, const QString& contact, int type)
{
    nuvv::sim::Subscription request;
    request.setJid(nuvv::sim::jid(contact).get());
    request.setSubscriptionType(type);
    request.setMessage("");
    session->sendSubscription(&request);
}

// The session's account removes the contact (roster state 4).
inline void removeContact(nuvv::ITalk* session, const QString& contact)
{
    nuvv::sim::List removal;
    auto* item = new nuvv::sim::RosterItem;
    item->setJid(nuvv::sim::jid(contact).get());
    item->setSubscriptionState(4);
    removal.append(item);
    session->updateRosterItems(&removal);
}

} // namespace NuvvTest
