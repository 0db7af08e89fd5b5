#include "paidcalls/dialpadwidget.h"

#include "accountscontroller.h"
#include "backend/countryinfo.h"
#include "paidcalls/dialpad.h"
#include "paidcalls/ratewidget.h"
#include "phoneentry/countrycombobox.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// On the paid-call page the number field is this wide where the page leaves room.
constexpr int pageNumberWidth = 440;
constexpr int numberHeight = 44;
// A number needs more digits than this (country code included) before Call is offered.
constexpr int fewestDigits = 3;

} // namespace

DialpadWidget::DialpadWidget(AccountsController* rates, QWidget* parent)
    : QWidget(parent)
    , m_phoneEdit(new PhoneLineEdit(rates, this))
    , m_rateWidget(new RateWidget(rates, this))
    , m_dialPad(new DialPad(this))
    , m_errorLabel(new QLabel(this))
{
    Q_ASSERT(rates);
    setObjectName(QStringLiteral("DialpadWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    m_phoneEdit->setPhoneBookSearchEnabled(true);
    // The pad lies under the number: its keys must stay where a click lands.
    m_phoneEdit->setSearchPopupAbove(true);
    CountryComboBox* countries = m_phoneEdit->countryComboBox();
    countries->setCurrentIsoCode(rates->currentCountryInfo().code());
    countries->setRatesFilterEnabled(true);

    m_errorLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    WidgetUtils::setForegroundColor(m_errorLabel, QColor(QStringLiteral("#EF1919")));
    m_errorLabel->hide();

    m_dialPad->setMaximumHeight(350);
    // Clicked keys leave the keyboard focus in the number field.
    m_dialPad->setFocusProxy(m_phoneEdit->numberLineEdit());

    connect(m_dialPad, &DialPad::callButtonClicked, this, &DialpadWidget::callButtonClicked);
    connect(m_dialPad, &DialPad::digitButtonClicked, this, &DialpadWidget::digitPressed);
    connect(m_dialPad, &DialPad::digitButtonClicked, m_phoneEdit, &PhoneLineEdit::digitButtonClicked);
    connect(countries, qOverload<int>(&QComboBox::currentIndexChanged), this, &DialpadWidget::onCountryChanged);
    connect(m_phoneEdit, &PhoneLineEdit::numberChanged, this, &DialpadWidget::onNumberChanged);

    // Stretches either side centre the field at whatever width it takes.
    auto* numberRow = new QHBoxLayout;
    numberRow->setContentsMargins(0, 0, 0, 0);
    numberRow->setSpacing(0);
    numberRow->addStretch();
    numberRow->addWidget(m_phoneEdit, 1);
    numberRow->addStretch();
    layout->addLayout(numberRow);
    layout->addWidget(m_errorLabel, 0, Qt::AlignRight);
    layout->addWidget(m_rateWidget, 0, Qt::AlignHCenter);
    layout->addWidget(m_dialPad, 1);
    layout->addStretch();
    sizeNumberField();
    onCountryChanged();
}

QSize DialpadWidget::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (m_mode == PageMode) {
        const QMargins margins = layout()->contentsMargins();
        hint.setWidth(std::max(hint.width(), pageNumberWidth + margins.left() + margins.right()));
    }
    return hint;
}

void DialpadWidget::setMode(DialpadWidget::Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_rateWidget->setVisible(mode == PageMode);
    m_phoneEdit->setVisible(mode != InCallMode);
    sizeNumberField();
    if (mode == PopupMode)
        m_dialPad->setFixedHeight(m_dialPad->heightForWidth(m_phoneEdit->minimumWidth()));
    updateGeometry();
}

void DialpadWidget::sizeNumberField()
{
    // On the page the field narrows with a narrow window down to what its parts need; elsewhere
    // it keeps its natural width, centred.
    const bool page = m_mode == PageMode;
    const int natural = m_phoneEdit->sizeHint().width();
    m_phoneEdit->setMinimumSize(page ? 0 : natural, numberHeight);
    m_phoneEdit->setMaximumWidth(page ? pageNumberWidth : natural);
}

void DialpadWidget::setCallAvailable(bool available)
{
    m_callAvailable = available;
    updateCallButton();
}

void DialpadWidget::callButtonClicked()
{
    const PhoneNumber number = m_phoneEdit->numberLineEdit()->phoneNumber();
    PhoneNumber::Error error = PhoneNumber::NoError;
    const bool valid = number.isValid(&error);
    m_errorLabel->setVisible(!valid);
    setNumberBackground(!valid);
    if (valid) {
        emit startCallRequest(number.toString());
        return;
    }
    m_errorLabel->setText(PhoneNumber::errorString(error));
}

void DialpadWidget::setErrorVisible(bool visible)
{
    m_errorLabel->setVisible(visible);
    setNumberBackground(visible);
}

void DialpadWidget::onCountryChanged()
{
    const QString code = m_phoneEdit->countryComboBox()->currentIsoCode();
    m_rateWidget->setCurrentCountry(code);
    // Numbers typed without international prefix are dialled in the country last chosen or reached.
    if (!code.isEmpty())
        m_phoneEdit->numberLineEdit()->setRegionCode(code);
    setErrorVisible(false);
}

void DialpadWidget::onNumberChanged(const PhoneNumber& number)
{
    if (number.isValid())
        setErrorVisible(false);
    updateCallButton();
}

void DialpadWidget::updateCallButton()
{
    const PhoneNumber number = m_phoneEdit->numberLineEdit()->phoneNumber();
    m_dialPad->setCallAvailable(m_callAvailable && number.digits().size() > fewestDigits);
}

void DialpadWidget::setNumberBackground(bool invalid)
{
    WidgetUtils::setBackgroundColor(m_phoneEdit->numberLineEdit(),
                                    QColor(invalid ? QStringLiteral("#fee2e2") : QStringLiteral("#f6f6f6")));
}
