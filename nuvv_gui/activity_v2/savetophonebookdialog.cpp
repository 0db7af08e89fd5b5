#include "activity_v2/savetophonebookdialog.h"

#include "activity_v2/contactpopupframe.h"
#include "activity_v2/phonebookfield.h"
#include "factory.h"
#include "talk/talk.h"
#include "widgets/button.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

SaveToPhoneBookDialog::SaveToPhoneBookDialog(const QString& phoneNumber, QWidget* parent)
    : PopupWindow(parent)
{
    applyContactPopupFrame(this, tr("Save Contact to your Phone Book"));
    setObjectName(QStringLiteral("SaveToPhoneBookDialog"));

    auto* central = new QWidget(this);
    auto* form = new QFormLayout;
    form->setContentsMargins(borderWidth(), -1, borderWidth(), -1);
    auto* firstName = new QLineEdit(central);
    firstName->setMaxLength(40);
    auto* lastName = new QLineEdit(central);
    lastName->setMaxLength(40);
    form->addRow(tr("First name"), firstName);
    form->addRow(tr("Last name"), lastName);
    auto* save = new Button(tr("Save Number"), Button::Green, central);
    save->setObjectName(QStringLiteral("acceptButtonSaveToPhoneBook"));
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(form);
    layout->addWidget(save, 0, Qt::AlignRight | Qt::AlignVCenter);
    setCentralWidget(central);
    firstName->setFocus();

    const auto enableSave = [firstName, lastName, save] {
        save->setEnabled(!firstName->text().isEmpty() || !lastName->text().isEmpty());
    };
    enableSave();
    connect(firstName, &QLineEdit::textChanged, this, enableSave);
    connect(lastName, &QLineEdit::textChanged, this, enableSave);

    Factory* factory = Factory::instance();
    QPointer<talk::Talk> talk = factory ? factory->talk() : nullptr;
    connect(save, &QAbstractButton::clicked, this, [this, talk, firstName, lastName, phoneNumber] {
        talk::ContactInfo contact{QString()};
        contact.setFirstName(firstName->text().simplified());
        contact.setLastName(lastName->text().simplified());
        contact.addField(phoneBookField(phoneNumber));
        if (talk)
            talk->updateAddressBookItem(contact);
        close();
    });
}
