// The service's lasting state as one JSON object, and the change handler of the host
// that keeps it.
#include "sim/service.h"

#include "sim/chatservice.h"
#include "sim/statejson.h"

#include <QList>

#include <utility>

namespace nuvv::sim {

namespace {

constexpr int stateFormat = 1;
const QString formatKey = QStringLiteral("format");
const QString accountsKey = QStringLiteral("accounts");
const QString listsKey = QStringLiteral("lists");
const QString privateSessionsKey = QStringLiteral("privateSessions");
const QString nextResourceKey = QStringLiteral("nextResource");

} // namespace

QJsonObject Service::exportState() const
{
    QJsonObject state = exportParts();
    state.insert(accountsKey, m_accounts.exportState());
    state.insert(privateSessionsKey, m_privateSessions.exportState());
    state.insert(listsKey, m_contactLists.exportState());
    m_chat->exportState(state);
    return state;
}

QJsonObject Service::exportParts() const
{
    QJsonObject state{{formatKey, stateFormat}, {nextResourceKey, m_nextResource}};
    m_chat->exportCounters(state);
    return state;
}

bool Service::importState(const QJsonObject& state, QString* error)
{
    using namespace statejson;
    QList<Restore> restores;
    int nextResource = 1;
    try {
        if (state.value(formatKey) != QJsonValue(stateFormat))
            at(formatKey, [] { fail(QStringLiteral("must be %1").arg(stateFormat)); });
        onlyKeys(state,
                 {formatKey, accountsKey, listsKey, privateSessionsKey, nextResourceKey,
                  QStringLiteral("conversations"), QStringLiteral("groups"), QStringLiteral("waiting"),
                  QStringLiteral("scriptedPeers"), QStringLiteral("nextItem")},
                 QStringLiteral("unknown key"));
        restores.append(m_accounts.readState(array(state, accountsKey)));
        restores.append(m_contactLists.readState(array(state, listsKey)));
        restores.append(m_chat->readState(state));
        restores.append(m_privateSessions.readState(array(state, privateSessionsKey)));
        nextResource = counter(state, nextResourceKey);
    } catch (const StateError& failure) {
        if (error)
            *error = failure.text();
        return false;
    }
    // Sessions signed in to the old state would hold lists and chats it no longer has.
    dropAll(NUVV_DISCONNECT_UNKNOWN);
    for (const Restore& restore : qAsConst(restores))
        restore();
    m_nextResource = nextResource;
    // No change to report, but a host storing by parts now holds another state.
    markWholeChanged();
    return true;
}

void Service::noteChange()
{
    if (m_changeNoted.exchange(true))
        return;
    // After the turn that changed the state, however many changes it made.
    QMetaObject::invokeMethod(this, [this] { storeChanges(); }, Qt::QueuedConnection);
}

bool Service::storeChanges()
{
    if ((m_changeNoted.exchange(false) || m_unkept) && m_changeHandler)
        m_unkept = !m_changeHandler();
    return !m_unkept;
}

ServiceStateChanges Service::takeStateChanges(bool whole)
{
    ServiceStateChanges changes;
    changes.whole = std::exchange(m_wholeChanged, false) || whole;
    changes.parts = exportParts();
    changes.entries.insert(accountsKey, m_accounts.takeChanges(changes.whole));
    changes.entries.insert(privateSessionsKey, m_privateSessions.takeChanges(changes.whole));
    m_contactLists.takeChanges(changes, changes.whole);
    m_chat->takeChanges(changes, changes.whole);
    return changes;
}

} // namespace nuvv::sim
