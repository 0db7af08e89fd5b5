#pragma once

// What the search suites need: contacts, groups and phone-book entries handed to a
// signed-in client as the engine and the service would, and a search held back on its
// pool thread until the suite lets it go.

#include "support/core/contactfixture.h"
#include "support/talk/conversationsfetch.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "models/abstractsearchmodel.h"
#include "talk/jid.h"

#include "nuvv/italk.h"
#include "sim/addressbookitem.h"
#include "sim/conversation.h"
#include "sim/field.h"
#include "sim/list.h"
#include "sim/participant.h"
#include "sim/rosteritem.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>

#include <thread>

namespace NuvvTest {

// One roster entry: JID, subscription state and pending flag.
struct RosterEntry
{
    QString jid;
    int state = 3;
    bool pending = false;
};

inline void receiveRoster(nuvv::ITalk* engine, const QList<RosterEntry>& entries, quint64 version)
{
    nuvv::sim::List list;
    for (const RosterEntry& entry : entries) {
        auto* item = rosterItem(entry.jid, entry.state);
        item->setGroup(talk::isConferenceJid(entry.jid) ? "Saved groups" : "Friends");
        item->setPending(entry.pending);
        list.append(item);
    }
    engine->rosterReceived(&list, nullptr, nullptr, version);
}

// Address-book entries by id, each with its display name.
inline void receiveAddressBook(nuvv::ITalk* engine, const QHash<QString, QString>& names, quint64 version)
{
    nuvv::sim::List list;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        auto* item = new nuvv::sim::AddressBookItem;
        item->setId(it.key().toUtf8().constData());
        nuvv::sim::Field name;
        name.setId("name");
        name.setValue(it.value().toUtf8().constData());
        name.setType(1);
        name.setCode(4);
        item->addField(&name);
        list.append(item);
    }
    engine->addressBookReceived(&list, version);
}

// One address-book entry with a display name and one telephone number.
inline void receiveBookEntry(nuvv::ITalk* engine, const QString& id, const QString& name, const QString& number,
                             quint64 version)
{
    nuvv::sim::List list;
    auto* item = new nuvv::sim::AddressBookItem;
    item->setId(id.toUtf8().constData());
    nuvv::sim::Field display;
    display.setId("name");
    display.setValue(name.toUtf8().constData());
    display.setType(1);
    display.setCode(4);
    item->addField(&display);
    nuvv::sim::Field phone;
    phone.setId("phone");
    phone.setValue(number.toUtf8().constData());
    phone.setType(7);
    phone.setCode(11);
    item->addField(&phone);
    list.append(item);
    engine->addressBookReceived(&list, version);
}

// A page of the conversation list that `talk` asked for, with one group of these members.
inline void receiveGroup(talk::Talk* talk, nuvv::ITalk* engine, const QString& jid, const QStringList& members,
                         quint64 version)
{
    nuvv::sim::List page;
    auto* conversation = new nuvv::sim::Conversation;
    conversation->setJid(nuvv::sim::jid(jid).get());
    for (const QString& member : members)
        conversation->participantList()->append(
            new nuvv::sim::Participant(new nuvv::sim::Jid(member.toUtf8().constData()), 2));
    page.append(conversation);
    playConversationsAnswer(talk, engine, &page, version);
}

inline Backend::Account namedAccount(const QString& jid, const QString& first, const QString& last,
                                     const QStringList& numbers = {})
{
    Backend::Account account(jid);
    account.setFirstName(first);
    account.setLastName(last);
    QList<Backend::Account::Phone> phones;
    for (const QString& number : numbers)
        phones.append({number, Backend::Account::PhoneType::MOBILE, true});
    account.setPhones(phones);
    return account;
}

// While alive, every search of the search models waits on its pool thread until let go,
// and the texts searched are counted.
class HeldSearches
{
public:
    HeldSearches()
    {
        AbstractSearchModel::setSearchHookForTesting([this](const QString& text) {
            {
                QMutexLocker locker(&m_mutex);
                m_searched.append(text);
            }
            m_entered.release();
            m_gate.tryAcquire(1, 20000);
        });
    }
    ~HeldSearches()
    {
        AbstractSearchModel::setSearchHookForTesting({});
        m_gate.release(100);
    }
    // True once another search has reached its hold.
    bool waitEntered() { return m_entered.tryAcquire(1, 10000); }
    void release(int searches = 1) { m_gate.release(searches); }
    QStringList searched() const
    {
        QMutexLocker locker(&m_mutex);
        return m_searched;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_searched;
    QSemaphore m_entered;
    QSemaphore m_gate;
};

// Destroys the model while its search is held, and lets the search go only well after the
// destruction has begun: a model that did not wait for its search would be gone by the
// time the search reads it.
inline void destroyMidSearch(AbstractSearchModel* model, HeldSearches* held)
{
    std::thread releaser([held] {
        QThread::msleep(200);
        held->release();
    });
    delete model;
    releaser.join();
}

} // namespace NuvvTest
