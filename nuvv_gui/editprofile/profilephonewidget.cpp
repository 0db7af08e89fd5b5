/*
 * Builds an editable row from a stored phone and turns the widgets' contents back into a phone on
 * request. The constructor fills in the number and type and keeps the number as the field renders
 * it; phone() compares the current number with that copy to decide whether the validated mark
 * still holds. Privacy changes and clicks on the remove button leave the row as signals. The
 * caption has no text until setPrivacyVisible() is called, with either value.
 */
#include "editprofile/profilephonewidget.h"

#include "editprofile/editprofileform.h"
#include "editprofile/privacycombobox.h"
#include "phoneentry/countrycombobox.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "widgets/button.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

EditProfilePhoneWidget::EditProfilePhoneWidget(const Backend::Account::Phone& phone, AccountsController* controller,
                                               QWidget* parent)
    : QWidget(parent)
    , m_caption(new QLabel(this))
    , m_phoneEdit(new PhoneLineEdit(controller, this))
    , m_typeBox(new QComboBox(this))
    , m_privacyBox(new PrivacyComboBox(this))
{
    setObjectName(QStringLiteral("EditProfilePhoneWidget"));
    m_caption->setFixedWidth(140);
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_phoneEdit->setFixedHeight(EditProfileForm::inputHeight);
    m_phoneEdit->setAddToContactsEnabled(false);
    m_phoneEdit->countryComboBox()->installEventFilter(this);
    m_phoneEdit->numberLineEdit()->setPhoneNumber(phone.number);
    // phone() reads this property back, so it has to hold the stored mark for as long as the row
    // lives.
    m_phoneEdit->setProperty("isValidated", phone.validated);
    // What the field made of the stored number, to tell an edit from the original.
    m_originalNumber = m_phoneEdit->numberLineEdit()->phoneNumber().toString();

    m_typeBox->setMinimumWidth(140);
    m_typeBox->installEventFilter(this);
    // Strong focus comes by Tab or click but not by the wheel, so scrolling over the box does not
    // focus it and get past the wheel test in eventFilter().
    m_typeBox->setFocusPolicy(Qt::StrongFocus);
    m_typeBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_typeBox->setProperty("nuvv_plain", true);
    EditProfileForm::setInputBackground(m_typeBox);
    m_typeBox->setFixedHeight(EditProfileForm::inputHeight);
    EditProfileForm::setNarrow(m_typeBox);
    m_typeBox->addItem(tr("Home"), int(Backend::Account::PhoneType::HOME));
    m_typeBox->addItem(tr("Mobile"), int(Backend::Account::PhoneType::MOBILE));
    // The profile and the call menus call a WORK number an office number.
    m_typeBox->addItem(tr("Office"), int(Backend::Account::PhoneType::WORK));
    m_typeBox->addItem(tr("Other"), int(Backend::Account::PhoneType::VIRTUAL));
    // The type is matched by the enum value kept as item data, so the labels can be translated or
    // reordered without changing what is selected.
    m_typeBox->setCurrentIndex(m_typeBox->findData(int(phone.type)));

    auto* actions = new QWidget(this);
    // The fixed width keeps the inputs equally wide whether or not the privacy box is shown.
    actions->setFixedSize(70, EditProfileForm::inputHeight);
    EditProfileForm::setUpPrivacyBox(m_privacyBox, this);
    m_privacyBox->hide();
    connect(m_privacyBox, &PrivacyComboBox::currentPrivacyChanged, this, &EditProfilePhoneWidget::privacyChanged);

    auto* remove = new Button(Button::Grey, actions);
    remove->setObjectName(QStringLiteral("removePhoneBtn"));
    remove->setFlat(true);
    remove->setFixedSize(20, EditProfileForm::inputHeight);
    remove->setIconSize(QSize(16, 16));
    remove->setIcon(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/clear.svg")));
    remove->setProperty("isValidated", phone.validated);
    // The row only reports the click; it neither hides nor deletes itself.
    connect(remove, &Button::clicked, this, &EditProfilePhoneWidget::phoneRemoveRequested);

    auto* actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(4);
    actionsLayout->addWidget(m_privacyBox);
    actionsLayout->addWidget(remove);
    actionsLayout->addStretch(10);

    auto* inputs = new QHBoxLayout;
    inputs->setContentsMargins(0, 0, 0, 0);
    inputs->setSpacing(10);
    inputs->addWidget(m_phoneEdit, 1);
    inputs->addWidget(m_typeBox);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_caption);
    layout->addLayout(inputs);
    layout->addWidget(actions);
}

Backend::OwnAccount::PrivacyType EditProfilePhoneWidget::privacyType() const
{
    return m_privacyBox->currentPrivacy();
}

// Collects the current contents anew on each call. The type comes from the selected item's data,
// the inverse of the constructor's findData(), and is filled in even when the number is invalid
// and so left empty.
Backend::Account::Phone EditProfilePhoneWidget::phone() const
{
    const PhoneNumber number = m_phoneEdit->numberLineEdit()->phoneNumber();
    Backend::Account::Phone phone;
    phone.number = number.isValid() ? number.toString() : QString();
    // An edited number has to be validated again.
    phone.validated = m_phoneEdit->property("isValidated").toBool() && number.toString() == m_originalNumber;
    phone.type = static_cast<Backend::Account::PhoneType>(m_typeBox->currentData().toInt());
    return phone;
}

void EditProfilePhoneWidget::setPrivacyType(Backend::OwnAccount::PrivacyType type)
{
    m_privacyBox->setCurrentPrivacy(type);
}

// Caption and privacy box change together: the row that offers the privacy choice is captioned as
// the mobile phone, the others as plain phones.
void EditProfilePhoneWidget::setPrivacyVisible(bool visible)
{
    m_caption->setText(visible ? tr("Mobile Phone") : tr("Phone"));
    m_privacyBox->setVisible(visible);
}

// Sees the events of the country and type boxes before they do. Returning true swallows the event,
// so the box keeps its selection.
bool EditProfilePhoneWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (EditProfileForm::isUnfocusedComboWheel(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}
