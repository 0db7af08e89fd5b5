#include "activity_v2/savetophonebookdialog.h"

#include "activity_v2/contactpopupframe.h"
#include "activity_v2/phonebookfield.h"
#include "factory.h"
#include "talk/talk.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

SaveToPhoneBookDialog::SaveToPhoneBookDialog(const QString& phoneNumber, QWidget* parent)
    : PopupWindow(parent)
    , m_failure(new QLabel)
{
    applyContactPopupFrame(this, tr("Save Contact to your Phone Book"));
    setObjectName(QStringLiteral("SaveToPhoneBookDialog"));

    auto* central = new QWidget(this);
    auto* form = new QFormLayout;
    form->setContentsMargins(borderWidth(), -1, borderWidth(), -1);
    auto* firstName = new QLineEdit(central);
    m_firstName = firstName;
    firstName->setMaxLength(40);
    auto* lastName = new QLineEdit(central);
    lastName->setMaxLength(40);
    form->addRow(tr("First name"), firstName);
    form->addRow(tr("Last name"), lastName);
    m_save = new Button(tr("Save Number"), Button::Green, central);
    m_save->setObjectName(QStringLiteral("acceptButtonSaveToPhoneBook"));
    m_failure->setParent(central);
    m_failure->setObjectName(QStringLiteral("saveToPhoneBookFailure"));
    m_failure->setWordWrap(true);
    WidgetUtils::setForegroundColor(m_failure, QColor(0xEF, 0x19, 0x19));
    m_failure->hide();
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(form);
    layout->addWidget(m_failure);
    layout->addWidget(m_save, 0, Qt::AlignRight | Qt::AlignVCenter);
    setCentralWidget(central);

    const auto enableSave = [this, firstName, lastName] {
        m_save->setEnabled(!firstName->text().isEmpty() || !lastName->text().isEmpty());
    };
    enableSave();
    connect(firstName, &QLineEdit::textChanged, this, enableSave);
    connect(lastName, &QLineEdit::textChanged, this, enableSave);
    // Return in either name saves, as the button does.
    const auto saveOnReturn = [this] {
        if (m_save->isEnabled())
            m_save->click();
    };
    connect(firstName, &QLineEdit::returnPressed, this, saveOnReturn);
    connect(lastName, &QLineEdit::returnPressed, this, saveOnReturn);

    Factory* factory = Factory::instance();
    QPointer<talk::Talk> talk = factory ? factory->talk() : nullptr;
    // A kept entry is saved: it goes out under its id until the service files it, also after
    // a restart, so a second save would make a second entry. A refusal is told when it comes.
    connect(m_save, &QAbstractButton::clicked, this, [this, talk, firstName, lastName, phoneNumber] {
        talk::ContactInfo contact{QString()};
        contact.setFirstName(firstName->text().simplified());
        contact.setLastName(lastName->text().simplified());
        contact.addField(phoneBookField(phoneNumber));
        m_failure->hide();
        if (!talk || !talk->updateAddressBookItem(contact)) {
            showFailure();
            return;
        }
        close();
    });
}

void SaveToPhoneBookDialog::showEvent(QShowEvent* event)
{
    // The keys typed as it opens go to the first name: a pop-up drops those that find no
    // field with its focus, and window flags its opener set since took the focus away.
    if (!qobject_cast<QLineEdit*>(focusWidget()))
        m_firstName->setFocus(Qt::PopupFocusReason);
    PopupWindow::showEvent(event);
}

void SaveToPhoneBookDialog::showFailure()
{
    m_failure->setText(tr("The number could not be saved. Please try again when you are online."));
    m_failure->show();
    adjustSize();
}
