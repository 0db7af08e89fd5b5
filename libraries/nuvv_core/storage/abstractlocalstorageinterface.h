#pragma once

#include "backend/account.h"
#include "backend/avatar.h"
#include "backend/callrateinfo.h"
#include "backend/countryinfo.h"
#include "backend/languageinfo.h"
#include "backend/ownaccount.h"
#include "storage/event.h"

#include <QByteArray>
#include <QList>

// What the per-account cache offers, on its worker thread and on its thread object.
// Nothing answers directly: requests answer with a signal, failures with an error.
// The version markers are opaque: the owner hands them in with an update and gets them
// back with the request.
class AbstractLocalStorageInterface
{
public:
    virtual ~AbstractLocalStorageInterface() = default;

    virtual void updateOwnAccount(const Backend::OwnAccount& ownAccount) = 0;
    virtual void requestOwnAccount() = 0;
    virtual void updateAccounts(const QList<Backend::Account>& accounts, quint64 version) = 0;
    virtual void requestAccounts() = 0;
    virtual void updateAvatars(const QList<Backend::Avatar>& avatars, quint64 version) = 0;
    virtual void requestAvatars() = 0;
    virtual void updateCallRatesInfo(const QList<Backend::CallRateInfo>& info, const QByteArray& etag) = 0;
    virtual void requestCallRatesInfo() = 0;
    virtual void updateCountriesInfo(const QList<Backend::CountryInfo>& info, const QByteArray& etag) = 0;
    virtual void requestCountriesInfo() = 0;
    virtual void updateLanguagesInfo(const QList<Backend::LanguageInfo>& info, const QByteArray& etag) = 0;
    virtual void requestLanguagesInfo() = 0;
    // The call events of conversations with telephone numbers.
    virtual void updatePaidCallHistory(const QList<EventStorage::Event>& events) = 0;
    virtual void requestPaidCallHistory() = 0;
    virtual void removePaidCallHistory(const QList<EventStorage::Event>& events) = 0;
};
