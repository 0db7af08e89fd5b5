#include "editprofile/editprofilesettingspage.h"

#include "accountscontroller.h"
#include "editprofile/editprofileform.h"
#include "editprofile/languagepicker.h"
#include "editprofile/privacycombobox.h"
#include "editprofile/profilephonewidget.h"
#include "editprofile/timezonecombobox.h"
#include "factory.h"
#include "phoneentry/countrycombobox.h"
#include "phoneentry/countrycomboboxitemdelegate.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "profile/avatarwidget.h"
#include "util/clock.h"
#include "util/fonts.h"
#include "widgets/applicationcolorschemepicker.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"
#include "widgets/namevalidator.h"
#include "widgets/plaintextedit.h"
#include "widgets/tooltip.h"
#include "widgets/widgetutils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

using PrivacyType = Backend::OwnAccount::PrivacyType;
using PrivateSettings = Backend::OwnAccount::PrivateSettings;

namespace {

// Dynamic property marking the inputs that updateCompletionPercent() counts. Widgets without it,
// such as the gender and privacy boxes, leave the percentage alone.
const char* const countableProperty = "nuvv_countable_field";
const QColor lineColour(QStringLiteral("#E9E9E9"));

void markCountable(QWidget* widget)
{
    widget->setProperty(countableProperty, true);
}

// The fixed width lines up the captions of the field grid and the website grid, which are separate
// layouts and do not share column widths.
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(140);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::bold10());
    return label;
}

// The item of a date box whose number is `value`, else the first.
void selectNumber(QComboBox* box, int value)
{
    // The change handlers of the date boxes set m_dateTouched and m_yearTouched, so loading has to
    // stay silent or it would pass for a choice by the user. A missing number gives -1 from
    // findData(), which qMax turns into the first item: a year before 1900 shows as 1900.
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(qMax(0, box->findData(value, Qt::UserRole)));
}

bool isPrivacyChoice(Backend::OwnAccount::PrivacyType type)
{
    return type == Backend::OwnAccount::PUBLIC || type == Backend::OwnAccount::PRIVATE
           || type == Backend::OwnAccount::FRIENDS;
}

// A box without a current item yields an invalid QVariant, for which toInt() sets ok to false.
// birthday() uses this to tell a missing choice from a number.
int numberOf(const QComboBox* box, bool* ok)
{
    return box->currentData(Qt::UserRole).toInt(ok);
}

QLocale formLocale()
{
    Factory* factory = Factory::instance();
    return factory ? factory->locale() : QLocale();
}

} // namespace

// The controller may be null. The page is then still built, but it offers no languages, adds no
// phone rows and skips the comparisons with the stored account.
EditProfileSettingsPage::EditProfileSettingsPage(AccountsController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("EditProfileSettingsPage"));
    setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(this, Qt::white);
    // First, as the inputs below mark the page modified through it.
    m_saveButton = new Button(tr("Save"), Button::Green, this);
    m_saveButton->setObjectName(QStringLiteral("saveBtn"));
    connect(m_saveButton, &Button::clicked, this, &EditProfileSettingsPage::saveChanges);

    // Created without a parent, as QScrollArea::setWidget() below takes ownership of it.
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setSpacing(0);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(buildCompletionBlock());
    contentLayout->addWidget(WidgetUtils::createHorizontalLine(lineColour, content, 2));
    contentLayout->addWidget(buildColorSchemeRow());
    contentLayout->addWidget(WidgetUtils::createHorizontalLine(lineColour, content, 2));

    auto* personal = new QWidget(content);
    auto* personalLayout = new QVBoxLayout(personal);
    personalLayout->setSpacing(12);
    personalLayout->setContentsMargins(20, 20, 20, 20);
    personalLayout->addWidget(boldLabel(tr("Personal information"), personal));
    auto* grid = new QGridLayout;
    // The grid belongs to no widget while it is being filled, so its inputs start as children of
    // the page. The addLayout() call below moves them under the personal block, and findChildren()
    // on the page still reaches them there.
    buildFieldGrid(grid);
    personalLayout->addLayout(grid);
    // Phone rows come and go in a layout of their own, so the grids above and below keep their row
    // numbers. The button that adds a row is the first thing in the website grid and so stays
    // right under the list.
    m_phoneList = new QVBoxLayout;
    m_phoneList->setContentsMargins(0, 10, 0, 10);
    m_phoneList->setSpacing(10);
    personalLayout->addLayout(m_phoneList);
    personalLayout->addWidget(buildWebsiteGrid());
    contentLayout->addWidget(personal);
    contentLayout->addStretch(1);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidget(content);
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    // fails() emits this signal for the field that stopped a save; the field may be scrolled out
    // of sight, so it is brought into view with a margin of 50 pixels.
    connect(this, &EditProfileSettingsPage::validationFailed, this,
            [this](QWidget* widget) { m_scrollArea->ensureWidgetVisible(widget, 50, 50); });

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(0);
    bottom->setContentsMargins(165, 20, 20, 20);
    bottom->addStretch();
    bottom->addWidget(m_saveButton);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // With all the stretch on the scroll area, the Save row keeps its height at the bottom and
    // does not scroll with the form.
    layout->addWidget(m_scrollArea, 10);
    layout->addWidget(WidgetUtils::createHorizontalLine(lineColour, this, 2));
    layout->addLayout(bottom);

    if (m_controller) {
        // Covers later changes of the picture. The one to show at first is not fetched here and
        // has to come in through setOwnAvatarPixmap().
        connect(m_controller, &AccountsController::ownAvatarChanged, this,
                [this] { setOwnAvatarPixmap(m_controller->ownAvatarPixmap(64)); });
        connect(m_controller, &AccountsController::languagesInfoChanged, this,
                [this] { m_languagePicker->setLanguages(m_controller->languages()); });
        // A page made after the list arrived offers it at once.
        m_languagePicker->setLanguages(m_controller->languages());
    }
    // Fills the day box, which buildFieldGrid() leaves empty. The month and year boxes stand at
    // January 1900 by now, so 31 days are offered and day 1 is selected.
    updateDaysInMonth();
}

QWidget* EditProfileSettingsPage::buildCompletionBlock()
{
    auto* block = new QWidget;
    block->setFixedHeight(82);
    auto* layout = new QVBoxLayout(block);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(boldLabel(tr("Profile completion"), block));
    header->addStretch();
    m_completionLabel = boldLabel(QString(), block);
    m_completionLabel->setObjectName(QStringLiteral("completionLabel"));
    header->addWidget(m_completionLabel);
    layout->addLayout(header);
    m_completion = new QProgressBar(block);
    m_completion->setFixedHeight(14);
    m_completion->setTextVisible(false);
    m_completion->setRange(0, 100);
    // A new QProgressBar holds -1, one below its minimum, so even a first result of 0 is a change
    // and fills the label.
    connect(m_completion, &QProgressBar::valueChanged, this,
            [this](int value) { m_completionLabel->setText(tr("%1%").arg(value)); });
    layout->addWidget(m_completion);
    return block;
}

QWidget* EditProfileSettingsPage::buildColorSchemeRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(boldLabel(tr("Dashboard color"), row));
    m_colorSchemePicker = new ApplicationColorSchemePicker(row);
    m_colorSchemePicker->setFixedHeight(EditProfileForm::inputHeight);
    // A colour choice is passed on at once and does not enable Save, unlike the other inputs of
    // the page.
    connect(m_colorSchemePicker, &ApplicationColorSchemePicker::colorSchemeChanged, this,
            &EditProfileSettingsPage::colorSchemeChanged);
    layout->addWidget(m_colorSchemePicker);
    layout->addStretch(10);
    return row;
}

QLineEdit* EditProfileSettingsPage::addLineEdit(int maxLength)
{
    auto* edit = new QLineEdit(this);
    edit->setMaxLength(maxLength);
    edit->setFixedHeight(EditProfileForm::inputHeight);
    EditProfileForm::setInputBackground(edit);
    markCountable(edit);
    // textEdited is emitted for the user's typing but not for setText(), so the setters can load a
    // field without marking the page modified.
    connect(edit, &QLineEdit::textEdited, this, [this] { setModified(true); });
    return edit;
}

QComboBox* EditProfileSettingsPage::addDateBox(const QString& name)
{
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    markCountable(box);
    box->installEventFilter(this);
    // StrongFocus excludes focus by wheel. Otherwise a wheel turn could focus the box first and
    // then count as a deliberate choice in eventFilter().
    box->setFocusPolicy(Qt::StrongFocus);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->setProperty("nuvv_plain", true);
    box->setProperty("_q_respect_max_visible_items", true);
    EditProfileForm::setInputBackground(box);
    box->setFixedHeight(EditProfileForm::inputHeight);
    EditProfileForm::setNarrow(box);
    return box;
}

PrivacyComboBox* EditProfileSettingsPage::addPrivacyBox(PrivateSettings key)
{
    auto* box = new PrivacyComboBox(this);
    box->setObjectName(QStringLiteral("privacy_%1").arg(int(key)));
    EditProfileForm::setUpPrivacyBox(box, this);
    // The map serves both directions: setPrivacySettings() walks it to load each box, and
    // updatePrivacySettings() looks up which setting the box that sent the signal stands for.
    m_privacyKeys.insert(box, key);
    connect(box, &PrivacyComboBox::currentPrivacyChanged, this, &EditProfileSettingsPage::updatePrivacySettings);
    return box;
}

QLabel* EditProfileSettingsPage::addValueLabel()
{
    auto* label = boldLabel(QString(), this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFixedHeight(EditProfileForm::inputHeight);
    return label;
}

QLabel* EditProfileSettingsPage::addMandatoryNote()
{
    auto* note = new QLabel(tr("Mandatory field"), this);
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    WidgetUtils::setForegroundColor(note, QColor(QStringLiteral("#9E9FA3")));
    return note;
}

void EditProfileSettingsPage::buildFieldGrid(QGridLayout* grid)
{
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // buildWebsiteGrid() uses the same minimum width and spacing for its privacy column, which
    // keeps the inputs of both grids in line.
    grid->setColumnMinimumWidth(2, 70);
    int row = 0;
    // Places caption, input and privacy box in columns 0, 1 and 2 and moves on to the next row. An
    // empty caption leaves column 0 free, for rows that continue the one above, such as the
    // mandatory notes.
    auto addRow = [&](const QString& caption, QWidget* input, QWidget* privacy = nullptr) {
        if (!caption.isEmpty())
            grid->addWidget(captionLabel(caption, this), row, 0);
        if (input)
            grid->addWidget(input, row, 1);
        if (privacy)
            grid->addWidget(privacy, row, 2);
        ++row;
    };

    m_userNameLabel = boldLabel(QString(), this);
    m_userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
    m_userNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    addRow(tr("ZubbApp"), m_userNameLabel);

    auto* avatar = new AvatarWidget(this);
    m_avatar = avatar;
    avatar->setFixedSize(64, 64);
    avatar->setToolTip(tr("Click to change the profile picture"));
    avatar->setOverlayPixmap(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/photo.svg")).pixmap(QSize(28, 19)));
    // A click can land on the picture or on the overlay drawn over it; both open the same dialog.
    connect(avatar, &AvatarWidget::clicked, this, &EditProfileSettingsPage::showAvatarDialog);
    connect(avatar, &AvatarWidget::overlayClicked, this, &EditProfileSettingsPage::showAvatarDialog);
    addRow(tr("Avatar"), avatar);

    auto addNameEdit = [&](const QString& name, const QString& caption, const QString& message) {
        QLineEdit* edit = addLineEdit(40);
        edit->setObjectName(name);
        auto* validator = new NameValidator(edit);
        edit->setValidator(validator);
        // Routes key presses through eventFilter(), which offers them to
        // NameValidator::typeFirstLetterCapital() before the edit sees them.
        edit->installEventFilter(this);
        // The edit and the message are captured by value, because the handler runs long after
        // addNameEdit has returned.
        connect(validator, &NameValidator::stateChanged, this,
                [this, edit, message](QValidator::State state) { showNameFeedback(edit, message, state); });
        addRow(caption, edit);
        addRow(QString(), addMandatoryNote());
        return edit;
    };
    m_firstNameEdit = addNameEdit(QStringLiteral("firstNameEdit"), tr("First name"),
                                  tr("The first name cannot start with a digit or space\nand contains special "
                                     "characters, except\nexclamation mark ( ! ), hyphen ( - ), apostrophe ( ' )"));
    m_lastNameEdit = addNameEdit(QStringLiteral("lastNameEdit"), tr("Last name"),
                                 tr("The last name cannot start with a digit or space\nand contains special "
                                    "characters, except\nexclamation mark ( ! ), hyphen ( - ), apostrophe ( ' )"));

    auto* birthday = new QWidget(this);
    auto* birthdayLayout = new QHBoxLayout(birthday);
    birthdayLayout->setContentsMargins(0, 0, 0, 0);
    birthdayLayout->setSpacing(10);
    m_dayBox = addDateBox(QStringLiteral("dayBox"));
    m_monthBox = addDateBox(QStringLiteral("monthBox"));
    m_yearBox = addDateBox(QStringLiteral("yearBox"));
    const QLocale locale = formLocale();
    // The boxes are filled before their change handlers are connected below. Qt selects the first
    // item added to an empty box by itself, and a connected handler would record that as a date
    // the user touched.
    for (int month = 1; month <= 12; ++month)
        m_monthBox->addItem(locale.standaloneMonthName(month, QLocale::LongFormat), month);
    // The last year offered is the current one at the time the page is built.
    for (int year = 1900; year <= Clock::today().year(); ++year)
        m_yearBox->addItem(QString::number(year), year);
    birthdayLayout->addWidget(m_dayBox);
    birthdayLayout->addWidget(new QLabel(QStringLiteral("/"), birthday));
    birthdayLayout->addWidget(m_monthBox);
    birthdayLayout->addWidget(new QLabel(QStringLiteral("/"), birthday));
    birthdayLayout->addWidget(m_yearBox);
    m_birthdayPrivacy = addPrivacyBox(PrivateSettings::birthdayDayMonthSettings);
    addRow(tr("Birthday"), birthday, m_birthdayPrivacy);
    // The touched flags are set before the comparison because birthday() reads them: with an unset
    // birthday it would otherwise still return an empty value and the choice would go unnoticed.
    // Month and year go through updateDaysInMonth(), which rebuilds the day list silently and ends
    // in birthdayChanged(), so each choice is compared once.
    connect(m_dayBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        m_dateTouched = true;
        birthdayChanged();
    });
    connect(m_monthBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        m_dateTouched = true;
        updateDaysInMonth();
    });
    connect(m_yearBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        m_dateTouched = true;
        m_yearTouched = true;
        updateDaysInMonth();
    });

    m_yearCheck = new QCheckBox(tr("Show year of birth in profile"), this);
    m_yearCheck->setObjectName(QStringLiteral("yearCheck"));
    // The year has no privacy box of its own. Ticked, it takes the level of the birthday, for
    // example FRIENDS; unticked, it is PRIVATE. The code that sets the check box itself blocks its
    // signals, so this handler runs for the user's clicks.
    connect(m_yearCheck, &QCheckBox::stateChanged, this, [this](int state) {
        m_privacySettings.insert(PrivateSettings::birthdayYearSettings,
                                 state == Qt::Checked ? m_birthdayPrivacy->currentPrivacy() : Backend::OwnAccount::PRIVATE);
        setModified(true);
    });
    addRow(QString(), m_yearCheck);

    auto* ageRow = new QWidget(this);
    auto* ageLayout = new QHBoxLayout(ageRow);
    ageLayout->setContentsMargins(0, 0, 0, 0);
    ageLayout->setSpacing(10);
    // Stays empty until validate() finds the user too young; initialize() and the next passed age
    // check clear it again.
    m_ageLabel = new QLabel(ageRow);
    m_ageLabel->setObjectName(QStringLiteral("ageLabel"));
    m_ageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    WidgetUtils::setForegroundColor(m_ageLabel, Qt::red);
    ageLayout->addWidget(m_ageLabel, 10);
    ageLayout->addWidget(addMandatoryNote());
    // The privacy box in this row belongs to the gender, whose check boxes follow in the next row.
    addRow(QString(), ageRow, addPrivacyBox(PrivateSettings::genderSettings));

    auto* gender = new QWidget(this);
    auto* genderLayout = new QVBoxLayout(gender);
    genderLayout->setContentsMargins(0, 0, 0, 0);
    auto* female = new QCheckBox(Backend::Account::genderText(Backend::Account::Gender::FEMALE), gender);
    female->setObjectName(QStringLiteral("femaleBox"));
    auto* male = new QCheckBox(Backend::Account::genderText(Backend::Account::Gender::MALE), gender);
    male->setObjectName(QStringLiteral("maleBox"));
    genderLayout->addWidget(female);
    genderLayout->addWidget(male);
    // The exclusive group makes the two check boxes behave like radio buttons: ticking one clears
    // the other, and a click cannot untick the chosen one. The ids are the enum values, so
    // gender() can cast the checked id back and setGender() can find the button.
    m_genderGroup = new QButtonGroup(this);
    m_genderGroup->setExclusive(true);
    m_genderGroup->addButton(female, int(Backend::Account::Gender::FEMALE));
    m_genderGroup->addButton(male, int(Backend::Account::Gender::MALE));
    // buttonClicked comes from the user's clicks and not from setChecked(), so setGender() does
    // not mark the page modified.
    connect(m_genderGroup, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this,
            [this] { setModified(true); });
    addRow(tr("Gender"), gender);

    m_languagePicker = new LanguagePicker(this);
    markCountable(m_languagePicker);
    m_languagePicker->setFixedHeight(EditProfileForm::inputHeight);
    connect(m_languagePicker, &LanguagePicker::languagesChanged, this, [this] { setModified(true); });
    addRow(tr("Language"), m_languagePicker, addPrivacyBox(PrivateSettings::languageSettings));

    m_cityEdit = addLineEdit(250);
    m_cityEdit->setObjectName(QStringLiteral("cityEdit"));
    addRow(tr("City"), m_cityEdit, addPrivacyBox(PrivateSettings::citySettings));

    auto* place = new QWidget(this);
    auto* placeLayout = new QHBoxLayout(place);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    placeLayout->setSpacing(10);
    m_countryBox = new CountryComboBox(place);
    m_countryBox->setItemDelegate(new CountryComboBoxItemDelegate(m_countryBox));
    markCountable(m_countryBox);
    m_countryBox->installEventFilter(this);
    EditProfileForm::setInputBackground(m_countryBox);
    m_countryBox->setFixedHeight(EditProfileForm::inputHeight);
    EditProfileForm::setNarrow(m_countryBox);
    // This signal also comes when setCountryIsoCode() moves the selection, so countryChanged()
    // compares with the stored account before it marks the page.
    connect(m_countryBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &EditProfileSettingsPage::countryChanged);
    m_timezoneBox = new TimezoneComboBox(place);
    markCountable(m_timezoneBox);
    m_timezoneBox->installEventFilter(this);
    EditProfileForm::setInputBackground(m_timezoneBox);
    m_timezoneBox->setFixedHeight(EditProfileForm::inputHeight);
    EditProfileForm::setNarrow(m_timezoneBox);
    connect(m_timezoneBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &EditProfileSettingsPage::timezoneChanged);
    placeLayout->addWidget(m_countryBox);
    placeLayout->addWidget(captionLabel(tr("Timezone"), place));
    placeLayout->addWidget(m_timezoneBox);
    addRow(tr("Country"), place);

    m_aboutMeEdit = new PlainTextEdit(this);
    m_aboutMeEdit->setObjectName(QStringLiteral("aboutMeEdit"));
    m_aboutMeEdit->setMaxLength(180);
    m_aboutMeEdit->setContextMenuPolicy(Qt::NoContextMenu);
    m_aboutMeEdit->setProperty("nuvv_plain", true);
    markCountable(m_aboutMeEdit);
    EditProfileForm::setInputBackground(m_aboutMeEdit);
    m_aboutMeEdit->setFixedHeight(72);
    // The signal comes when the document's modified flag flips, not at every keystroke. After a
    // save the flag has to be cleared, as saveChanges() does, or further typing would not enable
    // Save again.
    connect(m_aboutMeEdit->document(), &QTextDocument::modificationChanged, this, [this](bool changed) {
        if (changed)
            setModified(true);
    });
    addRow(tr("About me"), m_aboutMeEdit, addPrivacyBox(PrivateSettings::aboutMeSettings));

    m_awardsLabel = new QLabel(this);
    m_awardsLabel->setObjectName(QStringLiteral("awardsLabel"));
    m_awardsLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    addRow(tr("Awards"), m_awardsLabel, addPrivacyBox(PrivateSettings::badgesSettings));
    // Network and email are shown as labels and cannot be edited here; what the user can change is
    // who sees them.
    m_networkLabel = addValueLabel();
    m_networkLabel->setObjectName(QStringLiteral("networkLabel"));
    addRow(tr("Network"), m_networkLabel, addPrivacyBox(PrivateSettings::accountNetworkSettings));
    m_emailLabel = addValueLabel();
    m_emailLabel->setObjectName(QStringLiteral("emailLabel"));
    addRow(tr("Email"), m_emailLabel, addPrivacyBox(PrivateSettings::emailSettings));
}

QWidget* EditProfileSettingsPage::buildWebsiteGrid()
{
    auto* holder = new QWidget(this);
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(2, 70);

    auto* addPhone = new Button(tr("Add another phone number"), Button::Grey, holder);
    addPhone->setObjectName(QStringLiteral("addPhoneBtn"));
    addPhone->setFlat(true);
    QFont underlined = addPhone->font();
    underlined.setUnderline(true);
    addPhone->setFont(underlined);
    addPhone->setTextColor(QColor(QStringLiteral("#DF0074")));
    addPhone->setHandCursorEnabled(true);
    // The new row enables Save at once, although phones() leaves it out for as long as its number
    // is empty.
    connect(addPhone, &Button::clicked, this, [this] {
        Backend::Account::Phone blank;
        blank.type = Backend::Account::PhoneType::HOME;
        addPhonenumber(blank);
        setModified(true);
    });
    grid->addWidget(addPhone, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);

    grid->addWidget(captionLabel(tr("Website"), holder), 1, 0);
    m_websiteEdit = addLineEdit(256);
    m_websiteEdit->setObjectName(QStringLiteral("websiteEdit"));
    grid->addWidget(m_websiteEdit, 1, 1);
    grid->addWidget(addPrivacyBox(PrivateSettings::websiteSettings), 1, 2);
    return holder;
}

QString EditProfileSettingsPage::firstName() const
{
    return m_firstNameEdit->text().trimmed();
}

QString EditProfileSettingsPage::lastName() const
{
    return m_lastNameEdit->text().trimmed();
}

// The boxes have to show some date even when none is stored, and their first items would read as 1
// January 1900. Until the user changes a box, an unset birthday is therefore returned as an empty
// value. If just the year is unset, day and month are returned with year 0 until the year box is
// changed: a stored 5 March without a year shows 1900 but comes back as 5, 3, 0.
Backend::Account::Birthday EditProfileSettingsPage::birthday() const
{
    if (m_birthdayUnset && !m_dateTouched)
        return {};
    bool dayOk = false;
    bool monthOk = false;
    bool yearOk = false;
    Backend::Account::Birthday born{numberOf(m_dayBox, &dayOk), numberOf(m_monthBox, &monthOk),
                                    numberOf(m_yearBox, &yearOk)};
    if (!dayOk || !monthOk || !yearOk)
        return {};
    if (m_yearUnset && !m_yearTouched)
        born.year = 0;
    return born;
}

Backend::Account::Gender EditProfileSettingsPage::gender() const
{
    const int id = m_genderGroup->checkedId();
    // checkedId() is -1 while no box is ticked.
    return id < 0 ? Backend::Account::Gender::NOT_DEFINED : static_cast<Backend::Account::Gender>(id);
}

QString EditProfileSettingsPage::countryIsoCode() const
{
    // With nothing selected the stored code is returned, so that saving other fields does not wipe
    // a country the box cannot show. timezone() follows the same rule.
    return m_countryBox->currentIndex() < 0 ? m_storedCountry : m_countryBox->currentIsoCode();
}

QString EditProfileSettingsPage::city() const
{
    return m_cityEdit->text().trimmed();
}

QString EditProfileSettingsPage::aboutMe() const
{
    return m_aboutMeEdit->toPlainText();
}

QString EditProfileSettingsPage::timezone() const
{
    return m_timezoneBox->currentIndex() < 0 ? m_storedTimezone : m_timezoneBox->currentText();
}

QString EditProfileSettingsPage::website() const
{
    return m_websiteEdit->text().trimmed();
}

QStringList EditProfileSettingsPage::languagesIsoCodes() const
{
    return m_languagePicker->value();
}

QList<Backend::Account::Phone> EditProfileSettingsPage::phones() const
{
    QList<Backend::Account::Phone> list;
    for (const EditProfilePhoneWidget* row : findChildren<EditProfilePhoneWidget*>()) {
        const Backend::Account::Phone phone = row->phone();
        // Rows not filled in are skipped, so a blank row from the add button does not end up in
        // the saved list.
        if (!phone.number.isEmpty())
            list << phone;
    }
    return list;
}

bool EditProfileSettingsPage::isModified() const
{
    // isEnabled() also depends on the parent widgets, so a page that is disabled as a whole reads
    // as unmodified.
    return m_saveButton->isEnabled();
}

int EditProfileSettingsPage::completionPercent() const
{
    // The figure of the last updateCompletionPercent(), which runs on initialize() and on a save,
    // not while the user types. Before the first run it is -1.
    return m_completion->value();
}

void EditProfileSettingsPage::setOwnAvatarPixmap(const QPixmap& avatar)
{
    if (!m_avatar)
        return;
    m_avatar->setAvatar(avatar);
    m_avatar->setFixedSize(64, 64);
}

void EditProfileSettingsPage::setUserName(const QString& value)
{
    m_userNameLabel->setText(value);
}

void EditProfileSettingsPage::setFirstName(const QString& value)
{
    m_firstNameEdit->setText(value);
}

void EditProfileSettingsPage::setLastName(const QString& value)
{
    m_lastNameEdit->setText(value);
}

void EditProfileSettingsPage::setBirthday(const QDate& value)
{
    // An invalid date stands for no birthday. A valid date with a year below 1 stands for a day
    // and month without a year; the two cases exclude each other, and birthday() treats them
    // separately.
    m_birthdayUnset = !value.isValid();
    m_yearUnset = value.isValid() && value.year() < 1;
    m_dateTouched = false;
    m_yearTouched = false;
    // Year and month come first because they decide which days the box offers. With February shown
    // and 31 March to load, day 31 is missing until updateDaysInMonth() has rebuilt the list. That
    // call also compares the half-loaded date with the stored one and may mark the page modified,
    // which initialize() clears afterwards.
    selectNumber(m_yearBox, value.year());
    selectNumber(m_monthBox, value.month());
    updateDaysInMonth();
    selectNumber(m_dayBox, value.day());
}

void EditProfileSettingsPage::setGender(Backend::Account::Gender gender)
{
    if (QAbstractButton* button = m_genderGroup->button(int(gender))) {
        button->setChecked(true);
        return;
    }
    // No choice stored: none is shown, also after an account that had one.
    m_genderGroup->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, hence the switch to
    // non-exclusive around this loop.
    for (QAbstractButton* button : m_genderGroup->buttons())
        button->setChecked(false);
    m_genderGroup->setExclusive(true);
}

void EditProfileSettingsPage::setNetworkSize(qlonglong networkSize)
{
    m_networkLabel->setText(QString::number(networkSize));
}

void EditProfileSettingsPage::setWebsite(const QString& website)
{
    m_websiteEdit->setText(website);
}

// A stored zone the box cannot show selects nothing, so that no other zone stands in for it.
void EditProfileSettingsPage::setTimezone(const QString& timezone)
{
    // Remembered before the selection moves: the index change can run timezoneChanged(), which
    // reads this value through timezone() when nothing is selected.
    m_storedTimezone = timezone;
    m_timezoneBox->setCurrentIndex(m_timezoneBox->findText(timezone));
}

void EditProfileSettingsPage::setAboutMe(const QString& aboutMe)
{
    m_aboutMeEdit->setPlainText(aboutMe);
}

void EditProfileSettingsPage::setCity(const QString& city)
{
    m_cityEdit->setText(city);
}

void EditProfileSettingsPage::setPrimaryEmail(const QString& email)
{
    m_emailLabel->setText(email);
}

void EditProfileSettingsPage::setCountryIsoCode(const QString& code)
{
    // Set before the box for the same reason as the zone in setTimezone(): countryChanged() may
    // read it during the next call.
    m_storedCountry = code;
    m_countryBox->setCurrentIsoCode(code);
}

void EditProfileSettingsPage::setPhones(const QList<Backend::Account::Phone>& phones)
{
    // takeAt() hands over the layout item, which has to be deleted here. The row widget is not
    // owned by the item and goes through dropPhoneRow().
    while (QLayoutItem* item = m_phoneList->takeAt(0)) {
        dropPhoneRow(item->widget());
        delete item;
    }
    QList<Backend::Account::Phone> sorted = phones;
    // Validated numbers move to the front and the rest keep their order: with B alone validated,
    // A, B, C becomes B, A, C. The first place matters, as addPhonenumber() shows the privacy box
    // on the first row even if its number is not validated.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Backend::Account::Phone& a, const Backend::Account::Phone& b) {
                         return a.validated && !b.validated;
                     });
    for (const Backend::Account::Phone& phone : qAsConst(sorted))
        addPhonenumber(phone);
}

void EditProfileSettingsPage::setLanguagesIsoCodes(const QStringList& codes)
{
    m_languagePicker->setValue(codes);
}

void EditProfileSettingsPage::setFeather(const Backend::Feather& feather)
{
    m_feather = feather;
    if (!feather.isValid())
        return;
    WidgetUtils::setLabelPixmap(m_awardsLabel, feather.pixmap(4));
    m_awardsLabel->setToolTip(feather.text());
}

void EditProfileSettingsPage::setPrivacySettings(const Backend::OwnAccount::PrivacySettings& settings)
{
    m_privacySettings = settings;
    const PrivacyType birthday = settings.value(PrivateSettings::birthdayDayMonthSettings);
    m_birthdayPrivacy->setCurrentPrivacy(birthday);
    {
        // The loaded year setting stands as it is; the check box only shows it.
        const QSignalBlocker blocker(m_yearCheck);
        // Asks the box rather than the loaded value, as the two can differ when the account lacks
        // the setting.
        if (m_birthdayPrivacy->currentPrivacy() == Backend::OwnAccount::PRIVATE) {
            m_yearCheck->setChecked(false);
            m_yearCheck->setEnabled(false);
        } else {
            // Ticked when the year is shown to the same people as the birthday: FRIENDS for both
            // ticks it, while FRIENDS with a PRIVATE year does not.
            m_yearCheck->setChecked(settings.value(PrivateSettings::birthdayYearSettings) == birthday);
            m_yearCheck->setEnabled(true);
        }
    }
    // The birthday box was set above, before the check box that depends on it. Setting a box can
    // run updatePrivacySettings(), which writes the box's choice into m_privacySettings; that is
    // why the map is rebuilt from the loaded settings at the end.
    for (auto it = m_privacyKeys.cbegin(); it != m_privacyKeys.cend(); ++it) {
        if (it.key() != m_birthdayPrivacy)
            it.key()->setCurrentPrivacy(settings.value(it.value()));
    }
    // Saving right after loading sends what was loaded. A value no choice holds (a setting
    // the account lacks) is left out until the user picks one: the service refuses it, and
    // a box's own choice would change a setting the user never touched.
    m_privacySettings.clear();
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (isPrivacyChoice(it.value()))
            m_privacySettings.insert(it.key(), it.value());
    }
}

void EditProfileSettingsPage::setModified(bool modified)
{
    m_saveButton->setEnabled(modified);
}

// Call this after the setters. It drops the modified mark and the error marks that loading or an
// earlier account may have left, and it counts the completion from the values now in the inputs.
void EditProfileSettingsPage::initialize()
{
    WidgetUtils::setErrorState(m_firstNameEdit, false);
    WidgetUtils::setErrorState(m_lastNameEdit, false);
    WidgetUtils::setErrorState(m_yearBox, false);
    m_ageLabel->clear();
    setModified(false);
    updateCompletionPercent();
}

// Rebuilds the day list for the chosen month and year and keeps the chosen day if the month has
// it. Otherwise the first item is taken: 31 January 2023 changed to February offers 28 days and
// selects 1.
void EditProfileSettingsPage::updateDaysInMonth()
{
    const QSignalBlocker blocker(m_dayBox);
    bool ok = false;
    int remembered = m_dayBox->currentData(Qt::UserRole).toInt(&ok);
    if (!ok)
        remembered = 1;
    m_dayBox->clear();
    const QDate first(m_yearBox->currentData(Qt::UserRole).toInt(), m_monthBox->currentData(Qt::UserRole).toInt(), 1);
    // Without a usable month or year no month length is known, so all 31 days are offered.
    const int days = first.isValid() ? first.daysInMonth() : 31;
    for (int day = 1; day <= days; ++day)
        m_dayBox->addItem(QString::number(day), day);
    m_dayBox->setCurrentIndex(qMax(0, m_dayBox->findData(remembered, Qt::UserRole)));
    // The day box was silent during the rebuild, so the comparison with the stored birthday is
    // made here.
    birthdayChanged();
}

void EditProfileSettingsPage::addPhonenumber(const Backend::Account::Phone& phone)
{
    if (!m_controller)
        return;
    auto* row = new EditProfilePhoneWidget(phone, m_controller, this);
    // The privacy level is one setting for all numbers, so an unvalidated row shows the box only
    // if it is the first. The count is taken before the row joins the list, so 0 means the first
    // row.
    row->setPrivacyVisible(phone.validated || m_phoneList->count() == 0);
    // Read once, when the row is made. setPrivacySettings() does not reach existing phone rows, so
    // it has to run before setPhones().
    row->setPrivacyType(m_privacySettings.value(PrivateSettings::phoneSettings));
    connect(row, &EditProfilePhoneWidget::privacyChanged, this, &EditProfileSettingsPage::updatePrivacySettings);
    // The captured phone is a copy from when the row was made; removePhone() judges by that copy
    // whether the number is validated, whatever has been typed since.
    connect(row, &EditProfilePhoneWidget::phoneRemoveRequested, this,
            [this, row, phone] { removePhone(row, phone); });
    m_phoneList->addWidget(row);
}

void EditProfileSettingsPage::removePhone(EditProfilePhoneWidget* row, const Backend::Account::Phone& phone)
{
    setModified(true);
    // A number that was not validated goes without a question; a validated one waits for the
    // answer below.
    if (!phone.validated) {
        dropPhoneRow(row);
        return;
    }
    const QString name = QCoreApplication::applicationName();
    MessageBox* box = MessageBox::question(
        nullptr,
        tr("This is your validated mobile phone number with %1. Editing or deleting it will require you to validate "
           "a mobile number next time you open %1 on your mobile device.\n\nAre you sure you want to proceed?")
            .arg(name),
        QString(), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // The answer comes later, through finished, and the row may be gone by then, for example after
    // setPhones() has rebuilt the list. The guarded pointer is null once the row is deleted, and
    // the answer then has no effect.
    const QPointer<EditProfilePhoneWidget> guarded(row);
    connect(box, &QDialog::finished, this, [this, guarded](int result) {
        if (result == QMessageBox::Yes && guarded)
            dropPhoneRow(guarded);
    });
}

// A removed row leaves the page at once, so that neither the checks nor the read-back
// see it before its deferred deletion.
void EditProfileSettingsPage::dropPhoneRow(QWidget* row)
{
    // setPhones() passes on the widget of a layout item, which is null for an item that holds
    // none.
    if (!row)
        return;
    row->hide();
    m_phoneList->removeWidget(row);
    row->setParent(nullptr);
    row->deleteLater();
}

void EditProfileSettingsPage::saveChanges()
{
    if (!validate())
        return;
    // The page is settled before the signal goes out, so a directly connected slot that loads
    // values or marks the page modified again has the last word.
    setModified(false);
    m_aboutMeEdit->document()->setModified(false);
    updateCompletionPercent();
    emit updateOwnAccount();
}

// Common end of every failed check: focuses the field, has it scrolled into view through the
// signal, and returns false so that validate() can pass the result straight on.
bool EditProfileSettingsPage::fails(QWidget* widget)
{
    widget->setFocus(Qt::OtherFocusReason);
    emit validationFailed(widget);
    return false;
}

// Checks the names, then the age, then the phone numbers, and stops at the first failure, so the
// user is led to one field at a time. A name made of spaces counts as empty, since firstName() and
// lastName() trim as well.
bool EditProfileSettingsPage::validate()
{
    for (QLineEdit* edit : {m_firstNameEdit, m_lastNameEdit}) {
        const bool empty = edit->text().trimmed().isEmpty();
        WidgetUtils::setErrorState(edit, empty);
        if (empty)
            return fails(edit);
    }

    // A birthday or year still unset has no age to check.
    const Backend::Account::Birthday born = birthday();
    const QDate birthDate(born.year, born.month, born.day);
    bool tooYoung = false;
    if (born.year >= 1 && birthDate.isValid()) {
        const bool underGdpr = m_controller && m_controller->ownAccount().isUnderGdpr();
        // The limit is 16 years under GDPR, else 13, which also applies without a controller.
        // Someone born on 10 May 2010 passes from local midnight on 10 May 2023, or on 10 May 2026
        // under GDPR. For 29 February addYears() gives 28 February in a year that is not a leap
        // year.
        const QDate adult = birthDate.addYears(underGdpr ? 16 : 13);
        tooYoung = Clock::nowUtc().toLocalTime() < QDateTime(adult, QTime(0, 0));
    }
    WidgetUtils::setErrorState(m_yearBox, tooYoung);
    if (tooYoung) {
        m_ageLabel->setText(tr("You are too young to use %1").arg(QCoreApplication::applicationName()));
        return fails(m_yearBox);
    }
    m_ageLabel->clear();

    // The editors are looked up in the widget tree, so rows added or dropped since loading are
    // covered without keeping a list of them.
    for (PhoneLineEdit* phone : findChildren<PhoneLineEdit*>()) {
        if (!phone->numberLineEdit()->phoneNumber().isValid())
            return fails(phone);
    }
    return true;
}

void EditProfileSettingsPage::updateCompletionPercent()
{
    int counted = 0;
    int filled = 0;
    for (QWidget* widget : findChildren<QWidget*>()) {
        // The property is not inherited by child widgets, so an edit inside a marked input is not
        // counted a second time.
        if (!widget->property(countableProperty).toBool())
            continue;
        ++counted;
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            filled += !edit->text().isEmpty();
        else if (auto* box = qobject_cast<QComboBox*>(widget))
            filled += box->currentIndex() != -1;
        else if (auto* picker = qobject_cast<LanguagePicker*>(widget))
            filled += !picker->value().isEmpty();
        else if (auto* text = qobject_cast<PlainTextEdit*>(widget))
            filled += !text->toPlainText().isEmpty();
    }
    // Integer division rounds down: with the eleven inputs this page marks, nine filled ones give
    // 900 / 11, shown as 81.
    m_completion->setValue(counted == 0 ? 0 : filled * 100 / counted);
}

// Finds out through sender() which control changed, so it has to be reached by a signal from a
// privacy box or a phone row.
void EditProfileSettingsPage::updatePrivacySettings(PrivacyType type)
{
    QObject* origin = sender();
    if (!origin)
        return;
    // Tested first, although this box is in m_privacyKeys too, because the year setting has to
    // follow the birthday's.
    if (origin == m_birthdayPrivacy) {
        m_privacySettings.insert(PrivateSettings::birthdayDayMonthSettings, type);
        applyYearPrivacy(type);
    } else if (auto* box = qobject_cast<PrivacyComboBox*>(origin); box && m_privacyKeys.contains(box)) {
        m_privacySettings.insert(m_privacyKeys.value(box), type);
    } else if (auto* row = qobject_cast<EditProfilePhoneWidget*>(origin)) {
        // All phone rows share one setting, so the row changed last decides it for every number.
        m_privacySettings.insert(PrivateSettings::phoneSettings, row->privacyType());
    }
    setModified(true);
}

// Keeps the year from being shown to more people than the birthday. A private birthday unticks and
// locks the check box. Going from FRIENDS to PUBLIC with the box ticked makes the year PUBLIC too;
// going to PRIVATE and back leaves it unticked, so the year stays PRIVATE until the user ticks it
// again.
void EditProfileSettingsPage::applyYearPrivacy(PrivacyType birthday)
{
    // Both paths below store the year setting themselves, so the handler of the check box must not
    // run as well.
    const QSignalBlocker blocker(m_yearCheck);
    if (birthday == Backend::OwnAccount::PRIVATE) {
        m_yearCheck->setChecked(false);
        m_yearCheck->setEnabled(false);
        m_privacySettings.insert(PrivateSettings::birthdayYearSettings, Backend::OwnAccount::PRIVATE);
        return;
    }
    m_yearCheck->setEnabled(true);
    m_privacySettings.insert(PrivateSettings::birthdayYearSettings,
                             m_yearCheck->isChecked() ? birthday : Backend::OwnAccount::PRIVATE);
}

// A difference from the stored birthday marks the page modified. A match does not clear the mark,
// since another field may hold an edit.
void EditProfileSettingsPage::birthdayChanged()
{
    if (!m_controller)
        return;
    if (birthday() != m_controller->ownAccount().account().birthday())
        setModified(true);
}

// Runs on loading as well as on a choice by the user; a loaded code equal to the stored one leaves
// the page unmodified.
void EditProfileSettingsPage::countryChanged()
{
    if (!m_controller)
        return;
    if (countryIsoCode() != m_controller->ownAccount().account().countryCode())
        setModified(true);
}

void EditProfileSettingsPage::timezoneChanged()
{
    if (!m_controller)
        return;
    // With nothing selected timezone() gives the loaded zone, so a stored zone missing from the
    // box does not count as a change.
    if (timezone() != m_controller->ownAccount().account().timezone())
        setModified(true);
}

void EditProfileSettingsPage::showNameFeedback(QLineEdit* edit, const QString& message, int state)
{
    // An empty or unfinished name is no mistake to point at yet.
    if (state != QValidator::Invalid) {
        WidgetUtils::setErrorState(edit, false);
        ToolTip::hideText(0);
        return;
    }
    WidgetUtils::setErrorState(edit, true);
    ToolTip::showText(message, edit, 5000, ToolTip::Balloon);
    edit->setFocus(Qt::OtherFocusReason);
}

bool EditProfileSettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the delivery to the box, so its choice stays as it is.
    if (EditProfileForm::isUnfocusedComboWheel(watched, event))
        return true;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // A true result means the key press has been dealt with; passing it on would let the edit
    // handle the same key again.
    if (edit && event->type() == QEvent::KeyPress
        && NameValidator::typeFirstLetterCapital(edit, static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void EditProfileSettingsPage::hideEvent(QHideEvent* event)
{
    // Takes down the name balloon, which could otherwise stay on screen after the page is left.
    ToolTip::hideText(0);
    QWidget::hideEvent(event);
}
