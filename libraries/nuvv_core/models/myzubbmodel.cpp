/*
 * Shows the notification feed newest first and keeps its rows current. Pages from the controller
 * reach updateData, whoever asked for them; it skips notifications already shown, by creation
 * time, and has notificationRow build the others. Later changes are written into the existing
 * rows: roster signals renew the contact and pending roles, account signals the picture and the
 * texts with the name, avatar signals the picture alone. These updates find rows by UserRole, so
 * that role must hold the user a row is about.
 */
#include "models/myzubbmodel.h"

#include "accountscontroller.h"
#include "backend/feather.h"
#include "backend/myzubbnotification.h"
#include "clientservices.h"
#include "models/avatarpixmap.h"
#include "myzubbcontroller.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "talk/rosteritem.h"
#include "talk/talk.h"
#include "util/logging.h"
#include "util/logicalsize.h"
#include "util/textsanitizing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStandardItem>
#include <QUrl>

#include <cmath>

using Backend::MyZubbNotificationItem;
using FeedType = Backend::MyZubbNotificationItem::Type;

namespace {

constexpr int feedPageSize = 20;
constexpr int feedAvatarSize = 44;
constexpr int levelBadgeUse = 4;

bool hasFeedType(const QStandardItem* row, FeedType type)
{
    // A row without a type converts to 0; `ok` keeps it from passing for a type with that value.
    bool ok = false;
    const int value = row->data(MyZubbModel::TypeRole).toInt(&ok);
    return ok && value == int(type);
}

QString inviteFeathersUrl()
{
    const SessionManager* session = ClientServices::sessionManager();
    const Settings* settings = ClientServices::settings();
    // Without a session or settings the address is empty, and the links made by formatText then
    // have no target.
    if (!session || !settings)
        return QString();
    return session->webPageUrl(SessionManager::InviteFeathers, settings->language(), QString(), QString()).toString();
}

QString displayNameOf(const QString& user)
{
    return ClientServices::displayName(user, user);
}

talk::RosterItem rosterEntry(const QString& jid)
{
    const talk::Talk* engine = ClientServices::talk();
    return engine ? engine->rosterItem(jid) : talk::RosterItem();
}

QString connectionBody()
{
    return MyZubbModel::formatText(MyZubbModel::tr("Is your Level 1 connection"));
}

} // namespace

MyZubbModel::MyZubbModel(AccountsController* accounts, MyZubbController* controller, QObject* parent)
    : QStandardItemModel(parent)
    , m_controller(controller)
    , m_accounts(accounts)
{
    setObjectName(QStringLiteral("MyZubbModel"));
    setSortRole(CreatedRole);
    if (controller) {
        connect(controller, &MyZubbController::myZubbRequestReceived, this,
                [this](const Backend::MyZubbNotification& page, int askedPage) {
                    // Only the awaited page ends the fetch, but rows are taken from other pages
                    // too. The mark goes before updateData, so that a view may ask for more as
                    // soon as the rows appear.
                    if (askedPage == m_askedPage)
                        m_fetching = false;
                    updateData(page, askedPage);
                });
        // The page counter has not moved, so the next fetchMore asks for the same page again.
        connect(controller, &MyZubbController::myZubbRequestFailed, this, [this] { m_fetching = false; });
    }
    if (talk::Talk* engine = ClientServices::talk()) {
        connect(engine, &talk::Talk::rosterItemAdded, this,
                [this](const talk::RosterItem& entry) { updateContactState(entry.jid()); });
        connect(engine, &talk::Talk::rosterItemRemoved, this,
                [this](const talk::RosterItem& entry) { updateContactState(entry.jid()); });
        connect(engine, &talk::Talk::rosterItemUpdated, this,
                [this](const talk::RosterItem&, const talk::RosterItem& entry) { updateContactState(entry.jid()); });
        // The whole roster often arrives after the first page: rows built before it knew no contacts.
        connect(engine, &talk::Talk::rosterReceived, this, &MyZubbModel::updateAllContactStates);
    }
    if (accounts) {
        // A new picture leaves the name as it is, so the texts are not rebuilt; a changed account
        // may bring a new name and has them rewritten.
        connect(accounts, &AccountsController::ownAvatarChanged, this, [this] { refreshUser(ownUsername(), false); });
        connect(accounts, &AccountsController::ownAccountChanged, this, [this] { refreshUser(ownUsername(), true); });
        connect(accounts, &AccountsController::accountsChanged, this, [this](const QStringList& jids) {
            for (const QString& jid : jids)
                refreshUser(jid, true);
        });
        connect(accounts, &AccountsController::avatarsChanged, this, [this](const QStringList& jids) {
            for (const QString& jid : jids)
                refreshUser(jid, false);
        });
    }
}

MyZubbModel::~MyZubbModel() = default;

// Pages count from 0: with 3 pages, page 1 allows another fetch and page 2 is the last. After
// reset() the test is -1 < -2, so the model asks for nothing until a first page arrives that was
// requested elsewhere.
bool MyZubbModel::canFetchMore(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return !m_fetching && m_page < m_numberOfPages - 1;
}

void MyZubbModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent) || !m_controller)
        return;
    // The mark and the page number are set before the request goes out, as the handler compares
    // them with the answer.
    m_fetching = true;
    m_askedPage = m_page + 1;
    m_controller->requestRecentNotificationMyZubb(qint64(m_pageSize), m_askedPage,
                                                  int(MyZubbNotificationItem::Group::AllGroups),
                                                  int(FeedType::MyZubbTypes));
}

void MyZubbModel::updateData(const Backend::MyZubbNotification& notification, int askedPage)
{
    const QList<MyZubbNotificationItem> notifications = notification.notifications();
    if (notifications.isEmpty())
        return;
    // A first page asked again at a reconnect, or a marking request's page, leaves the
    // paging where it is.
    if (askedPage >= 0 && askedPage == m_page + 1) {
        // With m_page at 1, an answer for page 2 moves the paging on, while one for page 0 or 3
        // can only add rows.
        m_page = askedPage;
        // A page that names no size of its own keeps the one asked for.
        if (notification.pageSize() > 0)
            m_pageSize = notification.pageSize();
        m_globalCount = notification.globalCount();
        m_numberOfPages = notification.numberOfPages();
    }

    const QMetaEnum statusNames = QMetaEnum::fromType<MyZubbNotificationItem::Status>();
    QList<QStandardItem*> rows;
    QStringList names;
    for (const MyZubbNotificationItem& item : notifications) {
        qCDebug(lcCore) << item.created() << statusNames.valueToKey(item.status()) << item.userName();
        // The creation time identifies a notification, here as in removeNotification, so pages
        // that overlap add no row twice.
        if (m_shown.contains(item.created()))
            continue;
        rows << notificationRow(item);
        m_shown.insert(item.created());
        names << item.userName();
    }
    if (!rows.isEmpty()) {
        invisibleRootItem()->appendRows(rows);
        // Pages may arrive in any order, so the whole list is sorted by creation time after each
        // insertion.
        sort(0, Qt::DescendingOrder);
    }
    // The rows show what is known of the users now; when profiles arrive, accountsChanged leads to
    // refreshUser, which fills in names and pictures.
    if (m_accounts)
        m_accounts->downloadProfiles(names, AccountsController::StoreInDatabase);
}

QStandardItem* MyZubbModel::notificationRow(const MyZubbNotificationItem& item)
{
    auto* row = new QStandardItem;
    row->setEditable(false);
    row->setData(qlonglong(item.created()), CreatedRole);
    row->setData(QDateTime::fromMSecsSinceEpoch(item.created(), Qt::UTC), DateTimeRole);
    row->setData(int(item.group()), GroupRole);
    row->setData(int(item.type()), TypeRole);
    row->setData(int(item.status()), StatusRole);
    row->setData(item.level(), LevelRole);
    row->setData(item.userName(), UserRole);
    const QString name = displayNameOf(item.userName());
    // Type and level must be in the row by now, because setNameTexts reads them back to decide
    // which texts hold the name.
    setNameTexts(row, name);

    // Names and titles are the users' and the translators' text: only the links that
    // formatText makes are markup.
    switch (item.type()) {
    case FeedType::TalkNewFriends:
    case FeedType::RegistrationInvitationAccepted:
        if (item.type() == FeedType::RegistrationInvitationAccepted)
            row->setData(connectionBody(), BodyRole);
        updateContactRoles(row, item.userName());
        break;
    case FeedType::RegistrationOwnFeather:
        // The award is the user's own, so the row is filed under her name, where the signals for
        // her own account and avatar find it.
        row->setData(ownUsername(), UserRole);
        row->setData(tr("Congratulations!"), TitleRole);
        // Escaping comes before formatText, or the link's own markup would be escaped as well. A
        // level of LEVEL03 is put in as plain text first and then replaced by a link bearing its
        // title.
        row->setData(formatText(tr("You are awarded with %1.").toHtmlEscaped().arg(item.level().toHtmlEscaped())),
                     BodyRole);
        break;
    case FeedType::RegistrationFriendFeather: {
        const QString levelTitle = Backend::Feather::title(item.level());
        // Only the first letter is raised: "silver feather" becomes "Silver feather", and an empty
        // title stays empty. The body of this type holds the name and is therefore made in
        // setNameTexts.
        const QString title = QStringLiteral("%1%2").arg(levelTitle.left(1).toUpper(), levelTitle.mid(1));
        row->setData(tr("%1 Awarded!").arg(title), TitleRole);
        break;
    }
    default:
        break;
    }

    updateAvatar(row, name, item.userName());
    const Backend::Feather feather(item.level());
    // For a level that is no valid feather the badge roles stay unset.
    if (feather.isValid()) {
        const QPixmap badge = feather.pixmap(levelBadgeUse);
        row->setData(badge, LevelPixmapRole);
        row->setData(Util::logicalSize(badge), LevelPixmapSizeRole);
    }
    return row;
}

// The name and every text of the row that holds it.
void MyZubbModel::setNameTexts(QStandardItem* row, const QString& name)
{
    row->setData(name, DisplayNameRole);
    const int type = row->data(TypeRole).toInt();
    if (type == int(FeedType::TalkNewFriends) || type == int(FeedType::RegistrationInvitationAccepted)) {
        row->setData(name, TitleRole);
    } else if (type == int(FeedType::RegistrationFriendFeather)) {
        const QString level = row->data(LevelRole).toString();
        // The four values go in with a single arg() call, so a name that contains "%3" is not
        // mistaken for a placeholder. The translation is escaped before the values, each of which
        // is escaped by itself, so nothing is escaped twice.
        const QString body = tr("%1 successfully invited %2 people to %4 and earned %3.")
                                 .toHtmlEscaped()
                                 .arg(Util::isolatedName(name).toHtmlEscaped(), Backend::Feather::threshold(level).toHtmlEscaped(),
                                      level.toHtmlEscaped(), QCoreApplication::organizationName().toHtmlEscaped());
        row->setData(formatText(body), BodyRole);
    }
}

// Expects text that is already escaped and returns it as a paragraph of rich text, with each level
// key turned into a link to the invitation page.
QString MyZubbModel::formatText(const QString& text)
{
    // Matches LEVEL01 to LEVEL08; a text such as LEVEL09 stays as it is.
    static const QRegularExpression levelKey(QStringLiteral("LEVEL0[1-8]"));
    const QString url = inviteFeathersUrl().toHtmlEscaped();
    QString result = text;
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch match = levelKey.match(result, from);
        if (!match.hasMatch())
            break;
        const QString key = match.captured();
        const QString link = QStringLiteral("<a href=\"%3\" style=\"color:%1; font-weight: bold;\">%2</a>")
                                 .arg(Backend::Feather::color(key).name(), Backend::Feather::title(key).toHtmlEscaped(), url);
        result.replace(match.capturedStart(), match.capturedLength(), link);
        // The search goes on behind the inserted link, whose title and address are not searched
        // again. In "LEVEL01 and LEVEL02" the first match is at 0, so the next search starts at
        // the length of the first link and finds LEVEL02.
        from = match.capturedStart() + link.size();
    }
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    // The lowest placeholder, %0, takes the direction. Both values go in at once, so percent
    // sequences in a link's address, such as %20, are left alone.
    return QStringLiteral("<p style=\"color:#444444;\" dir=\"%0\">%1</p>")
        .arg(rightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"), result);
}

void MyZubbModel::reset()
{
    m_page = -1;
    m_pageSize = feedPageSize;
    m_globalCount = -1;
    m_numberOfPages = -1;
    // The creation times must go with the rows, or updateData would skip the same notifications
    // when they are loaded again.
    m_shown.clear();
    clear();
}

void MyZubbModel::removeNotification(qint64 created)
{
    // The creation time stays in m_shown after the row is gone, so a page that still lists the
    // notification does not bring it back. The request to delete it is sent even when no row shows
    // it.
    const QModelIndexList hits = match(index(0, 0), CreatedRole, qlonglong(created), 1, Qt::MatchExactly);
    if (!hits.isEmpty())
        removeRow(hits.first().row());
    if (m_controller)
        m_controller->requestDeleteNotificationMyZubb(created);
}

QStandardItem* MyZubbModel::userRow(const QString& user) const
{
    // Null when the user has no row, as value() gives a default for a missing position.
    return userRows(user, 1).value(0);
}

QList<QStandardItem*> MyZubbModel::userRows(const QString& user, int hits) const
{
    QList<QStandardItem*> rows;
    // The match below looks for names that start with `user`, and every name starts with an empty
    // text; without this check an unknown own name would select all rows. A `hits` of -1 asks for
    // every match.
    if (user.isEmpty() || rowCount() == 0)
        return rows;
    for (const QModelIndex& hit :
         match(index(0, 0), UserRole, user, hits, Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)))
        rows.append(item(hit.row()));
    return rows;
}

void MyZubbModel::updateAvatar(QStandardItem* row, const QString& displayName, const QString& user)
{
    AvatarPixmapOptions options(feedAvatarSize);
    // Without the accounts controller the picture is made from the display name alone.
    if (m_accounts) {
        options.account = m_accounts->account(user);
        options.avatar = m_accounts->avatar(user);
    }
    options.isPresenceHidden = true;
    options.displayName = displayName;
    const QPixmap avatar = makeAvatarPixmap(options);
    row->setData(avatar, AvatarRole);
    row->setData(Util::logicalSize(avatar), AvatarSizeRole);
}

void MyZubbModel::updateContactState(const QString& jid)
{
    // Roster signals come for any contact, and most calls may concern someone without a row in the
    // feed.
    QStandardItem* row = userRow(jid);
    if (!row)
        return;
    if (hasFeedType(row, FeedType::RegistrationInvitationAccepted))
        row->setData(connectionBody(), BodyRole);
    if (hasFeedType(row, FeedType::RegistrationInvitationAccepted) || hasFeedType(row, FeedType::TalkNewFriends))
        updateContactRoles(row, jid);
}

void MyZubbModel::updateAllContactStates()
{
    for (int i = 0; i < rowCount(); ++i) {
        // Each row is asked for its own user, so several rows of the same contact are all renewed.
        QStandardItem* row = item(i);
        if (hasFeedType(row, FeedType::RegistrationInvitationAccepted) || hasFeedType(row, FeedType::TalkNewFriends))
            updateContactRoles(row, row->data(UserRole).toString());
    }
}

void MyZubbModel::updateContactRoles(QStandardItem* row, const QString& jid)
{
    // The entry is read from the roster as it is now, so added, changed and removed contacts share
    // this one path. Without an engine an empty entry supplies the values.
    const talk::RosterItem entry = rosterEntry(jid);
    const int subscription = entry.subscriptionState();
    row->setData(subscription == 1 || subscription == 3, IsContactRole);
    row->setData(entry.isPending(), IsPendingRole);
}

// Every row of the user gets a new picture and, with `withName`, the current display name
// in each text that holds it.
void MyZubbModel::refreshUser(const QString& user, bool withName)
{
    // Looked up once for all rows, and passed on even when only the picture changes, since the
    // avatar is drawn with the name too.
    const QString name = displayNameOf(user);
    for (QStandardItem* row : userRows(user, -1)) {
        updateAvatar(row, name, user);
        if (withName)
            setNameTexts(row, name);
    }
}

QString MyZubbModel::ownUsername() const
{
    // Empty without the accounts controller; userRows then finds no rows for it.
    return m_accounts ? m_accounts->ownAccount().account().username() : QString();
}
