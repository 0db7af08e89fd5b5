#include "birthdaycontroller.h"

#include "accountscontroller.h"
#include "settings/settings.h"
#include "talk/talk.h"

BirthdayController::BirthdayController(talk::Talk* talk, AccountsController* accounts, Settings* settings,
                                       QObject* parent)
    : QObject(parent)
    , m_talk(talk)
    , m_accounts(accounts)
    , m_settings(settings)
{
}

BirthdayController::~BirthdayController() = default;
