/*
 * Shows one user's profile in a widget that is pointed at a user from outside through setJid and
 * hands requests to chat or to call a number back as signals. Each table view is paired with its
 * own model, and clicks in them arrive as model indexes.
 */
#pragma once

#include <QPointer>
#include <QWidget>

class AccountsController;
class AvatarWidget;
class Button;
class EditableLabel;
class ElidedLabel;
class ProfileDetailsModel;
class ProfileHeaderModel;
class ProfileTableView;
class QLabel;
class StatusController;

namespace talk {
class Talk;
}

// One user's profile: the large avatar, "Chat", name, presence and status text and the
// header table, and below them the details table with the viewer's address-book entries.
class ProfileWidget : public QWidget
{
    Q_OBJECT
public:
    ProfileWidget(talk::Talk* talk, AccountsController* accounts, StatusController* status,
                  QWidget* parent = nullptr);

    void setJid(const QString& jid);
    void setViewType(int viewType);

signals:
    void showChat(const QString& jid);
    void placeCall(const QString& number);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updatePresence();
    void updateAvatar();
    void addRowClicked(const QModelIndex& index);
    void detailsCellClicked(const QModelIndex& index);
    void showAvatarPopup();
    void applyColorScheme();

    // QPointer turns null when its object is destroyed, so these three need a null check before
    // each use. The plain pointers below give no such notice.
    QPointer<talk::Talk> m_talk;
    QPointer<AccountsController> m_accounts;
    QPointer<StatusController> m_statusController;
    AvatarWidget* m_avatar;
    EditableLabel* m_nameLabel;
    Button* m_chatButton;
    QLabel* m_presenceIcon;
    ElidedLabel* m_statusText;
    ProfileTableView* m_headerTable;
    ProfileTableView* m_detailsTable;
    ProfileHeaderModel* m_headerModel;
    ProfileDetailsModel* m_detailsModel;
};
