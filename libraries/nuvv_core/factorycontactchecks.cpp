// The display names, the status line and the sharing and sending checks of Factory.
#include "factory.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "talk/contactinfo.h"
#include "talk/conversation.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/participant.h"
#include "talk/presencestore.h"
#include "talk/rosteritem.h"
#include "talk/status.h"
#include "talk/statusset.h"
#include "talk/talk.h"
#include "util/phonenumber.h"

#include <QFileInfo>
#include <QMutexLocker>

namespace {

constexpr int maxGroupNameParticipants = 3;
constexpr int mutualSubscription = 3;
constexpr int fileTransferCapability = 0x800;
// 5 * 1024 * 1024 * 1024 bytes, which does not fit into 32 bits.
constexpr qint64 absoluteFileSizeLimit = 5368709120LL;

// The result is empty only when both parts are, and contactName relies on that to move on to its
// next source.
QString joinedName(const QString& first, const QString& last)
{
    if (first.isEmpty() && last.isEmpty())
        return QString();
    return first + QLatin1Char(' ') + last;
}

// The contact's display name, else its first and last name, else the account's.
QString contactName(const talk::ContactInfo& contact, const Backend::Account& account)
{
    const QString display = contact.displayName().trimmed();
    if (!display.isEmpty())
        return display;
    const QString contactNames = joinedName(contact.firstName().trimmed(), contact.lastName().trimmed());
    if (!contactNames.isEmpty())
        return contactNames;
    return joinedName(account.firstName().trimmed(), account.lastName().trimmed());
}

// Returns false in every case, so a failing check can set its message and leave in one statement;
// a null `errorText` is allowed.
bool failCheck(QString* errorText, const QString& message)
{
    if (errorText)
        *errorText = message;
    return false;
}

} // namespace

QString Factory::conversationDisplayName(const QString& jid)
{
    return conversationDisplayName(talk::Conversation(jid));
}

// The phone-book mutex is held throughout, so a phone-book swap cannot fall between
// the lookups.
QString Factory::conversationDisplayName(const talk::Conversation& conversation)
{
    // The mutex is recursive, so a thread that already holds it can ask for a name without
    // blocking itself.
    QMutexLocker locker(&m_phoneBookMutex);
    if (talk::isConferenceJid(conversation.jid()))
        return groupDisplayName(conversation);
    return contactDisplayName(conversation.jid());
}

// Runs with the phone-book mutex held by conversationDisplayName, because contactDisplayName reads
// the number index.
QString Factory::groupDisplayName(const talk::Conversation& conversation)
{
    const QString emptyChat = tr("Empty chat");
    talk::Conversation group = conversation;
    // A conversation without participants, such as one built from a bare JID, is replaced as a
    // whole by the engine's copy, name included.
    if (group.participants().isEmpty() && m_talk)
        group = m_talk->conversation(group.jid());
    const QList<talk::Participant> participants = group.participants();
    // This comes before the name test, so a group without participants shows "Empty chat" even if
    // it has a name.
    if (participants.isEmpty())
        return emptyChat;
    if (!group.name().isEmpty())
        return group.name();

    // Until the own account has arrived, the engine's JID stands for it.
    QString ownJid = m_accountsController ? m_accountsController->ownAccount().account().username() : QString();
    if (ownJid.isEmpty() && m_talk)
        ownJid = m_talk->ownJid();
    QStringList names;
    // The limit counts the participants looked at, not the names found: with the own user, A, B
    // and C in this order, only A and B are named.
    for (const talk::Participant& participant : participants.mid(0, maxGroupNameParticipants)) {
        if (participant.hasAffiliation() && participant.id() != ownJid)
            names.append(contactDisplayName(participant.id()));
    }
    if (names.isEmpty())
        return emptyChat;
    // Sorting ignores case, so "bob" and "Anna" become "Anna,bob".
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names.join(QLatin1Char(','));
}

QString Factory::contactDisplayName(const QString& jid)
{
    const QString user = talk::jidNode(jid);
    QString key = jid;
    // A phone-number JID is first turned into the id of the contact holding that number, through
    // the normalized number and the index. `user` keeps the number as it was given for the
    // fallback at the end.
    if (talk::isPhoneNumberJid(user))
        key = phoneInfo(m_phoneNumberIndex.value(PhoneNumber::normalized(user))).id();

    talk::ContactInfo contact;
    if (m_talk) {
        contact = m_talk->contactInfo(key);
        // The address book is the second choice, asked by the key if it knows it and otherwise by
        // the user part alone.
        if (contact.isEmpty())
            contact = m_talk->addressBookItem(m_talk->isInAddressBook(key) ? key : user);
    }
    const Backend::Account account = m_accountsController ? m_accountsController->account(key) : Backend::Account();
    const QString name = contactName(contact, account);
    // When no source has a name, the user part of the JID passed in is shown, so an unknown number
    // appears as that number.
    return name.isEmpty() ? user : name;
}

QString Factory::contactStatusText(const QString& jid, int options)
{
    if (!m_accountsController || !presenceStore() || !m_talk)
        return QString();
    const talk::StatusSet statusSet = presenceStore()->status(jid);
    const Backend::Account account = m_accountsController->account(jid);
    // The order decides which reason is shown: a pending request hides a block, and a block hides
    // the missing friendship.
    if (m_talk->rosterItem(jid).isPending())
        return tr("Contact request sent - waiting for approval");
    if (m_talk->isBlocked(jid))
        return tr("Tools - Settings -> Blocked contacts for unblocking");
    // The own JID is let through, so the user's own status does not depend on a roster entry.
    if (!m_talk->isInRoster(jid) && jid != m_talk->ownJid())
        return tr("You need to be friends to see the user's status");
    // The flag is added to the caller's options, whose other bits stay as they were.
    if (account.callForwardSettings().isActive())
        options |= talk::Status::CallForwarding;
    // Line breaks and runs of spaces in the status become single spaces, which keeps the text on
    // one line.
    return statusSet.status().presenceText(options).simplified();
}

bool Factory::canShareContact(const QString& jid, QString* errorText)
{
    // Groups pass, and so does everything while there is no engine to ask about blocking.
    if (talk::isConferenceJid(jid) || !m_talk || !m_talk->isBlocked(jid))
        return true;
    return failCheck(errorText, tr("Cannot share contact with a blocked contact"));
}

bool Factory::canSendFiles(const QString& filePath, const QString& jid, QString* errorText)
{
    // This failure leaves `errorText` untouched, so a caller must not count on a message whenever
    // the result is false.
    if (!m_accountsController || !presenceStore() || !m_talk || !mediaEngine())
        return false;
    if (!talk::isServiceJid(jid))
        return failCheck(errorText, tr("Contact is invalid"));
    const bool group = talk::isConferenceJid(jid);
    // Blocking and subscription are tested for single contacts only; a group goes straight on to
    // the file.
    if (!group) {
        if (m_talk->isBlocked(jid))
            return failCheck(errorText, tr("Cannot send to a blocked contact"));
        if (m_talk->rosterItem(jid).subscriptionState() != mutualSubscription)
            return failCheck(errorText, tr("Cannot send to a pending contact"));
    }
    const QFileInfo file(filePath);
    // A bundle is a directory that macOS presents as one file, so it is refused along with
    // ordinary folders.
    if (!file.exists() || !file.isFile() || file.isBundle())
        return failCheck(errorText, tr("File cannot be accessed"));

    const qint64 size = file.size();
    const qint64 maxFileSize = talk::MediaEngine::maxFileSize();
    const QString maxText = talk::MediaEngine::fileSizeText(maxFileSize);
    const talk::StatusSet statusSet = presenceStore()->status(jid);
    const bool cloudTest = statusSet.isOffline();
    if (size <= maxFileSize && (group || cloudTest))
        return true;
    // This limit holds for every addressee and comes before the narrower ones, so its message
    // names the larger figure. A file of exactly 5368709120 bytes still passes it.
    if (size > absoluteFileSizeLimit) {
        return failCheck(errorText, tr("You can only transfer files up to %1.")
                                   .arg(talk::MediaEngine::fileSizeText(absoluteFileSizeLimit)));
    }
    // A group that gets here has a file above maxFileSize, since smaller ones have already
    // returned true.
    if (group)
        return failCheck(errorText, tr("You can only transfer files up to %1 in group chats.").arg(maxText));

    const talk::Status shown = statusSet.status();
    // Takes what follows the first slash: "ann@host/desk" gives "desk", and a JID without a slash
    // gives an empty string.
    const QString resource = shown.jid().section(QLatin1Char('/'), 1);
    const bool mobile = (statusSet.lastOnMobile().isValid() && shown.presence() <= 1) || statusSet.isMobileOnly();
    if (mobile) {
        if (!cloudTest && size <= maxFileSize)
            return true;
        return failCheck(errorText, tr("You can only transfer files up to %1 to a mobile device.").arg(maxText));
    }
    if (shown.presence() <= 1 || resource.isEmpty() || !cloudTest)
        return failCheck(errorText, tr("You can only transfer files up to %1 to an offline contact.").arg(maxText));
    const QHash<QString, talk::StatusSet> sets = presenceStore()->statuses();
    // `sets` is kept in a local variable so that the iterator stays valid while it is used. A
    // contact with no stored status skips the capability test.
    const auto stored = sets.constFind(jid);
    if (stored != sets.cend() && stored->compareCapabilityVersion(fileTransferCapability) != 0)
        return failCheck(errorText, presenceStore()->capabilityMessage(jid, fileTransferCapability));
    return true;
}
