#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

class AccountsController;
class AvatarWidget;
class Button;
class EditableLabel;
class ElidedLabel;
class PresenceMenu;
class StatusController;

// The strip at the top of the main window's column: the signed-in user's picture with
// presence badge, name, editable status message and the settings button. A click on the
// badge opens the presence menu.
class StatusWidget : public QWidget
{
    Q_OBJECT

public:
    StatusWidget(StatusController* status, AccountsController* accounts, QWidget* parent = nullptr);

    ElidedLabel* nameLabel() const { return m_nameLabel; }
    EditableLabel* statusEditor() const { return m_statusEditor; }
    PresenceMenu* presenceMenu() const { return m_presenceMenu; }
    AvatarWidget* avatar() const { return m_avatar; }
    Button* settingsButton() const { return m_settingsButton; }
    // Where the presence badge lies, in the avatar's coordinates; empty without a badge.
    QRectF presenceBadgeRect() const { return m_presenceRect; }

signals:
    void showAvatarDialog();
    void editProfileClicked();

public slots:
    void refresh();

protected:
    bool event(QEvent* event) override;

private:
    void avatarClicked();
    void deliverPresenceMessage(const QString& message);
    void applyColorScheme();

    QPointer<StatusController> m_statusController;
    QPointer<AccountsController> m_accountsController;
    ElidedLabel* m_nameLabel;
    EditableLabel* m_statusEditor;
    PresenceMenu* m_presenceMenu;
    AvatarWidget* m_avatar;
    Button* m_settingsButton;
    QRectF m_presenceRect;
};
