/*
 * Joins the generic SQLite store with the cache's update and request calls, and adds the signals
 * that carry the answers out. A subclass implements those calls along with upgradeStorage and
 * requestAll.
 */
#pragma once

#include "storage/abstractlocalstorageinterface.h"
#include "storage/abstractsqlitestorage.h"

#include <QHash>
#include <QString>

// The per-account cache on its worker thread.
class AbstractLocalStorage : public AbstractSqliteStorage, public AbstractLocalStorageInterface
{
    Q_OBJECT

public:
    using AbstractSqliteStorage::AbstractSqliteStorage;

signals:
    void requestedOwnAccountReceived(const Backend::OwnAccount& ownAccount);
    // The updates take lists, but the answers come as hashes keyed by string. In Qt, qulonglong is
    // the same type as the interface's quint64.
    void requestedAccountsReceived(const QHash<QString, Backend::Account>& accounts, qulonglong version);
    void requestedAvatarsReceived(const QHash<QString, Backend::Avatar>& avatars, qulonglong version);
    void requestedCallRatesInfoReceived(const QHash<QString, Backend::CallRateInfo>& info, const QByteArray& etag);
    void requestedCountriesInfoReceived(const QHash<QString, Backend::CountryInfo>& info, const QByteArray& etag);
    void requestedLanguagesInfoReceived(const QHash<QString, Backend::LanguageInfo>& info, const QByteArray& etag);
    // A plain list without a version marker, like its update.
    void requestedPaidCallHistoryReceived(const QList<EventStorage::Event>& events);
};
