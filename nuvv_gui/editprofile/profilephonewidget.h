#pragma once

#include "backend/account.h"
#include "backend/ownaccount.h"

#include <QWidget>

class AccountsController;
class PhoneLineEdit;
class PrivacyComboBox;
class QComboBox;
class QLabel;

// One telephone row of the own-profile form: caption, number, its type, who may see it
// and a remove button. A validated number stays validated only while it is unchanged.
class EditProfilePhoneWidget : public QWidget
{
    Q_OBJECT

public:
    EditProfilePhoneWidget(const Backend::Account::Phone& phone, AccountsController* controller,
                           QWidget* parent = nullptr);

    Backend::OwnAccount::PrivacyType privacyType() const;
    // The number empty when it is not a valid one.
    Backend::Account::Phone phone() const;
    PhoneLineEdit* phoneLineEdit() const { return m_phoneEdit; }

signals:
    void privacyChanged(Backend::OwnAccount::PrivacyType type);
    void phoneRemoveRequested();

public slots:
    void setPrivacyType(Backend::OwnAccount::PrivacyType type);
    void setPrivacyVisible(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_caption;
    PhoneLineEdit* m_phoneEdit;
    QComboBox* m_typeBox;
    PrivacyComboBox* m_privacyBox;
    QString m_originalNumber;
};
