/*
 * Edits the name, birthday and gender of an account and checks them. setAccount copies an account
 * into the controls, validate checks the controls and shows the first problem, and account() lays
 * the edited values over the stored account. account() checks nothing itself, so its result is
 * complete only after validate has returned true. The three date boxes depend on each other: a
 * change of month or year rebuilds the list of days. An edit by the user takes away the error
 * shown, and one event filter serves the name fields, date boxes and help icons.
 */
#include "login/onboardingprofile.h"

#include "factory.h"
#include "sessionmanager.h"
#include "util/clock.h"
#include "util/fonts.h"
#include "widgets/namevalidator.h"
#include "widgets/tooltip.h"
#include "widgets/widgetutils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QRegularExpressionValidator>

namespace {

constexpr int firstYear = 1900;

// Letters of any script, inner spaces, "!", "-" and "'": no digit or space first and none
// of the listed marks anywhere.
const QString namePattern = QStringLiteral(
    "^(?=[^0-9 ])([^±@£$%^&*_+§¡€#¢§¶•ªº«\\\\/<>?:;|=.,~`\"\\(\\)\\[\\]\\{\\}])+$");

void setBaseColor(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Base, QColor(QStringLiteral("#F6F6F6")));
    widget->setPalette(palette);
}

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::bold10());
    return label;
}

// Gives -1 for a value not in the list, and setting that index empties the box. That is how a
// missing year or day comes to show as not chosen.
int indexOfText(QComboBox* box, int value)
{
    return box->findText(QString::number(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// The local midnight that starts `date`.
QDateTime startOf(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

} // namespace

OnboardingProfile::OnboardingProfile(SessionManager* sessionManager, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
{
    setObjectName(QStringLiteral("OnboardingProfile"));
    setAutoFillBackground(true);

    const auto nameEdit = [this](const QString& objectName) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(objectName);
        edit->setMaxLength(40);
        setBaseColor(edit);
        edit->setFixedHeight(32);
        edit->installEventFilter(this);
        // textEdited comes only from the user's typing, not from setText, so filling in an account
        // does not pass through here.
        connect(edit, &QLineEdit::textEdited, this, &OnboardingProfile::hideError);
        return edit;
    };
    const auto helpIcon = [this](const QString& tip) {
        auto* icon = new QLabel(this);
        WidgetUtils::setLabelPixmap(icon, QIcon(QStringLiteral(":/nuvv_gui/login/resources/question_circle.svg")).pixmap(13, 13));
        icon->setToolTip(tip);
        icon->installEventFilter(this);
        return icon;
    };

    auto* firstNameLabel = boldLabel(tr("First name"), this);
    m_firstNameEdit = nameEdit(QStringLiteral("firstNameEdit"));
    setFocusProxy(m_firstNameEdit);
    auto* lastNameLabel = boldLabel(tr("Last name"), this);
    m_lastNameEdit = nameEdit(QStringLiteral("lastNameEdit"));
    auto* birthdayLabel = boldLabel(tr("Birthday"), this);
    auto* birthdayHelp = helpIcon(tr("We'll let your friends know when to wish you a happy birthday.\n"
                                     "You can manage who sees this under Privacy in your Profile."));

    // Has no items yet: updateDaysList adds them at the end of the constructor, since it reads the
    // month and year boxes, which must exist by then.
    m_dayBox = createDateBox(tr("day"), QSize(55, 32));
    m_dayBox->setObjectName(QStringLiteral("dayBox"));
    connect(m_dayBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &OnboardingProfile::hideError);
    m_monthBox = createDateBox(tr("month"), QSize(90, 32));
    m_monthBox->setObjectName(QStringLiteral("monthBox"));
    const QLocale locale = Factory::instance() ? Factory::instance()->locale() : QLocale();
    int widestMonth = 0;
    for (int month = 1; month <= 12; ++month) {
        const QString name = locale.monthName(month, QLocale::LongFormat);
        m_monthBox->addItem(name);
        widestMonth = qMax(widestMonth, m_monthBox->fontMetrics().horizontalAdvance(name));
    }
    // Long month names of the interface language must not scroll out of the box.
    QStyleOptionComboBox option;
    option.initFrom(m_monthBox);
    option.editable = true;
    // Asks the style how wide a box must be for the longest name plus 8 pixels. The option is
    // marked editable because the box holds a line edit, which a style may lay out differently.
    const int monthWidth =
        m_monthBox->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widestMonth + 8, 0), m_monthBox).width();
    // The width set by createDateBox is the lower limit: a needed width of 110 widens the box from
    // 90 to 110, while one of 80 leaves it at 90.
    m_monthBox->setFixedWidth(qMax(m_monthBox->width(), monthWidth));
    // Connected only after the months are added. Adding the first item to an empty box can change
    // its index, and updateDaysList would then read the year box before it is made.
    connect(m_monthBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        updateDaysList();
        hideError();
    });
    m_yearBox = createDateBox(tr("year"), QSize(65, 32));
    m_yearBox->setObjectName(QStringLiteral("yearBox"));
    for (int year = firstYear; year <= Clock::today().year(); ++year)
        m_yearBox->addItem(QString::number(year));
    connect(m_yearBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        updateDaysList();
        hideError();
    });

    auto* genderLabel = boldLabel(tr("Gender"), this);
    auto* genderHelp = helpIcon(tr("Knowing your gender allows us to personalize\nyour experience with %1.")
                                    .arg(QCoreApplication::organizationName()));
    const auto genderBox = [this](const QString& text, const QString& objectName) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(objectName);
        box->setFont(Fonts::normal10());
        // Takes the boxes out of the keyboard's focus order, so a click on one also leaves the
        // focus where it was.
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    };
    auto* female = genderBox(tr("female"), QStringLiteral("femaleBox"));
    auto* male = genderBox(tr("male"), QStringLiteral("maleBox"));
    m_genderGroup = new QButtonGroup(this);
    m_genderGroup->setExclusive(true);
    // The button ids are the enum's values: setGender finds a button by them and account() casts
    // the checked id back, so the two must stay the same.
    m_genderGroup->addButton(female, int(Backend::Account::Gender::FEMALE));
    m_genderGroup->addButton(male, int(Backend::Account::Gender::MALE));
    connect(m_genderGroup, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this, &OnboardingProfile::hideError);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_errorLabel->setWordWrap(true);
    WidgetUtils::setForegroundColor(m_errorLabel, Qt::red);

    m_nameValidator = new QRegularExpressionValidator(QRegularExpression(namePattern), this);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(20, 20, 20, 0);
    layout->setSpacing(10);
    layout->setColumnStretch(3, 1);
    layout->addWidget(firstNameLabel, 0, 0, 1, 4);
    layout->addWidget(m_firstNameEdit, 1, 0, 1, 4);
    layout->setRowMinimumHeight(2, 10);
    layout->addWidget(lastNameLabel, 3, 0, 1, 4);
    layout->addWidget(m_lastNameEdit, 4, 0, 1, 4);
    layout->setRowMinimumHeight(5, 10);
    layout->addWidget(birthdayLabel, 6, 0);
    layout->addWidget(birthdayHelp, 6, 1);
    layout->addWidget(m_dayBox, 7, 0);
    layout->addWidget(m_monthBox, 7, 1);
    layout->addWidget(m_yearBox, 7, 2);
    layout->setRowMinimumHeight(8, 10);
    layout->addWidget(genderLabel, 9, 0);
    layout->addWidget(genderHelp, 9, 1);
    layout->addWidget(female, 10, 0, 1, 2);
    layout->addWidget(male, 10, 2, 1, 2);
    layout->addWidget(m_errorLabel, 11, 0, 1, 4);
    // Keeps room for the message while the label is hidden, so that an error of ordinary length
    // does not push the page about.
    layout->setRowMinimumHeight(11, 60);

    updateDaysList();
    hideError();
}

QComboBox* OnboardingProfile::createDateBox(const QString& placeholder, const QSize& size)
{
    auto* box = new QComboBox(this);
    box->setFixedSize(size);
    // The box adopts the edit; read-only, it shows the placeholder while nothing is chosen.
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edit->setReadOnly(true);
    // The read-only edit covers most of the box and takes the clicks there; the filter opens the
    // list for them.
    edit->installEventFilter(this);
    box->setLineEdit(edit);
    box->setFocusPolicy(Qt::StrongFocus);
    box->setProperty("nuvv_plain", true);
    setBaseColor(box);
    box->installEventFilter(this);
    return box;
}

void OnboardingProfile::setAccount(const Backend::OwnAccount& account)
{
    // The same account coming again must not overwrite what the user has typed. The comparison is
    // by id alone, so other changes to that account are not taken over either.
    if (account.account().id() == m_account.account().id())
        return;
    m_account = account;
    const Backend::Account profile = account.account();
    m_firstNameEdit->setText(profile.firstName());
    m_firstNameEdit->setFocus(Qt::OtherFocusReason);
    m_lastNameEdit->setText(profile.lastName());
    const Backend::Account::Birthday born = profile.birthday();
    // QDate has no year 0 and would drop the whole date for it, whereas year -1 is valid and
    // counts as a leap year. Month and day therefore survive without a year, even 29 February.
    setBirthday(QDate(born.year > 0 ? born.year : -1, born.month, born.day));
    setGender(int(profile.gender()));
}

void OnboardingProfile::setError(const QString& error)
{
    m_errorLabel->setText(error);
    m_errorLabel->setVisible(!error.isEmpty());
}

void OnboardingProfile::clear()
{
    // Forgetting the account also lets setAccount fill in the same one again, which it skips while
    // the ids match.
    m_account = Backend::OwnAccount();
    m_firstNameEdit->clear();
    m_lastNameEdit->clear();
    setBirthday(QDate());
    uncheckGender();
    hideError();
}

void OnboardingProfile::setBirthday(const QDate& value)
{
    // A birthday without a year comes as year -1: its year box stays empty. An unknown
    // birthday is no date at all, so that nobody is wished a happy birthday on the day
    // the account was made: the user chooses all of it. The day comes last, once the
    // days of its month are listed.
    setMonth(value.month());
    setYear(value.year());
    setDay(value.day());
}

// An empty box yields day 0, month -1 or year 0. QDate accepts none of these, so one missing part
// makes the whole date invalid, which validate relies on.
QDate OnboardingProfile::birthday() const
{
    return QDate(year(), month(), day());
}

void OnboardingProfile::uncheckGender()
{
    // An exclusive group does not let its checked button be unchecked, so exclusiveness is lifted
    // for the moment and then restored.
    m_genderGroup->setExclusive(false);
    if (QAbstractButton* checked = m_genderGroup->checkedButton())
        checked->setChecked(false);
    m_genderGroup->setExclusive(true);
}

void OnboardingProfile::setGender(int gender)
{
    if (gender == int(Backend::Account::Gender::NOT_DEFINED)) {
        uncheckGender();
        return;
    }
    // A value that has no button leaves the present choice as it is.
    if (QAbstractButton* button = m_genderGroup->button(gender))
        button->setChecked(true);
}

// Gives -1 while nothing is checked, which validate takes as no gender chosen.
int OnboardingProfile::gender() const
{
    return m_genderGroup->checkedId();
}

void OnboardingProfile::setDay(int value)
{
    m_dayBox->setCurrentIndex(indexOfText(m_dayBox, value));
}

int OnboardingProfile::day() const
{
    return m_dayBox->currentText().toInt();
}

void OnboardingProfile::setMonth(int value)
{
    // Months count from 1 and indexes from 0: 2 selects index 1, February. A null date has month
    // 0, which becomes -1 and empties the box.
    m_monthBox->setCurrentIndex(value > 0 ? value - 1 : -1);
}

int OnboardingProfile::month() const
{
    const int index = m_monthBox->findText(m_monthBox->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    return index < 0 ? -1 : index + 1;
}

void OnboardingProfile::setYear(int value)
{
    m_yearBox->setCurrentIndex(indexOfText(m_yearBox, value));
}

// An empty box has no number in its text, so toInt gives 0, which stands for no year.
int OnboardingProfile::year() const
{
    return m_yearBox->currentText().toInt();
}

void OnboardingProfile::updateDaysList()
{
    // Without a year a month has its longest length (29 February); without a month any
    // day up to 31 may come first.
    constexpr int leapYear = 2000;
    const int chosenMonth = month();
    // April gives 30 days; February gives 28 with the year 2023 and 29 with no year chosen.
    const int days = chosenMonth < 1 ? 31 : QDate(year() > 0 ? year() : leapYear, chosenMonth, 1).daysInMonth();
    // Read before the list is cleared, which would lose it. With 31 chosen and a change from
    // January to April, 31 is remembered and cut to 30, so index 29 is selected.
    const int remembered = day();
    // Clearing and refilling change the index on the way; unblocked, each change would call
    // hideError as if the user had chosen a day.
    const QSignalBlocker blocker(m_dayBox);
    m_dayBox->clear();
    for (int day = 1; day <= days; ++day)
        m_dayBox->addItem(QString::number(day));
    // A day the shorter month lacks becomes its last; no day chosen stays so.
    m_dayBox->setCurrentIndex(remembered < 1 ? -1 : qMin(remembered, days) - 1);
}

void OnboardingProfile::hideError()
{
    WidgetUtils::setErrorState(m_firstNameEdit, false);
    WidgetUtils::setErrorState(m_lastNameEdit, false);
    for (QComboBox* box : {m_dayBox, m_monthBox, m_yearBox})
        WidgetUtils::setErrorState(box, false);
    setError(QString());
}

bool OnboardingProfile::validateName(QLineEdit* edit)
{
    // Only this copy is trimmed: spaces around the name are accepted here, and account() trims
    // them off in the same way. An empty name fails, as the pattern needs at least one character.
    QString name = edit->text().trimmed();
    int position = 0;
    const bool good = m_nameValidator->validate(name, position) == QValidator::Acceptable;
    WidgetUtils::setErrorState(edit, !good);
    if (!good) {
        setError(tr("The %0 name can not start with a digit or space and contain special characters, except "
                    "exclamation mark ( ! ), hyphen ( - ), apostrophe ( ' )")
                     .replace(QStringLiteral("%0"), edit == m_firstNameEdit ? tr("first") : tr("last")));
        edit->setFocus(Qt::OtherFocusReason);
    }
    return good;
}

// Checks in a fixed order and stops at the first failure: connection, names, birthday, age,
// gender. Old marks are cleared first, so what shows afterwards belongs to this run.
bool OnboardingProfile::validate()
{
    hideError();
    // A missing session manager counts as no connection.
    const SessionManager::SessionState state =
        m_sessionManager ? m_sessionManager->sessionState() : SessionManager::NotReachable;
    if (state == SessionManager::NotReachable || state == SessionManager::CheckingReachability
        || state == SessionManager::ReconnectingToJabber) {
        setError(tr("No internet connection available. %1 needs an active internet connection to do the required "
                    "action.")
                     .arg(QCoreApplication::applicationName()));
        return false;
    }
    // The last name is not looked at while the first is wrong, so the message and the focus belong
    // to the same field.
    if (!validateName(m_firstNameEdit) || !validateName(m_lastNameEdit))
        return false;

    // The age check needs the whole date: every box left empty is marked, the first one focused.
    const QDate born = birthday();
    if (!born.isValid()) {
        QComboBox* first = nullptr;
        for (QComboBox* box : {m_dayBox, m_monthBox, m_yearBox}) {
            const bool empty = box->currentIndex() < 0;
            WidgetUtils::setErrorState(box, empty);
            if (empty && !first)
                first = box;
        }
        setError(tr("Please enter your birthday"));
        (first ? first : m_yearBox)->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const int minimumAge = m_account.isUnderGdpr() ? 16 : 13;
    // The age is reached at local midnight of the birthday: born on 10 May 2010 with a minimum of
    // 16, one passes from the start of 10 May 2026. For 29 February addYears falls back to the
    // 28th in a common year, so 29 February 2012 plus 13 gives 28 February 2025.
    const bool tooYoung = Clock::nowUtc().toLocalTime() < startOf(born.addYears(minimumAge));
    WidgetUtils::setErrorState(m_yearBox, tooYoung);
    if (tooYoung) {
        setError(tr("You are too young to use %1").arg(QCoreApplication::applicationName()));
        m_yearBox->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (gender() < 0) {
        setError(tr("Please select your gender"));
        return false;
    }
    return true;
}

Backend::Account OnboardingProfile::account() const
{
    // Starts from a copy of the stored profile, so that fields this page does not show are kept.
    Backend::Account profile = m_account.account();
    profile.setFirstName(m_firstNameEdit->text().trimmed());
    profile.setLastName(m_lastNameEdit->text().trimmed());
    Backend::Account::Birthday born;
    born.day = day();
    born.month = month();
    born.year = year();
    profile.setBirthday(born);
    profile.setGender(Backend::Account::Gender(gender()));
    return profile;
}

bool OnboardingProfile::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        if (event->type() == QEvent::KeyPress) {
            ToolTip::hideText(0);
            // True means that the key has been dealt with, so the edit must not get it a second
            // time.
            if (NameValidator::typeFirstLetterCapital(edit, static_cast<QKeyEvent*>(event)))
                return true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // Tells the two kinds of edit apart: that of a date box has the box as its parent,
            // while a name field sits on the page itself, so the cast gives null and the click
            // passes on.
            auto* box = qobject_cast<QComboBox*>(edit->parentWidget());
            if (box && box->isEnabled())
                box->showPopup();
        }
    } else if (auto* label = qobject_cast<QLabel*>(watched); label && !label->toolTip().isEmpty()) {
        if (event->type() == QEvent::ToolTip) {
            // Shows the application's own tooltip; returning true afterwards keeps Qt from showing
            // its standard one as well.
            ToolTip::showText(label->toolTip(), label, -1, ToolTip::Standard);
            return true;
        }
        if (event->type() == QEvent::Leave)
            ToolTip::hideText(0);
    } else if (event->type() == QEvent::KeyPress) {
        // Reached by the date boxes themselves, when they have the focus and get the key directly.
        ToolTip::hideText(0);
    }
    return QWidget::eventFilter(watched, event);
}
