/*
 * Turns the changes the engine reports as refused or lost into lines of one warning box. Each
 * handler that adds something first calls forgetClosedBox, which empties the record when no box is
 * open, then adds its line or count, and last calls tell, which rewrites the open box or opens a
 * new one. Lines about a chat are stored with its id and an open %1, so renameChats can run tell
 * again and fill in names learned since. m_box is a QPointer and turns null when the box is
 * destroyed, which is how the handlers know that a new round begins.
 */
#include "mainwindow/refusedchangenotice.h"

#include "clientservices.h"
#include "talk/jid.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"
#include "widgets/messagebox.h"

namespace {

constexpr int removedSubscriptionState = 4;
constexpr int refusingRequestType = 4;

using List = talk::UnconfirmedListChanges::List;
using Change = talk::UnconfirmedListChanges::Change;

// Names are written by people, so they are isolated: direction marks in a name cannot turn the
// words of the sentence around it.
QString nameOf(const QString& jid)
{
    return Util::isolatedName(ClientServices::displayName(jid, jid));
}

// The chat as the user knows it now: a group by its name, or its people once they are known.
QString chatPhrase(const talk::Talk* chats, const QString& conversationId)
{
    if (!talk::isConferenceJid(conversationId))
        return RefusedChangeNotice::tr("your chat with %1").arg(nameOf(conversationId));
    // Without an engine, a conversation made from the id alone takes its place, so the steps below
    // need no null check.
    const talk::Conversation group = chats ? chats->conversation(conversationId) : talk::Conversation(conversationId);
    // simplified() trims the name and joins runs of blanks, so a name of blanks only counts as
    // empty and the people are tried next. If they give no name either, the phrase is "your group
    // chat".
    QString name = group.name().simplified();
    if (name.isEmpty() && !group.participants().isEmpty())
        name = ClientServices::displayName(group, QString()).simplified();
    return name.isEmpty() ? RefusedChangeNotice::tr("your group chat")
                          : RefusedChangeNotice::tr("the group chat %1").arg(Util::isolatedName(name));
}

// The line that names a change of a group (`name`, as the user knows it) that was not made.
QString groupChangeLine(talk::Talk::GroupChange change, const QString& name, const QString& renamedTo)
{
    // The name comes with the signal and is filled in at once. tellLine stores the result without
    // a conversation id, so renameChats does not alter this line later.
    const QString group = name.simplified().isEmpty()
        ? RefusedChangeNotice::tr("your group chat")
        : RefusedChangeNotice::tr("the group chat %1").arg(Util::isolatedName(name.simplified()));
    switch (change) {
    case talk::Talk::GroupChange::PeopleAdded:
        return RefusedChangeNotice::tr("The people you added to %1 were not added.").arg(group);
    case talk::Talk::GroupChange::Renamed:
        // Both values go into one arg call, which replaces the markers in a single pass. A new
        // name such as "Top %2" is therefore shown as typed; with two chained calls its %2 would
        // be replaced by the group.
        return RefusedChangeNotice::tr("The new name %1 of %2 was not taken.")
            .arg(Util::isolatedName(renamedTo.simplified()), group);
    case talk::Talk::GroupChange::PeopleRemoved:
        return RefusedChangeNotice::tr("The people you removed from %1 were not removed.").arg(group);
    case talk::Talk::GroupChange::Left:
        return RefusedChangeNotice::tr("You did not leave %1: the service did not take it.").arg(group);
    }
    // Reached only for a value that no case names. Without a default label, compilers can warn
    // when an enumerator is not handled.
    return QString();
}

} // namespace

// The connections are made directly on `talk`, so it has to be a live engine here. If it is
// destroyed later, m_talk turns null and chatPhrase manages without it.
RefusedChangeNotice::RefusedChangeNotice(talk::Talk* talk, QObject* parent)
    : QObject(parent)
    , m_talk(talk)
{
    // A refusal told at sign-in may come before the chats: their names follow into the open box.
    connect(talk, &talk::Talk::fetchedConversationsReceived, this, &RefusedChangeNotice::renameChats);
    connect(talk, &talk::Talk::conversationUpdated, this, &RefusedChangeNotice::renameChats);
    connect(talk, &talk::Talk::listChangeRefused, this, &RefusedChangeNotice::listChangeRefused);
    connect(talk, &talk::Talk::eventsNotDeleted, this, &RefusedChangeNotice::eventsNotDeleted);
    connect(talk, &talk::Talk::versionNotMade, this, &RefusedChangeNotice::versionNotMade);
    connect(talk, &talk::Talk::conversationNotCreated, this, &RefusedChangeNotice::conversationNotCreated);
    connect(talk, &talk::Talk::groupChangeNotMade, this,
            [this](talk::Talk::GroupChange change, const QString&, const QString& name, const QString& renamedTo) {
                tellLine(groupChangeLine(change, name, renamedTo));
            });
    connect(talk, &talk::Talk::keptChangesLost, this, &RefusedChangeNotice::keptChangesLost);
}

QString RefusedChangeNotice::text(const Change& change)
{
    switch (change.list) {
    case List::Roster: {
        const auto item = talk::UnconfirmedListChanges::recordOf<talk::RosterItem>(change);
        // Tested before the group, because a removed contact's record has a group value too and
        // would otherwise be told as a change of favorites. What is not a removal is taken as such
        // a change: into Favorites, or out of it.
        if (item.subscriptionState() == removedSubscriptionState)
            return tr("%1 was not removed from your contacts.").arg(nameOf(item.jid()));
        if (item.group() == talk::RosterItem::Favorites)
            return tr("%1 was not added to your favorites.").arg(nameOf(item.jid()));
        return tr("%1 was not taken out of your favorites.").arg(nameOf(item.jid()));
    }
    case List::Privacy: {
        const auto item = talk::UnconfirmedListChanges::recordOf<talk::PrivacyItem>(change);
        // Any action other than Blocked is told as an unblocking.
        return item.action() == talk::PrivacyItem::Blocked ? tr("%1 was not blocked.").arg(nameOf(item.jid()))
                                                           : tr("%1 was not unblocked.").arg(nameOf(item.jid()));
    }
    case List::Requests: {
        const auto request = talk::UnconfirmedListChanges::recordOf<talk::Subscription>(change);
        return request.subscriptionType() == refusingRequestType
            ? tr("Your answer to the contact request of %1 was not sent.").arg(nameOf(request.jid()))
            : tr("Your contact request to %1 was not sent.").arg(nameOf(request.jid()));
    }
    case List::AddressBook: {
        const auto entry = talk::UnconfirmedListChanges::recordOf<talk::ContactInfo>(change);
        // The id stands in when the entry has no display name. The nameless case below is tested
        // on the isolated text, so it depends on isolatedName giving an empty text for an empty
        // one.
        const QString name = Util::isolatedName(entry.displayName().isEmpty() ? entry.id() : entry.displayName());
        // An empty record stands for a removal, so this test comes before the wordings for a save
        // that failed.
        if (entry.isEmpty())
            return tr("%1 was not removed from your phone book.").arg(name);
        return name.isEmpty() ? tr("The new phone book entry was not saved.")
                              : tr("%1 was not saved in your phone book.").arg(name);
    }
    case List::ContactInfo:
        return tr("The details you keep of %1 were not saved.").arg(nameOf(change.key));
    case List::Followups:
        // Here too an empty record means a removal. The name is looked up by the change's key,
        // which is there even when the record is empty.
        return talk::UnconfirmedListChanges::recordOf<talk::ContactInfo>(change).isEmpty()
            ? tr("%1 was not taken out of your follow-ups.").arg(nameOf(change.key))
            : tr("%1 was not added to your follow-ups.").arg(nameOf(change.key));
    }
    return QString();
}

void RefusedChangeNotice::listChangeRefused(const Change& change, const QString& reason)
{
    forgetClosedBox();
    // The sentence and the reason go into one arg call, so a percent marker inside either stays as
    // written. The empty conversation id makes tell show the text as it is, with no further
    // replacing.
    m_lines.append(
        {reason.isEmpty() ? text(change) : tr("%1 The service said: %2").arg(text(change), Util::isolatedName(reason)),
         QString()});
    tell();
}

void RefusedChangeNotice::eventsNotDeleted(const QString& conversationId, const QList<EventStorage::Event>& events)
{
    forgetClosedBox();
    // Counts of one chat add up while the box is open: one message refused and then two more give
    // a single line about 3 messages.
    m_undeleted[conversationId] += events.size();
    tell();
}

void RefusedChangeNotice::versionNotMade(const QString& conversationId, const EventStorage::Event& version,
                                         bool outdone)
{
    forgetClosedBox();
    // When the version was not outdone, the message is gone from the chat, and `version` is not
    // looked at. These three texts keep their %1 open; tell puts the chat's name there each time
    // it runs.
    if (!outdone)
        m_lines.append(
            {tr("A message you edited in %1 was not changed: it is no longer in the chat."), conversationId});
    else if (version.isRemoved())
        m_lines.append(
            {tr("A message you deleted for everyone in %1 was not deleted: it was changed later on another device."),
             conversationId});
    else
        m_lines.append({tr("A message you edited in %1 was not changed: it was changed later on another device."),
                        conversationId});
    tell();
}

void RefusedChangeNotice::conversationNotCreated(const QString&, const QString& name)
{
    forgetClosedBox();
    // The name goes into the line at once and no id is kept, so renameChats leaves this line
    // alone.
    m_lines.append({name.simplified().isEmpty()
                        ? tr("A group chat you created was not made.")
                        : tr("The group chat %1 was not made.").arg(Util::isolatedName(name.simplified())),
                    QString()});
    tell();
}

void RefusedChangeNotice::tellLine(const QString& line)
{
    forgetClosedBox();
    m_lines.append({line, QString()});
    tell();
}

// Several files of the account may have lost changes at one sign-in: said once.
void RefusedChangeNotice::keptChangesLost()
{
    forgetClosedBox();
    const Line line{tr("Some changes you made while the service did not answer could not be read back and were "
                       "not sent."),
                    QString()};
    // Lines are equal when both text and conversation id match. As forgetClosedBox has run before,
    // only the lines of an open box count here; a loss reported after the box was closed is told
    // again.
    if (!m_lines.contains(line))
        m_lines.append(line);
    tell();
}

// Has to run before a handler adds its line or count; called afterwards, it would wipe the new
// entry as well when no box is open.
void RefusedChangeNotice::forgetClosedBox()
{
    if (m_box)
        return;
    m_lines.clear();
    m_undeleted.clear();
}

void RefusedChangeNotice::renameChats()
{
    // Without this check, any conversation update would open a box, even with nothing to tell.
    if (m_box)
        tell();
}

void RefusedChangeNotice::tell()
{
    QStringList lines;
    for (const Line& line : qAsConst(m_lines))
        lines.append(line.conversationId.isEmpty() ? line.text
                                                   : line.text.arg(chatPhrase(m_talk, line.conversationId)));
    // Deletions come after the other lines, in the order of their conversation ids, as QMap is
    // sorted by key. The count is filled in before the chat phrase, so a percent marker in a
    // chat's name is not taken for a place to fill.
    for (auto it = m_undeleted.cbegin(); it != m_undeleted.cend(); ++it) {
        lines.append(it.value() == 1 ? tr("A message you deleted in %1 was not deleted and is shown again.")
                                           .arg(chatPhrase(m_talk, it.key()))
                                     : tr("%1 messages you deleted in %2 were not deleted and are shown again.")
                                           .arg(it.value())
                                           .arg(chatPhrase(m_talk, it.key())));
    }
    const QString informative = lines.join(QLatin1Char('\n'));
    // An open box only gets the new text, so refusals that arrive in a row never stack up several
    // boxes.
    if (m_box) {
        m_box->setInformativeText(informative);
        return;
    }
    m_box = MessageBox::warning(nullptr, tr("A change was not saved"), informative);
    m_box->setObjectName(QStringLiteral("refusedChangeBox"));
}
