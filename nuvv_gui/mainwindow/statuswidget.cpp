/*
 * Shows the signed-in user's picture, name, presence and status message, and passes on what the
 * user changes. Data flows in through refresh, which runs at the end of the constructor and on the
 * status, avatar and account signals, and sets everything shown from the two controllers. It also
 * stores where the presence mark lies in the picture, which avatarClicked needs to choose between
 * the presence menu and the picture dialog. An edited message goes out through
 * deliverPresenceMessage, while a presence picked in the menu goes straight to the status
 * controller. Colours and icons follow the application style through event and applyColorScheme.
 */
#include "mainwindow/statuswidget.h"

#include "profile/avatarwidget.h"
#include "shell/presencemenu.h"

#include "accountscontroller.h"
#include "factory.h"
#include "models/avatarpixmap.h"
#include "statuscontroller.h"
#include "talk/status.h"

#include "util/fonts.h"
#include "util/textsanitizing.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/colorschemeevent.h"
#include "widgets/editablelabel.h"
#include "widgets/elidedlabel.h"
#include "widgets/widgetutils.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QVBoxLayout>

// Kept outside any namespace because Q_INIT_RESOURCE cannot be used inside one. It registers
// resources that a linker may otherwise leave out of a static library, so the constructor calls
// this before it loads any icon.
static void initStatusWidgetResources()
{
    Q_INIT_RESOURCE(chat_v2);
    Q_INIT_RESOURCE(statuswidget);
}

namespace {

constexpr int avatarSize = 40;
constexpr int messageMaxLength = 100;
const QColor messageTextColor("#868686");

QString gearIcon(ApplicationStyle::ColorScheme scheme)
{
    return scheme == ApplicationStyle::Misty ? QStringLiteral(":/nuvv_gui/widgets/resources/gear.svg")
                                             : QStringLiteral(":/nuvv_gui/widgets/resources/gear_grey.svg");
}

QString pencilIcon(ApplicationStyle::ColorScheme scheme)
{
    return scheme == ApplicationStyle::Misty ? QStringLiteral(":/nuvv_gui/chat_v2/resources/pencil_black.svg")
                                             : QStringLiteral(":/nuvv_gui/chat_v2/resources/pencil_grey.svg");
}

} // namespace

StatusWidget::StatusWidget(StatusController* status, AccountsController* accounts, QWidget* parent)
    : QWidget(parent)
    , m_statusController(status)
    , m_accountsController(accounts)
    , m_nameLabel(new ElidedLabel(this))
    , m_statusEditor(new EditableLabel(this))
    , m_presenceMenu(nullptr)
    , m_avatar(new AvatarWidget(this))
    , m_settingsButton(new Button(this))
{
    initStatusWidgetResources();
    setObjectName(QStringLiteral("StatusWidget"));

    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setFont(Fonts::bold10());
    m_nameLabel->setToolTip(tr("Click to open Profile"));

    m_statusEditor->setObjectName(QStringLiteral("statusEditor"));
    m_statusEditor->setToolTip(tr("Change your status"));
    // The offline name stands here until refresh knows the real presence; without both controllers
    // it stays.
    m_statusEditor->setPlaceholderText(talk::Status::presenceName(nuvv::STATUS_OFFLINE));
    m_statusEditor->setMaxLength(messageMaxLength);

    m_avatar->setObjectName(QStringLiteral("avatar"));
    m_avatar->setToolTip(tr("Click to change the profile picture"));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(m_nameLabel);
    texts->addWidget(m_statusEditor);
    layout->addLayout(texts, 1);
    layout->addWidget(m_settingsButton, 0, Qt::AlignVCenter);

    m_settingsButton->setObjectName(QStringLiteral("settingsBtn"));
    // A first icon only: applyColorScheme replaces it with the one for the current scheme when the
    // widget is polished.
    m_settingsButton->setIcon(QIcon(gearIcon(ApplicationStyle::Onyx)));
    m_settingsButton->setFixedSize(30, 30);
    m_settingsButton->setIconSize(QSize(20, 20));
    m_settingsButton->setBackgroundColor(Qt::transparent);
    // Read before the border is made transparent and set again for Hover afterwards, so the button
    // keeps its usual border under the mouse. In another order the original colour could be lost.
    const QColor hoverBorder = m_settingsButton->borderColor(Button::Hover);
    m_settingsButton->setBorderColor(Qt::transparent);
    m_settingsButton->setBorderColor(Button::Hover, hoverBorder);

    m_presenceMenu = new PresenceMenu(this);

    connect(m_nameLabel, &ElidedLabel::clicked, this, &StatusWidget::editProfileClicked);
    connect(m_statusEditor, &EditableLabel::editingFinished, this, &StatusWidget::deliverPresenceMessage);
    connect(m_avatar, &AvatarWidget::clicked, this, &StatusWidget::avatarClicked);
    connect(m_settingsButton, &Button::clicked, this, &StatusWidget::editProfileClicked);
    // Either controller may be null. Its signals are then not connected, and refresh returns
    // early.
    if (status) {
        connect(m_presenceMenu, &PresenceMenu::presenceTriggered, status, &StatusController::setPresence);
        connect(status, &StatusController::loggedUserStatusChanged, this, &StatusWidget::refresh);
    }
    if (accounts) {
        connect(accounts, &AccountsController::ownAvatarChanged, this, &StatusWidget::refresh);
        connect(accounts, &AccountsController::ownAccountChanged, this, &StatusWidget::refresh);
    }
    // Comes last, because refresh uses the presence menu created above as well as the labels and
    // the avatar.
    refresh();
}

void StatusWidget::refresh()
{
    if (!m_statusController || !m_accountsController)
        return;
    const talk::StatusSet presence = m_statusController->loggedUserStatus();
    const talk::Status status = presence.status();
    m_presenceMenu->setCurrentPresence(nuvv::STATUS_SHOW_TYPE(status.presence()));

    const Backend::Account account = m_accountsController->ownAccount().account();
    Factory* factory = Factory::instance();
    // Without a factory, the plain user name is shown.
    const QString name = factory ? factory->conversationDisplayName(account.username()) : account.username();
    // The user's own name is still one a person wrote: isolated, its direction marks turn
    // only its own words.
    m_nameLabel->setText(Util::isolatedName(name));

    // The presence name shows in place of an empty message, so the line under the name is not
    // blank for a user who has written none.
    m_statusEditor->setPlaceholderText(talk::Status::presenceName(status.presence()));
    // A presence change (idle, another device) must not overwrite what the user is typing.
    if (!m_statusEditor->isEditing())
        m_statusEditor->setText(status.message());

    AvatarPixmapOptions options(avatarSize);
    options.account = account;
    options.avatar = m_accountsController->ownAvatar();
    options.presence = presence;
    options.displayName = name;
    // Emptied first, so that no area from an earlier picture remains if the call below sets none.
    m_presenceRect = QRectF();
    m_avatar->setAvatar(makeAvatarPixmap(options, &m_presenceRect));

    // Disabling a widget disables its children too, so while the user is offline the editor, the
    // avatar and the settings button take no clicks.
    setEnabled(!status.isOffline());
}

void StatusWidget::deliverPresenceMessage(const QString& message)
{
    // Needs both controllers although it uses one: the same condition under which refresh shows a
    // message at all.
    if (m_statusController && m_accountsController)
        m_statusController->setPresenceMessage(message);
}

void StatusWidget::avatarClicked()
{
    // Read once, so the menu opens at the very point that was tested. The point is mapped into the
    // avatar's coordinates: with the avatar at (100, 50) on the screen and a mark covering (28,
    // 28) to (40, 40), a click at (130, 80) maps to (30, 30) and opens the menu, while one at
    // (110, 60) maps to (10, 10) and asks for the picture dialog. An empty rectangle contains no
    // point, so the dialog is asked for then.
    const QPoint cursor = QCursor::pos();
    if (m_presenceRect.contains(m_avatar->mapFromGlobal(cursor)))
        m_presenceMenu->popup(cursor);
    else
        emit showAvatarDialog();
}

bool StatusWidget::event(QEvent* event)
{
    // Polish arrives before the widget is first shown, which gives it its first colours; the
    // scheme event covers later changes. Both still go on to QWidget.
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType)
        applyColorScheme();
    return QWidget::event(event);
}

void StatusWidget::applyColorScheme()
{
    // Under any other style the cast gives null, and the colours and icons stay as they are.
    auto* appStyle = qobject_cast<ApplicationStyle*>(style());
    if (!appStyle)
        return;
    const ApplicationStyle::ColorScheme scheme = appStyle->colorScheme();
    WidgetUtils::setForegroundColor(this, ApplicationStyle::colorSchemeColor(scheme, foregroundRole()));
    m_statusEditor->setEditButtonIcon(QIcon(pencilIcon(scheme)));
    WidgetUtils::setForegroundColor(m_statusEditor, messageTextColor);
    WidgetUtils::setBackgroundColor(m_statusEditor, ApplicationStyle::colorSchemeColor(scheme, QPalette::Highlight));
    m_settingsButton->setIcon(QIcon(gearIcon(scheme)));
}
