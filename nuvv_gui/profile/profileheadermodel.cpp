/*
 * Builds the identity rows of a profile and the options its avatar is drawn from. populate() fills
 * the options first and announces them with avatarChanged(), then collects the rows in a local
 * list and hands them over in a single insertRowsAt() call. Each row after the first depends on
 * isVisible() for its privacy setting, and the award and network rows also need something to show.
 */
#include "profileheadermodel.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "backend/feather.h"
#include "backend/ownaccount.h"
#include "factory.h"
#include "sessionmanager.h"
#include "talk/jid.h"
#include "util/textsanitizing.h"

namespace {

using Key = Backend::OwnAccount::PrivateSettings;

// Without a live session the request can only fail; the next refresh while connected asks.
bool sessionConnected()
{
    Factory* factory = Factory::instance();
    const SessionManager* session = factory ? factory->sessionManager() : nullptr;
    return session && session->sessionState() == SessionManager::Connected;
}

} // namespace

ProfileHeaderModel::ProfileHeaderModel(talk::Talk* talk, AccountsController* accounts, QObject* parent)
    : AbstractProfileModel(talk, accounts, parent)
{
}

int ProfileHeaderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

void ProfileHeaderModel::populate(const Backend::Account& account, const talk::ContactInfo&)
{
    const QString shown = jid();
    const bool own = isOwnProfile();
    // Starts from fresh options, so nothing of the previously shown user remains when there is no
    // Factory to supply a display name.
    m_avatarOptions = AvatarPixmapOptions(186);
    m_avatarOptions.account = own ? m_accounts->ownAccount().account() : account;
    m_avatarOptions.avatar = own ? m_accounts->ownAvatar() : m_accounts->avatar(shown);
    if (Factory* factory = Factory::instance())
        m_avatarOptions.displayName = factory->conversationDisplayName(shown);
    m_avatarOptions.isPresenceHidden = true;
    m_avatarOptions.isPhoneNumber = talk::isPhoneNumberJid(shown);
    emit avatarChanged();

    QList<ProfileRow> rows;
    const auto addRow = [&rows, this](const QString& label, const QString& icon, const QString& value) {
        ProfileRow row;
        row.label = label;
        row.onyxIcon = modelIcon(icon + QStringLiteral("_white.svg"));
        row.mistyIcon = modelIcon(icon + QStringLiteral(".svg"));
        row.value = value;
        rows.append(row);
        // Use the pointer before the next append, which may move the rows; the award row sets its
        // pixmap at once.
        return &rows.last();
    };
    addRow(tr("ZubbApp"), QStringLiteral("attached"), talk::jidNode(shown));
    if (isVisible(int(Key::firstNameSettings)))
        addRow(tr("First Name"), QStringLiteral("aboutme"), Util::isolatedName(account.firstName()));
    if (isVisible(int(Key::lastNameSettings)))
        addRow(tr("Last Name"), QStringLiteral("aboutme"), Util::isolatedName(account.lastName()));
    const Backend::Feather feather(account.badge());
    if (isVisible(int(Key::badgesSettings)) && feather.isValid())
        addRow(tr("Award"), QStringLiteral("awards"), QString())->pixmap = feather.pixmap(4);
    if (isVisible(int(Key::accountNetworkSettings))) {
        // A negative size means not known yet and may trigger a request, while zero gives neither
        // a row nor a request. %L1 groups digits by locale, so 1234 reads 1,234 in English.
        const qint64 size = account.networkSize();
        if (size > 0) {
            addRow(tr("Network"), QStringLiteral("network"), QStringLiteral("%L1").arg(size));
        } else if (size < 0 && sessionConnected() && !m_networkSizeAsked.contains(shown)) {
            // Marked before asking, so a refresh that comes while the answer is pending does not
            // ask again.
            m_networkSizeAsked.insert(shown);
            m_accounts->requestNetworkSize(shown);
        }
    }
    insertRowsAt(rowCount(), rows);
}
