#pragma once

#include <QPointer>
#include <QSet>
#include <QStandardItemModel>

class AccountsController;
class MyZubbController;
class QStandardItem;

namespace Backend {
class MyZubbNotification;
class MyZubbNotificationItem;
} // namespace Backend

// The signed-in user's notification feed for the home screen, newest first: the pages
// the notification controller fetches, with the name, picture and contact state of the
// user each notification is about, the level badge, and for the feed's own types a
// title and a rich-text body. A notification is known by its creation time.
class MyZubbModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Roles {
        CreatedRole = 357,
        GroupRole = 358,
        TypeRole = 359,
        StatusRole = 360,
        DateTimeRole = 361,
        TitleRole = 362,
        BodyRole = 363,
        LevelRole = 364,
        LevelPixmapRole = 365,
        LevelPixmapSizeRole = 366,
        DisplayNameRole = 369,
        AvatarRole = 370,
        AvatarSizeRole = 371,
        IsContactRole = 372,
        IsPendingRole = 373,
        UserRole = 374,
    };
    Q_ENUM(Roles)

    MyZubbModel(AccountsController* accounts, MyZubbController* controller, QObject* parent = nullptr);
    ~MyZubbModel() override;

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Takes one page in; a notification already shown is skipped.
    // Rows of any page; the paging moves on only with the page after the last one taken.
    void updateData(const Backend::MyZubbNotification& notification, int askedPage);
    // Back to no rows and no page; an outstanding request stays outstanding.
    void reset();
    // The level keys of `text` as links in their colours, in a paragraph of the
    // interface's direction. `text` must already be HTML.
    static QString formatText(const QString& text);

public slots:
    // Removes the row and has the service delete the notification, also when no row
    // showed it.
    void removeNotification(qint64 created);

private:
    QStandardItem* notificationRow(const Backend::MyZubbNotificationItem& notification);
    // The first row about `user` (prefix match, any letter case); null when none.
    QStandardItem* userRow(const QString& user) const;
    // The rows about `user` as userRow finds them, at most `hits` of them (-1: all).
    QList<QStandardItem*> userRows(const QString& user, int hits) const;
    void setNameTexts(QStandardItem* row, const QString& name);
    void updateAvatar(QStandardItem* row, const QString& displayName, const QString& user);
    void updateContactState(const QString& jid);
    void updateAllContactStates();
    void updateContactRoles(QStandardItem* row, const QString& jid);
    void refreshUser(const QString& user, bool withName);
    QString ownUsername() const;

    QPointer<MyZubbController> m_controller;
    QPointer<AccountsController> m_accounts;
    QSet<qint64> m_shown;
    int m_page = -1;
    int m_pageSize = 20;
    int m_globalCount = -1;
    int m_numberOfPages = -1;
    bool m_fetching = false;
    // The page the fetch under way asked for.
    int m_askedPage = -1;
};
