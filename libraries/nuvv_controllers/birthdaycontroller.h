#pragma once

#include <QObject>
#include <QPointer>

class AccountsController;
class Settings;

namespace talk {
class Talk;
} // namespace talk

// Birthdays of the user's contacts, from the accounts cache.
class BirthdayController : public QObject
{
    Q_OBJECT

public:
    BirthdayController(talk::Talk* talk, AccountsController* accounts, Settings* settings, QObject* parent = nullptr);
    ~BirthdayController() override;

private:
    QPointer<talk::Talk> m_talk;
    QPointer<AccountsController> m_accounts;
    QPointer<Settings> m_settings;
};
