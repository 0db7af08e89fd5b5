/*
 * Builds the question asked before a contact is removed: a header, a note naming the person, and
 * the buttons; for a conference JID the note is left out.
 */
#include "activity_v2/removecontactdialog.h"

#include "talk/jid.h"
#include "util/fonts.h"
#include "util/textsanitizing.h"

#include <QStyle>

RemoveContactDialog::RemoveContactDialog(const QString& jid, const QString& name, QWidget* parent)
    : ContactActionDialog(jid, parent)
{
    setObjectName(QStringLiteral("RemoveContactDialog"));
    addHeader(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48), tr("Remove from Contacts"),
              tr("Are you sure you want to remove this contact?"));
    // The note speaks of one person, so `name` goes unused for a conference.
    const bool person = !talk::isConferenceJid(jid);
    if (person)
        addNote(tr("You will not be able to send messages or call '%1' until you add her/him back.")
                    .arg(Util::isolatedName(name)),
                Fonts::normal10());
    addButtons(person);
}
