/*
 * Shows one user's profile as a header with avatar, name, presence and a small table, above a
 * table of details. Each table has its own model; setJid() switches both, and from then on the
 * header model's jid() is the reference for who is shown. The header model's avatarChanged()
 * updates avatar and name, while presence is redrawn by setJid() and by status changes. Clicks in
 * the details table insert, open or remove editable entries in the details model. Chat and call
 * requests leave the widget as signals.
 */
#include "profilewidget.h"

#include "avatarpopup.h"
#include "avatarwidget.h"
#include "profiledetailsmodel.h"
#include "profileheadermodel.h"
#include "profiletableview.h"

#include "accountscontroller.h"
#include "factory.h"
#include "models/avatarpixmap.h"
#include "statuscontroller.h"
#include "talk/jid.h"
#include "talk/rosteritem.h"
#include "talk/talk.h"

#include "util/fonts.h"
#include "util/logicalsize.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/colorschemeevent.h"
#include "widgets/editablelabel.h"
#include "widgets/elidedlabel.h"
#include "widgets/nicknamevalidator.h"
#include "widgets/widgetutils.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Call this after setModel(), since the header has no sections to configure before that. A width
// of 0 sets none, for columns that stretch or follow their content.
void setColumns(ProfileTableView* table, const QList<QPair<QHeaderView::ResizeMode, int>>& columns)
{
    QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < columns.size(); ++column) {
        header->setSectionResizeMode(column, columns[column].first);
        if (columns[column].second > 0)
            header->resizeSection(column, columns[column].second);
    }
}

// The viewport is a separate widget lying over the table, so both need the colour. It need not be
// transparent: the details table passes white.
void setTransparent(ProfileTableView* table, const QColor& color)
{
    WidgetUtils::setBackgroundColor(table, color);
    WidgetUtils::setBackgroundColor(table->viewport(), color);
}

} // namespace

ProfileWidget::ProfileWidget(talk::Talk* talk, AccountsController* accounts, StatusController* status,
                             QWidget* parent)
    : QWidget(parent)
    , m_talk(talk)
    , m_accounts(accounts)
    , m_statusController(status)
{
    setObjectName(QStringLiteral("ProfileWidget"));
    setAutoFillBackground(true);
    if (status) {
        // Connected before the header model exists. The lambda reads the member only when the
        // signal arrives, so the status controller must not emit during this constructor.
        connect(status, &StatusController::statusesChanged, this, [this](const QStringList& jids) {
            if (jids.contains(m_headerModel->jid()))
                updatePresence();
        });
    }

    auto* header = new QWidget(this);
    auto* grid = new QGridLayout(header);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(16);
    grid->setContentsMargins(16, 16, 16, 16);

    m_avatar = new AvatarWidget(header);
    m_avatar->setAttribute(Qt::WA_Hover, false);
    m_avatar->setClickable(false);
    m_avatar->setCircleVisible(true);
    m_avatar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The avatar is set not to be clickable, so eventFilter() watches for the mouse release that
    // opens the popup.
    m_avatar->installEventFilter(this);
    m_chatButton = new Button(tr("Chat"), Button::Green, header);
    m_chatButton->setObjectName(QStringLiteral("chatButton"));
    m_chatButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_chatButton->setFocusPolicy(Qt::NoFocus);
    m_chatButton->setFont(Fonts::normal12());
    // The JID is read at the time of the click, so the button follows later setJid() calls without
    // being reconnected.
    connect(m_chatButton, &QPushButton::clicked, this, [this] { emit showChat(m_headerModel->jid()); });
    auto* avatarColumn = new QVBoxLayout;
    avatarColumn->setSpacing(20);
    avatarColumn->setContentsMargins(0, 0, 0, 0);
    avatarColumn->addWidget(m_avatar);
    avatarColumn->addWidget(m_chatButton, 0, Qt::AlignHCenter);

    m_headerModel = new ProfileHeaderModel(talk, accounts, this);
    m_headerModel->setObjectName(QStringLiteral("ProfileHeaderModel"));
    // updateAvatar() also writes to m_nameLabel, which is created just below, so the model must
    // not be refreshed before then.
    connect(m_headerModel, &ProfileHeaderModel::avatarChanged, this, &ProfileWidget::updateAvatar);

    m_nameLabel = new EditableLabel(header);
    m_nameLabel->setFont(Fonts::normal28());
    m_nameLabel->setMaxLength(100);
    m_nameLabel->setValidator(new NickNameValidator(m_nameLabel));
    m_nameLabel->setShowsOthersName(true);
    connect(m_nameLabel, &EditableLabel::editingFinished, m_headerModel, &AbstractProfileModel::renameContact);

    m_presenceIcon = new QLabel(header);
    m_presenceIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_statusText = new ElidedLabel(header);
    m_statusText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_statusText->setFont(Fonts::italic12());
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(5);
    statusRow->addWidget(m_presenceIcon);
    statusRow->addWidget(m_statusText);

    m_headerTable = new ProfileTableView(false, header);
    m_headerTable->setObjectName(QStringLiteral("HeaderInfoTableView"));
    m_headerTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_headerTable->setModel(m_headerModel);
    // The table asks for the height of all its rows, which is why it can do without a vertical
    // scroll bar.
    m_headerTable->setFitToContents(true);
    // One entry for each of the header model's four columns. The value column takes what is left:
    // in a table 400 wide with labels of 90, that is 400 - 32 - 90 - 50 = 228, the width its text
    // wraps at.
    setColumns(m_headerTable, {{QHeaderView::Fixed, 32},
                               {QHeaderView::ResizeToContents, 0},
                               {QHeaderView::Fixed, 50},
                               {QHeaderView::Stretch, 0}});
    setTransparent(m_headerTable, Qt::transparent);

    // A row span of -1 reaches to the bottom of the grid, so the avatar column stands beside all
    // the rows on the right.
    grid->addLayout(avatarColumn, 0, 0, -1, 1, Qt::AlignHCenter);
    grid->addWidget(m_nameLabel, 0, 1);
    grid->addLayout(statusRow, 1, 1);
    // The grid has no vertical spacing, so this item alone separates the status line from the
    // table.
    grid->addItem(new QSpacerItem(1, 16, QSizePolicy::Minimum, QSizePolicy::Minimum), 2, 1);
    grid->addWidget(m_headerTable, 3, 1);

    m_detailsModel = new ProfileDetailsModel(talk, accounts, this);
    m_detailsModel->setObjectName(QStringLiteral("ProfileDetailsModel"));
    m_detailsTable = new ProfileTableView(true, this);
    m_detailsTable->setObjectName(QStringLiteral("DetailedInfoTableView"));
    m_detailsTable->setExtraViewportMargins(QMargins(40, 10, 0, 0));
    m_detailsTable->setModel(m_detailsModel);
    // Columns 4 and 5 are narrow click targets, which detailsCellClicked() treats as edit and
    // remove.
    setColumns(m_detailsTable, {{QHeaderView::Fixed, 32},
                                {QHeaderView::ResizeToContents, 0},
                                {QHeaderView::Fixed, 50},
                                {QHeaderView::Stretch, 0},
                                {QHeaderView::Fixed, 20},
                                {QHeaderView::Fixed, 20}});
    m_detailsTable->setAutoFillBackground(true);
    setTransparent(m_detailsTable, Qt::white);
    connect(m_detailsTable, &ProfileTableView::addNewRowClicked, this, &ProfileWidget::addRowClicked);
    connect(m_detailsTable, &ProfileTableView::phoneNumberClicked, this, &ProfileWidget::placeCall);
    connect(m_detailsTable, &QAbstractItemView::clicked, this, &ProfileWidget::detailsCellClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addWidget(m_detailsTable);
}

void ProfileWidget::setJid(const QString& jid)
{
    // Any other JID keeps the shown user, and asks the service for no profile.
    if (!talk::isServiceJid(jid) || talk::isConferenceJid(jid) || talk::isPhoneNumberJid(jid))
        return;
    for (AbstractProfileModel* model : {static_cast<AbstractProfileModel*>(m_headerModel),
                                        static_cast<AbstractProfileModel*>(m_detailsModel)}) {
        // A model already on this user is left alone, so a repeated call does not rebuild its
        // rows. Otherwise the JID is set before the refresh, because the header model's populate()
        // reads it back through jid().
        if (model->jid() != jid) {
            model->setJid(jid);
            model->refresh(jid);
        }
    }
    // The viewer's own name cannot be changed here, and there is no chat with oneself.
    m_nameLabel->setReadOnly(m_headerModel->isOwnProfile());
    m_chatButton->setVisible(!m_detailsModel->isOwnProfile());
    // Contacts in the roster are skipped; for anyone else the profile is requested and kept in
    // memory. This is decided on each accepted call, even for the user already shown.
    if (!m_headerModel->isOwnProfile() && m_talk && !m_talk->isInRoster(jid) && m_accounts)
        m_accounts->downloadProfiles({jid}, AccountsController::StoringStrategy(AccountsController::StoreInMemory) | AccountsController::ForceAccounts);
    // Has to come after the models are switched, because it takes the JID from the header model.
    updatePresence();
    m_detailsTable->scrollToTop();
}

void ProfileWidget::setViewType(int viewType)
{
    for (AbstractProfileModel* model : {static_cast<AbstractProfileModel*>(m_headerModel),
                                        static_cast<AbstractProfileModel*>(m_detailsModel)}) {
        if (model->viewType() != viewType) {
            model->setViewType(viewType);
            // Reloads for the user the model already has, so the view type can change without
            // another setJid().
            model->refresh(model->jid());
        }
    }
}

// Runs on avatarChanged(), which the header model emits once all the options are filled in. The
// avatar widget has a fixed size policy, so it is resized here to match each new pixmap.
void ProfileWidget::updateAvatar()
{
    const AvatarPixmapOptions options = m_headerModel->avatarOptions();
    const QPixmap pixmap = makeAvatarPixmap(options);
    m_avatar->setAvatar(pixmap);
    m_avatar->setFixedSize(Util::logicalSize(pixmap));
    m_nameLabel->setText(options.displayName);
    m_nameLabel->setPlaceholderText(options.displayName);
}

// Draws the small presence icon and sets the status text. Each service may be null; the options it
// would have supplied then keep their defaults.
void ProfileWidget::updatePresence()
{
    const QString jid = m_headerModel->jid();
    Factory* factory = Factory::instance();
    if (factory)
        m_statusText->setText(factory->contactStatusText(jid));
    AvatarPixmapOptions options(32);
    if (m_accounts)
        options.account = m_accounts->account(jid);
    const bool own = m_headerModel->isOwnProfile();
    // The viewer's own status comes from the login state, not from the lookup by JID used for
    // contacts.
    if (m_statusController)
        options.presence = own ? m_statusController->loggedUserStatus() : m_statusController->status(jid);
    if (factory)
        options.displayName = factory->conversationDisplayName(jid);
    if (m_talk) {
        options.isBlocked = m_talk->isBlocked(jid);
        // Someone outside the roster counts as pending, as does a roster entry still waiting; the
        // viewer never does. Testing the roster first means rosterItem() is asked only about a JID
        // that is in it.
        options.isPending = !own && (!m_talk->isInRoster(jid) || m_talk->rosterItem(jid).isPending());
    }
    const QPixmap presence = makePresencePixmap(options);
    m_presenceIcon->setPixmap(presence);
    m_presenceIcon->setFixedSize(Util::logicalSize(presence));
}

void ProfileWidget::addRowClicked(const QModelIndex& index)
{
    // Read before the insertion, after which this row number is meant for the new edit row.
    const int kind = index.data(AbstractProfileModel::EditorKindRole).toInt();
    m_detailsModel->insertEditRow(index.row(), kind);
    // Making the cell current opens its editor, since the table has all edit triggers enabled. The
    // index is fetched again because a plain QModelIndex is not updated when rows are inserted.
    m_detailsTable->setCurrentIndex(m_detailsModel->index(index.row(), index.column()));
}

void ProfileWidget::detailsCellClicked(const QModelIndex& index)
{
    // Rows that are not the viewer's to edit ignore clicks in the edit and remove columns.
    if (!index.data(AbstractProfileModel::EditableRole).toBool())
        return;
    if (index.column() == 4) {
        // The editing state must be set before the value cell in column 3 becomes current: the
        // delegate checks it when opening a widget and would otherwise show the read-only viewer.
        m_detailsModel->setEditing(index.row());
        m_detailsTable->setCurrentIndex(m_detailsModel->index(index.row(), 3));
    } else if (index.column() == 5) {
        m_detailsModel->removeEditRow(index.row());
    }
}

void ProfileWidget::showAvatarPopup()
{
    // A copy, so the larger size does not reach the header model. The avatar is drawn anew at 350
    // instead of being scaled up from 186.
    AvatarPixmapOptions options = m_headerModel->avatarOptions();
    options.size = 350;
    const QPixmap pixmap = makeAvatarPixmap(options);
    auto* popup = new AvatarPopup(this);
    popup->setPixmap(pixmap);
    popup->setFixedSize(Util::logicalSize(pixmap));
    // Centres the popup on the avatar in screen coordinates: over an avatar centred at (500, 400),
    // a popup of 350 by 350 starts near (325, 225).
    QRect area(QPoint(), popup->size());
    area.moveCenter(m_avatar->mapToGlobal(m_avatar->contentsRect().center()));
    popup->move(area.topLeft());
    popup->show();
    popup->setFocus(Qt::OtherFocusReason);
}

bool ProfileWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Releasing any mouse button opens the popup. The event is not consumed, so the avatar still
    // receives it.
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease)
        showAvatarPopup();
    return QWidget::eventFilter(watched, event);
}

bool ProfileWidget::event(QEvent* event)
{
    // Polish arrives before the widget is first shown and gives it its initial colours; the scheme
    // event repeats the work when the scheme changes later.
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType)
        applyColorScheme();
    return QWidget::event(event);
}

void ProfileWidget::applyColorScheme()
{
    auto* appStyle = qobject_cast<ApplicationStyle*>(style());
    // The colour schemes belong to ApplicationStyle, so under another style the widget keeps the
    // colours it has.
    if (!appStyle)
        return;
    const ApplicationStyle::ColorScheme scheme = appStyle->colorScheme();
    const QColor foreground = ApplicationStyle::colorSchemeColor(scheme, foregroundRole());
    WidgetUtils::setBackgroundColor(this, ApplicationStyle::colorSchemeColor(scheme, backgroundRole()));
    WidgetUtils::setForegroundColor(this, foreground);
    // Misty gets the black pencil and chat text in the scheme's foreground; other schemes get the
    // grey pencil and white text.
    const bool misty = scheme == ApplicationStyle::Misty;
    m_nameLabel->setEditButtonIcon(QIcon(misty ? QStringLiteral(":/nuvv_gui/chat_v2/resources/pencil_black.svg")
                                               : QStringLiteral(":/nuvv_gui/chat_v2/resources/pencil_grey.svg")));
    WidgetUtils::setBackgroundColor(m_nameLabel, ApplicationStyle::colorSchemeColor(scheme, QPalette::Highlight));
    m_chatButton->setTextColor(misty ? foreground : QColor(Qt::white));
    WidgetUtils::setBackgroundColor(m_avatar, foreground);
    // Only the header table is given a text colour here; the details table keeps the white
    // background set in the constructor.
    WidgetUtils::setTextColor(m_headerTable, foreground);
}
