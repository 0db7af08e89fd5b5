#include "contactinfoheaderwidget.h"

#include "chatsearchmessageswidget.h"
#include "participantsview.h"
#include "profile/avatarwidget.h"

#include "backend/feather.h"
#include "util/fonts.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/colorschemeevent.h"
#include "widgets/editablelabel.h"
#include "widgets/elidedlabel.h"
#include "widgets/searchlineedit.h"
#include "widgets/widgetutils.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QColor followupColor("#FD8224");
const QColor subtitleColor("#868686");
const QSize actionIconSize(20, 20);
constexpr int narrowCallWidth = 42;
constexpr int wideCallWidth = 56;
constexpr int popupOffset = 4;

// The icon of a scheme: the "_black" variant on the light scheme.
QIcon schemeIcon(const QString& plainPath, ApplicationStyle::ColorScheme scheme)
{
    if (scheme != ApplicationStyle::Misty)
        return QIcon(plainPath);
    QString path = plainPath;
    return QIcon(path.replace(QLatin1String(".svg"), QLatin1String("_black.svg")));
}

const QString starNormal = QStringLiteral(":/nuvv_gui/chat_v2/resources/star_normal.svg");
const QString starChecked = QStringLiteral(":/nuvv_gui/chat_v2/resources/star_checked.svg");
const QString followupNormal = QStringLiteral(":/nuvv_gui/chat_v2/resources/follow_up_normal.svg");
const QString followupChecked = QStringLiteral(":/nuvv_gui/chat_v2/resources/follow_up_checked.svg");
const QString collapseIndicator = QStringLiteral(":/nuvv_widgets/resources/collapse_indicator.svg");
const QString expandIndicator = QStringLiteral(":/nuvv_widgets/resources/expand_indicator.svg");
const QString pencilGrey = QStringLiteral(":/nuvv_gui/chat_v2/resources/pencil_grey.svg");
const QString pencilBlack = QStringLiteral(":/nuvv_gui/chat_v2/resources/pencil_black.svg");
const QString audioIcon = QStringLiteral(":/nuvv_gui/chat_v2/resources/audio_call.svg");

Button* createActionButton(const QIcon& icon, Button::ColorType colour, const QString& name, QWidget* parent)
{
    auto* button = new Button(icon, colour, parent);
    button->setObjectName(name);
    button->setIconSize(actionIconSize);
    return button;
}

Button* createTextButton(const QString& text, const QIcon& icon, Button::ColorType colour, const QString& name,
                         QWidget* parent)
{
    auto* button = new Button(text, colour, parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(actionIconSize);
    return button;
}

void setCheckedIcons(Button* button, const QIcon& normal, const QIcon& checked, bool disabledToo)
{
    button->setIcon(normal);
    button->setIcon(Button::Pressed, checked);
    button->setIcon(Button::CheckedHover, checked);
    if (disabledToo)
        button->setIcon(Button::CheckedDisabled, checked);
}

} // namespace

ContactInfoHeaderWidget::ContactInfoHeaderWidget(QWidget* parent)
    : QWidget(parent)
    , m_topRow(new QWidget(this))
    , m_avatar(new AvatarWidget(m_topRow))
    , m_title(new EditableLabel(m_topRow))
    , m_subtitle(new ElidedLabel(m_topRow))
    , m_followupButton(new Button(tr("Follow up"), Button::Grey, m_topRow))
    , m_favoriteButton(new Button(QIcon(starNormal), m_topRow))
    , m_featherLabel(new QLabel(m_topRow))
    , m_participantsView(new ParticipantsView(this))
    , m_separator(WidgetUtils::createHorizontalLine(
          ApplicationStyle::colorSchemeColor(ApplicationStyle::Onyx, QPalette::Highlight), this, 2))
    , m_actionBar(new QWidget(this))
    , m_searchWidget(new ChatSearchMessagesWidget(this))
    , m_videoButton(createActionButton(QIcon(QStringLiteral(":/nuvv_gui/chat_v2/resources/video_call.svg")),
                                       Button::Green, QStringLiteral("videoButton"), m_actionBar))
    , m_audioButton(createActionButton(QIcon(audioIcon), Button::Green, QStringLiteral("audioButton"), m_actionBar))
    , m_addPeopleButton(createActionButton(QIcon(QStringLiteral(":/nuvv_gui/chat_v2/resources/group.svg")),
                                           Button::Blue, QStringLiteral("addPeopleButton"), m_actionBar))
    , m_goPrivateButton(createTextButton(tr("Go private"),
                                         QIcon(QStringLiteral(":/nuvv_gui/chat_v2/resources/go_private.svg")),
                                         Button::Purple, QStringLiteral("goPrivateButton"), m_actionBar))
    , m_menuButton(new Button(tr("OPTIONS"), Button::Grey, m_actionBar))
    , m_joinCallButton(createTextButton(tr("Join Call"), QIcon(audioIcon), Button::Green,
                                        QStringLiteral("joinCallButton"), m_actionBar))
    , m_expandButton(new Button(QIcon(collapseIndicator), m_topRow))
{
    m_avatar->setClickable(false);
    m_featherLabel->setObjectName(QStringLiteral("featherLabel"));
    m_featherLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_featherLabel->hide();

    m_favoriteButton->setObjectName(QStringLiteral("favoriteButton"));
    m_favoriteButton->setCheckable(true);
    m_favoriteButton->setFlat(true);
    setCheckedIcons(m_favoriteButton, QIcon(starNormal), QIcon(starChecked), false);
    m_favoriteButton->setIconSize(QSize(15, 15));
    m_favoriteButton->setFixedSize(15, 15);

    m_expandButton->setObjectName(QStringLiteral("expandButton"));
    m_expandButton->setCheckable(true);
    m_expandButton->setChecked(true);
    m_expandButton->setFlat(true);
    setCheckedIcons(m_expandButton, QIcon(collapseIndicator), QIcon(expandIndicator), false);
    m_expandButton->setIconSize(QSize(8, 8));
    m_expandButton->setFixedSize(8, 8);

    m_title->setFont(Fonts::bold9());
    m_title->setMaxLength(100);
    m_title->setShowsOthersName(true);
    m_subtitle->setFont(Fonts::normal8());

    m_followupButton->setObjectName(QStringLiteral("followupButton"));
    m_followupButton->setCheckable(true);
    m_followupButton->setFlat(true);
    setCheckedIcons(m_followupButton, QIcon(followupNormal), QIcon(followupChecked), true);
    m_followupButton->setIconSize(actionIconSize);

    m_audioButton->setFixedWidth(narrowCallWidth);
    m_videoButton->setFixedWidth(narrowCallWidth);
    m_addPeopleButton->setFixedWidth(narrowCallWidth);
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setMenuArrowVisible(true);
    m_menuButton->setFlat(true);
    m_menuButton->setFocusPolicy(Qt::NoFocus);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(5);
    titleRow->addWidget(m_favoriteButton, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_expandButton, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_title);
    auto* subtitleRow = new QHBoxLayout;
    subtitleRow->setSpacing(5);
    subtitleRow->addWidget(m_subtitle);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addLayout(titleRow);
    texts->addLayout(subtitleRow);

    auto* topLayout = new QHBoxLayout(m_topRow);
    topLayout->setContentsMargins(8, 8, 8, 8);
    topLayout->setSpacing(5);
    topLayout->addWidget(m_avatar);
    topLayout->addWidget(m_featherLabel);
    topLayout->addLayout(texts);
    topLayout->addWidget(m_followupButton);

    m_separator->hide();

    m_actionBar->setAutoFillBackground(true);
    auto* actions = new QHBoxLayout(m_actionBar);
    actions->setContentsMargins(2, 2, 2, 2);
    actions->setSpacing(2);
    actions->addWidget(m_audioButton);
    actions->addWidget(m_videoButton);
    actions->addWidget(m_joinCallButton);
    actions->addWidget(m_addPeopleButton);
    actions->addWidget(m_goPrivateButton);
    actions->addStretch(10);
    actions->addWidget(m_menuButton);

    m_searchWidget->hide();
    m_searchWidget->lineEdit()->setMaxLength(100);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topRow);
    layout->addWidget(m_separator);
    layout->addWidget(m_participantsView);
    layout->addWidget(m_actionBar);
    layout->addWidget(m_searchWidget);

    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    connect(m_audioButton, &Button::clicked, this,
            [this] { emit audioCallClicked(globalRectBelow(m_audioButton, popupOffset)); });
    connect(m_audioButton, &Button::menuClicked, this,
            [this] { emit audioCallMenuClicked(globalRectBelow(m_audioButton, popupOffset)); });
    connect(m_videoButton, &Button::clicked, this, &ContactInfoHeaderWidget::videoCallClicked);
    connect(m_joinCallButton, &Button::clicked, this, &ContactInfoHeaderWidget::joinCallClicked);
    connect(m_avatar, &AvatarWidget::clicked, this, [this] {
        if (m_avatar->isClickable())
            emit avatarClicked();
    });
    connect(m_addPeopleButton, &Button::clicked, this,
            [this] { emit addPeopleClicked(globalRectBelow(m_addPeopleButton, 0)); });
    connect(m_menuButton, &Button::clicked, this, [this] { emit menuClicked(globalRectBelow(m_menuButton, popupOffset)); });
    connect(m_menuButton, &Button::menuClicked, this, &ContactInfoHeaderWidget::menuClicked);
    connect(m_followupButton, &Button::toggled, this, [this](bool toggled) {
        applyHighlight();
        emit followupToggled(toggled);
    });
    connect(m_favoriteButton, &Button::toggled, this, &ContactInfoHeaderWidget::favoriteToggled);
    connect(m_title, &EditableLabel::editingFinished, this, &ContactInfoHeaderWidget::titleEditingFinished);
    connect(m_goPrivateButton, &Button::clicked, this, &ContactInfoHeaderWidget::goPrivateClicked);
    connect(m_expandButton, &Button::toggled, this, &ContactInfoHeaderWidget::setParticipantsShown);
    connect(m_searchWidget, &ChatSearchMessagesWidget::closeClicked, this, &ContactInfoHeaderWidget::closeSearch);

    auto* findAction = new QAction(this);
    findAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_F));
    connect(findAction, &QAction::triggered, this, &ContactInfoHeaderWidget::openSearch);
    addAction(findAction);
}

ParticipantsView* ContactInfoHeaderWidget::participantsView() const
{
    return m_participantsView;
}

ChatSearchMessagesWidget* ContactInfoHeaderWidget::searchWidget() const
{
    return m_searchWidget;
}

void ContactInfoHeaderWidget::setAvatar(const QPixmap& pixmap)
{
    m_avatar->setAvatar(pixmap);
}

void ContactInfoHeaderWidget::setAvatarClickable(bool clickable)
{
    m_avatar->setClickable(clickable);
}

void ContactInfoHeaderWidget::setFeather(const Backend::Feather& feather)
{
    WidgetUtils::setLabelPixmap(m_featherLabel, feather.pixmap(4));
    m_featherLabel->setToolTip(feather.text());
    m_featherLabel->setVisible(feather.isValid());
}

void ContactInfoHeaderWidget::setFavorite(bool favorite)
{
    const QSignalBlocker blocker(m_favoriteButton);
    m_favoriteButton->setChecked(favorite);
}

void ContactInfoHeaderWidget::setFollowup(bool followup)
{
    {
        const QSignalBlocker blocker(m_followupButton);
        m_followupButton->setChecked(followup);
    }
    applyHighlight();
}

void ContactInfoHeaderWidget::setTitle(const QString& title)
{
    m_title->setText(title);
}

void ContactInfoHeaderWidget::setTitlePlaceholder(const QString& placeholder)
{
    m_title->setPlaceholderText(placeholder);
}

QString ContactInfoHeaderWidget::titlePlaceholder() const
{
    return m_title->placeholderText();
}

void ContactInfoHeaderWidget::setTitleReadOnly(bool readOnly)
{
    m_title->setReadOnly(readOnly);
}

void ContactInfoHeaderWidget::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
}

QString ContactInfoHeaderWidget::subtitle() const
{
    return m_subtitle->text();
}

QFont ContactInfoHeaderWidget::subtitleFont() const
{
    return m_subtitle->font();
}

void ContactInfoHeaderWidget::setSubtitleFont(const QFont& font)
{
    m_subtitle->setFont(font);
}

void ContactInfoHeaderWidget::setSubtitleVisible(bool visible)
{
    m_subtitle->setVisible(visible);
}

QList<QPair<int, Button*>> ContactInfoHeaderWidget::elementButtons() const
{
    return {{VideoCall, m_videoButton},   {AudioCall, m_audioButton},   {AddPeople, m_addPeopleButton},
            {GoPrivate, m_goPrivateButton}, {Followup, m_followupButton}, {Favorite, m_favoriteButton},
            {JoinCall, m_joinCallButton}, {Options, m_menuButton},      {Expand, m_expandButton}};
}

void ContactInfoHeaderWidget::setVisibleElements(int mask)
{
    if (mask == 0) {
        for (QWidget* widget : {static_cast<QWidget*>(m_actionBar), static_cast<QWidget*>(m_followupButton),
                                static_cast<QWidget*>(m_favoriteButton), static_cast<QWidget*>(m_expandButton),
                                static_cast<QWidget*>(m_participantsView), m_separator})
            widget->hide();
    } else {
        for (const auto& element : elementButtons())
            element.second->setVisible(mask & element.first);
        const bool audioMenu = (mask & AudioCall) && (mask & AudioCallMenu);
        m_audioButton->setMenuArrowVisible(audioMenu);
        m_audioButton->setFixedWidth(audioMenu ? wideCallWidth : narrowCallWidth);
        // Without its expand button a group's list stays folded away.
        setParticipantsShown(m_expandButton->isChecked() && m_expandButton->isVisibleTo(this));
        m_actionBar->setVisible(mask != Followup && !m_searchWidget->isVisibleTo(this));
    }
    m_visibleElements = mask;
}

void ContactInfoHeaderWidget::setElementsEnabled(int mask, bool enabled)
{
    for (const auto& element : elementButtons()) {
        if (mask & element.first)
            element.second->setEnabled(enabled);
    }
}

void ContactInfoHeaderWidget::setSearchVisible(bool visible)
{
    if (visible)
        openSearch();
    else
        closeSearch();
}

void ContactInfoHeaderWidget::setParticipantsShown(bool shown)
{
    m_participantsView->setVisible(shown);
    m_separator->setVisible(shown);
}

void ContactInfoHeaderWidget::openSearch()
{
    m_searchWidget->lineEdit()->clear();
    m_actionBar->hide();
    m_searchWidget->show();
    m_searchWidget->setFocus(Qt::OtherFocusReason);
}

void ContactInfoHeaderWidget::closeSearch()
{
    SearchLineEdit* field = m_searchWidget->lineEdit();
    field->clear();
    m_actionBar->setVisible(m_visibleElements != 0 && m_visibleElements != Followup);
    m_searchWidget->hide();
    // The page's search is connected to the field and now runs with the empty text.
    emit field->returnPressed();
}

QRect ContactInfoHeaderWidget::globalRectBelow(QWidget* widget, int offset) const
{
    return QRect(widget->mapToGlobal(QPoint(0, offset)), widget->size());
}

bool ContactInfoHeaderWidget::event(QEvent* event)
{
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType)
        applyColorScheme();
    return QWidget::event(event);
}

void ContactInfoHeaderWidget::applyHighlight()
{
    QColor background = QApplication::palette(this).color(backgroundRole());
    if (m_followupButton->isChecked())
        background = followupColor;
    else if (auto* appStyle = qobject_cast<ApplicationStyle*>(style()))
        background = ApplicationStyle::colorSchemeColor(appStyle->colorScheme(), backgroundRole());
    WidgetUtils::setBackgroundColor(this, background);
}

void ContactInfoHeaderWidget::applyColorScheme()
{
    auto* appStyle = qobject_cast<ApplicationStyle*>(style());
    if (!appStyle)
        return;
    const ApplicationStyle::ColorScheme scheme = appStyle->colorScheme();
    const bool misty = scheme == ApplicationStyle::Misty;
    const QColor highlight = ApplicationStyle::colorSchemeColor(scheme, QPalette::Highlight);
    const QColor foreground = ApplicationStyle::colorSchemeColor(scheme, foregroundRole());

    applyHighlight();
    WidgetUtils::setForegroundColor(this, foreground);
    m_title->setEditButtonIcon(QIcon(misty ? pencilBlack : pencilGrey));
    WidgetUtils::setBackgroundColor(m_title, highlight);
    WidgetUtils::setForegroundColor(m_subtitle, subtitleColor);
    WidgetUtils::setBackgroundColor(m_subtitle, highlight);
    WidgetUtils::setBackgroundColor(m_separator, highlight);
    WidgetUtils::setBackgroundColor(m_actionBar, highlight);
    m_followupButton->setTextColor(foreground);
    m_menuButton->setTextColor(foreground);
    m_menuButton->setHandCursorEnabled(!misty);
    setCheckedIcons(m_followupButton, schemeIcon(followupNormal, scheme), schemeIcon(followupChecked, scheme), true);
    setCheckedIcons(m_favoriteButton, schemeIcon(starNormal, scheme), QIcon(starChecked), false);
    setCheckedIcons(m_expandButton, schemeIcon(collapseIndicator, scheme), schemeIcon(expandIndicator, scheme), false);
}
