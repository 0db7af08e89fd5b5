#include "talk/talk.h"

#include "talk/jid.h"
#include "util/apppath.h"
#include "util/logging.h"


#include <QDir>
#include <QTimer>

#include <algorithm>
#include <functional>

// The changes of the account that wait for the service, in the account's own files (not
// beside the cache, whose folder keeps nothing but the cache): whatever their kind, they go
// out again after every login in the one order the user made them in.
namespace talk {

// The shown events' file opens before the outbox: a transfer's end that waited takes its
// offer out of it. What the account kept and cannot be read back is told once, as it is lost.
void Talk::openKeptChanges()
{
    const QString account = jidNode(ownJid());
    if (account.isEmpty())
        return;
    const QDir root(Util::appPath(Util::DataRoot));
    const auto path = [&root, &account](const char* suffix) { return root.filePath(account + QLatin1String(suffix)); };
    bool read = m_keptShown.open(path(".shown"));
    read = m_callsAnsweredElsewhere.open(path(".calls")) && read;
    read = m_outbox.open(path(".outbox")) && read;
    read = m_pendingDeletions.open(path(".deletions")) && read;
    m_unconfirmedListChanges.open(path(".listchanges"));
    read = !m_unconfirmedListChanges.takeLost() && read;
    read = openKeptGroupChanges(path(".groups")) && read;
    if (!read)
        QTimer::singleShot(0, this, &Talk::keptChangesLost);
}

// Each change goes with the id it was made with, so that the service applies it once. Those
// of files of before carry no order: they go first, kind by kind, as they went then.
void Talk::resendKeptChanges()
{
    struct Resend
    {
        qint64 order;
        std::function<void()> send;
    };
    QList<Resend> waiting;
    for (const UnconfirmedListChanges::Change& change : m_unconfirmedListChanges.changes())
        waiting.append({change.order, [this, change] { sendListChange(change); }});
    for (const Outbox::Waiting& sent : m_outbox.waiting())
        waiting.append({sent.order, [this, event = sent.event] { postToEngine(event); }});
    // A deletion the user made of several items of a chat goes as one.
    const QList<Outbox::Waiting> deletions = m_pendingDeletions.waiting();
    for (int first = 0, next = 0; first < deletions.size(); first = next) {
        const QString conversationId = deletions.at(first).event.conversationId();
        QList<EventStorage::Event> made;
        for (next = first; next < deletions.size() && deletions.at(next).order == deletions.at(first).order
             && deletions.at(next).event.conversationId() == conversationId;
             ++next)
            made.append(deletions.at(next).event);
        waiting.append({deletions.at(first).order, [this, conversationId, made] { sendDeletions(conversationId, made); }});
    }
    for (const KeptChange& change : qAsConst(m_keptGroupChanges))
        waiting.append({change.order, [this, change] { sendGroupChange(change); }});
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const Resend& one, const Resend& other) { return one.order < other.order; });
    if (!waiting.isEmpty()) {
        m_lastChangeOrder = std::max(m_lastChangeOrder, waiting.constLast().order);
        qCDebug(lcCore) << "Sending again" << waiting.size() << "changes the service did not confirm";
    }
    for (const Resend& resend : qAsConst(waiting))
        resend.send();
}

} // namespace talk
